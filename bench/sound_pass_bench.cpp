// The sound thread's passes: one second of them (100 passes, 10 ms of
// sound each) with 32 WAV sounds playing round and round and their pans
// changing by requests, on the headless device, whose mixing of that
// second is part of the cost. The mixer alone on the same second is the
// yardstick: what the passes add on top of it is the sound thread's own
// work (requests, fades, positions, half-second refills).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "platform/null/null_platform.h"
#include "script/script_state.h"

namespace qv {
namespace {

constexpr int kSounds = 32;
constexpr int kRepetitions = 9;

std::vector<uint8_t> Wav(uint32_t rate, uint16_t channels, uint32_t seconds) {
  const uint32_t block = channels * 2u, data = rate * block * seconds;
  std::vector<uint8_t> wav(44 + data);
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::copy_n("RIFF", 4, wav.begin());
  put(4, 36 + data, 4);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * block, 4);
  put(32, block, 2);
  put(34, 16, 2);
  std::copy_n("data", 4, wav.begin() + 36);
  put(40, data, 4);
  for (uint32_t i = 0; i < data; ++i) wav[44 + i] = static_cast<uint8_t>(i * 131 + 7);
  return wav;
}

// An engine with its sound system on the headless device and the virtual
// clock, the sound thread's passes run by the benchmark itself.
struct SoundBench {
  std::string folder;
  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<Engine> engine;
  std::vector<ObjectNode*> sounds;

  SoundBench() {
    char pattern[] = "/tmp/qv-sound-bench-XXXXXX";
    folder = mkdtemp(pattern);
    platform::PlatformOptions options;
    options.backend = platform::Backend::kNull;
    options.virtual_clock = true;
    options.lock_folder = folder + "/locks";
    platform = platform::CreateNullPlatform(options);
    engine = std::make_unique<Engine>(*platform);
    const HostProgramLocation location{folder + "/game/game", {}, folder + "/data", folder + "/documents"};
    std::filesystem::create_directories(folder + "/game");
    std::ofstream(location.executable_path).put('\n');
    const std::vector<uint8_t> files[] = {Wav(44100, 2, 3), Wav(22050, 1, 3), Wav(48000, 2, 3), Wav(32000, 1, 3)};
    for (int i = 0; i < 4; ++i) {
      std::ofstream(folder + "/game/s" + std::to_string(i) + ".wav", std::ios::binary)
          .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
    }
    Engine& e = *engine;
    InitProgramPaths(e.core.paths, location, *platform->files);
    platform->files->SetCurrentFolder(e.core.paths.host_program_folder);
    AttachScriptState(e);
    CreateRootObjects(e);
    AttachMediaState(e);
    AttachSoundRootObjects(e);
    InitDirectSound(e);
    InitSoundQueue(e);
    for (int i = 0; i < kSounds; ++i) {
      ObjectNode* node = CreateObjectAtPath(e, e.core.objects.sound, "S0/s" + std::to_string(i), false, 1);
      AttachSoundObject(e, node)->type = kSoundTypeWav;
      PostSoundRequest(e, node, kSoundOpLoad, 0, std::string("s").append(std::to_string(i % 4)).append(".wav"));
      PostSoundRequest(e, node, kSoundOpVolume, 256 - i * 4, {});
      PostSoundRequest(e, node, kSoundOpPlay, 0, {});
      sounds.push_back(node);
    }
    SoundThreadPass(e);
    Step(0);
  }
  ~SoundBench() {
    ReleaseDirectSound(*engine);
    engine.reset();
    platform.reset();
    std::filesystem::remove_all(folder);
  }
  // 10 ms of sound: a pan change for each sound, the clock on, a pass.
  void Step(int step) {
    for (int i = 0; i < kSounds; ++i) PostSoundRequest(*engine, sounds[i], kSoundOpPan, (step * 13 + i * 31) % 513, {});
    platform->clock->SleepFrame(10);
    SoundThreadPass(*engine);
  }
};

void BM_SoundPasses(benchmark::State& state) {
  SoundBench bench;
  int step = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 100; ++pass) bench.Step(++step);
  }
}
BENCHMARK(BM_SoundPasses)->Name("sound_passes_32_sounds_1s")->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)->UseRealTime();

// The yardstick: the device mixing the same second, with no pass.
void BM_MixingAlone(benchmark::State& state) {
  SoundBench bench;
  platform::BufferCursors cursors;
  for (auto _ : state) {
    for (int pass = 0; pass < 100; ++pass) {
      bench.platform->clock->SleepFrame(10);
      bench.platform->audio->GetCursors(platform::kNoSoundBuffer, &cursors);
    }
  }
}
BENCHMARK(BM_MixingAlone)->Name("mixing_alone_1s")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)
    ->UseRealTime();

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("The sound thread's passes, one processor, medians");
  const std::optional<double> passes = runs.Milliseconds("sound_passes_32_sounds_1s");
  const std::optional<double> mixing = runs.Milliseconds("mixing_alone_1s");
  char yardstick[64] = "";
  if (mixing) std::snprintf(yardstick, sizeof yardstick, "mixing alone %.3f ms", *mixing);
  bench::PrintCheck("one second of passes over 32 playing sounds, with mixing", passes, "ms", 20.0, false,
                    yardstick);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::bench::RunAndReport(argc, argv, qv::Report); }
