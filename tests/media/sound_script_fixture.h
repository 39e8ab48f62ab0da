// A game with sound on the headless platform and the virtual clock: its
// "SYSTEM" task runs a script the test writes, the sound device and thread
// run as start-up leaves them, and frames run as the main loop runs them
// (the sound thread passes once a frame, after the frame's wait). The
// device keeps what it mixes and writes it to a WAV file when it closes,
// as QV_DUMP_AUDIO asks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/window_state.h"
#include "engine/frame_loop.h"
#include "engine/startup.h"
#include "media/media_state.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "platform/null/null_audio.h"
#include "script/project_config.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/expr.h"
#include "tools/generated_sounds.h"

namespace qv::test {

// Where the device's WAV file goes; made before the engine.
struct AudioDumpFolder {
  TempFolder dump_folder;
  std::string DumpPath() const { return dump_folder.Join("dump.wav"); }
};

class SoundScriptFixture : protected AudioDumpFolder, public InterpreterFixture {
 public:
  static constexpr uint16_t kIntVar = 1000;
  static constexpr uint16_t kTextVar = 1001;
  static constexpr uint16_t kRealVar = 1002;
  static constexpr uint16_t kMarkVar = 1003;
  static constexpr uint32_t kOutputRate = platform::NullAudioDevice::kOutputRate;

  SoundScriptFixture()
      : InterpreterFixture([this](platform::PlatformOptions& options) { options.dump_audio_path = DumpPath(); }) {}
  ~SoundScriptFixture() override { StopSound(); }

  // The game's start: `body` runs once from SYSTEM_START, then the task
  // idles a frame at a time. `files` are put in the game folder; `more`
  // adds variables or labels.
  tools::GameData game;

  void AddFile(const std::string& engine_path, std::vector<uint8_t> bytes) {
    game.extra_files[engine_path] = std::move(bytes);
  }
  void AddVariable(uint16_t number, tools::VariableType type, std::vector<uint32_t> dims = {}) {
    tools::VariableDefinition definition{tools::VariableScope::kGlobal, 1, 0, number, type, std::move(dims)};
    if (type == tools::VariableType::kString) definition.initial = tools::Expr::Str("old").bytes();
    else if (type == tools::VariableType::kReal) definition.initial = 99.5;
    else if (type == tools::VariableType::kInt) definition.initial = int64_t{99};
    game.definitions.push_back(definition);
  }

  // Loads the game with `script` as start.txt and starts the sound as
  // start-up does (`sound_mode` 1 on, 0 off).
  bool Start(const tools::ScriptBuilder& script, int32_t sound_mode = 1) {
    AddVariable(kIntVar, tools::VariableType::kInt);
    AddVariable(kTextVar, tools::VariableType::kString);
    AddVariable(kRealVar, tools::VariableType::kReal);
    AddVariable(kMarkVar, tools::VariableType::kInt);
    game.config.sound_mode = sound_mode;
    game.messages.insert(game.messages.end(), {{101292, "#101292 %s"},
                                               {100030, "#100030 %s %s"},
                                               {100242, "#100242 %s"},
                                               {101140, "#101140"},
                                               {100230, "#100230 %s"},
                                               {110200, "#110200"}});
    game.scripts.push_back({"start.txt", 0, script.Build()});
    WindowRecord& window = engine().windows.windows[0];
    window.width = 640;
    window.height = 480;
    window.visible = 1;
    engine().windows.created_state[0] = kWindowCreated;
    if (!LoadGame(game)) return false;
    // The headless start leaves the project configuration (with its sound
    // mode) to start-up.
    if (LoadProjectConfig(engine()) != 0 || !StartSoundDevice(engine())) return false;
    if (engine().media->sound.device != nullptr) device()->StartCapture();
    sound_started_ = true;
    return StartSound(engine()) == 0;
  }
  // A script that runs `body` once, then marks $kMarkVar = 1 and idles.
  bool StartWith(const std::function<void(tools::ScriptBuilder&)>& body, int32_t sound_mode = 1) {
    tools::ScriptBuilder s;
    s.Label("SYSTEM_START");
    body(s);
    s.Assign(tools::Expr::Var(kMarkVar), tools::Expr::Int(1));
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    return Start(s, sound_mode);
  }

  // Runs frames; the clock after each one is kept (the sound thread's
  // passes happen then). False when a frame asked to end the run.
  bool Frames(int count) {
    for (int i = 0; i < count; ++i) {
      if (RunFrame(engine())) return false;
      frame_end_ms.push_back(engine().platform.clock->Milliseconds());
    }
    return true;
  }
  std::vector<uint32_t> frame_end_ms;

  // Ends the sound thread and closes the device, which writes the dump.
  void StopSound() {
    if (!sound_started_) return;
    sound_started_ = false;
    StopSoundThread(engine());
    ReleaseDirectSound(engine());
  }

  platform::NullAudioDevice* device() {
    return static_cast<platform::NullAudioDevice*>(fixture_.platform().audio.get());
  }
  // The dump's samples (left, right per frame) after its 44-byte header.
  std::vector<int16_t> DumpedSamples() {
    std::ifstream file(DumpPath(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
      samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
  }

  ObjectNode* Node(const std::string& path, bool group = false) {
    return FindObjectByPath(engine().core.objects.sound.root(), path, group ? FindMode::kGroup : FindMode::kLeaf);
  }
  SoundObject* Sound(const std::string& path, bool group = false) { return SoundOf(Node(path, group)); }

  int64_t Int(uint16_t variable = kIntVar, int64_t element = 0) { return ReadIntElement(engine(), variable, element); }
  std::string Text() {
    const std::string* text = ReadStringElement(engine(), kTextVar, 0);
    return text != nullptr ? *text : "<none>";
  }
  bool Marked() { return Int(kMarkVar) == 1; }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  bool sound_started_ = false;
};

// The output sample the mixer makes of one 16-bit source sample heard
// alone at a device volume (hundredths of a decibel): the volume's gain
// 10^(dB / 20) in single precision, applied to the sample on the [-1, 1)
// scale, rounded back to 16 bits.
inline int16_t MixedSample(int16_t source, int32_t hundredths_db) {
  if (hundredths_db <= -10000) return 0;
  const float gain = hundredths_db >= 0 ? 1.0f : static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
  float sum = 0.0f;
  sum += static_cast<float>(source) * (1.0f / 32768.0f) * gain;
  return static_cast<int16_t>(std::clamp(std::nearbyint(sum * 32768.0f), -32768.0f, 32767.0f));
}

// A script volume 0..256 as hundredths of a decibel: 40 dB a decade of
// volume / 256, truncated; 0 is silence.
inline int32_t VolumeDb(int32_t volume) {
  if (volume <= 0) return -10000;
  if (volume >= 256) return 0;
  return std::max(-10000, static_cast<int32_t>(std::trunc(std::log10(volume / 256.0) * 4000.0)));
}

}  // namespace qv::test
