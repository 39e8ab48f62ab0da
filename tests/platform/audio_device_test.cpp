// The sound device: the software mixer's cursors, gains, resampling, looping
// and locked regions, through the headless device on the virtual clock, its
// WAV dump, and the SDL device on SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/clock.h"
#include "platform/null/null_audio.h"
#include "platform/sdl/sdl_audio.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

constexpr PcmFormat kMono16{1, 44100, 16, 2};
constexpr PcmFormat kStereo16{2, 44100, 16, 4};
constexpr PcmFormat kMono8{1, 22050, 8, 1};

// The headless device on a virtual clock that the test moves.
struct HeadlessDevice {
  std::unique_ptr<Clock> clock = CreateVirtualClock();
  NullAudioDevice device{*clock, ""};

  HeadlessDevice() {
    EXPECT_EQ(device.Open(), AudioOpenResult::kOpened);
    device.StartCapture();
  }
  void Advance(uint32_t ms) {
    clock->SleepFrame(ms);
    BufferCursors ignored;
    device.GetCursors(kNoSoundBuffer, &ignored);  // any call catches up
  }
  // A buffer of `format` whose every sample is `sample` (8-bit formats take
  // the low byte).
  SoundBufferId Filled(const PcmFormat& format, uint32_t bytes, int16_t sample) {
    const SoundBufferId buffer = device.CreateBuffer(format, bytes);
    EXPECT_NE(buffer, kNoSoundBuffer);
    LockedRegion region;
    EXPECT_TRUE(device.Lock(buffer, 0, bytes, &region));
    for (uint32_t i = 0; i < region.first_bytes; i += format.bits_per_sample / 8) {
      if (format.bits_per_sample == 8) {
        region.first[i] = static_cast<uint8_t>(sample);
      } else {
        std::memcpy(region.first + i, &sample, 2);
      }
    }
    EXPECT_TRUE(device.Unlock(buffer, region));
    return buffer;
  }
  std::vector<int16_t> Captured() { return device.Captured(); }
};

TEST(AudioDeviceTest, CursorsAdvanceWithThePlaybackRate) {
  struct Case {
    uint32_t frequency;
    uint32_t expected_frames_in_100_ms;
  };
  for (const Case c : {Case{44100, 4410}, Case{22050, 2205}, Case{66150, 6615}, Case{88200, 8820}}) {
    HeadlessDevice headless;
    const SoundBufferId buffer = headless.device.CreateBuffer(kMono16, 88200 * 2);
    ASSERT_TRUE(headless.device.SetFrequency(buffer, c.frequency));
    ASSERT_TRUE(headless.device.Play(buffer, true));
    headless.Advance(100);
    BufferCursors cursors;
    ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
    EXPECT_EQ(cursors.play, c.expected_frames_in_100_ms * 2) << c.frequency;
    // The write cursor leads by 10 ms of the buffer's own rate.
    EXPECT_EQ(cursors.write, cursors.play + c.frequency / 100 * 2) << c.frequency;
  }
}

TEST(AudioDeviceTest, AStoppedBufferKeepsItsCursorsAndTheWriteCursorWrapsWithThePlayCursor) {
  HeadlessDevice headless;
  const SoundBufferId buffer = headless.device.CreateBuffer(kMono16, 4410 * 2);  // 100 ms
  ASSERT_TRUE(headless.device.Play(buffer, true));
  headless.Advance(95);
  BufferCursors cursors;
  ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
  EXPECT_EQ(cursors.play, 4189u * 2);  // 95 ms: 4189.5 frames, the half not yet played
  EXPECT_EQ(cursors.write, (4189u + 441 - 4410) * 2);
  headless.Advance(10);  // past the end: round again
  ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
  EXPECT_EQ(cursors.play, (4630u - 4410) * 2);
  ASSERT_TRUE(headless.device.Stop(buffer));
  headless.Advance(50);
  BufferCursors stopped;
  ASSERT_TRUE(headless.device.GetCursors(buffer, &stopped));
  EXPECT_EQ(stopped.play, cursors.play);
  EXPECT_EQ(stopped.write, stopped.play);
}

