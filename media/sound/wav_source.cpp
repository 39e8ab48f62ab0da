#include "media/sound/wav_source.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "media/sound/sound_errors.h"
#include "media/sound/wav_codecs.h"

namespace qv {

namespace {

namespace se = sound_error;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

struct Chunk {
  size_t offset = 0;       // of the body
  uint64_t declared = 0;   // the size the header gives
  size_t available = 0;    // what of it the image holds
};

// The first chunk `id` among the RIFF form's chunks (from byte 12 to the
// form's end, sizes padded to even), bounded by the image.
std::optional<Chunk> FindChunk(std::span<const uint8_t> image, size_t form_end, const char* id) {
  uint64_t at = 12;
  while (at + 8 <= form_end) {
    const uint8_t* header = image.data() + at;
    const uint64_t size = U32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      const size_t body = static_cast<size_t>(at + 8);
      return Chunk{body, size, static_cast<size_t>(std::min<uint64_t>(size, image.size() - body))};
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

int32_t OpenWavImage(std::span<const uint8_t> image, WavSource* source, uint64_t max_pcm_bytes) {
  if (image.size() < 12 || std::memcmp(image.data(), "RIFF", 4) != 0) return se::kWavNotRiff;
  if (std::memcmp(image.data() + 8, "WAVE", 4) != 0) return se::kWavNotWave;
  // The form ends where its size says, or where the image does.
  const size_t form_end = static_cast<size_t>(std::min<uint64_t>(uint64_t{U32(image.data() + 4)} + 8, image.size()));
  const std::optional<Chunk> format_chunk = FindChunk(image, form_end, "fmt ");
  if (!format_chunk) return se::kWavNoFormat;
  if (format_chunk->available < format_chunk->declared) return se::kWavFormatUnreadable;
  const std::optional<Chunk> data_chunk = FindChunk(image, form_end, "data");
  if (!data_chunk) return se::kWavNoData;

  const std::optional<WaveFormat> format =
      ParseWaveFormat(image.subspan(format_chunk->offset, format_chunk->available));
  if (!format) return se::kWavBadChunks;
  // A data chunk cut short by the end of the file plays what is there.
  const std::span<const uint8_t> data = image.subspan(data_chunk->offset, data_chunk->available);

  *source = WavSource{};
  if (format->tag == kWaveFormatPcm) {
    source->format = platform::PcmFormat{format->channels, format->sample_rate, format->bits_per_sample,
                                         format->block_align};
    source->pcm_offset = data_chunk->offset;
    source->pcm_size = data.size();
    return 0;
  }
  uint16_t pcm_bits = 16;
  if (!CanConvertToPcm(*format)) return se::kWavNoConversion;
  std::optional<std::vector<uint8_t>> pcm = ConvertToPcm(*format, data, &pcm_bits, max_pcm_bytes);
  if (!pcm) return se::kWavConversionFailed;
  const uint16_t block = static_cast<uint16_t>(format->channels * pcm_bits / 8);
  source->format = platform::PcmFormat{format->channels, format->sample_rate, pcm_bits, block};
  source->converted = true;
  source->converted_pcm = std::move(*pcm);
  source->pcm_offset = 0;
  source->pcm_size = source->converted_pcm.size();
  return 0;
}

}  // namespace qv
