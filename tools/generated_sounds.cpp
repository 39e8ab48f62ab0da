/*
 * Synthesizes sequences of sine chords and stores them as WAV or Ogg Vorbis files.
 * ParseGeneratedSound reads a description line into a GeneratedSound; GeneratedSoundFile picks the
 * format from the name, has GenerateSoundSamples compute interleaved 16-bit samples and passes
 * them to Pcm16WavFile or OggVorbisFile. Check guards both the parser and the synthesis, so a
 * sound built in code meets the same limits as a parsed one.
 */
#include "tools/generated_sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

constexpr double kRiseMs = 5.0;
constexpr double kFallShare = 0.4;

// Only the name is lowered, so the suffix must be given in lower case.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<ptrdiff_t>(suffix.size()),
                    [](char expected, char given) { return std::tolower(static_cast<unsigned char>(given)) == expected; });
}

void Check(const GeneratedSound& sound) {
  if (sound.rate < kMinGeneratedRate || sound.rate > kMaxGeneratedRate) {
    throw std::invalid_argument("sound rate 8000 to 96000 expected");
  }
  if (sound.channels != 1 && sound.channels != 2) throw std::invalid_argument("1 or 2 channels expected");
  if (sound.chords.empty()) throw std::invalid_argument("a sound needs at least one chord");
  if (sound.chord_ms < 10) throw std::invalid_argument("chords last at least 10 ms");
  // Multiplied in 64 bits, so that long chords cannot overflow past the limit.
  if (int64_t{sound.chord_ms} * static_cast<int64_t>(sound.chords.size()) > kMaxGeneratedSoundMs) {
    throw std::invalid_argument("a sound lasts at most 60 seconds");
  }
  for (const std::vector<double>& chord : sound.chords) {
    if (chord.empty()) throw std::invalid_argument("a chord needs a tone");
  }
}

// The envelope of sample i of a chord of n samples at `rate`.
double Envelope(int64_t i, int64_t n, uint32_t rate) {
  // Climbs from 0 at the first sample to full level after 5 ms, which at 44100 Hz is reached at
  // sample 221.
  const double rise = std::min(1.0, i * 1000.0 / rate / kRiseMs);
  const double fall_start = std::floor(static_cast<double>(n) * (1.0 - kFallShare));
  // Falls in a straight line to exactly 0 at the last sample. For n = 1000 the fall starts at 600,
  // and sample 800 gets 199 / 399, about 0.5. The shortest chord Check lets through has 80
  // samples, so the divisor stays above 0.
  const double fall = i <= fall_start ? 1.0 : static_cast<double>(n - 1 - i) / (static_cast<double>(n - 1) - fall_start);
  return rise * std::max(0.0, fall);
}

void Append(ogg_page& page, std::vector<uint8_t>& out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> GenerateSoundSamples(const GeneratedSound& sound) {
  Check(sound);
  // A fraction of a frame is dropped: 10 ms at 11025 Hz is 110 frames, not 110.25.
  const int64_t chord_frames = int64_t{sound.chord_ms} * sound.rate / 1000;
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(chord_frames * static_cast<int64_t>(sound.chords.size()) * sound.channels));
  for (const std::vector<double>& chord : sound.chords) {
    for (int64_t i = 0; i < chord_frames; ++i) {
      // Time restarts with each chord. The envelope is 0 at both ends of a chord, so the jump in
      // phase between chords is not heard as a click.
      const double t = static_cast<double>(i) / sound.rate;
      double sum = 0;
      for (double frequency : chord) sum += std::sin(2 * std::numbers::pi * frequency * t);
      // The tones are added without dividing by their number, so more tones make a louder chord,
      // and the clamp below cuts off what exceeds 16 bits.
      const double value = 32767.0 * sound.amplitude * Envelope(i, chord_frames, sound.rate) * sum;
      const auto sample = static_cast<int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
      for (int c = 0; c < sound.channels; ++c) samples.push_back(sample);
    }
  }
  return samples;
}

std::vector<uint8_t> PcmWavFile(uint32_t rate, uint16_t channels, uint16_t bits, std::span<const uint8_t> pcm) {
  // Bytes per frame over all channels: 2 channels of 16 bits make 4.
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  ByteWriter w;
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data chunk's header make 36.
  w.Text("RIFF").U32(static_cast<uint32_t>(36 + pcm.size())).Text("WAVE");
  w.Text("fmt ").U32(16).U16(1).U16(channels).U32(rate).U32(rate * block).U16(block).U16(bits);
  w.Text("data").U32(static_cast<uint32_t>(pcm.size())).Bytes(pcm);
  return w.Take();
}

