// A script plays a sound from start to end through the sound commands on
// the virtual clock, and what the headless device writes (as QV_DUMP_AUDIO
// asks) is exactly the sound's samples under its fade: a stereo WAV loaded
// into a group, faded in over 200 ms, polled each frame until its two
// passes are over, with its position, length and output levels read along
// the way; then the group is deleted. The output levels are also checked
// on their own for every sample format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound/sound_commands.h"
#include "tests/media/sound_script_fixture.h"

namespace qv {
namespace {

using Expr = tools::Expr;
using B = tools::ScriptBuilder;
using test::SoundScriptFixture;

constexpr uint32_t kRate = SoundScriptFixture::kOutputRate;
constexpr int64_t kSoundFrames = kRate / 4;  // 250 ms
constexpr int32_t kFadeMs = 200;

// The sound's left and right samples: a ramp folded into a wide range of
// values, the right side inverted at half size, so that neither side nor
// any sample can be taken for another.
int16_t Left(int64_t i) { return static_cast<int16_t>((i * 37) % 20001 - 10000); }
int16_t Right(int64_t i) { return static_cast<int16_t>(-Left(i) / 2); }

std::vector<int16_t> ThemeSamples() {
  std::vector<int16_t> samples;
  for (int64_t i = 0; i < kSoundFrames; ++i) {
    samples.push_back(Left(i));
    samples.push_back(Right(i));
  }
  return samples;
}

// The output frame a clock time falls on: the device mixes from the clock's
// start, 44100 frames a second.
int64_t FrameAt(int64_t ms) { return ms * kRate / 1000; }

// Script variables.
constexpr uint16_t kPlayStart = 1010;  // the clock when the sound started
constexpr uint16_t kPolls = 1011;      // how many polls found it playing
constexpr uint16_t kPollTime = 1012;   // [n] the clock of poll n
constexpr uint16_t kPosition = 1013;   // [n] its answers
constexpr uint16_t kLength = 1014;
constexpr uint16_t kLevelLeft = 1015;
constexpr uint16_t kLevelRight = 1016;
constexpr uint16_t kAfter = 1017;  // [0-3] position, length, level, loaded: after the end
constexpr uint16_t kGone = 1018;   // loaded, after the group's deletion
constexpr int kMaxPolls = 200;

class SoundEndToEndTest : public SoundScriptFixture {};

TEST_F(SoundEndToEndTest, AFadedSoundPlaysItsTwoPassesExactlyAndIsDeletedWithItsGroup) {
  AddFile("bgm\\theme.wav", tools::Pcm16WavFile(kRate, 2, ThemeSamples()));
  AddVariable(kPlayStart, tools::VariableType::kInt);
  AddVariable(kPolls, tools::VariableType::kInt);
  for (uint16_t array : {kPollTime, kPosition, kLength, kLevelLeft, kLevelRight}) {
    AddVariable(array, tools::VariableType::kInt, {kMaxPolls});
  }
  AddVariable(kAfter, tools::VariableType::kInt, {4});
  AddVariable(kGone, tools::VariableType::kInt);
  const Expr clock = Expr::Element(1, {Expr::Int(0)});
  const Expr polls = Expr::Var(kPolls);
  const auto query = [](B& s, const char* keyword, const Expr& result) {
    s.Cmd(tools::kCmdSoundQuery).Arg("path", Expr::Str("bgm/theme")).Arg(keyword, Expr::Int(1)).Arg("result", result);
  };

  B s;
  s.Label("SYSTEM_START");
  s.Assign(polls, Expr::Int(0));
  s.Wait(3);  // the clock has moved: a start at 0 ms would be held back a millisecond
  s.Cmd(tools::kCmdSound).Arg("path", Expr::Str("bgm/")).Arg("volume", Expr::Int(256));
  s.Assign(Expr::Var(kPlayStart), clock);
  s.Cmd(tools::kCmdSound)
      .Arg("path", Expr::Str("bgm/theme"))
      .Arg("file", Expr::Str("bgm/theme.wav"))
      .Arg("loops", Expr::Int(2))
      .Arg("volume", Expr::Int(256))
      .Arg("play", Expr::Int(1))
      .Arg("fade", Expr::Int(kFadeMs));
  s.Label("POLL");
  query(s, "playing", Expr::Var(kIntVar));
  s.If(Expr::Var(kIntVar) == Expr::Int(1));
  s.Assign(Expr::Element(kPollTime, {polls}), clock);
  query(s, "position", Expr::Element(kPosition, {polls}));
  query(s, "length", Expr::Element(kLength, {polls}));
  query(s, "level_left", Expr::Element(kLevelLeft, {polls}));
  query(s, "level_right", Expr::Element(kLevelRight, {polls}));
  s.Assign(polls, polls + Expr::Int(1));
  s.Wait(1);
  s.Jump("POLL");
  s.EndIf();
  query(s, "position", Expr::Element(kAfter, {Expr::Int(0)}));
  query(s, "length", Expr::Element(kAfter, {Expr::Int(1)}));
  query(s, "level_left", Expr::Element(kAfter, {Expr::Int(2)}));
  query(s, "loaded", Expr::Element(kAfter, {Expr::Int(3)}));
  s.Cmd(tools::kCmdSoundDelete).Arg("path", Expr::Str("bgm/"));
  query(s, "loaded", Expr::Var(kGone));
  s.Assign(Expr::Var(kMarkVar), Expr::Int(1));
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  ASSERT_TRUE(Start(s));
  for (int i = 0; i < 120 && !Marked(); ++i) ASSERT_TRUE(Frames(1));
  ASSERT_TRUE(Marked());
  ASSERT_TRUE(Frames(10));
  EXPECT_EQ(TranscriptCount("error"), 0u);
  EXPECT_EQ(Node("S0/bgm", true), nullptr);
  StopSound();

  // The sound thread's passes: the one that started the sound, then one at
  // the end of every frame.
  const int64_t started = Int(kPlayStart);
  std::vector<int64_t> passes = {started};
  for (uint32_t end : frame_end_ms) {
    if (end > started) passes.push_back(end);
  }
  // A pass sets the fade's volume; the device hears it from the frame the
  // pass's time falls on.
  const int64_t rate = 256 * 1024 / kFadeMs;
  const auto volume_at = [&](int64_t ms) { return std::min<int64_t>(256, (ms - started) * rate / 1024); };
  const int64_t first = FrameAt(started);
  const std::vector<int16_t> dumped = DumpedSamples();
  ASSERT_GE(dumped.size(), static_cast<size_t>(2 * (first + 2 * kSoundFrames + kRate / 10)));
  size_t pass = 0;
  for (int64_t frame = 0; frame < static_cast<int64_t>(dumped.size() / 2); ++frame) {
    int16_t left = 0, right = 0;
    const int64_t index = frame - first;
    if (index >= 0 && index < 2 * kSoundFrames) {
      while (pass + 1 < passes.size() && FrameAt(passes[pass + 1]) <= frame) ++pass;
      const int32_t db = test::VolumeDb(static_cast<int32_t>(volume_at(passes[pass])));
      left = test::MixedSample(Left(index % kSoundFrames), db);
      right = test::MixedSample(Right(index % kSoundFrames), db);
    }
    ASSERT_EQ(dumped[2 * frame], left) << "frame " << frame << " of the sound's " << index;
    ASSERT_EQ(dumped[2 * frame + 1], right) << "frame " << frame << " of the sound's " << index;
  }

  // The polls: the position follows the passes (a pass that ends starts the
  // count again from the loop start, 0), the level is the sample at the
  // play cursor.
  const int64_t poll_count = Int(kPolls);
  ASSERT_GT(poll_count, 25);
  int64_t played = 0, passes_done = 0, last_frame = first;
  size_t next_pass = 1;
  for (int64_t n = 0; n < poll_count; ++n) {
    const int64_t time = Int(kPollTime, n);
    for (; next_pass < passes.size() && passes[next_pass] <= time; ++next_pass) {
      const int64_t frame = FrameAt(passes[next_pass]);
      played += (frame - last_frame) * 4;
      last_frame = frame;
      if (played * 1000 / (kRate * 4) >= 250) {
        played = 0;
        ++passes_done;
      }
    }
    ASSERT_LT(passes_done, 2) << n;
    EXPECT_EQ(Int(kPosition, n), played * 1000 / (kRate * 4)) << n;
    EXPECT_EQ(Int(kLength, n), 250) << n;
    const int64_t index = FrameAt(time) - first;
    const int64_t heard_left = index < 2 * kSoundFrames ? std::abs(Left(index % kSoundFrames)) : 0;
    const int64_t heard_right = index < 2 * kSoundFrames ? std::abs(Right(index % kSoundFrames)) : 0;
    EXPECT_EQ(Int(kLevelLeft, n), heard_left) << n;
    EXPECT_EQ(Int(kLevelRight, n), heard_right) << n;
  }
  // Ended: the position is back at 0, the length stays, there is no
  // buffer to read a level from, the file is still the sound's.
  EXPECT_EQ(Int(kAfter, 0), 0);
  EXPECT_EQ(Int(kAfter, 1), 250);
  EXPECT_EQ(Int(kAfter, 2), -1);
  EXPECT_EQ(Int(kAfter, 3), 1);
  EXPECT_EQ(Int(kGone), 0);
}

// The level of each channel at the play cursor, for every sample layout;
// the right channel of a stereo sound comes from the same sample frame as
// the left one.
struct LevelCase {
  const char* name;
  uint16_t channels;
  uint16_t bits;
  std::vector<uint8_t> frame;  // one sample frame, repeated through the file
  int64_t left, right;
};

class SoundLevelTest : public SoundScriptFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SoundLevelTest, IsTheSampleAtThePlayCursor) {
  const LevelCase& c = GetParam();
  std::vector<uint8_t> pcm;
  for (uint32_t i = 0; i < kRate; ++i) pcm.insert(pcm.end(), c.frame.begin(), c.frame.end());
  AddFile("se\\level.wav", tools::PcmWavFile(kRate, c.channels, c.bits, pcm));
  AddVariable(kIntVar + 20, tools::VariableType::kInt, {4});
  ASSERT_TRUE(StartWith([](B& s) {
    const auto level = [&](const char* keyword, int64_t element) {
      s.Cmd(tools::kCmdSoundQuery)
          .Arg("path", Expr::Str("lv"))
          .Arg(keyword, Expr::Int(1))
          .Arg("result", Expr::Element(kIntVar + 20, {Expr::Int(element)}));
    };
    s.Cmd(tools::kCmdSound).Arg("path", Expr::Str("lv")).Arg("file", Expr::Str("se/level.wav"));
    s.Cmd(tools::kCmdSound).Arg("path", Expr::Str("lv")).Arg("play", Expr::Int(1));
    s.Wait(5);
    level("level_left", 0);
    level("level_right", 1);
    s.Cmd(tools::kCmdSound).Arg("path", Expr::Str("lv")).Arg("play", Expr::Int(0));
  }));
  ASSERT_TRUE(Frames(8));
  ASSERT_TRUE(Marked());
  EXPECT_EQ(Int(kIntVar + 20, 0), c.left);
  EXPECT_EQ(Int(kIntVar + 20, 1), c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundLevelTest,
    ::testing::Values(LevelCase{"Stereo16", 2, 16, {0x30, 0xF8, 0xE8, 0x03}, 2000, 1000},
                      LevelCase{"Stereo16Extremes", 2, 16, {0x00, 0x80, 0xFF, 0x7F}, 32768, 32767},
                      LevelCase{"Mono16", 1, 16, {0x18, 0xFC}, 1000, 1000},
                      LevelCase{"Stereo8", 2, 8, {20, 200}, 108, 72},
                      LevelCase{"Mono8", 1, 8, {0}, 128, 128}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace qv