TEST(AudioDeviceTest, ABufferPlayedOnceStopsAtItsEndWithTheCursorAtZero) {
  HeadlessDevice headless;
  const SoundBufferId buffer = headless.Filled(kMono16, 441 * 2, 8192);  // 10 ms
  ASSERT_TRUE(headless.device.Play(buffer, false));
  headless.Advance(20);
  EXPECT_FALSE(headless.device.IsPlaying(buffer));
  BufferCursors cursors;
  ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
  EXPECT_EQ(cursors.play, 0u);
  const std::vector<int16_t> out = headless.Captured();
  ASSERT_EQ(out.size(), 882u * 2);
  EXPECT_EQ(out[2 * 440], 8192);
  // The last frame fades toward silence, not toward the first frame.
  EXPECT_EQ(out[2 * 441], 0);
}

// Volume and pan in hundredths of a decibel.
TEST(AudioDeviceTest, VolumeAndPanAttenuateByTheirDecibels) {
  struct Case {
    int32_t volume, pan;
    double left, right;  // the gains expected
  };
  const Case cases[] = {
      {0, 0, 1.0, 1.0},
      {-1204, 0, 0.25003, 0.25003},  // -12.04 dB: a quarter
      {-600, 0, 0.5012, 0.5012},
      {-10000, 0, 0.0, 0.0},  // the bottom of the range is silence
      {0, 327, 0.6863, 1.0},  // the left side down by 3.27 dB
      {0, -327, 1.0, 0.6863},
      {0, 10000, 0.0, 1.0},
      {0, -10000, 1.0, 0.0},
      {-1204, -600, 0.25003, 0.12532},
  };
  for (const Case& c : cases) {
    HeadlessDevice headless;
    const SoundBufferId buffer = headless.Filled(kMono16, 4410 * 2, 16384);
    ASSERT_TRUE(headless.device.SetVolume(buffer, c.volume));
    ASSERT_TRUE(headless.device.SetPan(buffer, c.pan));
    ASSERT_TRUE(headless.device.Play(buffer, true));
    headless.Advance(10);
    const std::vector<int16_t> out = headless.Captured();
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out[0], 16384 * c.left, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], 16384 * c.right, 1.0) << c.volume << " " << c.pan;
  }
}

TEST(AudioDeviceTest, ValuesOutsideTheirRangesAreRefusedAndChangeNothing) {
  HeadlessDevice headless;
  const SoundBufferId buffer = headless.device.CreateBuffer(kMono16, 100);
  EXPECT_FALSE(headless.device.SetVolume(buffer, 1));
  EXPECT_FALSE(headless.device.SetVolume(buffer, -10001));
  EXPECT_FALSE(headless.device.SetPan(buffer, 10001));
  EXPECT_FALSE(headless.device.SetFrequency(buffer, 99));
  EXPECT_FALSE(headless.device.SetFrequency(buffer, 200001));
  EXPECT_FALSE(headless.device.SetPlayCursor(buffer, 100));
  EXPECT_TRUE(headless.device.SetPlayCursor(buffer, 99));  // rounded down to a frame
  BufferCursors cursors;
  ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
  EXPECT_EQ(cursors.play, 98u);
  EXPECT_FALSE(headless.device.Play(buffer + 1, true));  // no such buffer
  headless.device.ReleaseBuffer(buffer);
  EXPECT_FALSE(headless.device.Play(buffer, true));
}

TEST(AudioDeviceTest, OnlyFormatsAndSizesTheMixerPlaysMakeABuffer) {
  struct Case {
    PcmFormat format;
    uint32_t bytes;
    bool made;
  };
  const Case cases[] = {
      {kStereo16, 4, true},
      {kMono8, 1, true},
      {kStereo16, 6, false},                 // not whole frames
      {kStereo16, 0, false},
      {kStereo16, kMaxSoundBufferBytes + 4, false},
      {{3, 44100, 16, 6}, 6, false},         // three channels
      {{2, 44100, 24, 6}, 6, false},         // 24-bit
      {{2, 44100, 16, 2}, 4, false},         // a block that is not the frame
      {{1, 99, 16, 2}, 2, false},            // a rate below the range
      {{1, 200001, 16, 2}, 2, false},
  };
  HeadlessDevice headless;
  for (const Case& c : cases) {
    EXPECT_EQ(headless.device.CreateBuffer(c.format, c.bytes) != kNoSoundBuffer, c.made)
        << c.format.channels << " " << c.format.bits_per_sample << " " << c.bytes;
  }
  // A closed device makes none.
  headless.device.Close();
  EXPECT_EQ(headless.device.CreateBuffer(kStereo16, 4), kNoSoundBuffer);
}

