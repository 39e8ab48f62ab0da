// Sound sources and streaming: WAV files (the chunk walk, PCM in the image,
// compressed formats converted) and Ogg Vorbis decode as the reference
// decoders do, and the half-second fills reproduce the decoded stream,
// with silence before the start and the wrap from the loop end to the loop
// start, on the headless sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/sound/ogg_source.h"
#include "media/sound/sound_errors.h"
#include "media/sound/sound_stream.h"
#include "media/sound/wav_codecs.h"
#include "media/sound/wav_source.h"
#include "platform/clock.h"
#include "platform/null/null_audio.h"
#include "tests/media/reference_decoders.h"

namespace qv {
namespace {

namespace se = sound_error;

std::string SoundPath(const std::string& name) {
  const char* folder = std::getenv("QV_TESTDATA_DIR");
  return std::string(folder != nullptr ? folder : "") + "/sounds/" + name;
}

std::vector<uint8_t> ReadSound(const std::string& name) {
  std::ifstream file(SoundPath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The PCM a WAV image plays, as 16-bit samples (8-bit ones moved to signed
// and scaled by 256, as the reference gives them).
std::vector<int16_t> PlayedSamples(const std::vector<uint8_t>& image, const WavSource& source) {
  const uint8_t* pcm = source.converted ? source.converted_pcm.data() : image.data() + source.pcm_offset;
  std::vector<int16_t> samples;
  if (source.format.bits_per_sample == 8) {
    for (size_t i = 0; i < source.pcm_size; ++i) samples.push_back(static_cast<int16_t>((pcm[i] - 128) * 256));
  } else {
    samples.resize(source.pcm_size / 2);
    std::memcpy(samples.data(), pcm, samples.size() * 2);
  }
  return samples;
}

// Every WAV of the test data: PCM exactly as libavcodec reads it; mu-law
// exactly; the ADPCM variants within the rounding their decoders may
// differ in (libavcodec's IMA step arithmetic is not the bitwise one of the
// format's reference, and its MS predictor divides instead of shifting).
TEST(WavSourceTest, EveryTestFileDecodesAsTheReferenceDecoderDoes) {
  struct Case {
    const char* file;
    bool converted;
    int max_difference;
    double min_signal_to_difference_db;
  };
  const Case cases[] = {
      {"Front_Center.wav", false, 0, 0},          {"Noise.wav", false, 0, 0},
      {"front-center-u8-22050.wav", false, 0, 0}, {"front-center-ulaw.wav", true, 0, 0},
      {"front-center-ms-adpcm.wav", true, 32, 50}, {"front-center-ima-adpcm.wav", true, 64, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> image = ReadSound(c.file);
    ASSERT_FALSE(image.empty());
    WavSource source;
    ASSERT_EQ(OpenWavImage(image, &source), 0);
    EXPECT_EQ(source.converted, c.converted);
    const test::ReferencePcm reference = test::DecodeWithLibav(SoundPath(c.file));
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(source.format.channels, reference.channels);
    EXPECT_EQ(static_cast<int>(source.format.sample_rate), reference.sample_rate);
    const std::vector<int16_t> ours = PlayedSamples(image, source);
    // A last block cut short may decode to a few samples more or less.
    ASSERT_NEAR(static_cast<double>(ours.size()), static_cast<double>(reference.samples.size()), 2048.0);
    const size_t common = std::min(ours.size(), reference.samples.size());
    int worst = 0;
    double error_energy = 0, signal_energy = 0;
    for (size_t i = 0; i < common; ++i) {
      const int difference = std::abs(ours[i] - reference.samples[i]);
      worst = std::max(worst, difference);
      error_energy += double(difference) * difference;
      signal_energy += double(reference.samples[i]) * reference.samples[i];
    }
    EXPECT_LE(worst, c.max_difference);
    if (worst > 0) {
      EXPECT_GT(10 * std::log10(signal_energy / error_energy), c.min_signal_to_difference_db)
          << "signal to difference, dB";
    }
  }
}

TEST(WavSourceTest, G711ExpansionsMatchTheStandardsEndpoints) {
  EXPECT_EQ(MuLawToLinear(0xFF), 0);
  EXPECT_EQ(MuLawToLinear(0x7F), 0);
  EXPECT_EQ(MuLawToLinear(0x80), 32124);
  EXPECT_EQ(MuLawToLinear(0x00), -32124);
  EXPECT_EQ(ALawToLinear(0xD5), 8);
  EXPECT_EQ(ALawToLinear(0x55), -8);
  EXPECT_EQ(ALawToLinear(0xAA), 32256);
  EXPECT_EQ(ALawToLinear(0x2A), -32256);
}

// A RIFF file of the given chunks (id, body), with the form's size right.
std::vector<uint8_t> Riff(const char* form, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  file.insert(file.end(), form, form + 4);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const auto& [id, body] : chunks) {
    file.insert(file.end(), id.begin(), id.end());
    put32(static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) file.push_back(0);
  }
  const uint32_t size = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return file;
}

std::vector<uint8_t> FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block, uint16_t bits) {
  std::vector<uint8_t> body;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(tag, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * block, 4);
  put(block, 2);
  put(bits, 2);
  return body;
}

TEST(WavSourceTest, TheChunkWalkRefusesEachDamageWithItsCode) {
  const std::vector<uint8_t> pcm16 = FormatChunk(1, 1, 8000, 2, 16);
  const std::vector<uint8_t> data(100, 7);
  std::vector<uint8_t> truncated_format = Riff("WAVE", {{"fmt ", pcm16}});
  truncated_format.resize(truncated_format.size() - 4);
  std::vector<uint8_t> truncated_data = Riff("WAVE", {{"fmt ", pcm16}, {"data", data}});
  truncated_data.resize(truncated_data.size() - 40);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t result;
    size_t pcm_size;
  };
  const Case cases[] = {
      {"empty", {}, se::kWavNotRiff, 0},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, se::kWavNotRiff, 0},
      {"not WAVE", Riff("AVI ", {{"fmt ", pcm16}, {"data", data}}), se::kWavNotWave, 0},
      {"no format", Riff("WAVE", {{"data", data}}), se::kWavNoFormat, 0},
      {"format cut short", truncated_format, se::kWavFormatUnreadable, 0},
      {"no data", Riff("WAVE", {{"fmt ", pcm16}, {"LIST", {1, 2, 3}}}), se::kWavNoData, 0},
      {"format below 14 bytes", Riff("WAVE", {{"fmt ", {1, 0, 1, 0}}, {"data", data}}), se::kWavBadChunks, 0},
      {"a format nothing converts", Riff("WAVE", {{"fmt ", FormatChunk(0x55, 1, 8000, 1, 0)}, {"data", data}}),
       se::kWavNoConversion, 0},
      {"ADPCM without its coefficients", Riff("WAVE", {{"fmt ", FormatChunk(2, 1, 8000, 256, 4)}, {"data", data}}),
       se::kWavConversionFailed, 0},
      {"chunks before, odd sizes padded", Riff("WAVE", {{"junk", {1, 2, 3}}, {"fmt ", pcm16}, {"odd ", {9}}, {"data", data}}),
       0, 100},
      {"data before format", Riff("WAVE", {{"data", data}, {"fmt ", pcm16}}), 0, 100},
      {"data cut short plays what is there", truncated_data, 0, 60},
  };
  for (const Case& c : cases) {
    WavSource source;
    EXPECT_EQ(OpenWavImage(c.file, &source), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(source.pcm_size, c.pcm_size) << c.what;
    }
  }
}

// The pages of an Ogg file, whole, in order.
std::vector<std::vector<uint8_t>> OggPages(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> pages;
  size_t at = 0;
  while (at + 27 <= file.size()) {
    const size_t segments = file[at + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i) length += file[at + 27 + i];
    pages.emplace_back(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return pages;
}

TEST(OggSourceTest, DamagedAndChainedFilesAreRefusedWithTheirCodes) {
  OggFacts facts;
  const std::vector<uint8_t> garbage(5000, 0x4F);
  EXPECT_EQ(InspectOggImage(garbage, &facts), se::kNotOgg);
  EXPECT_EQ(InspectOggImage({}, &facts), se::kNotOgg);
  std::vector<uint8_t> chained = ReadSound("bell.oga");
  const std::vector<uint8_t> second = ReadSound("complete.oga");
  chained.insert(chained.end(), second.begin(), second.end());
  EXPECT_EQ(InspectOggImage(chained, &facts), se::kOggChained);
  std::vector<uint8_t> cut = ReadSound("bell.oga");
  cut.resize(200);
  EXPECT_EQ(InspectOggImage(cut, &facts), se::kNotOgg);
  // Pages of two streams interleaved, each page intact: the Ogg reader
  // has been seen to corrupt its buffers on such a file, so it never gets
  // to read one.
  const std::vector<std::vector<uint8_t>> first = OggPages(ReadSound("bell.oga"));
  const std::vector<std::vector<uint8_t>> other = OggPages(ReadSound("complete.oga"));
  std::vector<uint8_t> interleaved;
  for (size_t i = 0; i < first.size(); ++i) {
    interleaved.insert(interleaved.end(), first[i].begin(), first[i].end());
    if (i == 3) interleaved.insert(interleaved.end(), other[1].begin(), other[1].end());
  }
  EXPECT_EQ(InspectOggImage(interleaved, &facts), se::kOggChained);
}

// Bytes that only look like Ogg pages: the capture pattern every eight
// bytes, each candidate claiming a page of some 15 KB whose checksum fails.
std::vector<uint8_t> FalseCapturePatterns(size_t bytes) {
  static const uint8_t kPattern[] = {'O', 'g', 'g', 'S', 0, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = kPattern[i % sizeof kPattern];
  return image;
}

// The page scan checksums each byte of a sound file a bounded number of
// times, whatever the file holds: at most twice the file and a fixed
// allowance for pages that fail their checksums.
TEST(OggSourceTest, ThePageScanIsBoundedByTheFile) {
  constexpr uint64_t kAllowance = 16 * (27 + 255 + 255 * 255);
  const std::vector<uint8_t> bell = ReadSound("bell.oga");
  ASSERT_FALSE(bell.empty());
  std::vector<uint8_t> bell_then_noise = bell;
  const std::vector<uint8_t> noise = FalseCapturePatterns(1 << 20);
  bell_then_noise.insert(bell_then_noise.end(), noise.begin(), noise.end());
  std::vector<uint8_t> damaged_page = bell;
  damaged_page[bell.size() / 2] ^= 0x40;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    OggStreams streams;
    bool every_byte_once;  // the file is whole pages, each checked once
  };
  const Case cases[] = {
      {"a sound file", bell, OggStreams::kOne, true},
      {"a page damaged in the middle", damaged_page, OggStreams::kOne, false},
      {"a megabyte of false pages", noise, OggStreams::kNone, false},
      {"two megabytes of false pages", FalseCapturePatterns(2 << 20), OggStreams::kNone, false},
      {"a sound followed by false pages", bell_then_noise, OggStreams::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OggStreamScan scan = ScanOggStreams(c.image);
    EXPECT_EQ(scan.streams, c.streams);
    EXPECT_LE(scan.checked_bytes, 2 * c.image.size() + kAllowance);
    if (c.every_byte_once) {
      EXPECT_EQ(scan.checked_bytes, c.image.size());
    }
  }
  OggFacts facts;
  EXPECT_EQ(InspectOggImage(noise, &facts), se::kNotOgg);
}

// Compressed data converts to a size known before it is converted, and a
// conversion beyond the largest sound is refused as a failed conversion
// (the largest sound lowered here to the size at hand).
TEST(WavSourceTest, ConvertedSizesAreKnownFirstAndBounded) {
  for (const char* file : {"front-center-ulaw.wav", "front-center-ms-adpcm.wav", "front-center-ima-adpcm.wav"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> image = ReadSound(file);
    WavSource source;
    ASSERT_EQ(OpenWavImage(image, &source), 0);
    ASSERT_TRUE(source.converted);
    const uint64_t converted = source.converted_pcm.size();
    EXPECT_GT(converted, image.size());
    EXPECT_EQ(OpenWavImage(image, &source, converted), 0);
    EXPECT_EQ(OpenWavImage(image, &source, converted - 1), se::kWavConversionFailed);
  }
  // Files larger than the largest sound are refused as damaged files of
  // their type, before anything is checked.
  const struct {
    uint8_t type;
    const char* file;
    int32_t code;
  } refused[] = {{kSoundTypeWav, "Front_Center.wav", se::kWavNotRiff}, {kSoundTypeOgg, "bell.oga", se::kNotOgg}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> image = ReadSound(c.file);
    EXPECT_EQ(PrepareSoundSource(c.file, c.type, image, image.size()).result, 0);
    EXPECT_EQ(PrepareSoundSource(c.file, c.type, image, image.size() - 1).result, c.code);
  }
}

// A sound streamed on the headless device: the halves are filled in turn
// and read back from the device buffer.
struct Stream {
  std::unique_ptr<platform::Clock> clock = platform::CreateVirtualClock();
  platform::NullAudioDevice device{*clock, ""};
  SoundObject sound;

  Stream() { EXPECT_EQ(device.Open(), platform::AudioOpenResult::kOpened); }

  int32_t Load(std::vector<uint8_t> file, uint8_t type) {
    sound.type = type;
    sound.file_name = "sound";
    return LoadSoundData(sound, 1, &device, [&](const std::string&) { return file; });
  }

  // Seeks to the start, then fills `halves` halves and returns their bytes
  // in order.
  std::vector<uint8_t> Play(int halves) {
    EXPECT_EQ(SeekSoundMs(sound, sound.start_ms), 0);
    std::vector<uint8_t> out;
    const uint32_t half = static_cast<uint32_t>(sound.buffer_bytes / 2);
    for (int i = 0; i < halves; ++i) {
      sound.lock_offset = static_cast<int32_t>(i % 2 * half);
      const int32_t result = FillNextHalf(sound, &device);
      EXPECT_EQ(result, 0);
      if (result != 0) break;
      platform::LockedRegion region;
      EXPECT_TRUE(device.Lock(sound.buffer, static_cast<uint32_t>(sound.lock_offset), half, &region));
      out.insert(out.end(), region.first, region.first + region.first_bytes);
      EXPECT_TRUE(device.Unlock(sound.buffer, region));
    }
    return out;
  }
};

// Mono 16-bit at 8000 Hz whose sample n is n: any byte of the stream says
// where it came from.
std::vector<uint8_t> RampWav(int samples, uint16_t bits = 16) {
  std::vector<uint8_t> data;
  for (int n = 0; n < samples; ++n) {
    if (bits == 8) {
      data.push_back(static_cast<uint8_t>(n));
    } else {
      data.push_back(static_cast<uint8_t>(n));
      data.push_back(static_cast<uint8_t>(n >> 8));
    }
  }
  return Riff("WAVE", {{"fmt ", FormatChunk(1, 1, 8000, bits / 8, bits)}, {"data", data}});
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST(SoundStreamTest, LoopPassesRunFromTheStartThenFromTheLoopStartAndEndInSilence) {
  struct Case {
    int32_t start_ms, loop_start_ms, loop_end_ms, loops_left;
    std::vector<std::pair<int, int>> runs;  // sample ranges, in order; then silence
  };
  const Case cases[] = {
      {0, 250, 750, 3, {{0, 6000}, {2000, 6000}, {2000, 6000}}},
      {0, 0, 1000, 1, {{0, 8000}}},
      {500, 100, 900, 2, {{4000, 7200}, {800, 7200}}},
      {-500, 0, 1000, 2, {{-4000, 0}, {0, 8000}, {0, 8000}}},  // half a second of silence first
      {0, 800, 400, 2, {{0, 3200}, {0, 3200}}},  // a loop start beyond the end becomes 0
  };
  for (const Case& c : cases) {
    Stream stream;
    ASSERT_EQ(stream.Load(RampWav(8000), kSoundTypeWav), 0);
    EXPECT_EQ(stream.sound.length_ms, 1000);
    stream.sound.start_ms = c.start_ms;
    stream.sound.loop_start_ms = c.loop_start_ms;
    stream.sound.loop_end_ms = c.loop_end_ms;
    stream.sound.loops_left = c.loops_left;
    std::vector<int16_t> expected;
    for (const auto& [from, to] : c.runs) {
      for (int n = from; n < to; ++n) expected.push_back(static_cast<int16_t>(n < 0 ? 0 : n));
    }
    const std::vector<int16_t> played = Samples(stream.Play(8));
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << c.start_ms << " " << c.loops_left;
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<ptrdiff_t>(expected.size()), played.end(),
                            [](int16_t s) { return s == 0; }))
        << c.start_ms << " " << c.loops_left;
  }
}

// Unsigned 8-bit samples rest at 0x80: silence before the start and after
// the last pass is 0x80, not full scale.
TEST(SoundStreamTest, EightBitSilenceIsTheMidpoint) {
  Stream stream;
  ASSERT_EQ(stream.Load(RampWav(800, 8), kSoundTypeWav), 0);
  stream.sound.start_ms = -250;
  stream.sound.loops_left = 1;
  const std::vector<uint8_t> played = stream.Play(4);
  ASSERT_EQ(played.size(), 16000u);
  EXPECT_TRUE(std::all_of(played.begin(), played.begin() + 2000, [](uint8_t b) { return b == 0x80; }));
  EXPECT_EQ(played[2000], 0);
  EXPECT_EQ(played[2000 + 799], static_cast<uint8_t>(799));
  EXPECT_TRUE(std::all_of(played.begin() + 2800, played.end(), [](uint8_t b) { return b == 0x80; }));
}

// Loop points a script can set that leave a pass empty or behind the
// decoder: the fill ends in silence instead of copying a negative length
// or wrapping for ever.
TEST(SoundStreamTest, EmptyPassesAndLoopEndsBehindThePositionFillSilence) {
  {
    Stream stream;
    ASSERT_EQ(stream.Load(RampWav(8000), kSoundTypeWav), 0);
    stream.sound.loop_end_ms = 0;  // endless looping of nothing
    stream.sound.loops_left = 0;
    const std::vector<int16_t> played = Samples(stream.Play(3));
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t s) { return s == 0; }));
  }
  {
    Stream stream;
    ASSERT_EQ(stream.Load(RampWav(8000), kSoundTypeWav), 0);
    stream.sound.loops_left = 0;
    std::vector<int16_t> played = Samples(stream.Play(1));  // half a second in
    stream.sound.loop_end_ms = 200;                          // moved behind the decoder
    stream.sound.lock_offset = static_cast<int32_t>(stream.sound.buffer_bytes / 2);
    ASSERT_EQ(FillNextHalf(stream.sound, &stream.device), 0);
    EXPECT_EQ(stream.sound.pending_pass_end, 200);
    // 192 bytes carried from the first half, then the pass from 0 to
    // 200 ms three times; what overran the half waits in the carry.
    EXPECT_EQ(stream.sound.stream_position, 3200);
    EXPECT_EQ(stream.sound.carry_count, 192 + 3 * 3200 - 8000);
  }
}

// Every Ogg file of the test data: the halves reproduce libvorbisfile's
// decode sample for sample, across a loop back to the start.
TEST(SoundStreamTest, OggHalvesReproduceTheDecodedStreamAcrossLoops) {
  for (const char* file : {"bell.oga", "dialog-information.oga", "complete.oga", "audio-test-signal.oga",
                           "alarm-clock-elapsed.oga"}) {
    SCOPED_TRACE(file);
    const test::ReferencePcm reference = test::DecodeWithVorbisfile(SoundPath(file));
    ASSERT_TRUE(reference.ok);
    Stream stream;
    ASSERT_EQ(stream.Load(ReadSound(file), kSoundTypeOgg), 0);
    EXPECT_EQ(stream.sound.decoding_kind, kDecodingOgg);
    EXPECT_EQ(stream.sound.format.channels, reference.channels);
    EXPECT_EQ(static_cast<int>(stream.sound.format.sample_rate), reference.sample_rate);
    const size_t frames = reference.samples.size() / reference.channels;
    // The loop end is the length in whole milliseconds: a pass is the
    // stream up to there.
    const size_t pass = static_cast<size_t>(stream.sound.length_ms * reference.sample_rate / 1000);
    ASSERT_LE(pass, frames);
    stream.sound.loops_left = 2;
    const int halves = static_cast<int>(2 * (2 * pass / reference.sample_rate + 2));
    const std::vector<int16_t> played = Samples(stream.Play(halves));
    const size_t pass_samples = pass * reference.channels;
    ASSERT_GE(played.size(), 2 * pass_samples);
    EXPECT_TRUE(std::equal(reference.samples.begin(), reference.samples.begin() + pass_samples, played.begin()));
    EXPECT_TRUE(std::equal(reference.samples.begin(), reference.samples.begin() + pass_samples,
                           played.begin() + pass_samples));
    EXPECT_TRUE(std::all_of(played.begin() + 2 * pass_samples, played.end(), [](int16_t s) { return s == 0; }));
  }
}

TEST(SoundStreamTest, TheSilentSoundIsHalfASecondOfEightBitSilence) {
  Stream stream;
  stream.sound.type = kSoundTypeWav;
  ASSERT_EQ(LoadSoundData(stream.sound, kSilentSoundPriority, &stream.device, nullptr), 0);
  EXPECT_EQ(stream.sound.image.size(), 4044u);
  EXPECT_EQ(stream.sound.length_ms, 500);
  EXPECT_EQ(stream.sound.format.bits_per_sample, 8);
  // A second load over an image is refused; a missing file is -1020.
  EXPECT_EQ(LoadSoundData(stream.sound, kSilentSoundPriority, &stream.device, nullptr), se::kImagePresent);
  SoundObject missing;
  missing.type = kSoundTypeWav;
  EXPECT_EQ(LoadSoundData(missing, 1, &stream.device, [](const std::string&) { return std::nullopt; }),
            se::kFileNotOpened);
}

TEST(SoundStreamTest, AHostileFormatIsRefusedBeforeAnythingIsAllocated) {
  Stream stream;
  // 4 billion samples a second of 65535-byte frames.
  const std::vector<uint8_t> file = Riff("WAVE", {{"fmt ", FormatChunk(1, 2, 0xFFFFFFFF, 0xFFFF, 16)}, {"data", {1, 2}}});
  EXPECT_EQ(stream.Load(file, kSoundTypeWav), se::kBufferCreation);
  EXPECT_FALSE(stream.sound.has_half_buffer);
}

}  // namespace
}  // namespace qv
