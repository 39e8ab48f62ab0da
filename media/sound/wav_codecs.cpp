/*
 * Turns the body of a "fmt " chunk into a WaveFormat and expands the matching data chunk to PCM.
 * ParseWaveFormat comes first, CanConvertToPcm then decides whether a decoder applies, and
 * ConvertToPcm checks the predicted size before it dispatches to one. The two ADPCM decoders
 * restart their predictor state at each block header, while G.711 maps each byte on its own.
 * ConvertedPcmBytes mirrors the decoders' block layouts, so a change to one must be made in the
 * other. No state outlives a call, but a WaveFormat still points into the chunk it was parsed
 * from.
 */
#include "media/sound/wav_codecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace qv {

namespace {

// Values are built byte by byte, so the readers work at odd offsets and on either host byte order.
// Callers check the length beforehand.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return U16(p) | uint32_t{U16(p + 2)} << 16; }

int16_t Clamp16(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

void Put16(std::vector<uint8_t>& out, int16_t sample) {
  out.push_back(static_cast<uint8_t>(sample));
  out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
}

// --- Microsoft ADPCM -------------------------------------------------------

constexpr std::array<int32_t, 16> kMsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                   768, 614, 512, 409, 307, 230, 230, 230};
// The seven coefficient pairs every file must carry first.
constexpr int kMsStandardCoefficients = 7;

// Prediction state of one channel within a block: sample1 is the latest output and sample2 the one
// before it. The coefficients are fixed-point with 256 standing for 1.0.
struct MsChannel {
  int32_t coefficient1 = 0, coefficient2 = 0;
  int32_t delta = 0;
  int32_t sample1 = 0, sample2 = 0;
};

// A hostile stream can grow the step without end: it stops where the
// products above still fit.
constexpr int32_t kMsMaxDelta = std::numeric_limits<int32_t>::max() / 768;

int16_t MsNibble(MsChannel& c, uint8_t nibble) {
  const int64_t signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
  // Two products of 16-bit values can add up to 2^31, one more than int32_t holds, hence the
  // 64-bit sum.
  const int64_t predicted = (int64_t{c.sample1} * c.coefficient1 + int64_t{c.sample2} * c.coefficient2) >> 8;
  const int16_t sample =
      static_cast<int16_t>(std::clamp<int64_t>(predicted + signed_nibble * c.delta, -32768, 32767));
  c.sample2 = c.sample1;
  c.sample1 = sample;
  // The step adapts after the sample has used the old one, and the table is indexed by the raw
  // nibble, not the signed one. With coefficients 256 and 0, sample1 100 and delta 16, nibble 7
  // gives 100 + 7 x 16 = 212 and a new delta of 614 x 16 >> 8 = 38.
  c.delta = std::clamp((kMsAdaptation[nibble] * c.delta) >> 8, 16, kMsMaxDelta);
  return sample;
}

std::optional<std::vector<uint8_t>> DecodeMsAdpcm(const WaveFormat& format, std::span<const uint8_t> data) {
  const int channels = format.channels;
  const size_t block = format.block_align;
  const size_t header = 7u * channels;
  // The extra bytes hold a 16-bit field that is not used here, the coefficient count, then four
  // bytes a pair; seven pairs need 32 bytes. A block must also have room for at least one byte
  // after its header.
  if (format.extra.size() < 4 || block <= header) return std::nullopt;
  const uint16_t coefficient_count = U16(format.extra.data() + 2);
  if (coefficient_count < kMsStandardCoefficients || format.extra.size() < 4 + 4u * coefficient_count) {
    return std::nullopt;
  }
  std::vector<std::array<int32_t, 2>> coefficients(coefficient_count);
  for (size_t i = 0; i < coefficient_count; ++i) {
    coefficients[i] = {S16(format.extra.data() + 4 + 4 * i), S16(format.extra.data() + 6 + 4 * i)};
  }
  std::vector<uint8_t> out;
  out.reserve(ConvertedPcmBytes(format, data.size()));
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t size = std::min(block, data.size() - at);
    if (size < header) break;  // a torn last block
    const uint8_t* p = data.data() + at;
    std::array<MsChannel, 2> state;
    for (int c = 0; c < channels; ++c) {
      const uint8_t predictor = p[c];
      // The predictor byte comes from the data, so it is checked against the table before
      // indexing; one bad block refuses the whole sound.
      if (predictor >= coefficient_count) return std::nullopt;
      state[c].coefficient1 = coefficients[predictor][0];
      state[c].coefficient2 = coefficients[predictor][1];
      // Header fields are grouped by kind, not by channel. In stereo the predictors are at bytes 0
      // and 1, the deltas at 2 and 4, sample1 at 6 and 8, and sample2 at 10 and 12.
      state[c].delta = S16(p + channels + 2 * c);
      state[c].sample1 = S16(p + 3 * channels + 2 * c);
      state[c].sample2 = S16(p + 5 * channels + 2 * c);
    }
    // The block's first two frames are its header's samples, oldest first.
    for (int c = 0; c < channels; ++c) Put16(out, static_cast<int16_t>(state[c].sample2));
    for (int c = 0; c < channels; ++c) Put16(out, static_cast<int16_t>(state[c].sample1));
    // Then a nibble a sample, high nibble first; in stereo the two nibbles
    // of a byte are the left and the right sample.
    int channel = 0;
    for (size_t i = header; i < size; ++i) {
      Put16(out, MsNibble(state[channel], p[i] >> 4));
      channel = (channel + 1) % channels;
      Put16(out, MsNibble(state[channel], p[i] & 0x0F));
      channel = (channel + 1) % channels;
    }
  }
  return out;
}

