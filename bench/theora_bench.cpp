// Theora movies at 1280 x 720: frames decoded by the video companion and
// converted into B, G, R, A rows, as the frame step asks for them, beside
// libtheora decoding the same packets alone (the floor the conversion is
// added to); and the Y'CbCr row kernel's fast path beside its scalar
// reference over a whole 720p frame. The movie is made by our own encoder
// helper: a scrolling textured picture with a moving square, a key frame
// every 64 frames.
#include <benchmark/benchmark.h>
#include <theora/theoradec.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "companion/ogg_demux.h"
#include "companion/theora_companion.h"
#include "companion/ycbcr_rows.h"
#include "tools/ogv_writer.h"

namespace qv {
namespace {

constexpr int kRepetitions = 9;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
// This is below the key-frame interval of 64 set in Movie(), so that interval never comes round a
// second time within the movie.
constexpr int32_t kFrames = 60;
// Four times real time at 30 frames a second.
constexpr double kTargetFramesPerSecond = 120.0;

// The movie is encoded on the first call and then shared. Both decoding benchmarks call this
// before their timed loops, so encoding is not measured.
const std::vector<uint8_t>& Movie() {
  static const std::vector<uint8_t> file = [] {
    tools::OgvSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    spec.keyframe_interval = 64;
    spec.quality = 40;
    return tools::WriteOgv(spec, [&spec](int32_t frame, int32_t x, int32_t y) {
      const tools::YcbcrColour square = tools::MovingSquarePicture(spec, frame, x, y);
      // The pattern shifts by three columns and one row a frame. Luma stays in 16..215 and chroma
      // in 96..159. At frame 1, x = y = 0: u = 3, v = 1, 21 ^ 5 = 16, so luma is 32 and the chroma
      // values are 99 and 97.
      const int32_t u = x + frame * 3, v = y + frame;
      const auto texture = static_cast<uint8_t>(16 + ((u * 7) ^ (v * 5)) % 200);
      return square.y == 210 ? square : tools::YcbcrColour{texture, static_cast<uint8_t>(96 + u % 64),
                                                           static_cast<uint8_t>(96 + v % 64)};
    });
  }();
  return file;
}

// One object serves as the context of both the file callbacks and the picture callbacks. The file
// is borrowed and must outlive the receiver.
struct Receiver {
  const std::vector<uint8_t>* file;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

int64_t Read(void* self, uint8_t* destination, int64_t offset, int64_t count) {
  const std::vector<uint8_t>& file = *static_cast<Receiver*>(self)->file;
  if (offset < 0 || offset >= static_cast<int64_t>(file.size())) return 0;
  // A read across the end is cut short: offset 90 and count 32 in a 100-byte file give 10 bytes.
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(file.size()) - offset);
  std::memcpy(destination, file.data() + offset, static_cast<size_t>(n));
  return n;
}
int64_t Size(void* self) { return static_cast<int64_t>(static_cast<Receiver*>(self)->file->size()); }
// Rows are packed without padding, so at width 1280 row 2 starts at byte 10240. FrameSize must
// have run first, as it sets the width and the storage.
uint8_t* Row(void* self, int32_t row) {
  auto* receiver = static_cast<Receiver*>(self);
  return receiver->pixels.data() + static_cast<size_t>(row) * receiver->width * 4;
}
void FrameSize(void* self, int32_t width, int32_t height) {
  auto* receiver = static_cast<Receiver*>(self);
  receiver->width = width;
  receiver->height = height;
  // This may move the storage, so row pointers handed out earlier no longer hold.
  receiver->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
}

// Every frame in order through the companion, as the frame step asks for
// them when it is never late.
void BM_CompanionFrames(benchmark::State& state) {
  Receiver receiver{&Movie(), 0, 0, {}};
  companion::TheoraMovie* movie = companion::TheoraMCreate();
  // The frame count is checked too, because the loop and the rate below both rely on kFrames.
  if (companion::TheoraMLoad(movie, &receiver, &Read, &Size, &receiver, &Row, &FrameSize, 0) != 0 ||
      companion::TheoraMTotalFrame(movie) != kFrames) {
    state.SkipWithError("the movie does not load");
    companion::TheoraMFree(movie);
    return;
  }
  // One iteration is the whole movie in ascending order, so the reported time covers 60 frames.
  for (auto _ : state) {
    companion::TheoraMInit(movie);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      if (companion::TheoraMDecodeFrame(movie, frame) != 1) state.SkipWithError("a frame did not decode");
    }
    benchmark::DoNotOptimize(receiver.pixels.data());
  }
  // The count is multiplied by the iterations and divided by the time: 10 iterations in 5 seconds
  // give 120 frames a second.
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  companion::TheoraMFree(movie);
}
BENCHMARK(BM_CompanionFrames)->Name("decode_convert_720p")->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)->UseRealTime();