// Half the output rate: every other output frame lies half way between two
// source frames.
TEST(AudioDeviceTest, ASlowerRateIsInterpolatedLinearly) {
  HeadlessDevice headless;
  const SoundBufferId buffer = headless.device.CreateBuffer(kMono16, 8 * 2);
  LockedRegion region;
  ASSERT_TRUE(headless.device.Lock(buffer, 0, 16, &region));
  const int16_t ramp[8] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
  std::memcpy(region.first, ramp, sizeof ramp);
  ASSERT_TRUE(headless.device.Unlock(buffer, region));
  ASSERT_TRUE(headless.device.SetFrequency(buffer, 22050));
  ASSERT_TRUE(headless.device.Play(buffer, true));
  headless.Advance(1);  // 44 output frames
  const std::vector<int16_t> out = headless.Captured();
  ASSERT_EQ(out.size(), 88u);
  const int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3500,
                              4000, 4500, 5000, 5500, 6000, 6500, 7000, 3500, 0, 500};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;  // the last frame leads back to the first: looping
    EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
  }
}

TEST(AudioDeviceTest, EightBitSilenceIsTheMidpointAndTheSumIsClippedOnce) {
  HeadlessDevice headless;
  const SoundBufferId silent = headless.Filled(kMono8, 2205, 0x80);
  const SoundBufferId loud = headless.Filled(kMono8, 2205, 0xFF);
  const SoundBufferId loud2 = headless.Filled(kMono16, 4410, 30000);
  const SoundBufferId negative = headless.Filled(kMono16, 4410, -32000);
  ASSERT_TRUE(headless.device.Play(silent, true));
  headless.Advance(5);
  std::vector<int16_t> out = headless.Captured();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 0);
  // 0xFF is 127/128 of full scale; with 30000 the sum passes full scale and
  // is clipped, but a third voice pulling it back counts before the clip.
  ASSERT_TRUE(headless.device.Play(loud, true));
  ASSERT_TRUE(headless.device.Play(loud2, true));
  headless.Advance(5);
  out = headless.Captured();
  EXPECT_EQ(out.back(), 32767);
  ASSERT_TRUE(headless.device.Play(negative, true));
  headless.Advance(5);
  out = headless.Captured();
  EXPECT_EQ(out.back(), 32512 + 30000 - 32000);
}

TEST(AudioDeviceTest, ALockedRangeThatWrapsComesInTwoPartsAndReachesTheMixerAtUnlock) {
  HeadlessDevice headless;
  const SoundBufferId buffer = headless.device.CreateBuffer(kMono16, 1000);
  LockedRegion region;
  ASSERT_TRUE(headless.device.Lock(buffer, 900, 300, &region));
  EXPECT_EQ(region.first_bytes, 100u);
  EXPECT_EQ(region.second_bytes, 200u);
  ASSERT_NE(region.second, nullptr);
  // One lock at a time, and only the region handed out unlocks it.
  LockedRegion other;
  EXPECT_FALSE(headless.device.Lock(buffer, 0, 2, &other));
  LockedRegion forged = region;
  forged.second_bytes = 10;
  EXPECT_FALSE(headless.device.Unlock(buffer, forged));
  const int16_t value = 12345;
  for (uint32_t i = 0; i < region.first_bytes; i += 2) std::memcpy(region.first + i, &value, 2);
  for (uint32_t i = 0; i < region.second_bytes; i += 2) std::memcpy(region.second + i, &value, 2);
  ASSERT_TRUE(headless.device.Unlock(buffer, region));
  // Read back through a lock: the wrapped part landed at the start.
  ASSERT_TRUE(headless.device.Lock(buffer, 0, 1000, &other));
  int16_t first, last, middle;
  std::memcpy(&first, other.first, 2);
  std::memcpy(&middle, other.first + 500, 2);
  std::memcpy(&last, other.first + 998, 2);
  EXPECT_EQ(first, 12345);
  EXPECT_EQ(middle, 0);
  EXPECT_EQ(last, 12345);
  ASSERT_TRUE(headless.device.Unlock(buffer, other));
  // Ranges that do not fit are refused.
  EXPECT_FALSE(headless.device.Lock(buffer, 1000, 2, &other));
  EXPECT_FALSE(headless.device.Lock(buffer, 0, 1002, &other));
  EXPECT_FALSE(headless.device.Lock(buffer, 0, 0, &other));
}

