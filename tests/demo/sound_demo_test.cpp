// The demo's sound, heard through the built engine headless on the virtual
// clock (QV_DUMP_AUDIO): the music the build made loops from the first
// frame, exactly its samples at volume 200 once its fade-in is over; a left
// click adds the click sound and nothing else; the quit item and the close
// box fade the music out and end the demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/demo/demo_run.h"
#include "tests/support/decoded_ogg.h"
#include "tools/generated_sounds.h"

namespace qv::test::demo {
namespace {

constexpr int64_t kRate = 44100;
constexpr int32_t kMusicVolume = 200;
constexpr int32_t kFadeInMs = 1000;

int64_t FrameAt(int64_t ms) { return ms * kRate / 1000; }

// The dump's samples, left and right per frame.
std::vector<int16_t> ReadDump(const std::string& path) {
  const std::string bytes = ReadText(path);
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

// The built music decoded by libvorbisfile: 16-bit stereo.
std::vector<int16_t> DecodedMusic() {
  const std::string path = std::string(QV_DEMO_GAME_DIR) + "/sound/theme.ogg";
  std::optional<DecodedOgg> decoded = DecodeOggFile(path);
  if (!decoded) {
    ADD_FAILURE() << "cannot decode " << path;
    return {};
  }
  return std::move(decoded->samples);
}

// The click as the build made it: mono.
std::vector<int16_t> ClickSamples() {
  tools::GeneratedSound click;
  click.rate = kRate;
  click.channels = 1;
  click.chord_ms = 120;
  click.chords = {{880, 1320}};
  return tools::GenerateSoundSamples(click);
}

// One 16-bit sample heard alone at a script volume: the volume in
// hundredths of a decibel (40 dB a decade of volume / 256, truncated), its
// gain in single precision, rounded back to 16 bits.
int16_t Heard(int16_t sample, int32_t volume) {
  const int32_t db = static_cast<int32_t>(std::trunc(std::log10(volume / 256.0) * 4000.0));
  const float gain = static_cast<float>(std::pow(10.0, db / 2000.0));
  const float value = static_cast<float>(sample) * (1.0f / 32768.0f) * gain;
  return static_cast<int16_t>(std::clamp(std::nearbyint(value * 32768.0f), -32768.0f, 32767.0f));
}

struct SoundRun {
  EngineRun run;
  std::vector<int16_t> dump;
};

SoundRun RunDemo(int frames, const std::string& events) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  std::map<std::string, std::string> environment = {{"QV_PLATFORM", "null"},
                                                    {"QV_CLOCK", "virtual"},
                                                    {"QV_FRAMES", std::to_string(frames)},
                                                    {"QV_DUMP_AUDIO", folder.Join("dump.wav")}};
  if (!events.empty()) {
    folder.WriteFile("events.txt", events);
    environment["QV_EVENTS"] = folder.Join("events.txt");
  }
  SoundRun result;
  result.run = RunEngine(folder, game, environment);
  result.dump = ReadDump(folder.Join("dump.wav"));
  return result;
}

TEST(SoundDemoTest, TheMusicLoopsFromTheStartAndAClickAddsTheClick) {
  constexpr int kFrames = 300;
  const SoundRun plain = RunDemo(kFrames, "");
  ASSERT_EQ(plain.run.exit_status, 0) << plain.run.output;
  // A click at frame 100 (the pointer first moved over the window).
  const SoundRun clicked = RunDemo(kFrames, "50 mouse move 100 100\n100 mouse down left\n101 mouse up left\n");
  ASSERT_EQ(clicked.run.exit_status, 0) << clicked.run.output;

  // The music: its samples from the first frame on, round and round, at
  // volume 200 once the fade-in has reached it.
  const std::vector<int16_t> music = DecodedMusic();
  ASSERT_EQ(music.size(), static_cast<size_t>(2 * 2 * kRate));
  const int64_t music_frames = static_cast<int64_t>(music.size() / 2);
  const int64_t dumped_frames = static_cast<int64_t>(plain.dump.size() / 2);
  ASSERT_GE(dumped_frames, FrameAt((kFrames - 1) * 1000 / 60));
  ASSERT_GT(dumped_frames, 2 * music_frames);
  for (int64_t frame = FrameAt(kFadeInMs + 50); frame < dumped_frames; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      ASSERT_EQ(plain.dump[2 * frame + channel], Heard(music[2 * (frame % music_frames) + channel], kMusicVolume))
          << "frame " << frame;
    }
  }
  // Fading in: never louder than at its volume.
  for (int64_t frame = 0; frame < FrameAt(kFadeInMs); ++frame) {
    const int16_t full = Heard(music[2 * (frame % music_frames)], kMusicVolume);
    ASSERT_LE(std::abs(plain.dump[2 * frame]), std::abs(full) + 1) << frame;
  }