std::vector<uint8_t> Pcm16WavFile(uint32_t rate, uint16_t channels, std::span<const int16_t> samples) {
  ByteWriter pcm;
  for (int16_t sample : samples) pcm.U16(static_cast<uint16_t>(sample));
  return PcmWavFile(rate, channels, 16, pcm.bytes());
}

std::vector<uint8_t> OggVorbisFile(uint32_t rate, uint16_t channels, std::span<const int16_t> samples,
                                   float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("the Vorbis encoder refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // A fixed serial number: the same sound gives the same file.
  ogg_stream_init(&stream, 0x5156);

  std::vector<uint8_t> out;
  ogg_page page;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
  // The decoder needs these three packets first and in this order. The flush after them ends the
  // page even if it is not full, because Vorbis audio must start on a fresh page.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &codebooks);
  while (ogg_stream_flush(&stream, &page) != 0) Append(page, out);

  // Samples that do not fill a whole frame at the end are left out.
  const size_t frames = samples.size() / channels;
  constexpr size_t kChunk = 4096;
  bool ended = false;
  for (size_t at = 0; !ended;) {
    const size_t count = std::min(kChunk, frames - at);
    // Reached once all frames are fed, or at once for an empty input. The encoder then marks its
    // last packet, and the page carrying that mark sets `ended` and stops the loop.
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i) {
        // The encoder wants one float array per channel, scaled to −1 up to just below 1.
        for (uint16_t c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      at += count;
    }
    ogg_packet packet;
    // A chunk may complete no block or several, because the encoder buffers samples and chooses
    // its own block sizes.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // No packet is taken here: the bitrate manager gets the block next and hands the packets
      // out.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        // Gives a page only when enough data has gathered or the stream ends; until then the
        // packets wait in `stream`.
        while (ogg_stream_pageout(&stream, &page) != 0) {
          Append(page, out);
          if (ogg_page_eos(&page) != 0) ended = true;
        }
      }
    }
  }
  // Torn down in reverse order of setup, with `info` last because `dsp` refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::vector<uint8_t> GeneratedSoundFile(const GeneratedSound& sound, std::string_view name) {
  const bool wav = EndsWithNoCase(name, ".wav");
  // The name is checked before any synthesis is done.
  if (!wav && !EndsWithNoCase(name, ".ogg")) throw std::invalid_argument("a sound file ends in .wav or .ogg");
  const std::vector<int16_t> samples = GenerateSoundSamples(sound);
  return wav ? Pcm16WavFile(sound.rate, sound.channels, samples) : OggVorbisFile(sound.rate, sound.channels, samples);
}

GeneratedSound ParseGeneratedSound(std::string_view words) {
  std::vector<std::string_view> list;
  for (size_t at = 0; at < words.size();) {
    const size_t start = words.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(words.find_first_of(" \t\r", start), words.size());
    list.push_back(words.substr(start, end - start));
    at = end;
  }
  const auto number = [](std::string_view text, const char* what) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number. Empty text fails too, so "440+" is refused.
    if (error != std::errc() || end != text.data() + text.size()) throw std::invalid_argument(what);
    return value;
  };
  // The engine path is not among these words: they are rate, channels, chord length and the first
  // chord.
  if (list.size() < 4) throw std::invalid_argument("soundfile needs a path, rate, channels, chord length and a chord");
  GeneratedSound sound;
  sound.rate = static_cast<uint32_t>(std::clamp<int64_t>(number(list[0], "rate expected"), 0, UINT32_MAX));
  // Clamped before narrowing, so that a value out of range cannot wrap into a valid one: 65537
  // would turn into 1 channel, but becomes 3 and is refused by Check.
  sound.channels = static_cast<uint16_t>(std::clamp<int64_t>(number(list[1], "channels expected"), 0, 3));
  sound.chord_ms = static_cast<int32_t>(std::clamp<int64_t>(number(list[2], "chord length expected"), 0, INT32_MAX));
  for (size_t i = 3; i < list.size(); ++i) {
    std::vector<double> chord;
    const std::string_view text = list[i];
    for (size_t start = 0;;) {
      // The last tone has no + after it, so the end of the text stands in: "262+330+392" gives
      // three tones in one chord.
      const size_t plus = std::min(text.find('+', start), text.size());
      const int64_t hz = number(text.substr(start, plus - start), "a chord is frequencies joined by +");
      if (hz < 1 || hz > 20000) throw std::invalid_argument("tone frequencies 1 to 20000 Hz expected");
      chord.push_back(static_cast<double>(hz));
      if (plus == text.size()) break;
      start = plus + 1;
    }
    sound.chords.push_back(std::move(chord));
  }
  Check(sound);
  return sound;
}

}  // namespace qv::tools
