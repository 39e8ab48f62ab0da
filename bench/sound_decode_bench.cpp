// Ogg Vorbis through the engine's sound streaming (the file image opened,
// then filled into the device buffer half a second at a time) beside
// libvorbisfile decoding the same image on its own, in the same run.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "media/sound/sound_stream.h"
#include "platform/clock.h"
#include "platform/null/null_audio.h"

namespace qv {
namespace {

// Decodes one Ogg image from memory in two ways and compares the times. The engine's benchmark
// loads a sound, seeks to its start, fills buffer halves by direct calls and releases it; the
// other opens the image through libvorbisfile's callbacks and reads to the end. Both get the image
// from OggFile before their loops, so reading the disk is not timed. Report then finds the two
// results by their registered names, which must match the strings it looks up.
constexpr int kRepetitions = 9;

// A stereo sound of the shared test files (QV_TESTDATA_DIR).
const std::vector<uint8_t>& OggFile() {
  // The static's initialiser runs on the first call only, and later calls share the vector. A file
  // that cannot be read gives an empty vector here; a failure to open is reported by the
  // benchmarks.
  static const std::vector<uint8_t> file = [] {
    const char* folder = std::getenv("QV_TESTDATA_DIR");
    std::ifstream in(std::string(folder != nullptr ? folder : "") +
                         "/sounds/alarm-clock-elapsed.oga",
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return file;
}

void BM_EngineOgg(benchmark::State& state) {
  const std::vector<uint8_t>& file = OggFile();
  // Nothing advances this clock: the loop below asks for each half itself and never waits for
  // playback.
  std::unique_ptr<platform::Clock> clock = platform::CreateVirtualClock();
  platform::NullAudioDevice device(*clock, "");
  device.Open();
  int64_t bytes = 0;
  for (auto _ : state) {
    SoundObject sound;
    sound.type = kSoundTypeOgg;
    // The lambda returns a copy of the image, so that copy counts in the engine's time.
    if (LoadSoundData(sound, 1, &device, [&](const std::string&) { return std::optional(file); }) != 0) {
      // SkipWithError does not leave a range-for loop by itself, hence the return.
      state.SkipWithError("the file does not open");
      return;
    }
    sound.loops_left = 1;
    SeekSoundMs(sound, 0);
    // The division drops the remainder and the 1 makes up for it: 6200 ms gives 12 + 1 = 13
    // halves. An exact 6000 ms also gives 13.
    const int halves = static_cast<int>(sound.length_ms / 500) + 1;
    for (int half = 0; half < halves; ++half) {
      // Alternates between the buffer's two halves: offset 0 for even numbers, half the buffer for
      // odd ones.
      sound.lock_offset = half % 2 * (sound.buffer_bytes / 2);
      FillNextHalf(sound, &device);
    }
    bytes += int64_t{halves} * (sound.buffer_bytes / 2);
    ReleaseSoundObject(sound, &device);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EngineOgg)->Name("ogg_engine")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->UseRealTime();

// A read position over a borrowed image; a new one in each iteration starts again at byte 0.
struct Memory {
  const std::vector<uint8_t>* file;
  size_t at = 0;
};

void BM_VorbisfileOgg(benchmark::State& state) {
  const std::vector<uint8_t>& file = OggFile();
  const ov_callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* source) -> size_t {
        Memory& m = *static_cast<Memory*>(source);
        // Counts whole items as fread does: with 100 bytes left, a request for 4096 one-byte items
        // returns 100, and at the end 0.
        const size_t items = std::min(count, (m.file->size() - m.at) / size);
        std::memcpy(out, m.file->data() + m.at, items * size);
        m.at += items * size;
        return items;
      },
      [](void* source, ogg_int64_t offset, int origin) -> int {
        Memory& m = *static_cast<Memory*>(source);
        // As with fseek, the offset counts from the start, the current position or the end; offset
        // 0 from the end puts the position at the file's size.
        const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(m.at) : int64_t(m.file->size());
        m.at = static_cast<size_t>(base + offset);
        return 0;
      },
      [](void*) { return 0; },
      [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->at); }};
  std::vector<char> out(4096);
  for (auto _ : state) {
    Memory memory{&file};
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("the file does not open");
      return;
    }
    int section = 0;
    // The arguments ask for little-endian, 16-bit, signed samples. Each call overwrites the
    // buffer, and the loop ends on 0 at the end of the stream or on a negative error.
    while (ov_read(&vf, out.data(), static_cast<int>(out.size()), 0, 2, 1, &section) > 0) {
    }
    // Frees the decoder's state; the close callback has nothing to do, as OggFile keeps the image.
    ov_clear(&vf);
  }
}
BENCHMARK(BM_VorbisfileOgg)->Name("ogg_vorbisfile")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Ogg Vorbis through the engine's streaming over libvorbisfile alone, same run, medians");
  const std::optional<double> engine = runs.Milliseconds("ogg_engine");
  const std::optional<double> alone = runs.Milliseconds("ogg_vorbisfile");
  char yardstick[96] = "";
  // Stays empty unless both benchmarks gave a time.
  if (engine && alone) std::snprintf(yardstick, sizeof yardstick, "%.3f ms against %.3f ms", *engine, *alone);
  bench::PrintCheck("a 6-second stereo file, opened and streamed whole", bench::Ratio(engine, alone), "x", 1.10,
                    false, yardstick);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report, true); }