  // The click: the same run but for the click's samples, added from a
  // frame within the clicked frame's turn (the first frame of a sound
  // starts it at volume 0; the rounding of the sum may move each sample by
  // one).
  ASSERT_EQ(clicked.dump.size(), plain.dump.size());
  const std::vector<int16_t> click = ClickSamples();
  const int64_t click_frames = static_cast<int64_t>(click.size());
  std::vector<int32_t> added(static_cast<size_t>(dumped_frames));
  int64_t audible = -1;
  for (int64_t frame = 0; frame < dumped_frames; ++frame) {
    ASSERT_EQ(clicked.dump[2 * frame], clicked.dump[2 * frame + 1]) << frame;  // music and click are centred
    added[static_cast<size_t>(frame)] = clicked.dump[2 * frame] - plain.dump[2 * frame];
    if (audible < 0 && std::abs(added[static_cast<size_t>(frame)]) > 1) audible = frame;
  }
  ASSERT_GT(audible, FrameAt(99 * 1000 / 60));
  ASSERT_LT(audible, FrameAt(103 * 1000 / 60));
  for (int64_t frame = 0; frame < audible; ++frame) ASSERT_EQ(added[static_cast<size_t>(frame)], 0) << frame;
  // Where the click started: the one place whose click samples account
  // for every difference.
  std::optional<int64_t> start;
  for (int64_t candidate = audible - FrameAt(40); candidate <= audible && !start; ++candidate) {
    bool matches = true;
    for (int64_t frame = audible; frame < dumped_frames && matches; ++frame) {
      const int64_t index = frame - candidate;
      const int32_t expected = index < click_frames ? click[static_cast<size_t>(index)] : 0;
      matches = std::abs(added[static_cast<size_t>(frame)] - expected) <= 1;
    }
    if (matches) start = candidate;
  }
  ASSERT_TRUE(start.has_value()) << "no start of the click explains the difference from frame " << audible;
  EXPECT_LE(audible - *start, FrameAt(20));
}

// The end of the demo: its music fades out over 600 ms, and 40 frames
// after the quit item or the close box the demo ends by itself.
struct EndCase {
  const char* name;
  const char* event;
};
class SoundDemoEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(SoundDemoEndTest, FadesTheMusicOutAndEnds) {
  const SoundRun run = RunDemo(400, std::string("100 ") + GetParam().event + "\n");
  ASSERT_EQ(run.run.exit_status, 0) << run.run.output;
  const int64_t frames = static_cast<int64_t>(run.dump.size() / 2);
  // Ended at frame 140 (not at the frame limit).
  EXPECT_GE(frames, FrameAt(138 * 1000 / 60));
  EXPECT_LE(frames, FrameAt(143 * 1000 / 60));
  // Loud until the request, fading over the next 600 ms, then silent.
  const auto peak = [&](int64_t from_ms, int64_t to_ms) {
    int32_t loudest = 0;
    for (int64_t frame = FrameAt(from_ms); frame < std::min(frames, FrameAt(to_ms)); ++frame) {
      loudest = std::max<int32_t>(loudest, std::abs(run.dump[2 * frame]));
    }
    return loudest;
  };
  const int32_t before = peak(1200, 1650);
  const int32_t early = peak(1700, 1850);
  const int32_t late = peak(2100, 2250);
  EXPECT_GT(before, 3000);
  EXPECT_LT(early, before);
  EXPECT_LT(late, early / 2);
  EXPECT_EQ(peak(2290, 2400), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, SoundDemoEndTest,
                         ::testing::Values(EndCase{"QuitItem", "menu 109"}, EndCase{"CloseBox", "close"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace qv::test::demo
