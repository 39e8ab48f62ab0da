// An engine with its sound system on the headless sound device and the
// virtual clock: the sound thread runs, one pass each time the test moves
// the clock on, and the device keeps what it mixes. Sounds are WAV files
// written into the game's folder and found by the engine's file search.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "media/media_state.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "platform/null/null_audio.h"
#include "script/script_state.h"
#include "tests/core/engine_fixture.h"

namespace qv::test {

inline constexpr uint32_t kOutputRate = platform::NullAudioDevice::kOutputRate;

// A PCM WAV file.
inline std::vector<uint8_t> WavFile(uint32_t rate, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> wav;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&](const char* text) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(text[i]));
  };
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  tag("RIFF");
  put(static_cast<uint32_t>(36 + pcm.size()), 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * block, 4);
  put(block, 2);
  put(bits, 2);
  tag("data");
  put(static_cast<uint32_t>(pcm.size()), 4);
  wav.insert(wav.end(), pcm.begin(), pcm.end());
  return wav;
}

// 16-bit mono at the output rate whose every sample tells where in the
// file it lies: the millisecond it starts in, plus 1 (0 stays silence).
inline std::vector<uint8_t> PositionCodedPcm(int milliseconds) {
  std::vector<uint8_t> pcm;
  const int64_t frames = int64_t{milliseconds} * kOutputRate / 1000;
  for (int64_t i = 0; i < frames; ++i) {
    const int16_t code = static_cast<int16_t>(i * 1000 / kOutputRate + 1);
    pcm.push_back(static_cast<uint8_t>(code));
    pcm.push_back(static_cast<uint8_t>(code >> 8));
  }
  return pcm;
}

// 16-bit mono of one value throughout.
inline std::vector<uint8_t> ConstantPcm(int milliseconds, int16_t value) {
  std::vector<uint8_t> pcm;
  for (int64_t i = 0; i < int64_t{milliseconds} * kOutputRate / 1000; ++i) {
    pcm.push_back(static_cast<uint8_t>(value));
    pcm.push_back(static_cast<uint8_t>(value >> 8));
  }
  return pcm;
}

class SoundFixture {
 public:
  explicit SoundFixture(bool start_thread = true) : engine_fixture_({AttachScriptState}) {
    Engine& e = engine();
    EXPECT_TRUE(CreateRootObjects(e));
    AttachMediaState(e);
    EXPECT_TRUE(AttachSoundRootObjects(e));
    device()->StartCapture();
    EXPECT_EQ(InitDirectSound(e), 1);
    if (start_thread) {
      EXPECT_EQ(StartSound(e), 0);
    }
  }
  ~SoundFixture() {
    StopSoundThread(engine());
    ReleaseDirectSound(engine());
  }

  Engine& engine() { return engine_fixture_.engine(); }
  EngineFixture& base() { return engine_fixture_; }
  platform::NullAudioDevice* device() {
    return static_cast<platform::NullAudioDevice*>(engine_fixture_.platform().audio.get());
  }

  // A file in the game's folder.
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    engine_fixture_.root.WriteFile("Game Folder/" + name, bytes);
  }

  // A node of the sound tree with its sound object, e.g. "S0/a" or, for a
  // group, "S0/g".
  ObjectNode* NewNode(const std::string& path, bool group = false, uint8_t type = kSoundTypeWav) {
    std::lock_guard lock(engine().process_lock);
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.sound, path, group, 1);
    SoundObject* sound = AttachSoundObject(engine(), node);
    if (sound != nullptr) sound->type = type;
    return node;
  }

  // Posts a request and waits until the sound thread has executed it.
  bool Request(ObjectNode* node, uint8_t opcode, int32_t argument = 0, const std::string& name = {}) {
    return WaitForSoundRequest(engine(), PostSoundRequest(engine(), node, opcode, argument, name));
  }

  // A new sound at `path`, loaded from `file`.
  ObjectNode* LoadedSound(const std::string& path, const std::string& file) {
    ObjectNode* node = NewNode(path);
    EXPECT_TRUE(Request(node, kSoundOpLoad, 0, file));
    return node;
  }

  // A new sound at `path`, loaded from a position-coded file of `ms`.
  ObjectNode* CodedSound(const std::string& path, int ms) {
    const std::string file = "coded" + std::to_string(ms) + ".wav";
    WriteFile(file, WavFile(kOutputRate, 1, 16, PositionCodedPcm(ms)));
    return LoadedSound(path, file);
  }

  // Moves the clock on in steps of 10 ms, a sound pass after each.
  void Advance(int milliseconds) {
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10) {
      engine().platform.clock->SleepFrame(10);
      RunSteppedSoundPass(engine());
    }
  }

  // A copy of the sound's fields, read under the lock.
  SoundObject Fields(ObjectNode* node) {
    std::lock_guard lock(engine().process_lock);
    const SoundObject& sound = *SoundOf(node);
    SoundObject copy;
    copy.state = sound.state;
    copy.volume = sound.volume;
    copy.fade_from = sound.fade_from;
    copy.fade_to = sound.fade_to;
    copy.previous_target = sound.previous_target;
    copy.pause_time = sound.pause_time;
    copy.passes_played = sound.passes_played;
    copy.loops_left = sound.loops_left;
    copy.played_bytes = sound.played_bytes;
    copy.bytes_per_second = sound.bytes_per_second;
    copy.buffer = sound.buffer;
    copy.has_image = sound.has_image;
    copy.has_half_buffer = sound.has_half_buffer;
    return copy;
  }
  int64_t PositionMs(ObjectNode* node) {
    const SoundObject fields = Fields(node);
    return fields.bytes_per_second > 0 ? fields.played_bytes * 1000 / fields.bytes_per_second : -1;
  }

  // The clock now, and what the device mixed from the start: left and
  // right of output frame `frame`.
  uint32_t Now() { return engine().platform.clock->Milliseconds(); }
  std::vector<int16_t> Captured() { return device()->Captured(); }
  static size_t FrameAt(uint32_t ms) { return size_t{ms} * kOutputRate / 1000; }

 private:
  EngineFixture engine_fixture_;
};

}  // namespace qv::test
