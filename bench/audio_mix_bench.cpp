// The software mixer: one second of output at 44100 Hz with 32 buffers
// playing (16-bit stereo and mono, 8-bit mono), their rates and pans
// changing every 10 ms as a busy game's sound thread would change them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_report.h"
#include "platform/audio_mixer.h"

namespace qv {
namespace {

using platform::PcmFormat;

constexpr int kVoices = 32;
constexpr uint32_t kOutputRate = 44100;
constexpr size_t kChunkFrames = 441;  // 10 ms
constexpr int kRepetitions = 9;

void BM_MixOneSecond(benchmark::State& state) {
  platform::SoftwareMixer mixer(kOutputRate);
  const PcmFormat formats[] = {{2, 44100, 16, 4}, {1, 22050, 16, 2}, {1, 11025, 8, 1}, {2, 48000, 16, 4}};
  std::vector<platform::SoundBufferId> voices;
  for (int v = 0; v < kVoices; ++v) {
    const PcmFormat& format = formats[v % 4];
    const uint32_t bytes = format.sample_rate * format.block_align;  // one second, as the engine streams
    const platform::SoundBufferId id = mixer.Create(format, bytes);
    platform::LockedRegion region;
    mixer.Lock(id, 0, bytes, &region);
    for (uint32_t i = 0; i < region.first_bytes; ++i) region.first[i] = static_cast<uint8_t>(i * 37 + v);
    mixer.Unlock(id, region);
    mixer.SetVolume(id, -v * 50);
    mixer.Play(id, true);
    voices.push_back(id);
  }
  std::vector<int16_t> out(2 * kChunkFrames);
  for (auto _ : state) {
    for (size_t chunk = 0; chunk < kOutputRate / kChunkFrames; ++chunk) {
      for (int v = 0; v < kVoices; ++v) {
        const PcmFormat& format = formats[v % 4];
        // Up to a quarter above and below the buffer's own rate.
        const uint32_t rate = format.sample_rate * (96 + (chunk * 7 + v * 3) % 65) / 128;
        mixer.SetFrequency(voices[v], rate);
        mixer.SetPan(voices[v], static_cast<int32_t>((chunk * 13 + v * 101) % 4001) - 2000);
      }
      mixer.Mix(out.data(), kChunkFrames);
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_MixOneSecond)->Name("mix_32_voices_1s")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("The sound mixer, one processor, medians");
  bench::PrintCheck("one second of 32 voices, rates and pans changing", runs.Milliseconds("mix_32_voices_1s"), "ms",
                    10.0, false);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report); }
