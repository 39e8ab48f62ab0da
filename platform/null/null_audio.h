// The headless sound device: nothing is heard, but every buffer plays on
// the engine's clock (virtual or real) at 44100 Hz, so the sound code sees
// its cursors move as on a real device. What it mixes can be kept in
// memory (tests) and written as a 16-bit stereo WAV file (QV_DUMP_AUDIO).
//
// There is no mixing thread: before each call the device mixes the time
// that has passed since the last one, so a run on the virtual clock mixes
// the same samples every time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/clock.h"

namespace qv::platform {

class NullAudioDevice final : public MixingAudioDevice {
 public:
  static constexpr uint32_t kOutputRate = 44100;

  // `dump_path` empty: no file.
  NullAudioDevice(Clock& clock, std::string dump_path);
  ~NullAudioDevice() override;

  // Keeps what is mixed from now on in memory.
  void StartCapture();
  // What was captured, two samples (left, right) a frame.
  std::vector<int16_t> Captured();
  // Frames mixed since the device opened.
  uint64_t FramesMixed();

 protected:
  AudioOpenResult OpenOutput(SoftwareMixer& mixer) override;
  void CloseOutput() override;
  void CatchUp(SoftwareMixer& mixer) override;

 private:
  void WriteDump(const int16_t* samples, size_t frames);
  void FinishDump();

  Clock& clock_;
  std::string dump_path_;
  std::FILE* dump_ = nullptr;
  uint64_t dump_bytes_ = 0;
  bool dump_full_ = false;

  uint32_t last_ms_ = 0;
  uint64_t elapsed_ms_ = 0;
  std::vector<int16_t> chunk_;

  // Read by tests from their own thread.
  std::mutex capture_mutex_;
  bool capturing_ = false;
  std::vector<int16_t> captured_;
  uint64_t frames_mixed_ = 0;
};

}  // namespace qv::platform
