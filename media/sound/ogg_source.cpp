#include "media/sound/ogg_source.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string.h>  // memmem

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

// The page checksum of the Ogg format: CRC-32 with the polynomial
// 0x04C11DB7, most significant bit first, no reflection, over the page
// with its checksum field zeroed.
struct OggCrcTable {
  std::array<uint32_t, 256> entries{};
  constexpr OggCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
      entries[i] = r;
    }
  }
};
constexpr OggCrcTable kOggCrc;

uint32_t LittleEndian32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

}  // namespace

// The serial numbers of the pages the Ogg reader would accept (capture
// pattern, version 0, a checksum that holds), scanning past anything else
// as the reader resynchronises. libvorbisfile mishandles a file whose
// pages of different streams interleave (it has been seen to corrupt its
// own buffers): the engine plays one logical stream and checks that first.
//
// A candidate whose checksum fails is passed over to the next capture
// pattern, and the bytes checksummed are bounded by the file's size: a
// file full of false capture patterns, each claiming a page of 64 KB,
// would otherwise cost a checksum of 64 KB every few bytes. Past the
// bound the file is taken for damaged.
OggStreamScan ScanOggStreams(std::span<const uint8_t> image) {
  constexpr size_t kHeader = 27;
  constexpr uint64_t kLargestPage = kHeader + 255 + 255 * 255;
  const uint64_t budget = 2 * uint64_t{image.size()} + 16 * kLargestPage;
  OggStreamScan scan;
  bool seen = false;
  uint32_t serial = 0;
  size_t at = 0;
  while (at + kHeader <= image.size()) {
    const void* found = memmem(image.data() + at, image.size() - at, "OggS", 4);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - image.data());
    if (at + kHeader > image.size()) break;
    const uint8_t* page = image.data() + at;
    const size_t segments = page[26];
    size_t length = kHeader + segments;
    if (page[4] != 0 || at + length > image.size()) {
      ++at;
      continue;
    }
    for (size_t i = 0; i < segments; ++i) length += page[kHeader + i];
    if (at + length > image.size()) {
      ++at;
      continue;
    }
    if (scan.checked_bytes + length > budget) {
      scan.streams = OggStreams::kNone;
      return scan;
    }
    scan.checked_bytes += length;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
      const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
      crc = (crc << 8) ^ kOggCrc.entries[((crc >> 24) & 0xFF) ^ byte];
    }
    if (crc != LittleEndian32(page + 22)) {
      ++at;
      continue;
    }
    const uint32_t page_serial = LittleEndian32(page + 14);
    if (seen && page_serial != serial) {
      scan.streams = OggStreams::kSeveral;
      return scan;
    }
    seen = true;
    serial = page_serial;
    at += length;
  }
  scan.streams = seen ? OggStreams::kOne : OggStreams::kNone;
  return scan;
}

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

int32_t InspectOggImage(std::span<const uint8_t> image, OggFacts* facts, OggDecoderPointer* keep, bool check_pages) {
  // Pages of several streams, one after the other (a chained file) or
  // interleaved: refused as chained before the reader sees them. A file
  // without a single good page is no Ogg file at all.
  if (check_pages) {
    const OggStreams streams = ScanOggStreams(image).streams;
    if (streams == OggStreams::kNone) return sound_error::kNotOgg;
    if (streams == OggStreams::kSeveral) return sound_error::kOggChained;
  }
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
  if (keep != nullptr) *keep = std::move(decoder);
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
