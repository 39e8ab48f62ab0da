#include "media/sound/sound_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "media/sound/ogg_source.h"
#include "media/sound/sound_errors.h"
#include "media/sound/wav_source.h"

namespace qv {

namespace {

namespace se = sound_error;

constexpr int32_t kReadBytes = 4096;
// Reads shorter than this are not worth a decoder call.
constexpr int32_t kShortestOggRead = 32;

std::array<uint8_t, 4044> MakeSilentWav() {
  std::array<uint8_t, 4044> wav{};
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(wav.data(), "RIFF", 4);
  put32(4, 4036);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put32(20, 1 | 1 << 16);  // PCM, one channel
  put32(24, 8000);
  put32(28, 8000);
  put32(32, 1 | 8 << 16);  // block 1, 8 bits
  std::memcpy(wav.data() + 36, "data", 4);
  put32(40, 4000);
  std::fill(wav.begin() + 44, wav.end(), 0x80);
  return wav;
}

const std::array<uint8_t, 4044> kSilentWav = MakeSilentWav();

// Silence in the sound's own sample format: unsigned 8-bit samples rest at
// 0x80, signed 16-bit ones at 0.
uint8_t SilenceByte(const SoundObject& sound) { return sound.format.bits_per_sample == 8 ? 0x80 : 0x00; }

int64_t BlockAlign(const SoundObject& sound) { return std::max<int64_t>(sound.format.block_align, 1); }

std::span<const uint8_t> Image(const SoundObject& sound) { return {sound.image.data(), sound.image.size()}; }

// Gives a buffer's memory back: clearing a vector keeps its capacity, so a
// game that changes its music would keep every file it ever played.
void FreeBuffer(std::vector<uint8_t>& buffer) { std::vector<uint8_t>().swap(buffer); }

// The Ogg decoder of the sound, opened over its image when it is not open.
OggDecoder* OggOf(SoundObject& sound) {
  if (!sound.ogg) sound.ogg = OpenOggDecoder(Image(sound));
  return sound.ogg.get();
}

int32_t InstallOggFacts(SoundObject& sound, platform::AudioDevice* device, const OggFacts& facts) {
  sound.length_ms = facts.length_ms;
  sound.loop_end_ms = static_cast<int32_t>(std::min<int64_t>(facts.length_ms, INT32_MAX));
  sound.decoding_kind = kDecodingOgg;
  return CreateStreamBuffer(sound, device, facts.channels, facts.sample_rate, facts.channels * 2, 16);
}

int32_t OpenOggSource(SoundObject& sound, platform::AudioDevice* device) {
  OggFacts facts;
  // The decoder that read the stream's facts goes on to fill it. An image
  // whose pages were checked once (at its load) is not checked again.
  if (const int32_t result = InspectOggImage(Image(sound), &facts, &sound.ogg, !sound.ogg_pages_checked);
      result != 0) {
    return result;
  }
  sound.ogg_pages_checked = true;
  return InstallOggFacts(sound, device, facts);
}

// The PCM's length and the stream buffer of a WAV sound whose format and
// PCM are in place.
int32_t FinishWavSource(SoundObject& sound, platform::AudioDevice* device) {
  const platform::PcmFormat& format = sound.format;
  const double frame_bytes_per_second = static_cast<double>(format.block_align) * format.sample_rate;
  sound.length_ms =
      frame_bytes_per_second > 0 ? static_cast<int64_t>(double(sound.pcm_size) / frame_bytes_per_second * 1000) : 0;
  sound.loop_end_ms = static_cast<int32_t>(std::min<int64_t>(sound.length_ms, INT32_MAX));
  return CreateStreamBuffer(sound, device, format.channels, format.sample_rate, format.block_align,
                            format.bits_per_sample);
}

int32_t OpenWavSource(SoundObject& sound, platform::AudioDevice* device) {
  if (!sound.image_is_pcm) {
    WavSource source;
    if (const int32_t result = OpenWavImage(Image(sound), &source); result != 0) return result;
    sound.format = source.format;
    sound.pcm_offset = source.pcm_offset;
    sound.pcm_size = static_cast<int64_t>(source.pcm_size);
    sound.decoding_kind = kDecodingWavInImage;
    if (source.converted) {
      // The converted PCM replaces the file image for the rest of the
      // sound's life, resumes after a pause included.
      sound.image = std::move(source.converted_pcm);
      sound.image_is_pcm = true;
      sound.decoding_kind = kDecodingWavConverted;
    }
  } else {
    sound.pcm_offset = 0;
    sound.pcm_size = static_cast<int64_t>(sound.image.size());
  }
  return FinishWavSource(sound, device);
}

// What a damaged file of the type gives.
int32_t DamagedFileCode(uint8_t type) { return type == kSoundTypeOgg ? se::kNotOgg : se::kWavNotRiff; }

// Puts a prepared source in the sound, as opening its image would have.
int32_t InstallPreparedSource(SoundObject& sound, platform::AudioDevice* device, PreparedSoundSource& prepared) {
  sound.image = std::move(prepared.image);
  sound.has_image = true;
  sound.image_is_pcm = false;
  if (sound.type == kSoundTypeOgg) {
    // The decoder reads the image, whose bytes moved with it.
    sound.ogg = std::move(prepared.ogg);
    sound.ogg_pages_checked = true;
    return InstallOggFacts(sound, device, prepared.ogg_facts);
  }
  sound.format = prepared.format;
  sound.pcm_offset = prepared.pcm_offset;
  sound.pcm_size = prepared.pcm_size;
  sound.image_is_pcm = prepared.image_is_pcm;
  sound.decoding_kind = prepared.image_is_pcm ? kDecodingWavConverted : kDecodingWavInImage;
  return FinishWavSource(sound, device);
}

// Decodes or copies up to `want` bytes at `out`; the count, 0 at the end
// of the data, or an error code.
int64_t ProduceBytes(SoundObject& sound, uint8_t* out, int64_t want) {
  if (sound.type == kSoundTypeOgg) {
    if (want < kShortestOggRead) return 0;
    const long read = ReadOggPcm(*sound.ogg, out, static_cast<int>(want));
    if (read >= 0) return read;
    if (read == OggHoleCode()) return se::kOggHole;
    if (read == OggBadLinkCode()) return se::kOggBadLink;
    return read;
  }
  const int64_t left = std::max<int64_t>(sound.pcm_size - sound.decoder_position, 0);
  const int64_t bytes = std::min(want, left);
  if (bytes <= 0) return 0;
  std::memcpy(out, sound.image.data() + sound.pcm_offset + sound.decoder_position, static_cast<size_t>(bytes));
  sound.decoder_position += bytes;
  return bytes;
}

// Fills the half buffer with the next half second of the stream.
int32_t FillHalf(SoundObject& sound) {
  const int64_t half = sound.buffer_bytes / 2;
  uint8_t* buffer = sound.half_buffer.data();
  std::memcpy(buffer, sound.carry_buffer.data(), static_cast<size_t>(sound.carry_count));
  int64_t n = sound.carry_count;
  int64_t count = 0;
  const int64_t block = BlockAlign(sound);
  // Whether anything came out since the last wrap: a pass that yields
  // nothing (a loop end at the loop start) ends the fill in silence rather
  // than wrapping for ever.
  bool produced_since_wrap = true;
  while (n < half) {
    int64_t produced;
    if (sound.silence_pending > 0) {
      produced = std::min(sound.silence_pending, half - n);
      std::memset(buffer + n, SilenceByte(sound), static_cast<size_t>(produced));
      sound.silence_pending -= produced;
    } else {
      const int64_t loop_end_bytes = int64_t{sound.loop_end_ms} * sound.bytes_per_second / 1000;
      int64_t want = kReadBytes;
      if (sound.stream_position + count + kReadBytes >= loop_end_bytes) {
        // The rest of the pass in whole blocks; nothing when the position
        // already lies beyond a loop end moved back.
        want = std::max<int64_t>(loop_end_bytes - (sound.stream_position + count), 0) / block * block;
      }
      produced = ProduceBytes(sound, buffer + n, want);
      if (produced < 0) {
        FreeBuffer(sound.half_buffer);
        sound.has_half_buffer = false;
        return static_cast<int32_t>(produced);
      }
    }
    n += produced;
    count += produced;
    if (produced > 0) {
      produced_since_wrap = true;
      continue;
    }
    // The pass has reached its end.
    if (sound.loops_left == 1 || sound.loops_left < 0 || !produced_since_wrap) {
      std::memset(buffer + n, SilenceByte(sound), static_cast<size_t>(half - n));
      n = half;
      break;
    }
    if (sound.loops_left != 0) --sound.loops_left;
    sound.pending_pass_end = sound.loop_end_ms;
    sound.pending_pass_start = sound.loop_start_ms;
    if (sound.loop_start_ms >= sound.loop_end_ms) sound.loop_start_ms = 0;
    if (SeekSoundMs(sound, sound.loop_start_ms) != 0) return se::kSeekOgg;
    count = 0;
    produced_since_wrap = false;
  }
  sound.stream_position += count;
  sound.carry_count = static_cast<int32_t>(n - half);
  std::memcpy(sound.carry_buffer.data(), buffer + half, static_cast<size_t>(sound.carry_count));
  return 0;
}

int32_t FillOggHalf(SoundObject& sound, platform::AudioDevice* device) {
  // The decoder stays open between fills; it is opened again (and put
  // back at the decoder position) only when it is not.
  OggDecoder* decoder = OggOf(sound);
  if (decoder == nullptr) return se::kFillOpen;
  if (TellOggPcm(*decoder) != sound.decoder_position && !SeekOggPcm(*decoder, sound.decoder_position)) {
    return se::kFillSeek;
  }
  if (const int32_t result = FillHalf(sound); result != 0) return result;
  sound.decoder_position = TellOggPcm(*decoder);
  if (WriteSoundBuffer(device, sound.buffer, sound.lock_offset, sound.buffer_bytes / 2, sound.half_buffer.data()) != 0) {
    return se::kFillWrite;
  }
  return 0;
}

int32_t FillWavHalf(SoundObject& sound, platform::AudioDevice* device) {
  if (const int32_t result = FillHalf(sound); result != 0) return result;
  if (WriteSoundBuffer(device, sound.buffer, sound.lock_offset, sound.buffer_bytes / 2, sound.half_buffer.data()) != 0) {
    return se::kFillWrite;
  }
  return 0;
}

}  // namespace

std::span<const uint8_t> SilentWavImage() { return kSilentWav; }

PreparedSoundSource PrepareSoundSource(std::string file_name, uint8_t type, std::optional<std::vector<uint8_t>> file,
                                       uint64_t max_bytes) {
  PreparedSoundSource prepared;
  prepared.file_name = std::move(file_name);
  prepared.type = type;
  if (!file) {
    prepared.result = se::kFileNotOpened;
    return prepared;
  }
  if (file->size() > max_bytes) {
    prepared.result = DamagedFileCode(type);
    return prepared;
  }
  prepared.image = std::move(*file);
  const std::span<const uint8_t> image(prepared.image.data(), prepared.image.size());
  if (type == kSoundTypeOgg) {
    prepared.result = InspectOggImage(image, &prepared.ogg_facts, &prepared.ogg);
    return prepared;
  }
  WavSource source;
  prepared.result = OpenWavImage(image, &source, max_bytes);
  if (prepared.result != 0) return prepared;
  prepared.format = source.format;
  prepared.pcm_offset = source.pcm_offset;
  prepared.pcm_size = static_cast<int64_t>(source.pcm_size);
  if (source.converted) {
    // The converted PCM replaces the file image for the rest of the
    // sound's life, resumes after a pause included.
    prepared.image = std::move(source.converted_pcm);
    prepared.image_is_pcm = true;
  }
  return prepared;
}

int32_t LoadSoundData(SoundObject& sound, int64_t node_priority, platform::AudioDevice* device,
                      const SoundFileReader& read, PreparedSoundSource* prepared) {
  if (sound.has_image) return se::kImagePresent;
  sound.ogg.reset();
  sound.ogg_pages_checked = false;
  if (node_priority == kSilentSoundPriority) {
    sound.image.assign(kSilentWav.begin(), kSilentWav.end());
    sound.has_image = true;
    sound.image_is_pcm = false;
    return OpenSoundSource(sound, device);
  }
  if (device == nullptr) {
    // Without sound a file is only kept, as opening it would do nothing.
    std::optional<std::vector<uint8_t>> file = read ? read(sound.file_name) : std::nullopt;
    if (!file) return se::kFileNotOpened;
    sound.image = std::move(*file);
    sound.has_image = true;
    sound.image_is_pcm = false;
    return 0;
  }
  PreparedSoundSource here;
  if (prepared == nullptr || prepared->file_name != sound.file_name || prepared->type != sound.type) {
    here = PrepareSoundSource(sound.file_name, sound.type, read ? read(sound.file_name) : std::nullopt,
                              kMaxSoundBytes);
    prepared = &here;
  }
  if (prepared->result != 0) return prepared->result;
  return InstallPreparedSource(sound, device, *prepared);
}

int32_t OpenSoundSource(SoundObject& sound, platform::AudioDevice* device) {
  if (device == nullptr) return 0;
  if (sound.type == kSoundTypeOgg) return OpenOggSource(sound, device);
  return OpenWavSource(sound, device);
}

int32_t CreateStreamBuffer(SoundObject& sound, platform::AudioDevice* device, int channels, int64_t sample_rate,
                           int block_align, int bits) {
  // A format the device cannot play is refused before anything is
  // allocated: a hostile header could otherwise ask for gigabytes.
  const int64_t bytes_per_second = sample_rate * block_align;
  if (channels < 1 || channels > 0xFFFF || bits < 1 || bits > 0xFFFF || block_align < 1 || block_align > 0xFFFF ||
      sample_rate < platform::kMinFrequency || sample_rate > platform::kMaxFrequency ||
      bytes_per_second > platform::kMaxSoundBufferBytes) {
    return se::kBufferCreation;
  }
  sound.format = platform::PcmFormat{static_cast<uint16_t>(channels), static_cast<uint32_t>(sample_rate),
                                     static_cast<uint16_t>(bits), static_cast<uint16_t>(block_align)};
  sound.bytes_per_second = bytes_per_second;
  sound.buffer_bytes = static_cast<int32_t>(bytes_per_second);
  if (sound.has_carry_buffer) return se::kCarryExists;
  try {
    sound.carry_buffer.assign(kStreamCarryBytes, 0);
  } catch (const std::bad_alloc&) {
    return se::kCarryAllocation;
  }
  sound.has_carry_buffer = true;
  if (sound.has_half_buffer) return se::kHalfExists;
  try {
    sound.half_buffer.assign(static_cast<size_t>(sound.buffer_bytes / 2 + kStreamCarryBytes), 0);
  } catch (const std::bad_alloc&) {
    return se::kHalfAllocation;
  }
  sound.has_half_buffer = true;
  if (device != nullptr) {
    sound.buffer = device->CreateBuffer(sound.format, static_cast<uint32_t>(sound.buffer_bytes));
    if (sound.buffer == platform::kNoSoundBuffer) return se::kBufferCreation;
  }
  return 0;
}

int32_t FillNextHalf(SoundObject& sound, platform::AudioDevice* device) {
  if (!sound.has_half_buffer || !sound.has_carry_buffer) return se::kNoBuffer;
  return sound.type == kSoundTypeOgg ? FillOggHalf(sound, device) : FillWavHalf(sound, device);
}

int32_t WriteSoundBuffer(platform::AudioDevice* device, platform::SoundBufferId buffer, int32_t offset, int32_t half,
                         const uint8_t* data) {
  platform::LockedRegion region;
  if (device == nullptr || !device->Lock(buffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(half), &region)) {
    return se::kBufferLock;
  }
  std::memcpy(region.first, data, region.first_bytes);
  if (region.second != nullptr) std::memcpy(region.second, data + region.first_bytes, region.second_bytes);
  if (!device->Unlock(buffer, region)) return se::kBufferUnlock;
  return 0;
}

int32_t SeekSoundMs(SoundObject& sound, int64_t ms) {
  const int64_t block = BlockAlign(sound);
  if (ms >= sound.length_ms) ms = sound.length_ms - 10;
  if (ms < 0) {
    sound.silence_pending += -ms * sound.bytes_per_second / 1000;
    sound.silence_pending = sound.silence_pending / block * block;
  }
  sound.stream_position = ms * sound.bytes_per_second / 1000;
  const int64_t from = std::max<int64_t>(ms, 0);
  if (sound.type == kSoundTypeOgg) {
    OggDecoder* decoder = OggOf(sound);
    if (decoder == nullptr) return se::kSeekOpen;
    if (!SeekOggTime(*decoder, static_cast<double>(from) / 1000)) return se::kSeekOgg;
    sound.decoder_position = TellOggPcm(*decoder);
    return 0;
  }
  const int64_t position = from * sound.bytes_per_second / 1000 / block * block;
  sound.decoder_position = std::max<int64_t>(std::min(position, sound.pcm_size - block), 0);
  return 0;
}

int32_t RefillSoundStream(SoundObject& sound, platform::AudioDevice* device) {
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return se::kRefillNoBuffer;
  platform::BufferCursors cursors;
  if (!device->GetCursors(sound.buffer, &cursors)) return se::kRefillCursor;
  const uint32_t half = static_cast<uint32_t>(sound.buffer_bytes / 2);
  if (sound.last_filled_half == 1 && cursors.write < half) {
    sound.lock_offset = static_cast<int32_t>(half);
    sound.last_filled_half = 2;
  } else if (sound.last_filled_half == 2 && cursors.write > half) {
    sound.lock_offset = 0;
    sound.last_filled_half = 1;
  } else {
    return 0;
  }
  return FillNextHalf(sound, device);
}

bool StopSoundBuffer(SoundObject& sound, platform::AudioDevice* device) {
  if (device == nullptr || sound.buffer == platform::kNoSoundBuffer) return false;
  device->Stop(sound.buffer);
  return true;
}

void ReleaseStreamBuffers(SoundObject& sound, platform::AudioDevice* device) {
  StopSoundBuffer(sound, device);
  if (device != nullptr && sound.buffer != platform::kNoSoundBuffer) device->ReleaseBuffer(sound.buffer);
  sound.buffer = platform::kNoSoundBuffer;
  FreeBuffer(sound.half_buffer);
  FreeBuffer(sound.carry_buffer);
  sound.has_half_buffer = sound.has_carry_buffer = false;
  sound.ogg.reset();
}

void ReleaseSoundObject(SoundObject& sound, platform::AudioDevice* device) {
  ReleaseStreamBuffers(sound, device);
  FreeBuffer(sound.image);
  sound.has_image = false;
  sound.ogg_pages_checked = false;
  sound.image_is_pcm = false;
  sound.start_ms = 0;
  sound.loop_start_ms = 0;
}

}  // namespace qv