// The frames between the play and the write cursor are on their way out:
// a lock over them changes what they play only from the next time round,
// while a lock reads back what was written.
TEST(AudioDeviceTest, ALockOverTheFramesBetweenTheCursorsIsHeardFromTheNextTimeRound) {
  HeadlessDevice headless;
  const uint32_t bytes = 88200;  // one second
  const SoundBufferId buffer = headless.Filled(kMono16, bytes, 1000);
  ASSERT_TRUE(headless.device.Play(buffer, true));
  headless.Advance(100);
  BufferCursors cursors;
  ASSERT_TRUE(headless.device.GetCursors(buffer, &cursors));
  const size_t play = cursors.play / 2, write = cursors.write / 2;
  ASSERT_EQ(write - play, 441u);
  LockedRegion region;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(headless.device.Lock(buffer, 0, bytes, &region));
    for (uint32_t i = 0; i < region.first_bytes; i += 2) {
      int16_t sample;
      std::memcpy(&sample, region.first + i, 2);
      // The second round reads back what the first wrote.
      ASSERT_EQ(sample, round == 0 ? 1000 : 2000) << i;
      sample = 2000;
      std::memcpy(region.first + i, &sample, 2);
    }
    ASSERT_TRUE(headless.device.Unlock(buffer, region));
  }
  headless.Advance(1100);
  const std::vector<int16_t> captured = headless.Captured();
  auto left = [&](size_t frame) { return captured.at(2 * frame); };
  EXPECT_EQ(left(play), 1000);
  EXPECT_EQ(left(write - 2), 1000);
  EXPECT_EQ(left(write + 1), 2000);
  EXPECT_EQ(left(play + 44100), 2000);
  EXPECT_EQ(left(write + 44100 - 2), 2000);
}

// QV_DUMP_AUDIO: on the virtual clock, a second is exactly 44100 frames, in
// a WAV file whose sizes agree with its data.
TEST(AudioDeviceTest, TheDumpIsAWavFileOfEverythingMixed) {
  test::TempFolder folder;
  const std::string path = folder.Join("out.wav");
  {
    std::unique_ptr<Clock> clock = CreateVirtualClock();
    NullAudioDevice device(*clock, path);
    ASSERT_EQ(device.Open(), AudioOpenResult::kOpened);
    const SoundBufferId buffer = device.CreateBuffer(kStereo16, 4000);
    ASSERT_TRUE(device.SetVolume(buffer, -600));
    ASSERT_TRUE(device.Play(buffer, true));
    for (int frame = 0; frame < 60; ++frame) clock->SleepFrame(frame % 3 == 2 ? 16 : 17);  // 1000 ms
    device.Close();
    EXPECT_EQ(device.FramesMixed(), 44100u);
  }
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 44100 * 4);
  auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24; };
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
  EXPECT_EQ(u32(40), 44100u * 4);
}

TEST(AudioDeviceTest, ADumpThatCannotBeWrittenLeavesTheDeviceWorking) {
  test::TempFolder folder;
  std::unique_ptr<Clock> clock = CreateVirtualClock();
  NullAudioDevice device(*clock, folder.Join("missing/out.wav"));
  ASSERT_EQ(device.Open(), AudioOpenResult::kOpened);
  const SoundBufferId buffer = device.CreateBuffer(kStereo16, 4000);
  ASSERT_TRUE(device.Play(buffer, true));
  clock->SleepFrame(100);
  BufferCursors cursors;
  ASSERT_TRUE(device.GetCursors(buffer, &cursors));
  EXPECT_EQ(cursors.play, 4410u * 4 % 4000);
}

// The SDL device on SDL's dummy driver: it opens, and a buffer plays in
// real time.
TEST(SdlAudioDeviceTest, TheDummyDriverOpensAndPlays200Milliseconds) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  ASSERT_EQ(device->Open(), AudioOpenResult::kOpened);
  const SoundBufferId buffer = device->CreateBuffer(kStereo16, 44100 * 4);
  ASSERT_NE(buffer, kNoSoundBuffer);
  ASSERT_TRUE(device->Play(buffer, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  BufferCursors cursors;
  ASSERT_TRUE(device->GetCursors(buffer, &cursors));
  EXPECT_GT(cursors.play, 0u);
  EXPECT_TRUE(device->IsPlaying(buffer));
  device->Close();
  EXPECT_FALSE(device->IsOpen());
  EXPECT_FALSE(device->Play(buffer, true));
}

// --- the conversion to a device of another rate ------------------------------

// The share of a signal's power above `edge_hz`, in decibels: Hann-windowed
// transforms of 8192 samples, half overlapping, summed.
double PowerAboveDb(const std::vector<float>& samples, double rate, double edge_hz) {
  constexpr size_t kSize = 8192;
  double above = 0, total = 0;
  std::vector<std::complex<double>> bins(kSize);
  for (size_t start = 0; start + kSize <= samples.size(); start += kSize / 2) {
    for (size_t i = 0; i < kSize; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kSize);
      bins[i] = samples[start + i] * window;
    }
    // In place, radix 2.
    for (size_t i = 1, j = 0; i < kSize; ++i) {
      size_t bit = kSize >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(bins[i], bins[j]);
    }
    for (size_t length = 2; length <= kSize; length <<= 1) {
      const std::complex<double> turn = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
      for (size_t i = 0; i < kSize; i += length) {
        std::complex<double> w = 1;
        for (size_t k = 0; k < length / 2; ++k, w *= turn) {
          const std::complex<double> odd = bins[i + k + length / 2] * w;
          bins[i + k + length / 2] = bins[i + k] - odd;
          bins[i + k] += odd;
        }
      }
    }
    for (size_t k = 1; k < kSize / 2; ++k) {
      const double power = std::norm(bins[k]);
      total += power;
      if (static_cast<double>(k) * rate / kSize > edge_hz) above += power;
    }
  }
  return 10 * std::log10(std::max(above, 1e-30) / total);
}

