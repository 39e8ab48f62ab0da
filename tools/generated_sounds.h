// Procedural sounds for the demo game and tests: chords of sine tones, each
// shaped by a short rise and a fall to silence, written as PCM WAV or as Ogg
// Vorbis (libvorbisenc). The samples are a pure function of the
// description, so a test can recompute every one of them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::tools {

struct GeneratedSound {
  uint32_t rate = 44100;
  uint16_t channels = 1;  // 1 or 2; both channels carry the same tones
  int32_t chord_ms = 500;
  // Played one after another, each for chord_ms; a chord's tones sound
  // together.
  std::vector<std::vector<double>> chords;
  double amplitude = 0.25;  // of each tone, full scale 1
};

// Longest sound a description may ask for, and the rates it may use.
constexpr int64_t kMaxGeneratedSoundMs = 60'000;
constexpr uint32_t kMinGeneratedRate = 8000, kMaxGeneratedRate = 96000;

// The 16-bit samples, interleaved by channel. Sample i of a chord of n
// samples (t = i / rate seconds into it) is round(32767 x amplitude x
// envelope(i) x Σ sin(2π f t)), clamped. The envelope is the product of a
// rise, min(1, t / 5 ms), and a fall: 1 up to sample m = ⌊0.6 n⌋, then
// (n − 1 − i) / (n − 1 − m), so that every chord ends on silence.
// Throws std::invalid_argument for a rate outside the limits, channels
// other than 1 or 2, no chord, a chord without tones, a chord length below
// 10 ms or a whole sound above kMaxGeneratedSoundMs.
std::vector<int16_t> GenerateSoundSamples(const GeneratedSound& sound);

// A PCM WAV file of 16-bit samples (interleaved when stereo).
std::vector<uint8_t> Pcm16WavFile(uint32_t rate, uint16_t channels, std::span<const int16_t> samples);
// A PCM WAV file of raw sample bytes in any PCM layout.
std::vector<uint8_t> PcmWavFile(uint32_t rate, uint16_t channels, uint16_t bits, std::span<const uint8_t> pcm);
// An Ogg Vorbis file (one logical stream, variable bit rate at `quality`
// -0.1..1) of 16-bit samples. Throws std::runtime_error when the encoder
// refuses the format.
std::vector<uint8_t> OggVorbisFile(uint32_t rate, uint16_t channels, std::span<const int16_t> samples,
                                   float quality = 0.4f);

// The sound as a file by the name's extension: ".wav" or ".ogg" (any
// case). Throws std::invalid_argument for another extension.
std::vector<uint8_t> GeneratedSoundFile(const GeneratedSound& sound, std::string_view name);

// Reads the words of a description's `soundfile` line after the path:
//   RATE CHANNELS CHORD_MS CHORD [CHORD ...]
// each CHORD its tones' frequencies in Hz joined by "+" (262+330+392).
// Throws std::invalid_argument naming what is wrong.
GeneratedSound ParseGeneratedSound(std::string_view words);

}  // namespace qv::tools