// libtheora alone on the same packets: the decode without any conversion.
void BM_LibtheoraAlone(benchmark::State& state) {
  companion::OggMovieStreams streams;
  companion::DemultiplexOggMovie(Movie(), streams);
  // The packet only points at bytes held by streams, which must outlive its use. The first one
  // needs the beginning-of-stream mark for libtheora to accept it as the identification header;
  // granulepos -1 means unknown.
  auto packet = [&](size_t index) {
    const auto bytes = streams.video.Packet(index);
    ogg_packet p{};
    p.packet = const_cast<unsigned char*>(bytes.data());
    p.bytes = static_cast<long>(bytes.size());
    p.b_o_s = index == 0;
    p.granulepos = -1;
    p.packetno = static_cast<ogg_int64_t>(index);
    return p;
  };
  th_info info;
  th_comment comment;
  // It must start null: libtheora allocates it while reading the headers, and th_setup_free
  // releases it at the end.
  th_setup_info* setup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  size_t first = 0;
  // A result of 0 marks the first video packet, which is not consumed here, so decoding starts
  // again at that index. With Theora's three headers, first ends at 3.
  for (; first < streams.video.packets.size(); ++first) {
    ogg_packet p = packet(first);
    if (th_decode_headerin(&info, &comment, &setup, &p) <= 0) break;
  }
  for (auto _ : state) {
    // Each pass needs a fresh decoder, since predicted frames build on the ones before them. Its
    // allocation and release are therefore timed; the parsed setup is reused.
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    for (size_t i = first; i < streams.video.packets.size(); ++i) {
      ogg_packet p = packet(i);
      th_decode_packetin(decoder, &p, nullptr);
      // The planes point into the decoder's own buffers, so no picture is copied here.
      th_ycbcr_buffer planes;
      th_decode_ycbcr_out(decoder, planes);
      benchmark::DoNotOptimize(planes[0].data);
    }
    th_decode_free(decoder);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  th_setup_free(setup);
  th_comment_clear(&comment);
  th_info_clear(&info);
}
BENCHMARK(BM_LibtheoraAlone)->Name("libtheora_alone_720p")->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)->UseRealTime();

// One 4:2:0 720p frame through a row kernel.
template <void (*Kernel)(const companion::YcbcrRow&, uint8_t*)>
void BM_ConvertFrame(benchmark::State& state) {
  // 4:2:0 halves both chroma sides: 921600 luma samples and 230400 in each chroma plane, 640 x
  // 360.
  std::vector<uint8_t> luma(size_t{kWidth} * kHeight), cb(luma.size() / 4), cr(luma.size() / 4);
  // The fixed seed gives every kernel the same noise. The product wraps modulo 2^32 and the top
  // byte is used, as the low bits of such a generator repeat soon; the first sample is 70.
  uint32_t seed = 99;
  for (auto* plane : {&luma, &cb, &cr}) {
    for (uint8_t& sample : *plane) sample = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  std::vector<uint8_t> bgra(size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      // Two luma rows share one chroma row: rows 4 and 5 both read chroma row 2, at offset 1280.
      const companion::YcbcrRow row{luma.data() + size_t{kWidth} * y, cb.data() + size_t{kWidth / 2} * (y / 2),
                                    cr.data() + size_t{kWidth / 2} * (y / 2), 0, kWidth, 1};
      Kernel(row, bgra.data() + size_t{kWidth} * 4 * y);
    }
    benchmark::DoNotOptimize(bgra.data());
  }
}
BENCHMARK(BM_ConvertFrame<companion::YcbcrRowFast>)->Name("convert_fast_720p")->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_ConvertFrame<companion::YcbcrRowReference>)->Name("convert_reference_720p")
    ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->UseRealTime();

// The names looked up here must match those given to Name() at registration.
void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Theora 1280 x 720, 60 frames (medians of the repetitions)");
  const std::optional<double> companion = runs.Counter("decode_convert_720p", "frames_per_second");
  const std::optional<double> alone = runs.Counter("libtheora_alone_720p", "frames_per_second");
  char yardstick[96] = "";
  if (alone) std::snprintf(yardstick, sizeof yardstick, "libtheora alone %.1f frames/s", *alone);
  bench::PrintCheck("decoded and converted, one core", companion, "fr/s", kTargetFramesPerSecond, true, yardstick);
  const std::optional<double> fast = runs.Milliseconds("convert_fast_720p");
  const std::optional<double> reference = runs.Milliseconds("convert_reference_720p");
  char kernel[96] = "";
  // Both values are tested before they are dereferenced; without them the note stays empty.
  if (fast && reference) std::snprintf(kernel, sizeof kernel, "%.3f ms against %.3f ms", *fast, *reference);
  bench::PrintCheck("row kernel, fast path over the scalar reference", bench::Ratio(fast, reference), "x", 0.5,
                    false, kernel);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report, true); }