// One second of a sweep from 100 Hz to 20 kHz at 44100 Hz played by the
// mixer at `output_rate`: the left channel, on the [-1, 1) scale.
std::vector<float> MixedSweep(uint32_t output_rate) {
  SoftwareMixer mixer(output_rate);
  const SoundBufferId buffer = mixer.Create(kMono16, 44100 * 2);
  LockedRegion region;
  EXPECT_TRUE(mixer.Lock(buffer, 0, 44100 * 2, &region));
  for (uint32_t i = 0; i < 44100; ++i) {
    const double t = i / 44100.0;
    const double phase = 2 * M_PI * (100 * t + (20000 - 100) / 2.0 * t * t);
    // Faded in and out over 50 ms: an abrupt start or end would spread
    // over every frequency.
    const double fade = std::min({1.0, t / 0.05, (1.0 - t) / 0.05});
    const int16_t sample = static_cast<int16_t>(std::lrint(16000 * fade * std::sin(phase)));
    std::memcpy(region.first + 2 * i, &sample, 2);
  }
  EXPECT_TRUE(mixer.Unlock(buffer, region));
  EXPECT_TRUE(mixer.Play(buffer, false));
  std::vector<int16_t> out(2 * size_t{output_rate});
  mixer.Mix(out.data(), output_rate);
  std::vector<float> left(output_rate);
  for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i] / 32768.0f;
  return left;
}

// A 44.1 kHz game on a 48 kHz desktop device. The device is opened at the
// game's rate without allowing SDL to change it, so the whole mix is
// converted once: by the desktop's sound server, or by SDL with the
// converter the device chose, measured here. What lies above the sweep's
// band in the 48 kHz output (images of the conversion) must stay 60 dB
// below the sweep, far below hearing beside it; SDL's own resampler leaves
// them some 30 dB below, and mixing at the device's rate (the mixer's
// linear interpolation of every buffer) some 21 dB below.
TEST(SdlAudioDeviceTest, AMixConvertedOnceForA48kHzDeviceKeepsItsImagesFarBelowTheSweep) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_AUDIO_RESAMPLING_MODE");
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  ASSERT_EQ(device->Open(), AudioOpenResult::kOpened);
  const std::vector<float> game_rate = MixedSweep(44100);
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, 44100, AUDIO_F32SYS, 1, 48000);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(SDL_AudioStreamPut(stream, game_rate.data(), static_cast<int>(game_rate.size() * sizeof(float))), 0);
  ASSERT_EQ(SDL_AudioStreamFlush(stream), 0);
  std::vector<float> converted(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
  ASSERT_GT(SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size() * sizeof(float))), 0);
  SDL_FreeAudioStream(stream);
  device->Close();

  const double converted_once = PowerAboveDb(converted, 48000, 20500);
  const double interpolated = PowerAboveDb(MixedSweep(48000), 48000, 20500);
  RecordProperty("images_converted_once_db", std::to_string(converted_once));
  RecordProperty("images_interpolated_db", std::to_string(interpolated));
  std::printf("images above the band: converted once %.1f dB, interpolated by the mixer %.1f dB\n", converted_once,
              interpolated);
  EXPECT_LT(converted_once, -60.0);
  EXPECT_LT(converted_once, interpolated - 20.0);
}

}  // namespace
}  // namespace qv::platform
