// The sound device as the engine's sound thread drives it: streaming
// buffers of PCM, each with its own volume, pan and playback rate, that play
// (usually looping) while the thread writes the part that is not playing.
// The thread follows each buffer's play and write cursors to know what has
// been heard and where it may write next.
//
// Units are the ones the sound code works in: volume in hundredths of a
// decibel (0 unattenuated, -10000 silent), pan in hundredths of a decibel
// of attenuation of the other side (-10000 fully left .. 10000 fully right),
// frequency in samples per second of the buffer's own PCM.
//
// Every call may come from any thread; a call never waits for the mixer
// longer than a copy of the bytes it hands over.
#pragma once

#include <cstdint>

namespace qv::platform {

struct PcmFormat {
  uint16_t channels = 0;         // 1 or 2
  uint32_t sample_rate = 0;      // Hz
  uint16_t bits_per_sample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  uint16_t block_align = 0;      // bytes per sample frame: channels x bits / 8
};

// A buffer's handle; 0 is none.
using SoundBufferId = uint32_t;
inline constexpr SoundBufferId kNoSoundBuffer = 0;

inline constexpr int32_t kSilentVolume = -10000;
inline constexpr int32_t kPanFullLeft = -10000, kPanFullRight = 10000;
// The playback rates a buffer accepts.
inline constexpr uint32_t kMinFrequency = 100, kMaxFrequency = 200000;
// The largest buffer a device makes: far above the one-second stream
// buffers of the engine, far below what could exhaust memory.
inline constexpr uint32_t kMaxSoundBufferBytes = 16u << 20;

// Byte offsets into a buffer: the play cursor is the next byte the mixer
// takes; the write cursor lies a little ahead of it and is the first byte
// that is safe to write.
struct BufferCursors {
  uint32_t play = 0;
  uint32_t write = 0;
};

// A locked range of a buffer: one or two parts (the second when the range
// wraps past the buffer's end). The parts are the caller's to read and to
// write until it unlocks them; what it wrote reaches the mixer at unlock.
struct LockedRegion {
  uint8_t* first = nullptr;
  uint32_t first_bytes = 0;
  uint8_t* second = nullptr;
  uint32_t second_bytes = 0;
};

enum class AudioOpenResult : uint8_t {
  kOpened,
  kDeviceBusy,      // another program holds the device
  kNoDriver,        // no sound device or driver
  kOutOfMemory,
  kOtherFailure,
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Starts the device; buffers exist only while it is open.
  virtual AudioOpenResult Open() = 0;
  // Stops it and releases every buffer.
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;

  // A buffer of `bytes` bytes (whole sample frames) in `format`, silent
  // and stopped, at volume 0, pan 0 and the format's own rate.
  // kNoSoundBuffer when the device is closed or the format or size is not
  // one the mixer plays.
  virtual SoundBufferId CreateBuffer(const PcmFormat& format, uint32_t bytes) = 0;
  virtual void ReleaseBuffer(SoundBufferId buffer) = 0;

  // Plays from the play cursor: round and round when `looping`, else to
  // the end, where the buffer stops with its play cursor at 0.
  virtual bool Play(SoundBufferId buffer, bool looping) = 0;
  // Stops where it is; the cursors stay.
  virtual bool Stop(SoundBufferId buffer) = 0;
  virtual bool IsPlaying(SoundBufferId buffer) = 0;

  // Outside their ranges these fail and change nothing.
  virtual bool SetVolume(SoundBufferId buffer, int32_t hundredths_db) = 0;
  virtual bool SetPan(SoundBufferId buffer, int32_t pan) = 0;
  virtual bool SetFrequency(SoundBufferId buffer, uint32_t samples_per_second) = 0;
  virtual bool SetPlayCursor(SoundBufferId buffer, uint32_t offset) = 0;

  virtual bool GetCursors(SoundBufferId buffer, BufferCursors* cursors) = 0;

  // Locks `bytes` from `offset` (both within the buffer; `bytes` at most
  // the buffer's size). Fails for a range that does not fit or while
  // another range of the buffer is locked.
  virtual bool Lock(SoundBufferId buffer, uint32_t offset, uint32_t bytes, LockedRegion* region) = 0;
  virtual bool Unlock(SoundBufferId buffer, const LockedRegion& region) = 0;
};

}  // namespace qv::platform
