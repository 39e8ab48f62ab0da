// Decoders of the compressed WAV formats the engine converts to 16-bit PCM
// when it opens a sound: Microsoft ADPCM, IMA ADPCM, mu-law and A-law.
// Small pure functions over the "fmt " chunk and the data chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {

inline constexpr uint16_t kWaveFormatPcm = 0x0001;
inline constexpr uint16_t kWaveFormatMsAdpcm = 0x0002;
inline constexpr uint16_t kWaveFormatALaw = 0x0006;
inline constexpr uint16_t kWaveFormatMuLaw = 0x0007;
inline constexpr uint16_t kWaveFormatImaAdpcm = 0x0011;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The fields of a "fmt " chunk the decoders need.
struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  std::span<const uint8_t> extra;  // the bytes after the size field
};

// Reads a "fmt " chunk's body; nullopt when it is shorter than 14 bytes.
std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> chunk);

// Whether the format can be converted, and to which PCM: 16-bit (8-bit for
// 8-bit extensible PCM), same channels and rate.
bool CanConvertToPcm(const WaveFormat& format);
// The bytes of PCM that converting `data_bytes` of the format gives; 0
// when it cannot be converted.
uint64_t ConvertedPcmBytes(const WaveFormat& format, uint64_t data_bytes);
// The converted sample frames, little-endian, interleaved. nullopt when the
// format cannot be converted, its parameters are impossible (a block too
// small for its header, a coefficient table that is not there) or the PCM
// would be larger than `max_bytes` (compressed data expands up to four
// times).
std::optional<std::vector<uint8_t>> ConvertToPcm(const WaveFormat& format, std::span<const uint8_t> data,
                                                 uint16_t* pcm_bits, uint64_t max_bytes);

// The G.711 expansions, exact.
int16_t MuLawToLinear(uint8_t value);
int16_t ALawToLinear(uint8_t value);

}  // namespace qv
