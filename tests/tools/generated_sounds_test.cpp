// The procedural sounds of game descriptions: the samples of a chord with
// its envelope, the WAV and Ogg Vorbis files they are written in (the Ogg
// decoded again by libvorbisfile), and the refusals of bad statements.
#include "tools/generated_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "tests/support/decoded_ogg.h"
#include "tools/game_description.h"

namespace qv::tools {
namespace {

// Throws for whatever path it is asked, so a statement that tried to read a file from outside
// would fail its test.
std::vector<uint8_t> NoFiles(const std::string& path) { throw std::runtime_error("no file " + path); }

// Reads little-endian. The top byte is widened to uint32_t before its shift, because a byte
// promotes to int and one of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}
uint16_t U16At(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

TEST(GeneratedSoundsTest, AChordRisesSoundsAndFallsToSilence) {
  const GeneratedSound sound{.rate = 8000, .channels = 2, .chord_ms = 100, .chords = {{440, 660}, {500}},
                             .amplitude = 0.5};
  const std::vector<int16_t> samples = GenerateSoundSamples(sound);
  // Two chords of two channels, and 100 ms at 8000 Hz are 800 frames a chord. Samples are
  // interleaved, so frame n begins at index 2 * n.
  ASSERT_EQ(samples.size(), 2u * 2 * 800);
  // Both channels alike; each chord starts and ends silent.
  for (size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << i;
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[2 * 800], 0);
  EXPECT_EQ(samples[2 * 799], 0);
  // Past the rise and before the fall: the tones' sum at full amplitude.
  for (int i : {40, 123, 477}) {
    const double t = i / 8000.0;
    const double sum = std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 660 * t);
    EXPECT_EQ(samples[2 * static_cast<size_t>(i)], static_cast<int16_t>(std::round(32767 * 0.5 * sum))) << i;
  }
  // On the fall of the second chord (from its sample 480 on): at 639.5 it
  // would be half way.
  const int i = 800 + 639;
  // Time counts from the chord's own start, not the sound's: each chord begins its sines anew at
  // phase 0.
  const double t = 639 / 8000.0;
  // The fall runs from gain 319/319 at frame 480 to 0 at frame 799, so frame 639 has (799 - 639) /
  // 319 = 160/319, a little over one half.
  EXPECT_EQ(samples[2 * i],
            static_cast<int16_t>(std::round(32767 * 0.5 * (160.0 / 319.0) * std::sin(2 * std::numbers::pi * 500 * t))));
}

TEST(GeneratedSoundsTest, BadSoundsAreRefused) {
  const GeneratedSound good{.rate = 22050, .channels = 1, .chord_ms = 100, .chords = {{440}}};
  EXPECT_NO_THROW(GenerateSoundSamples(good));
  // Copies the good sound and changes a single field, so a refusal can only be due to that field.
  const auto with = [&](auto change) {
    GeneratedSound sound = good;
    change(sound);
    return sound;
  };
  // The numeric rates, channel counts and lengths are just outside what is accepted, one below and
  // one above.
  const GeneratedSound bad[] = {
      with([](GeneratedSound& s) { s.rate = 7999; }),       with([](GeneratedSound& s) { s.rate = 96001; }),
      with([](GeneratedSound& s) { s.channels = 0; }),      with([](GeneratedSound& s) { s.channels = 3; }),
      with([](GeneratedSound& s) { s.chords.clear(); }),    with([](GeneratedSound& s) { s.chords = {{}}; }),
      with([](GeneratedSound& s) { s.chord_ms = 9; }),      with([](GeneratedSound& s) { s.chord_ms = 60001; }),
      with([](GeneratedSound& s) { s.chords.assign(601, {440}); }),
  };
  for (const GeneratedSound& sound : bad) EXPECT_THROW(GenerateSoundSamples(sound), std::invalid_argument);
  // The sound itself is valid here. The refusal comes from the name, whose extension chooses the
  // file format.
  EXPECT_THROW(GeneratedSoundFile(good, "a.mp3"), std::invalid_argument);
}

TEST(GeneratedSoundsTest, TheWavFileHoldsThePcmAsWritten) {
  // Three stereo frames with both ends of the 16-bit range, which would show clipping or a lost
  // sign.
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  const std::vector<uint8_t> wav = Pcm16WavFile(11025, 2, samples);
  ASSERT_EQ(wav.size(), 44u + 12);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out its own eight-byte chunk head: 56 - 8 = 48.
  EXPECT_EQ(U32At(wav, 4), 36u + 12);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U16At(wav, 20), 1);         // PCM
  EXPECT_EQ(U16At(wav, 22), 2);         // channels
  EXPECT_EQ(U32At(wav, 24), 11025u);    // rate
  EXPECT_EQ(U32At(wav, 28), 11025u * 4);
  EXPECT_EQ(U16At(wav, 32), 4);         // block
  EXPECT_EQ(U16At(wav, 34), 16);
  EXPECT_EQ(U32At(wav, 40), 12u);
  // The cast brings the sign back: the stored 0xFFFF reads as 65535 and becomes -1.
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<int16_t>(U16At(wav, 44 + 2 * i)), samples[i]);
}

