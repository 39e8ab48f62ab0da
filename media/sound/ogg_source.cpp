#include "media/sound/ogg_source.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/sound/sound_errors.h"

namespace qv {

struct OggDecoder {
  OggVorbis_File file{};
  std::span<const uint8_t> image;
  size_t position = 0;  // the callbacks' read position in the image
  bool open = false;
};

namespace {

size_t ReadCallback(void* out, size_t size, size_t count, void* source) {
  OggDecoder& decoder = *static_cast<OggDecoder*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t left = decoder.image.size() - decoder.position;
  // Whole items only, as fread counts them.
  const size_t items = std::min(count, left / size);
  if (items == 0) return 0;
  std::memcpy(out, decoder.image.data() + decoder.position, items * size);
  decoder.position += items * size;
  return items;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
  OggDecoder& decoder = *static_cast<OggDecoder*>(source);
  int64_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(decoder.position); break;
    case SEEK_END: base = static_cast<int64_t>(decoder.image.size()); break;
    default: return -1;
  }
  // A position outside the image is refused; the image does not grow.
  if (offset > static_cast<int64_t>(decoder.image.size()) - base || base + offset < 0) return -1;
  decoder.position = static_cast<size_t>(base + offset);
  return 0;
}

int CloseCallback(void*) { return 1; }  // the image belongs to the sound

long TellCallback(void* source) { return static_cast<long>(static_cast<OggDecoder*>(source)->position); }

constexpr ov_callbacks kMemoryCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

}  // namespace

void CloseOggDecoder(OggDecoder* decoder) {
  if (decoder == nullptr) return;
  if (decoder->open) ov_clear(&decoder->file);
  delete decoder;
}

OggDecoderPointer OpenOggDecoder(std::span<const uint8_t> image) {
  OggDecoderPointer decoder(new OggDecoder, CloseOggDecoder);
  decoder->image = image;
  if (ov_open_callbacks(decoder.get(), &decoder->file, nullptr, 0, kMemoryCallbacks) != 0) {
    return OggDecoderPointer(nullptr, CloseOggDecoder);
  }
  decoder->open = true;
  return decoder;
}

int32_t InspectOggImage(std::span<const uint8_t> image, OggFacts* facts) {
  OggDecoderPointer decoder = OpenOggDecoder(image);
  if (!decoder) return sound_error::kNotOgg;
  OggVorbis_File& file = decoder->file;
  if (!ov_seekable(&file)) return sound_error::kOggNotSeekable;
  if (ov_streams(&file) != 1) return sound_error::kOggChained;
  const vorbis_info* info = ov_info(&file, -1);
  if (info == nullptr) return sound_error::kOggNoInfo;
  const double seconds = ov_time_total(&file, -1);
  facts->channels = info->channels;
  facts->sample_rate = static_cast<int32_t>(info->rate);
  facts->length_ms = seconds > 0 ? static_cast<int64_t>(seconds * 1000) : 0;
  return 0;
}

long ReadOggPcm(OggDecoder& decoder, uint8_t* out, int bytes) {
  int section = 0;
  return ov_read(&decoder.file, reinterpret_cast<char*>(out), bytes, 0, 2, 1, &section);
}

bool SeekOggPcm(OggDecoder& decoder, int64_t frame) { return ov_pcm_seek(&decoder.file, frame) == 0; }
bool SeekOggTime(OggDecoder& decoder, double seconds) { return ov_time_seek(&decoder.file, seconds) == 0; }
int64_t TellOggPcm(OggDecoder& decoder) { return ov_pcm_tell(&decoder.file); }

int OggHoleCode() { return OV_HOLE; }
int OggBadLinkCode() { return OV_EBADLINK; }

}  // namespace qv
