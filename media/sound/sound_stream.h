// Streaming a sound into its device buffer: loading and opening the file
// image (Ogg Vorbis or WAV), the one-second buffer played round and round,
// the half-second fills of the half that is not playing, with silence
// before the start and the wrap from the loop end to the loop start, and
// seeking. Every function returns 0 or a sound error code.
//
// `device` is null while the game runs without sound: then sources open
// nothing and no buffer is made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/sound/ogg_source.h"
#include "media/sound/sound_object.h"
#include "platform/audio.h"

namespace qv {

// The node priority that selects the built-in silent WAV (the "ROOT"
// sound that keeps the device playing).
inline constexpr int64_t kSilentSoundPriority = 999999999;
inline constexpr int32_t kStreamCarryBytes = 4096;

// The built-in silent WAV: half a second of 8-bit mono silence at 8000 Hz.
std::span<const uint8_t> SilentWavImage();

// Reads a sound file whole by its resolved name; nullopt when it is not
// found or cannot be read.
using SoundFileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;

// A sound file read and checked as a source of its type, ready to be
// installed in its sound: the costly part of a load (reading, checking an
// Ogg file's pages, converting compressed WAV data), which needs no sound
// and no lock.
struct PreparedSoundSource {
  std::string file_name;
  uint8_t type = kSoundTypeNone;
  int32_t result = 0;  // 0, or the error code the load gives
  std::vector<uint8_t> image;  // the file, or the PCM converted from it
  bool image_is_pcm = false;
  platform::PcmFormat format;  // WAV: of the PCM
  size_t pcm_offset = 0;
  int64_t pcm_size = 0;
  OggFacts ogg_facts;  // Ogg: with its decoder open over the image
  OggDecoderPointer ogg{nullptr, CloseOggDecoder};
};

// `file` as read (nullopt: not found or unreadable). A file above
// `max_bytes`, or one that would convert to more, is refused as damaged.
PreparedSoundSource PrepareSoundSource(std::string file_name, uint8_t type, std::optional<std::vector<uint8_t>> file,
                                       uint64_t max_bytes);

// Loads the sound's file: from `prepared` when it was made for the
// sound's file name and type, else read with `read` here.
int32_t LoadSoundData(SoundObject& sound, int64_t node_priority, platform::AudioDevice* device,
                      const SoundFileReader& read, PreparedSoundSource* prepared = nullptr);
int32_t OpenSoundSource(SoundObject& sound, platform::AudioDevice* device);
// The buffer holds one second: the rate times the block, whatever average
// rate a file's header claims.
int32_t CreateStreamBuffer(SoundObject& sound, platform::AudioDevice* device, int channels, int64_t sample_rate,
                           int block_align, int bits);
// Fills the half at the lock offset (`FillOggHalf` or `FillWavHalf`).
int32_t FillNextHalf(SoundObject& sound, platform::AudioDevice* device);
int32_t WriteSoundBuffer(platform::AudioDevice* device, platform::SoundBufferId buffer, int32_t offset,
                         int32_t half, const uint8_t* data);
int32_t SeekSoundMs(SoundObject& sound, int64_t ms);

// The refill step of one sound in the sound thread's pass: fills the half
// the write cursor has left. Only for a sound fading in, playing or fading
// out, neither paused nor held by the engine's pause.
int32_t RefillSoundStream(SoundObject& sound, platform::AudioDevice* device);

// Stops and frees the buffer, the stream buffers and the image.
void ReleaseSoundObject(SoundObject& sound, platform::AudioDevice* device);
// Stops and frees the buffer and the stream buffers; the image and every
// position stay (a paused sound).
void ReleaseStreamBuffers(SoundObject& sound, platform::AudioDevice* device);
// True when it stopped the sound's buffer.
bool StopSoundBuffer(SoundObject& sound, platform::AudioDevice* device);

}  // namespace qv