// --- IMA ADPCM -------------------------------------------------------------

constexpr std::array<int32_t, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the nibble without its sign bit: small magnitudes shrink the step slowly, large ones
// grow it quickly.
constexpr std::array<int32_t, 8> kImaIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int32_t predictor = 0;
  int32_t index = 0;
};

// Each fraction of the step is shifted down separately, and this truncation is part of the result,
// so one multiplication would give different samples. From predictor 0 and index 0 (step 7),
// nibble 7 adds 0 + 7 + 3 + 1 = 11 and moves the index to 8; nibble 15 subtracts 11 instead.
int16_t ImaNibble(ImaChannel& c, uint8_t nibble) {
  const int32_t step = kImaSteps[static_cast<size_t>(c.index)];
  int32_t difference = step >> 3;
  if (nibble & 4) difference += step;
  if (nibble & 2) difference += step >> 1;
  if (nibble & 1) difference += step >> 2;
  c.predictor = Clamp16(nibble & 8 ? c.predictor - difference : c.predictor + difference);
  c.index = std::clamp(c.index + kImaIndexSteps[nibble & 7], 0, 88);
  return static_cast<int16_t>(c.predictor);
}

std::optional<std::vector<uint8_t>> DecodeImaAdpcm(const WaveFormat& format, std::span<const uint8_t> data) {
  const int channels = format.channels;
  const size_t block = format.block_align;
  const size_t header = 4u * channels;
  // After the header, each channel's samples come in groups of four bytes
  // (eight samples), the channels' groups in turn.
  if (block <= header || (block - header) % header != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(ConvertedPcmBytes(format, data.size()));
  std::vector<int16_t> frame_samples;
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t size = std::min(block, data.size() - at);
    if (size < header) break;
    const uint8_t* p = data.data() + at;
    std::array<ImaChannel, 2> state;
    for (int c = 0; c < channels; ++c) {
      state[c].predictor = S16(p + 4 * c);
      // The stored index is a byte up to 255, limited here because it selects from the 89 steps.
      // The header's predictor is itself the block's first output frame.
      state[c].index = std::min<int32_t>(p[4 * c + 2], 88);
      Put16(out, static_cast<int16_t>(state[c].predictor));
    }
    // In a short last block, bytes that do not fill a group for every channel are dropped.
    const size_t groups = (size - header) / header;  // whole groups of every channel
    frame_samples.assign(groups * 8 * channels, 0);
    for (size_t g = 0; g < groups; ++g) {
      for (int c = 0; c < channels; ++c) {
        const uint8_t* bytes = p + header + g * header + 4 * c;
        for (int b = 0; b < 4; ++b) {
          // Channels arrive eight samples at a time but leave interleaved, so each sample is
          // written straight to its final slot. In stereo, byte 2 of the second channel in group 1
          // fills frames 12 and 13, slots 25 and 27, low nibble first.
          const size_t frame = g * 8 + 2 * b;
          frame_samples[frame * channels + c] = ImaNibble(state[c], bytes[b] & 0x0F);
          frame_samples[(frame + 1) * channels + c] = ImaNibble(state[c], bytes[b] >> 4);
        }
      }
    }
    for (const int16_t sample : frame_samples) Put16(out, sample);
  }
  return out;
}

// --- G.711 -----------------------------------------------------------------

template <int16_t (*kExpand)(uint8_t)>
std::vector<uint8_t> DecodeG711(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() * 2);
  for (const uint8_t value : data) Put16(out, kExpand(value));
  return out;
}

}  // namespace

