// The software mixer behind both audio back ends: it keeps the sound
// buffers and mixes those that play into 16-bit stereo at the output's
// rate. Each buffer is resampled by linear interpolation from its own
// playback rate, scaled by its volume and pan, and added in floating point;
// the sum is clipped once, when it becomes 16-bit.
//
// `MixingAudioDevice` wraps it in the `AudioDevice` interface with one lock:
// every call and every mix hold it only for their own short work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio.h"

namespace qv::platform {

// How far the write cursor runs ahead of the play cursor.
inline constexpr uint32_t kWriteLeadMilliseconds = 10;

// The gain a volume in hundredths of a decibel stands for; 0 at -10000.
float VolumeGain(int32_t hundredths_db);
// The left and right gains of a pan.
void PanGains(int32_t pan, float* left, float* right);

class SoftwareMixer {
 public:
  explicit SoftwareMixer(uint32_t output_rate) : output_rate_(output_rate) {}

  uint32_t output_rate() const { return output_rate_; }
  void set_output_rate(uint32_t rate) { output_rate_ = rate; }

  SoundBufferId Create(const PcmFormat& format, uint32_t bytes);
  void Release(SoundBufferId id);
  void ReleaseAll();
  size_t BufferCount() const { return voices_.size(); }

  bool Play(SoundBufferId id, bool looping);
  bool Stop(SoundBufferId id);
  bool IsPlaying(SoundBufferId id) const;
  bool SetVolume(SoundBufferId id, int32_t hundredths_db);
  bool SetPan(SoundBufferId id, int32_t pan);
  bool SetFrequency(SoundBufferId id, uint32_t samples_per_second);
  bool SetPlayCursor(SoundBufferId id, uint32_t offset);
  bool GetCursors(SoundBufferId id, BufferCursors* cursors) const;
  bool Lock(SoundBufferId id, uint32_t offset, uint32_t bytes, LockedRegion* region);
  bool Unlock(SoundBufferId id, const LockedRegion& region);

  // Mixes `frames` stereo frames into `out` (2 x frames samples) and moves
  // every playing buffer on.
  void Mix(int16_t* out, size_t frames);

 private:
  struct Voice {
    PcmFormat format;
    uint32_t frames = 0;
    // The PCM, then one guard frame: a copy of frame 0 while looping,
    // silence otherwise, so that interpolation never looks past the end.
    std::vector<uint8_t> data;
    std::vector<uint8_t> staging;  // what Lock hands out
    bool locked = false;
    uint32_t lock_offset = 0, lock_bytes = 0;
    bool playing = false, looping = false;
    // The frames between the play and the write cursor are already on
    // their way out: what a lock writes over them is heard only from the
    // next time round. Until the play cursor has left that window, the
    // window's new contents wait here.
    bool window_pending = false;
    uint32_t window_frame = 0, window_frames = 0;
    std::vector<uint8_t> window_data;
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    float gain_left = 1, gain_right = 1;
    uint64_t position = 0;  // in frames, 32.32 fixed point
  };

  Voice* Find(SoundBufferId id);
  const Voice* Find(SoundBufferId id) const;
  static void UpdateGains(Voice& voice);
  static void UpdateGuardFrame(Voice& voice);
  static uint32_t LeadFrames(const Voice& voice);
  static void ReleaseCommittedFrames(Voice& voice);
  static void OverlayCommittedFrames(const Voice& voice, uint32_t first_frame, uint32_t frames, uint8_t* out);
  void MixVoice(Voice& voice, float* accumulator, size_t frames);

  uint32_t output_rate_;
  SoundBufferId next_id_ = 1;
  // In the order made, so that every mix adds the buffers in one order.
  std::map<SoundBufferId, Voice> voices_;
  std::vector<float> accumulator_;
};

// An audio device whose mixing is a `SoftwareMixer`; a back end adds the
// output: it opens and closes it, and either pulls mixed sound (`Render`)
// or catches up on the time that has passed before each call.
class MixingAudioDevice : public AudioDevice {
 public:
  explicit MixingAudioDevice(uint32_t output_rate) : mixer_(output_rate) {}

  AudioOpenResult Open() override;
  void Close() override;
  bool IsOpen() override;
  SoundBufferId CreateBuffer(const PcmFormat& format, uint32_t bytes) override;
  void ReleaseBuffer(SoundBufferId buffer) override;
  bool Play(SoundBufferId buffer, bool looping) override;
  bool Stop(SoundBufferId buffer) override;
  bool IsPlaying(SoundBufferId buffer) override;
  bool SetVolume(SoundBufferId buffer, int32_t hundredths_db) override;
  bool SetPan(SoundBufferId buffer, int32_t pan) override;
  bool SetFrequency(SoundBufferId buffer, uint32_t samples_per_second) override;
  bool SetPlayCursor(SoundBufferId buffer, uint32_t offset) override;
  bool GetCursors(SoundBufferId buffer, BufferCursors* cursors) override;
  bool Lock(SoundBufferId buffer, uint32_t offset, uint32_t bytes, LockedRegion* region) override;
  bool Unlock(SoundBufferId buffer, const LockedRegion& region) override;

  // Mixes the next `frames` stereo frames of the output.
  void Render(int16_t* out, size_t frames);
  // The buffers that exist now.
  size_t BufferCount();

 protected:
  // The output itself; called without the lock (an output's close may wait
  // for a `Render` in progress). `mixer` may be adjusted before any buffer
  // exists (the output's rate).
  virtual AudioOpenResult OpenOutput(SoftwareMixer& mixer) = 0;
  virtual void CloseOutput() = 0;
  // Called with the lock held before every call on a buffer and before
  // the device closes: an output that follows a clock mixes up to now.
  virtual void CatchUp(SoftwareMixer&) {}

 private:
  // A call on a buffer: under the lock, after the output has caught up;
  // false while the device is closed.
  template <typename Call>
  bool OnBuffer(Call call) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    CatchUp(mixer_);
    return call(mixer_);
  }

  std::mutex mutex_;
  SoftwareMixer mixer_;
  bool open_ = false;
};

}  // namespace qv::platform
