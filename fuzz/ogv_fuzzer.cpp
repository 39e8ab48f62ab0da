// libFuzzer target for the video companion: the input is a movie file whose
// Ogg pages are given their right checksums first (so that changes reach
// the stream readers rather than stopping at the page check). It is
// demultiplexed, its Theora stream loaded into a frame buffer of the
// size the library tells, and its first frames decoded (in order, then
// once backwards); its Vorbis stream is loaded and its first samples
// decoded. Every file must end in frames or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "companion/ogg_demux.h"
#include "companion/theora_companion.h"
#include "tools/ogv_writer.h"

namespace {

using namespace qv::companion;

// Frames larger than this are valid but only slow the search down.
constexpr int64_t kMaxPixels = int64_t{1} << 20;

struct Input {
  const uint8_t* data;
  size_t size;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

int64_t Read(void* file, uint8_t* destination, int64_t offset, int64_t count) {
  const auto& input = *static_cast<Input*>(file);
  if (offset < 0 || static_cast<size_t>(offset) >= input.size || count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), input.size - static_cast<size_t>(offset));
  std::memcpy(destination, input.data + offset, n);
  return static_cast<int64_t>(n);
}

int64_t Size(void* file) { return static_cast<int64_t>(static_cast<Input*>(file)->size); }

// The rows of exactly the size told, so that a row written past its width
// is seen.
uint8_t* Row(void* context, int32_t row) {
  auto& input = *static_cast<Input*>(context);
  if (row < 0 || row >= input.height || input.pixels.empty()) return nullptr;
  return input.pixels.data() + static_cast<size_t>(row) * input.width * 4;
}

void FrameSize(void* context, int32_t width, int32_t height) {
  auto& input = *static_cast<Input*>(context);
  input.width = width;
  input.height = height;
  input.pixels.clear();
  if (width > 0 && height > 0 && int64_t{width} * height <= kMaxPixels) {
    input.pixels.resize(static_cast<size_t>(width) * height * 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  qv::tools::FixOggChecksums(file);
  OggMovieStreams streams;
  DemultiplexOggMovie(file, streams);

  Input input{file.data(), file.size(), 0, 0, {}};
  TheoraMovie* movie = TheoraMCreate();
  if (TheoraMLoad(movie, &input, &Read, &Size, &input, &Row, &FrameSize, 0) == kTheoraOk && !input.pixels.empty()) {
    const int32_t frames = std::min(TheoraMTotalFrame(movie), 6);
    for (int32_t frame = 0; frame < frames; ++frame) TheoraMDecodeFrame(movie, frame);
    if (frames > 1) TheoraMDecodeFrame(movie, 1);
  }
  TheoraMFree(movie);

  TheoraSound* sound = TheoraWCreate();
  if (TheoraWLoad(sound, &input, &Read, &Size) == kTheoraOk) {
    TheoraSoundInfo info{};
    if (TheoraWInfo(sound, &info) == 0) {
      std::vector<int16_t> pcm(static_cast<size_t>(info.channels) * 2048);
      TheoraWDecodeSample(sound, pcm.data(), 2048);
    }
  }
  TheoraWFree(sound);
  return 0;
}