// The stored byte is complemented, and the bias 0x84 added before the shift is taken off after it.
// 0xFF becomes 0 and gives 0; 0x00 becomes 0xFF and gives -((252 << 7) - 132) = -32124.
int16_t MuLawToLinear(uint8_t value) {
  value = static_cast<uint8_t>(~value);
  const int32_t exponent = (value >> 4) & 7;
  const int32_t magnitude = ((((value & 0x0F) << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>(value & 0x80 ? -magnitude : magnitude);
}

// A set sign bit means positive here, the reverse of mu-law. 0xD5 becomes 0x80 and gives 8, the
// smallest magnitude, so no code expands to zero; 0xAA becomes 0xFF and gives 504 << 6 = 32256.
int16_t ALawToLinear(uint8_t value) {
  value ^= 0x55;
  const int32_t exponent = (value >> 4) & 7;
  int32_t magnitude = (value & 0x0F) << 4;
  magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
  return static_cast<int16_t>(value & 0x80 ? magnitude : -magnitude);
}

std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> chunk) {
  if (chunk.size() < 14) return std::nullopt;
  WaveFormat format;
  format.tag = U16(chunk.data());
  format.channels = U16(chunk.data() + 2);
  format.sample_rate = U32(chunk.data() + 4);
  format.bytes_per_second = U32(chunk.data() + 8);
  format.block_align = U16(chunk.data() + 12);
  // A 14-byte body leaves the bit depth at 0, which CanConvertToPcm refuses for every format it
  // handles.
  if (chunk.size() >= 16) format.bits_per_sample = U16(chunk.data() + 14);
  if (chunk.size() >= 18) {
    // A size field larger than the chunk is cut to the bytes present. The view stays valid only as
    // long as the chunk's memory.
    const size_t extra = std::min<size_t>(U16(chunk.data() + 16), chunk.size() - 18);
    format.extra = chunk.subspan(18, extra);
  }
  return format;
}

namespace {

// The sub-format of an extensible "fmt " chunk: the first two bytes of its
// GUID are the plain format tag.
uint16_t ExtensibleTag(const WaveFormat& format) {
  // Six bytes precede the GUID. A shorter extension yields 0, which does not match the PCM tag.
  return format.extra.size() >= 22 ? U16(format.extra.data() + 6) : 0;
}

}  // namespace

bool CanConvertToPcm(const WaveFormat& format) {
  // The ADPCM decoders keep state for two channels, and the block size is used as a divisor, so
  // both limits must hold before any decoding. Plain PCM is refused too, as it needs no
  // conversion.
  if (format.channels < 1 || format.channels > 2 || format.sample_rate == 0 || format.block_align == 0) return false;
  switch (format.tag) {
    case kWaveFormatMsAdpcm:
    case kWaveFormatImaAdpcm:
      return format.bits_per_sample == 4;
    case kWaveFormatMuLaw:
    case kWaveFormatALaw:
      return format.bits_per_sample == 8 && format.block_align == format.channels;
    case kWaveFormatExtensible:
      return ExtensibleTag(format) == kWaveFormatPcm &&
             (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
             format.block_align == format.channels * format.bits_per_sample / 8;
    default:
      return false;
  }
}

uint64_t ConvertedPcmBytes(const WaveFormat& format, uint64_t data_bytes) {
  if (!CanConvertToPcm(format)) return 0;
  const uint64_t channels = format.channels;
  const uint64_t block = format.block_align;
  // The PCM of the full blocks and of a torn last one, of a block codec
  // whose block of `size` bytes gives `bytes_of(size)`.
  auto by_blocks = [&](uint64_t header, auto bytes_of) -> uint64_t {
    if (block <= header) return 0;
    const uint64_t rest = data_bytes % block;
    // Mono Microsoft ADPCM with 256-byte blocks gives 4 + 4 x 249 = 1000 bytes a block, so 600
    // bytes of data give 2 x 1000 plus 4 + 4 x 81 for the last 88, 2328 in all. A remainder
    // shorter than a header adds nothing, just as the decoders stop there.
    return data_bytes / block * bytes_of(block) + (rest >= header ? bytes_of(rest) : 0);
  };
  switch (format.tag) {
    case kWaveFormatMsAdpcm:
      // Two header frames, then two samples a byte.
      return by_blocks(7 * channels, [&](uint64_t size) { return 4 * channels + 4 * (size - 7 * channels); });
    case kWaveFormatImaAdpcm:
      // One header frame, then eight frames a group of four bytes a channel.
      return by_blocks(4 * channels, [&](uint64_t size) {
        return 2 * channels + (size - 4 * channels) / (4 * channels) * 16 * channels;
      });
    case kWaveFormatMuLaw:
    case kWaveFormatALaw: return 2 * data_bytes;
    case kWaveFormatExtensible: return data_bytes / block * block;
    default: return 0;
  }
}

std::optional<std::vector<uint8_t>> ConvertToPcm(const WaveFormat& format, std::span<const uint8_t> data,
                                                 uint16_t* pcm_bits, uint64_t max_bytes) {
  // The size is tested before a decoder reserves its output, so an oversized sound costs no
  // allocation.
  if (!CanConvertToPcm(format) || ConvertedPcmBytes(format, data.size()) > max_bytes) return std::nullopt;
  *pcm_bits = 16;
  switch (format.tag) {
    case kWaveFormatMsAdpcm: return DecodeMsAdpcm(format, data);
    case kWaveFormatImaAdpcm: return DecodeImaAdpcm(format, data);
    case kWaveFormatMuLaw: return DecodeG711<MuLawToLinear>(data);
    case kWaveFormatALaw: return DecodeG711<ALawToLinear>(data);
    case kWaveFormatExtensible: {
      *pcm_bits = format.bits_per_sample;
      // Extensible PCM is copied unchanged, less any partial frame at the end: with four-byte
      // frames, 1003 bytes become 1000.
      const size_t whole = data.size() / format.block_align * format.block_align;
      return std::vector<uint8_t>(data.begin(), data.begin() + static_cast<ptrdiff_t>(whole));
    }
    default: return std::nullopt;
  }
}

}  // namespace qv
