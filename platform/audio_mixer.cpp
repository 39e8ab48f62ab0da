/*
 * Mixes the playing buffers into interleaved 16-bit stereo, resampling each to the output rate by
 * linear interpolation. A play position is a 32.32 fixed-point count of source frames, and each
 * buffer's data carries one guard frame past its end for the interpolation to read. Writers work
 * on a staging copy; at unlock, new bytes that fall just ahead of the play cursor are held in a
 * window, and the old sound stays audible until the cursor has left it. The mixer takes no lock
 * itself: MixingAudioDevice owns the mutex that keeps buffer calls and Render apart.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::platform {

namespace {

// 2^-32: turns the low half of a position into the fraction of a frame.
constexpr float kFraction = 1.0f / 4294967296.0f;

// The block_align test matters beyond the format itself: frame counts and offsets are divided by
// it, while the kernels step by channels x bits / 8. Both must agree, for example 4 for 16-bit
// stereo.
bool ValidFormat(const PcmFormat& format) {
  return (format.channels == 1 || format.channels == 2) &&
         (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
         format.block_align == format.channels * format.bits_per_sample / 8 &&
         format.sample_rate >= kMinFrequency && format.sample_rate <= kMaxFrequency;
}

// One frame of the buffer as floats in [-1, 1).
template <int kChannels, int kBits>
inline void ReadFrame(const uint8_t* frame, float* left, float* right) {
  if constexpr (kBits == 8) {
    *left = (static_cast<float>(frame[0]) - 128.0f) * (1.0f / 128.0f);
    *right = kChannels == 2 ? (static_cast<float>(frame[1]) - 128.0f) * (1.0f / 128.0f) : *left;
  } else {
    // Copied rather than read through a cast pointer, since the bytes need not be aligned for
    // int16_t. A mono sample goes to both sides, so the mixing loop handles stereo only.
    int16_t sample;
    std::memcpy(&sample, frame, 2);
    *left = static_cast<float>(sample) * (1.0f / 32768.0f);
    if constexpr (kChannels == 2) {
      std::memcpy(&sample, frame + 2, 2);
      *right = static_cast<float>(sample) * (1.0f / 32768.0f);
    } else {
      *right = *left;
    }
  }
}

// Adds `count` output frames of one buffer, stepping `step` source frames a
// frame from `position`, and returns the new position. The caller keeps
// the whole run inside the buffer plus its guard frame.
template <int kChannels, int kBits>
uint64_t AddFrames(const uint8_t* data, uint64_t position, uint64_t step, size_t count, float gain_left,
                   float gain_right, float* out) {
  constexpr int kBlock = kChannels * kBits / 8;
  for (size_t i = 0; i < count; ++i) {
    // The high half of the position picks the frame, the low half weighs it against the next one:
    // position 0x180000000 is 1.5, halfway between frames 1 and 2. From the buffer's last frame,
    // the next one is the guard frame.
    const uint8_t* frame = data + (position >> 32) * kBlock;
    const float t = static_cast<float>(position & 0xFFFFFFFFu) * kFraction;
    float l0, r0, l1, r1;
    ReadFrame<kChannels, kBits>(frame, &l0, &r0);
    ReadFrame<kChannels, kBits>(frame + kBlock, &l1, &r1);
    // Added, not stored: the buffers mixed earlier are already in `out`.
    out[2 * i] += (l0 + (l1 - l0) * t) * gain_left;
    out[2 * i + 1] += (r0 + (r1 - r0) * t) * gain_right;
    position += step;
  }
  return position;
}

using AddFramesKernel = uint64_t (*)(const uint8_t*, uint64_t, uint64_t, size_t, float, float, float*);

// Picked once per MixVoice call, so the inner loop has no format branches. What is not stereo
// counts as mono and what is not 16-bit as 8-bit, which holds because Create admits no other
// formats.
AddFramesKernel KernelFor(const PcmFormat& format) {
  if (format.channels == 2) {
    return format.bits_per_sample == 16 ? AddFrames<2, 16> : AddFrames<2, 8>;
  }
  return format.bits_per_sample == 16 ? AddFrames<1, 16> : AddFrames<1, 8>;
}

}  // namespace

float VolumeGain(int32_t hundredths_db) {
  if (hundredths_db <= kSilentVolume) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  // 20 dB, or 2000 units, is a factor of ten in amplitude: -600 gives 10^-0.3, about 0.5. The
  // silent end is cut to exactly 0 above, where the formula would still leave 0.00001.
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

// One side is always left at 1: pan 600 gives about 0.5 left and 1 right, pan 10000 gives 0 left
// and 1 right.
void PanGains(int32_t pan, float* left, float* right) {
  // A pan to one side attenuates the other side by its magnitude.
  *left = pan > 0 ? VolumeGain(-pan) : 1.0f;
  *right = pan < 0 ? VolumeGain(pan) : 1.0f;
}

// --- buffers ---------------------------------------------------------------

SoftwareMixer::Voice* SoftwareMixer::Find(SoundBufferId id) {
  // Null for an unknown id, which the callers report as failure. 0 is never handed out by Create,
  // so kNoSoundBuffer is not found either. The pointer is good only until the voice is released.
  const auto found = voices_.find(id);
  return found != voices_.end() ? &found->second : nullptr;
}

const SoftwareMixer::Voice* SoftwareMixer::Find(SoundBufferId id) const {
  const auto found = voices_.find(id);
  return found != voices_.end() ? &found->second : nullptr;
}

// Mixing reads only these cached gains, so this must follow every change of volume or pan.
void SoftwareMixer::UpdateGains(Voice& voice) {
  float left, right;
  PanGains(voice.pan, &left, &right);
  const float gain = VolumeGain(voice.volume);
  voice.gain_left = gain * left;
  voice.gain_right = gain * right;
}

// Fills the extra frame after the last one. A looping buffer gets a copy of frame 0, so that
// interpolation runs smoothly across the seam; otherwise the last frame fades towards silence. It
// has to run again whenever `looping` or frame 0 changes.
void SoftwareMixer::UpdateGuardFrame(Voice& voice) {
  const size_t block = voice.format.block_align;
  uint8_t* guard = voice.data.data() + size_t{voice.frames} * block;
  if (voice.looping) {
    std::memcpy(guard, voice.data.data(), block);
  } else {
    // Silence: 0x80 for unsigned 8-bit samples, 0 for signed 16-bit ones.
    std::memset(guard, voice.format.bits_per_sample == 8 ? 0x80 : 0, block);
  }
}

SoundBufferId SoftwareMixer::Create(const PcmFormat& format, uint32_t bytes) {
  // Refusing 0 bytes guarantees at least one frame, which the modulo arithmetic and LeadFrames
  // depend on.
  if (!ValidFormat(format) || bytes == 0 || bytes > kMaxSoundBufferBytes || bytes % format.block_align != 0) {
    return kNoSoundBuffer;
  }
  if (next_id_ == kNoSoundBuffer) ++next_id_;  // after 2^32 buffers
  const SoundBufferId id = next_id_++;
  Voice& voice = voices_[id];
  voice.format = format;
  voice.frames = bytes / format.block_align;
  // One block more than asked for: the guard frame. It is not counted in `frames`, so cursors and
  // locks never reach it.
  voice.data.assign(size_t{bytes} + format.block_align, format.bits_per_sample == 8 ? 0x80 : 0);
  voice.frequency = format.sample_rate;
  UpdateGains(voice);
  return id;
}

void SoftwareMixer::Release(SoundBufferId id) { voices_.erase(id); }
void SoftwareMixer::ReleaseAll() { voices_.clear(); }

bool SoftwareMixer::Play(SoundBufferId id, bool looping) {
  Voice* voice = Find(id);
  if (voice == nullptr) return false;
  voice->playing = true;
  voice->looping = looping;
  // The mode decides what the guard frame holds. The position is left alone, so a stopped buffer
  // resumes where it was.
  UpdateGuardFrame(*voice);
  return true;
}

bool SoftwareMixer::Stop(SoundBufferId id) {
  Voice* voice = Find(id);
  if (voice == nullptr) return false;
  voice->playing = false;
  // With nothing playing, there is no old sound left to protect, so the held bytes go into the
  // buffer now.
  ReleaseCommittedFrames(*voice);
  return true;
}

bool SoftwareMixer::IsPlaying(SoundBufferId id) const {
  const Voice* voice = Find(id);
  return voice != nullptr && voice->playing;
}

bool SoftwareMixer::SetVolume(SoundBufferId id, int32_t hundredths_db) {
  Voice* voice = Find(id);
  // Checked before anything is stored, so a refused value leaves the old volume and gains in
  // force.
  if (voice == nullptr || hundredths_db < kSilentVolume || hundredths_db > 0) return false;
  voice->volume = hundredths_db;
  UpdateGains(*voice);
  return true;
}

bool SoftwareMixer::SetPan(SoundBufferId id, int32_t pan) {
  Voice* voice = Find(id);
  if (voice == nullptr || pan < kPanFullLeft || pan > kPanFullRight) return false;
  voice->pan = pan;
  UpdateGains(*voice);
  return true;
}

bool SoftwareMixer::SetFrequency(SoundBufferId id, uint32_t samples_per_second) {
  Voice* voice = Find(id);
  if (voice == nullptr || samples_per_second < kMinFrequency || samples_per_second > kMaxFrequency) return false;
  // MixVoice derives its step from this on each call, so the next mix already runs at the new
  // rate. The write lead, being a span of time, grows and shrinks with it.
  voice->frequency = samples_per_second;
  return true;
}

bool SoftwareMixer::SetPlayCursor(SoundBufferId id, uint32_t offset) {
  Voice* voice = Find(id);
  if (voice == nullptr || offset >= uint64_t{voice->frames} * voice->format.block_align) return false;
  // The held window belongs to the old position, so it is written back before the cursor jumps.
  ReleaseCommittedFrames(*voice);
  // Rounded down to a whole frame, with the fraction cleared: offset 10 with 4-byte frames becomes
  // frame 2.
  voice->position = uint64_t{offset / voice->format.block_align} << 32;
  return true;
}

// The frames played in the write lead time, at most one less than the buffer, so that the write
// cursor never laps round onto the play cursor. A buffer of a single frame has no lead.
uint32_t SoftwareMixer::LeadFrames(const Voice& voice) {
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{voice.frequency} * kWriteLeadMilliseconds / 1000, voice.frames - 1));
}

// The held window's new bytes over a copy of frames [first_frame, +frames)
// (modulo the buffer), so that a lock reads what was last written.
void SoftwareMixer::OverlayCommittedFrames(const Voice& voice, uint32_t first_frame, uint32_t frames, uint8_t* out) {
  if (!voice.window_pending) return;
  const size_t block = voice.format.block_align;
  for (uint32_t i = 0; i < voice.window_frames; ++i) {
    const uint32_t frame = (voice.window_frame + i) % voice.frames;
    // Distance from first_frame going forward round the buffer: with 100 frames and a copy
    // starting at 90, frame 5 lies at (5 + 100 - 90) % 100 = 15. It is copied only if the locked
    // range is longer than that.
    const uint32_t at = (frame + voice.frames - first_frame) % voice.frames;
    if (at < frames) std::memcpy(out + size_t{at} * block, voice.window_data.data() + size_t{i} * block, block);
  }
}

// Writes the held bytes to their place in the buffer and ends the window. Without a pending window
// it does nothing, so callers need not check.
void SoftwareMixer::ReleaseCommittedFrames(Voice& voice) {
  if (!voice.window_pending) return;
  const size_t block = voice.format.block_align;
  for (uint32_t i = 0; i < voice.window_frames; ++i) {
    const uint32_t frame = (voice.window_frame + i) % voice.frames;
    std::memcpy(voice.data.data() + size_t{frame} * block, voice.window_data.data() + size_t{i} * block, block);
  }
  voice.window_pending = false;
  // The window may wrap over frame 0, which the guard frame of a looping buffer repeats.
  UpdateGuardFrame(voice);
}

bool SoftwareMixer::GetCursors(SoundBufferId id, BufferCursors* cursors) const {
  const Voice* voice = Find(id);
  if (voice == nullptr) return false;
  const uint32_t block = voice->format.block_align;
  const uint64_t frame = voice->position >> 32;
  cursors->play = static_cast<uint32_t>(frame * block);
  // A stopped buffer has no lead: writing may begin right at the play cursor.
  if (!voice->playing) {
    cursors->write = cursors->play;
    return true;
  }
  const uint64_t lead = LeadFrames(*voice);
  // Wrapped in frames, then turned into bytes: frame 950 of 1000 with a lead of 100 gives frame
  // 50.
  cursors->write = static_cast<uint32_t>((frame + lead) % voice->frames * block);
  return true;
}

bool SoftwareMixer::Lock(SoundBufferId id, uint32_t offset, uint32_t bytes, LockedRegion* region) {
  Voice* voice = Find(id);
  // A voice has a single staging copy, so a second lock has to wait for the unlock. This also
  // keeps the pointers in the region valid, since nothing resizes the copy in between.
  if (voice == nullptr || voice->locked) return false;
  const uint64_t size = uint64_t{voice->frames} * voice->format.block_align;
  if (offset >= size || bytes == 0 || bytes > size) return false;
  // The caller reads and writes a copy: the mixer may be playing the rest
  // of the buffer meanwhile.
  const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(bytes, size - offset));
  voice->staging.resize(bytes);
  std::memcpy(voice->staging.data(), voice->data.data() + offset, first);
  // The wrapped part, from the buffer's start: size 1000, offset 900 and 300 bytes give parts of
  // 100 and 200. Without a wrap this copies nothing and the second pointer is null.
  std::memcpy(voice->staging.data() + first, voice->data.data(), bytes - first);
  const uint32_t block = voice->format.block_align;
  // The buffer still holds the old sound inside a pending window. Without the overlay, a caller
  // that reads and writes back would undo its own earlier write.
  OverlayCommittedFrames(*voice, offset / block, bytes / block, voice->staging.data());
  voice->locked = true;
  voice->lock_offset = offset;
  voice->lock_bytes = bytes;
  *region = LockedRegion{voice->staging.data(), first, bytes > first ? voice->staging.data() + first : nullptr,
                         bytes - first};
  return true;
}

bool SoftwareMixer::Unlock(SoundBufferId id, const LockedRegion& region) {
  Voice* voice = Find(id);
  // Accepts only the region of the current lock, known by its first pointer and its total size. A
  // refused unlock leaves the lock in place.
  if (voice == nullptr || !voice->locked || region.first != voice->staging.data() ||
      uint64_t{region.first_bytes} + region.second_bytes != voice->lock_bytes) {
    return false;
  }
  // What the window between the cursors plays is what it holds now.
  const size_t block = voice->format.block_align;
  // A stopped buffer has no window: its new bytes go straight in.
  const uint32_t lead = voice->playing ? LeadFrames(*voice) : 0;
  const uint32_t start = static_cast<uint32_t>(voice->position >> 32) % voice->frames;
  std::vector<uint8_t> heard(size_t{lead} * block);
  for (uint32_t i = 0; i < lead; ++i) {
    std::memcpy(heard.data() + size_t{i} * block, voice->data.data() + size_t{(start + i) % voice->frames} * block,
                block);
  }
  // The order counts. What is audible was saved above, before this overwrites it with the earlier
  // held bytes; the staging copy goes in afterwards, so that the latest write wins where the two
  // overlap.
  ReleaseCommittedFrames(*voice);
  const uint32_t first = region.first_bytes;
  std::memcpy(voice->data.data() + voice->lock_offset, voice->staging.data(), first);
  std::memcpy(voice->data.data(), voice->staging.data() + first, voice->lock_bytes - first);
  voice->locked = false;
  // Swaps the window's contents: its new bytes move to window_data and the saved old sound goes
  // back into the buffer. With the cursor at frame 10 and a lead of 5, frames 10 to 14 still play
  // the old sound, and their new bytes are heard only on the next round.
  if (lead > 0) {
    voice->window_frame = start;
    voice->window_frames = lead;
    voice->window_data.resize(heard.size());
    for (uint32_t i = 0; i < lead; ++i) {
      uint8_t* bytes = voice->data.data() + size_t{(start + i) % voice->frames} * block;
      std::memcpy(voice->window_data.data() + size_t{i} * block, bytes, block);
      std::memcpy(bytes, heard.data() + size_t{i} * block, block);
    }
    voice->window_pending = true;
  }
  // The copies above may have changed frame 0.
  UpdateGuardFrame(*voice);
  return true;
}

// --- mixing ----------------------------------------------------------------

void SoftwareMixer::MixVoice(Voice& voice, float* accumulator, size_t frames) {
  const AddFramesKernel add = KernelFor(voice.format);
  // The rate ratio in 32.32 fixed point: the source frames one output frame
  // spans.
  const uint64_t step = (uint64_t{voice.frequency} << 32) / output_rate_;
  const uint64_t end = uint64_t{voice.frames} << 32;
  size_t done = 0;
  while (done < frames) {
    // How far the play cursor may go before the held window must be let
    // go: up to the window's end while inside it.
    uint64_t limit = end;
    if (voice.window_pending) {
      const uint32_t frame = static_cast<uint32_t>(voice.position >> 32) % voice.frames;
      // How many frames the cursor is into the window, counted round the buffer's end. Outside the
      // window this comes to window_frames or more, and the held bytes are let go.
      const uint32_t into = (frame + voice.frames - voice.window_frame) % voice.frames;
      if (into >= voice.window_frames) {
        ReleaseCommittedFrames(voice);
      } else {
        // The window's end as a position: at 102.5 in a window of frames 100 to 104, `into` is 2
        // and the limit 102 + 3 = 105. A window that wraps is capped at the buffer's end and taken
        // up again from frame 0.
        limit = std::min(end, (voice.position & ~uint64_t{0xFFFFFFFF}) + (uint64_t{voice.window_frames - into} << 32));
      }
    }
    if (voice.position >= end) {
      if (!voice.looping) {
        voice.playing = false;
        voice.position = 0;
        return;
      }
      // Subtracted rather than set to 0: the overshoot carries over, so a loop keeps its exact
      // pitch. A step longer than the buffer passes here several times.
      voice.position -= end;
      continue;
    }
    // Output frames until the position passes the last frame: within them
    // interpolation reads at most the guard frame.
    const size_t until_end = static_cast<size_t>((limit - voice.position + step - 1) / step);
    const size_t count = std::min(frames - done, until_end);
    voice.position = add(voice.data.data(), voice.position, step, count, voice.gain_left, voice.gain_right,
                         accumulator + 2 * done);
    done += count;
  }
  // The output may be full just as the buffer ends. Handling that now, not at the next mix, keeps
  // a finished buffer from being reported as still playing.
  if (voice.position >= end) {
    if (voice.looping) {
      voice.position -= end;
    } else {
      voice.playing = false;
      voice.position = 0;
    }
  }
}

void SoftwareMixer::Mix(int16_t* out, size_t frames) {
  // Only ever grows, so later mixes of the same size or smaller allocate nothing.
  if (accumulator_.size() < 2 * frames) accumulator_.resize(2 * frames);
  float* accumulator = accumulator_.data();
  std::fill(accumulator, accumulator + 2 * frames, 0.0f);
  // MixVoice divides by the output rate; with none set, the result is silence.
  if (output_rate_ != 0) {
    for (auto& [id, voice] : voices_) {
      if (voice.playing && voice.frames != 0) MixVoice(voice, accumulator, frames);
    }
  }
  for (size_t i = 0; i < 2 * frames; ++i) {
    const float scaled = std::nearbyint(accumulator[i] * 32768.0f);
    // Several loud buffers can add up past full scale; they are clipped instead of wrapping to the
    // opposite sign. Even a sum of exactly 1.0 scales to 32768 and is cut to 32767.
    out[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
  }
}

// --- the device ------------------------------------------------------------

AudioOpenResult MixingAudioDevice::Open() {
  {
    std::lock_guard lock(mutex_);
    if (open_) return AudioOpenResult::kOpened;
  }
  // Called without the lock, so that a Render arriving while the output starts can go ahead.
  const AudioOpenResult result = OpenOutput(mixer_);
  if (result == AudioOpenResult::kOpened) {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  return result;
}

void MixingAudioDevice::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    CatchUp(mixer_);
    // Cleared before the output stops: from here on CreateBuffer and ReleaseBuffer turn callers
    // away.
    open_ = false;
  }
  // Outside the lock, because Render takes the same mutex: an output that waits here for a Render
  // in progress would otherwise wait for ever. The buffers are released only after the output has
  // closed.
  CloseOutput();
  std::lock_guard lock(mutex_);
  mixer_.ReleaseAll();
}

size_t MixingAudioDevice::BufferCount() {
  std::lock_guard lock(mutex_);
  return mixer_.BufferCount();
}

bool MixingAudioDevice::IsOpen() {
  std::lock_guard lock(mutex_);
  return open_;
}

SoundBufferId MixingAudioDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  std::lock_guard lock(mutex_);
  if (!open_) return kNoSoundBuffer;
  CatchUp(mixer_);
  return mixer_.Create(format, bytes);
}

void MixingAudioDevice::ReleaseBuffer(SoundBufferId buffer) {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  CatchUp(mixer_);
  mixer_.Release(buffer);
}

bool MixingAudioDevice::Play(SoundBufferId buffer, bool looping) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.Play(buffer, looping); });
}
bool MixingAudioDevice::Stop(SoundBufferId buffer) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.Stop(buffer); });
}
bool MixingAudioDevice::IsPlaying(SoundBufferId buffer) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.IsPlaying(buffer); });
}
bool MixingAudioDevice::SetVolume(SoundBufferId buffer, int32_t hundredths_db) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.SetVolume(buffer, hundredths_db); });
}
bool MixingAudioDevice::SetPan(SoundBufferId buffer, int32_t pan) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.SetPan(buffer, pan); });
}
bool MixingAudioDevice::SetFrequency(SoundBufferId buffer, uint32_t samples_per_second) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.SetFrequency(buffer, samples_per_second); });
}
bool MixingAudioDevice::SetPlayCursor(SoundBufferId buffer, uint32_t offset) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.SetPlayCursor(buffer, offset); });
}
bool MixingAudioDevice::GetCursors(SoundBufferId buffer, BufferCursors* cursors) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.GetCursors(buffer, cursors); });
}
bool MixingAudioDevice::Lock(SoundBufferId buffer, uint32_t offset, uint32_t bytes, LockedRegion* region) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.Lock(buffer, offset, bytes, region); });
}
bool MixingAudioDevice::Unlock(SoundBufferId buffer, const LockedRegion& region) {
  return OnBuffer([&](SoftwareMixer& mixer) { return mixer.Unlock(buffer, region); });
}

void MixingAudioDevice::Render(int16_t* out, size_t frames) {
  // Held for the whole mix, so a buffer is created or released between two Renders, never in the
  // middle of one. `out` receives 2 x `frames` samples.
  std::lock_guard lock(mutex_);
  mixer_.Mix(out, frames);
}

}  // namespace qv::platform