// The Ogg file decodes to every frame of the sound, close to its samples
// (Vorbis keeps the tones, not the exact values).
TEST(GeneratedSoundsTest, TheOggFileDecodesToTheSound) {
  const GeneratedSound sound{.rate = 44100, .channels = 2, .chord_ms = 300, .chords = {{262, 330}, {392}}};
  const std::vector<int16_t> samples = GenerateSoundSamples(sound);
  // The upper-case extension must choose Ogg as well.
  const std::vector<uint8_t> ogg = GeneratedSoundFile(sound, "music.OGG");
  ASSERT_GT(ogg.size(), 4u);
  EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
  EXPECT_EQ(GeneratedSoundFile(sound, "music.ogg"), ogg);  // the same sound, the same file

  // A writable array, because mkstemp puts the name it chose in place of the X characters.
  char path[] = "/tmp/generated-sound-XXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  std::FILE* file = fdopen(descriptor, "wb");
  std::fwrite(ogg.data(), 1, ogg.size(), file);
  // Closing flushes the buffered bytes and closes the descriptor too. It must come before the
  // decoder opens the file by its name.
  std::fclose(file);
  const std::optional<test::DecodedOgg> ogg_decoded = test::DecodeOggFile(path);
  // Removed ahead of the assertion, which returns from the test on failure and would leave the
  // file behind.
  std::remove(path);
  ASSERT_TRUE(ogg_decoded.has_value());
  EXPECT_EQ(ogg_decoded->channels, 2);
  EXPECT_EQ(ogg_decoded->rate, 44100);
  const std::vector<int16_t>& decoded = ogg_decoded->samples;
  // The loop below indexes both lists by the same i, so a difference in length has to end the test
  // here.
  ASSERT_EQ(decoded.size(), samples.size());
  double error = 0, signal = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    error += std::pow(decoded[i] - samples[i], 2);
    signal += std::pow(samples[i], 2);
  }
  EXPECT_LT(error, signal / 100) << "more than 1 % of the sound's energy is lost";
}

// The statement gives path, rate, channels and milliseconds per chord, then the chords: spaces
// part one chord from the next and + joins the tones within one. So "262+330+392 220" is a chord
// of three tones followed by a single tone.
TEST(GeneratedSoundsTest, TheSoundfileStatementWritesTheFile) {
  const GameData game = ParseGameDescription(
      "soundfile sound\\a.wav 22050 1 150 440+550\n"
      "soundfile sound\\b.ogg 44100 2 200 262+330+392 220\n",
      NoFiles);
  ASSERT_EQ(game.extra_files.size(), 2u);
  // The key is the path as written, backslash included. The expected file is made under the bare
  // name, since the folder has no effect on the bytes.
  EXPECT_EQ(game.extra_files.at("sound\\a.wav"),
            GeneratedSoundFile({.rate = 22050, .channels = 1, .chord_ms = 150, .chords = {{440, 550}}}, "a.wav"));
  EXPECT_EQ(game.extra_files.at("sound\\b.ogg"),
            GeneratedSoundFile({.rate = 44100, .channels = 2, .chord_ms = 200, .chords = {{262, 330, 392}, {220}}},
                               "b.ogg"));
}

TEST(GeneratedSoundsTest, BadSoundfileStatementsNameTheirLine) {
  // Missing, malformed and out-of-range fields are mixed. The tone of 30000 Hz is above 22050,
  // half the rate of 44100, which is the highest frequency such samples can hold.
  const char* bad[] = {
      "soundfile\n",
      "soundfile a.wav\n",
      "soundfile a.wav 44100 1 100\n",
      "soundfile a.wav 44100 1 100 440+\n",
      "soundfile a.wav 44100 1 100 +440\n",
      "soundfile a.wav 44100 1 100 440 x\n",
      "soundfile a.wav 44100 3 100 440\n",
      "soundfile a.wav 4000 1 100 440\n",
      "soundfile a.wav 44100 1 5 440\n",
      "soundfile a.wav 44100 1 100 0\n",
      "soundfile a.wav 44100 1 100 30000\n",
      "soundfile a.wav -1 1 100 440\n",
      "soundfile a.wav 99999999999999999999 1 100 440\n",
      "soundfile a.flac 44100 1 100 440\n",
  };
  for (const char* text : bad) {
    try {
      ParseGameDescription(std::string("title \"x\"\n") + text, NoFiles);
      // Reached when nothing was thrown. An exception of another type is not caught below and
      // fails the test too.
      ADD_FAILURE() << text;
    } catch (const DescriptionError& e) {
      EXPECT_EQ(e.line(), 2) << text;
    }
  }
  // Both statements are the same and valid, so it is the repeated path that is refused.
  EXPECT_THROW(ParseGameDescription("soundfile a.wav 8000 1 10 440\nsoundfile a.wav 8000 1 10 440\n", NoFiles),
               DescriptionError);
}

}  // namespace
}  // namespace qv::tools
