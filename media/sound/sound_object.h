// A sound of the sound tree: the file it plays, where it stands (loaded,
// fading in, playing, fading out), its loop points and passes, its fade,
// volume, pan and rate, and the streaming state that feeds its device
// buffer half a second at a time. The sound thread owns every field while
// it holds the sound lock; the sound commands read and write a few of them
// under the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/ogg_source.h"
#include "platform/audio.h"

namespace qv {

enum SoundType : uint8_t { kSoundTypeNone = 0, kSoundTypeOgg = 1, kSoundTypeWav = 2 };

enum SoundDecodingKind : uint8_t {
  kDecodingWavInImage = 0,   // PCM inside the file image
  kDecodingOgg = 1,
  kDecodingWavConverted = 2,  // PCM converted from another WAV format
};

enum SoundState : uint8_t {
  kSoundIdle = 0,
  kSoundLoaded = 1,
  kSoundFadingIn = 2,
  kSoundPlaying = 3,
  kSoundFadingOut = 4,
};

struct SoundObject {
  std::string file_name;  // resolved; empty when unloaded
  uint8_t type = kSoundTypeNone;
  uint8_t enabled = 1;  // 0: contributes 0 to the volumes below it
  uint8_t decoding_kind = kDecodingWavInImage;
  uint8_t state = kSoundIdle;
  uint8_t paused = 0;
  int32_t loop_count_requested = 0;  // passes to play; 0 endless
  int32_t passes_played = 0;
  int32_t loops_left = 0;  // the decoder's count; 0 endless
  int64_t played_bytes = 0;
  int64_t length_ms = 0;
  int32_t start_ms = 0;  // negative: that much silence first
  int32_t loop_start_ms = 0;
  uint32_t pause_time = 0;
  int32_t loop_end_ms = 0;
  int32_t pending_pass_start = 0, pending_pass_end = 0;
  int32_t pan = 256;        // 0..512
  int32_t frequency = 0;    // 0..512; 256 the file's own rate
  int32_t volume = 256;     // 0..256
  int32_t fade_from = 0, fade_to = 256, previous_target = 256;
  int32_t fade_ms = 0;
  int32_t fade_rate = 0;  // volume units a millisecond, times 1024
  uint32_t fade_start_time = 0, fade_done_time = 0;

  // The whole file, or the PCM converted from it (`image_is_pcm`).
  std::vector<uint8_t> image;
  bool has_image = false;
  bool image_is_pcm = false;
  // The Ogg image's pages were checked for a single stream when it was
  // loaded; opening it again (a resume) does not check them again.
  bool ogg_pages_checked = false;
  // Half the stream buffer plus 4096 bytes, and the bytes decoded past a
  // half, which open the next one.
  std::vector<uint8_t> half_buffer;
  std::vector<uint8_t> carry_buffer;
  bool has_half_buffer = false, has_carry_buffer = false;
  int32_t lock_offset = 0;
  uint32_t last_play_cursor = 0;
  int64_t stream_position = 0;  // bytes decoded in the current pass
  uint8_t last_filled_half = 1;
  int64_t decoder_position = 0;  // Ogg: sample frame; WAV: byte offset into the PCM
  int32_t carry_count = 0;
  int64_t silence_pending = 0;
  int64_t bytes_per_second = 0;
  platform::SoundBufferId buffer = platform::kNoSoundBuffer;
  // The PCM inside the image (WAV).
  size_t pcm_offset = 0;
  int64_t pcm_size = 0;
  int32_t buffer_bytes = 0;  // one second
  platform::PcmFormat format;

  // An Ogg decoder kept open between fills over `image`; reopened when
  // missing.
  OggDecoderPointer ogg{nullptr, CloseOggDecoder};
};

}  // namespace qv
