// SOUND (89), SOUNDDEL (90) and SOUNDINFO (91) as compiled scripts on the
// headless sound device: which keywords make, load, change and start a
// sound and in what order, groups, deletion, and every query.
#include "media/sound/sound_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/sound_script_fixture.h"
#include "tests/support/peak_memory.h"

namespace qv {
namespace {

using Expr = tools::Expr;
using B = tools::ScriptBuilder;
using test::SoundScriptFixture;

constexpr uint32_t kRate = SoundScriptFixture::kOutputRate;

// 16-bit mono at the output rate, `ms` long, every sample `value`.
std::vector<uint8_t> ConstantWav(int ms, int16_t value) {
  return tools::Pcm16WavFile(kRate, 1, std::vector<int16_t>(static_cast<size_t>(int64_t{ms} * kRate / 1000), value));
}

tools::InstructionBuilder SoundLine(B& s, const std::string& path) {
  return s.Cmd(tools::kCmdSound).Arg("path", Expr::Str(path));
}
tools::InstructionBuilder InfoLine(B& s, const std::string& path, uint16_t result = SoundScriptFixture::kIntVar) {
  return s.Cmd(tools::kCmdSoundQuery).Arg("path", Expr::Str(path)).Arg("result", Expr::Var(result));
}

class SoundCommandsTest : public SoundScriptFixture {
 protected:
  void SetUp() override { AddFile("se\\tone.wav", ConstantWav(2000, 8000)); }
};

// --- defining and loading -----------------------------------------------------

TEST_F(SoundCommandsTest, ANewSoundWithoutAFileIsNotMade) {
  ASSERT_TRUE(StartWith([](B& s) { SoundLine(s, "a").Arg("play", Expr::Int(1)).Arg("volume", Expr::Int(100)); }));
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Node("S0/a"), nullptr);
}

TEST_F(SoundCommandsTest, AMissingFileLeavesTheOtherKeywordsUnapplied) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "a").Arg("file", Expr::Str("se/none.wav")).Arg("start", Expr::Int(100)).Arg("volume", Expr::Int(10))
        .Arg("play", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(TakeReport(), "");
  const SoundObject* sound = Sound("S0/a");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->state, kSoundIdle);
  EXPECT_EQ(sound->type, kSoundTypeNone);
  EXPECT_EQ(sound->volume, 256);
  EXPECT_EQ(sound->start_ms, 0);
}

// The positions are taken only by a loaded sound: a load that came after
// them would lose them.
TEST_F(SoundCommandsTest, AFoundFileIsLoadedBeforeItsPositionsAndVolume) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "a")
        .Arg("file", Expr::Str("se/tone"))
        .Arg("start", Expr::Int(300))
        .Arg("loop_start", Expr::Int(200))
        .Arg("loop_end", Expr::Int(1500))
        .Arg("loops", Expr::Int(3))
        .Arg("volume", Expr::Int(100))
        .Arg("pan", Expr::Int(300))
        .Arg("frequency", Expr::Int(128));
  }));
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Marked()) << TakeReport();
  const SoundObject* sound = Sound("S0/a");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->state, kSoundLoaded);
  EXPECT_EQ(sound->type, kSoundTypeWav);
  EXPECT_EQ(sound->file_name, "se\\tone.wav");
  EXPECT_EQ(sound->start_ms, 300);
  EXPECT_EQ(sound->loop_start_ms, 200);
  EXPECT_EQ(sound->loop_end_ms, 1500);
  EXPECT_EQ(sound->loop_count_requested, 3);
  EXPECT_EQ(sound->loops_left, 3);
  EXPECT_EQ(sound->volume, 100);
  EXPECT_EQ(sound->pan, 300);
  EXPECT_EQ(sound->frequency, 128);
}

TEST_F(SoundCommandsTest, ANewFileReplacesTheOneASoundPlays) {
  AddFile("se\\other.wav", tools::Pcm16WavFile(22050, 2, std::vector<int16_t>(22050, 5)));
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1));
    s.Wait(3);
    SoundLine(s, "a").Arg("file", Expr::Str("se/other.wav"));
  }));
  ASSERT_TRUE(Frames(6));
  EXPECT_TRUE(Marked());
  const SoundObject* sound = Sound("S0/a");
  EXPECT_EQ(sound->state, kSoundLoaded);
  EXPECT_EQ(sound->file_name, "se\\other.wav");
  EXPECT_EQ(sound->format.channels, 2);
  EXPECT_EQ(sound->length_ms, 500);
}

// A group is made by naming it; a file for a group is refused, whether the
// group exists or not, and the task's turn ends there.
TEST_F(SoundCommandsTest, GroupsAreMadeByNameAndRefuseFiles) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "music/").Arg("volume", Expr::Int(128));
    SoundLine(s, "music/").Arg("file", Expr::Str("se/tone.wav"));
  }));
  EXPECT_FALSE(Frames(1));
  EXPECT_FALSE(Marked());
  EXPECT_EQ(TranscriptCount("#101292 SOUND"), 1u);
  ObjectNode* group = Node("S0/music", true);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->group);
  EXPECT_EQ(group->priority, 1);
  EXPECT_EQ(SoundOf(group)->type, kSoundTypeNone);
}

TEST_F(SoundCommandsTest, AFileForAGroupThatDoesNotExistIsRefused) {
  ASSERT_TRUE(StartWith([](B& s) { SoundLine(s, "bgm/").Arg("file", Expr::Str("se/tone.wav")); }));
  EXPECT_FALSE(Frames(1));
  EXPECT_FALSE(Marked());
  EXPECT_EQ(TranscriptCount("#101292 SOUND"), 1u);
  EXPECT_EQ(Node("S0/bgm", true), nullptr);
}

// A file the search finds whose kind is neither WAV nor Ogg (files the
// script compiler hands over carry no kind).
TEST_F(SoundCommandsTest, AFileOfAnotherKindIsRefusedWithItsName) {
  ASSERT_TRUE(StartWith([](B& s) { SoundLine(s, "a").Arg("file", Expr::Str("se/handed.wav")).Arg("play", Expr::Int(1)); }));
  engine().core.files.compiler_files.push_back({"se\\handed.wav", ConstantWav(100, 1)});
  EXPECT_FALSE(Frames(1));
  EXPECT_FALSE(Marked());
  EXPECT_EQ(TranscriptCount("#100030 SOUND se\\\\handed.wav"), 1u);
  EXPECT_EQ(Sound("S0/a")->state, kSoundIdle);
}

TEST_F(SoundCommandsTest, WithSoundOffTheCommandDoesNothing) {
  ASSERT_TRUE(StartWith([](B& s) { SoundLine(s, "a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1)); },
                        /*sound_mode=*/0));
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Node("S0/a"), nullptr);
  EXPECT_EQ(engine().media->sound.device, nullptr);
}

TEST_F(SoundCommandsTest, ASpaceInASoundNameIsReported) {
  ASSERT_TRUE(StartWith([](B& s) { SoundLine(s, "g/a b").Arg("file", Expr::Str("se/tone.wav")); }));
  EXPECT_FALSE(Frames(1));
  EXPECT_FALSE(Marked());
  EXPECT_EQ(TranscriptCount("#100242"), 1u);
}

// --- volumes, fades, pause -------------------------------------------------------

// With play, the volume is the fade's target from 0; alone, it is set at
// once.
struct VolumeCase {
  const char* name;
  bool with_play;
  int after_ms;
};
class SoundVolumeTest : public SoundCommandsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundVolumeTest, VolumeWithAndWithoutPlay) {
  const VolumeCase& c = GetParam();
  ASSERT_TRUE(StartWith([&](B& s) {
    s.Cmd(tools::kCmdFrameRate).Arg("fps", Expr::Int(50));
    SoundLine(s, "a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1));
    s.Wait(2);
    if (c.with_play) {
      // Stopped (a fade-out of 0 ms ends in the next pass), then started
      // again with a fade-in to 200 over a second.
      SoundLine(s, "a").Arg("play", Expr::Int(0));
      s.Wait(3);
      SoundLine(s, "a").Arg("volume", Expr::Int(200)).Arg("play", Expr::Int(1)).Arg("fade", Expr::Int(1000));
    } else {
      SoundLine(s, "a").Arg("volume", Expr::Int(200));
    }
  }));
  // The last SOUND runs in the frame whose script step sets the mark, at
  // the clock that frame started with.
  uint32_t started = engine().platform.clock->Milliseconds();
  for (int i = 0; i < 10 && !Marked(); ++i) {
    started = engine().platform.clock->Milliseconds();
    ASSERT_TRUE(Frames(1));
  }
  ASSERT_TRUE(Marked());
  ASSERT_TRUE(Frames(c.after_ms / 20));
  const int64_t elapsed = engine().platform.clock->Milliseconds() - started;
  const SoundObject* sound = Sound("S0/a");
  if (c.with_play) {
    // 200 x 1024 / 1000 volume units a millisecond, times 1024.
    const int64_t faded = elapsed * (200 * 1024 / 1000) / 1024;
    EXPECT_EQ(sound->volume, std::min<int64_t>(faded, 200)) << elapsed;
    EXPECT_EQ(sound->state, faded >= 200 ? kSoundPlaying : kSoundFadingIn);
  } else {
    EXPECT_EQ(sound->volume, 200);
    EXPECT_EQ(sound->state, kSoundPlaying);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundVolumeTest,
                         ::testing::Values(VolumeCase{"AloneAtOnce", false, 0}, VolumeCase{"FadeHalfWay", true, 500},
                                           VolumeCase{"FadeDone", true, 1100}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(SoundCommandsTest, PauseAndResumeWaitForTheSoundThread) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1)).Arg("pause", Expr::Int(1));
    InfoLine(s, "a").Arg("paused", Expr::Int(1));
    s.Assign(Expr::Var(kRealVar), Expr::Var(kIntVar));
    SoundLine(s, "a").Arg("pause", Expr::Int(0));
    InfoLine(s, "a").Arg("paused", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(ReadRealElement(engine(), kRealVar, 0), 1.0);
  EXPECT_EQ(Int(), 0);
  EXPECT_EQ(Sound("S0/a")->pause_time, 0u);
}

// A group's enabled flag 0 silences what is below it; a stop fades out.
TEST_F(SoundCommandsTest, AGroupDisabledSilencesItsSounds) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "g/").Arg("volume", Expr::Int(256));
    SoundLine(s, "g/a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1));
    s.Wait(10);
    SoundLine(s, "g/").Arg("enabled", Expr::Int(0x100));  // the low byte: 0
  }));
  ASSERT_TRUE(Frames(20));
  EXPECT_EQ(Sound("S0/g", true)->enabled, 0);
  StopSound();
  const std::vector<int16_t> samples = DumpedSamples();
  ASSERT_GT(samples.size(), 2u * kRate / 60 * 19);
  // Heard at first, silent from the frame after the change on.
  EXPECT_EQ(samples[2 * (kRate / 60 * 8)], 8000);
  for (size_t i = 2 * (kRate / 60 * 14); i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

// A sound started under a disabled flag (its group's or its own) plays
// unheard and is followed: once the flag is set again it is heard at once,
// at full gain, from where it has got to by then, not from its start.
struct DisabledStartCase {
  const char* name;
  const char* sound;    // the sound's path
  const char* flagged;  // the node whose enabled flag is 0 at the start
};
class SoundDisabledStartTest : public SoundCommandsTest, public ::testing::WithParamInterface<DisabledStartCase> {};

TEST_P(SoundDisabledStartTest, IsHeardFromWhereItHasGotToOnceEnabled) {
  const DisabledStartCase& c = GetParam();
  // Each sample tells its place in the file: sample i holds i / 3 + 1.
  std::vector<int16_t> coded(2 * kRate);
  for (size_t i = 0; i < coded.size(); ++i) coded[i] = static_cast<int16_t>(i / 3 + 1);
  AddFile("se\\coded.wav", tools::Pcm16WavFile(kRate, 1, coded));
  const std::string flagged = c.flagged;
  const std::string path = c.sound;
  ASSERT_TRUE(StartWith([&](B& s) {
    if (flagged != path) SoundLine(s, flagged).Arg("enabled", Expr::Int(0));
    tools::InstructionBuilder start = SoundLine(s, path).Arg("file", Expr::Str("se/coded.wav"));
    if (flagged == path) start.Arg("enabled", Expr::Int(0));
    start.Arg("play", Expr::Int(1));
    s.Wait(20);
    SoundLine(s, flagged).Arg("enabled", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(40));
  const SoundObject* sound = Sound("S0/" + path);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->paused, 0);
  EXPECT_EQ(sound->pause_time, 0u);
  StopSound();
  const std::vector<int16_t> samples = DumpedSamples();
  const size_t frame_samples = kRate / 60;
  ASSERT_GE(samples.size(), 2 * frame_samples * 39);
  for (size_t i = 0; i < 2 * frame_samples * 20; ++i) ASSERT_EQ(samples[i], 0) << i;
  size_t first = 2 * frame_samples * 20;
  while (first < samples.size() && samples[first] == 0) first += 2;
  ASSERT_LT(first, 2 * frame_samples * 23) << "not heard within two frames of the change";
  const size_t heard_at = first / 2;
  // Heard unattenuated: every output frame is the coded sample itself, so
  // the stream goes up by 0 or 1 from frame to frame and both channels
  // agree. The sound was started in the first frame, so the place it is
  // heard from lies some 20 frames into the file.
  const int64_t started_at = static_cast<int64_t>(heard_at) - 3 * (samples[first] - 1);
  EXPECT_GE(started_at, 0);
  EXPECT_LE(started_at, static_cast<int64_t>(2 * frame_samples));
  for (size_t frame = heard_at + 1; frame < samples.size() / 2; ++frame) {
    ASSERT_EQ(samples[2 * frame], samples[2 * frame + 1]) << frame;
    const int step = samples[2 * frame] - samples[2 * frame - 2];
    ASSERT_TRUE(step == 0 || step == 1) << frame << " " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundDisabledStartTest,
                         ::testing::Values(DisabledStartCase{"InADisabledGroup", "q/a", "q/"},
                                           DisabledStartCase{"WithItsOwnFlagOff", "a", "a"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A burst of requests beyond the ring's room: the ones that do not fit are
// told (and dropped), the command goes on, the run goes on, and the last
// request that fitted is the one the sound ends with.
TEST_F(SoundCommandsTest, RequestsBeyondTheRingAreToldAndTheScriptGoesOn) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "a").Arg("file", Expr::Str("se/tone.wav"));
    s.Assign(Expr::Var(kIntVar), Expr::Int(0));
    s.Loop(Expr::Int(1030));
    SoundLine(s, "a").Arg("loop_end", Expr::Var(kIntVar));
    s.Assign(Expr::Var(kIntVar), Expr::Var(kIntVar) + Expr::Int(1));
    s.EndLoop();
    // Waits for its request, which the full ring refuses: it must not wait
    // for ever.
    SoundLine(s, "a").Arg("play", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(Marked());
  // 1023 requests wait at most: 1023 loop ends fitted, 7 and the start
  // did not (the error dialog shows the first of the reports).
  EXPECT_GE(TranscriptCount("#110200"), 1u);
  EXPECT_FALSE(engine().run.flags.quit.load());
  EXPECT_EQ(Sound("S0/a")->loop_end_ms, 1022);
  EXPECT_EQ(Sound("S0/a")->state, kSoundLoaded);
}

// --- deleting ---------------------------------------------------------------------

TEST_F(SoundCommandsTest, DeletingAGroupStopsAndRemovesEverySoundBelowIt) {
  ASSERT_TRUE(StartWith([](B& s) {
    SoundLine(s, "g/").Arg("volume", Expr::Int(256));
    SoundLine(s, "g/in/").Arg("volume", Expr::Int(256));
    SoundLine(s, "g/a").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1));
    SoundLine(s, "g/in/b").Arg("file", Expr::Str("se/tone.wav")).Arg("play", Expr::Int(1));
    SoundLine(s, "keep").Arg("file", Expr::Str("se/tone.wav")).Arg("volume", Expr::Int(0)).Arg("play", Expr::Int(1));
    s.Wait(5);
    s.Cmd(tools::kCmdSoundDelete).Arg("path", Expr::Str("g/"));
    s.Cmd(tools::kCmdSoundDelete).Arg("path", Expr::Str("nothing/"));
    s.Cmd(tools::kCmdSoundDelete).Arg("path", Expr::Str("nothing"));
  }));
  ObjectNode* a = nullptr;
  ObjectNode* b = nullptr;
  ASSERT_TRUE(Frames(3));
  a = Node("S0/g/a");
  b = Node("S0/g/in/b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Frames(10));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Node("S0/g", true), nullptr);
  EXPECT_EQ(Node("S0/g/in", true), nullptr);
  // The deleted sounds are gone with their records; only the kept sound
  // and the silent "ROOT" hold a device buffer.
  for (ObjectNode* node : {a, b}) {
    EXPECT_FALSE(node->linked);
    EXPECT_EQ(SoundOf(node), nullptr);
  }
  EXPECT_EQ(device()->BufferCount(), 2u);
  EXPECT_EQ(Sound("S0/keep")->state, kSoundPlaying);
  StopSound();
  // The kept sound plays at volume 0: nothing is heard once the group
  // has gone.
  const std::vector<int16_t> samples = DumpedSamples();
  for (size_t i = 2 * (kRate / 60 * 9); i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

// A game that changes its music by deleting the old sound and loading the
// next keeps one sound's memory, however often it does so.
TEST_F(SoundCommandsTest, LoadingAndDeletingASoundAThousandTimesKeepsTheMemoryOfOne) {
  constexpr int kFrames = 20;
  constexpr int kCyclesPerFrame = 50;
  constexpr int64_t kSoundBytes = 2 << 20;
  AddFile("bgm\\long.wav", tools::Pcm16WavFile(kRate, 1, std::vector<int16_t>(kSoundBytes / 2, 1000)));
  ASSERT_TRUE(StartWith([](B& s) {
    s.Loop(Expr::Int(kFrames));
    s.Loop(Expr::Int(kCyclesPerFrame));
    SoundLine(s, "bgm").Arg("file", Expr::Str("bgm/long.wav")).Arg("play", Expr::Int(1));
    s.Cmd(tools::kCmdSoundDelete).Arg("path", Expr::Str("bgm"));
    s.EndLoop();
    s.Wait(1);
    s.EndLoop();
  }));
  ASSERT_TRUE(Frames(1));
  const int64_t first = test::LiveHeapBytes();
  for (int frame = 1; frame < kFrames; ++frame) {
    ASSERT_TRUE(Frames(1));
    // Far less than the one sound more that a single kept cycle would hold.
    ASSERT_LT(test::LiveHeapBytes() - first, kSoundBytes / 2) << "after " << (frame + 1) * kCyclesPerFrame << " cycles";
  }
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Node("S0/bgm"), nullptr);
  EXPECT_EQ(device()->BufferCount(), 1u);  // the silent "ROOT"
}

// --- queries ------------------------------------------------------------------------

// A sound that does not exist clears the element, as the variable's type
// asks.
TEST_F(SoundCommandsTest, QueryingASoundThatDoesNotExistClearsTheElement) {
  ASSERT_TRUE(StartWith([](B& s) {
    InfoLine(s, "none", kIntVar).Arg("volume", Expr::Int(1));
    InfoLine(s, "none", kTextVar).Arg("file", Expr::Int(1));
    InfoLine(s, "none/", kRealVar).Arg("length", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(1));
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Int(), 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(ReadRealElement(engine(), kRealVar, 0), 0.0);
}

struct QueryCase {
  const char* keywords;  // given in this order, each with the value 1
  int64_t answer;
};

// Of keywords 1-7 the first given decides; without them each of 8-22 is
// written in its turn and the last stays.
TEST_F(SoundCommandsTest, EveryQueryOfALoadedSound) {
  AddFile("bgm\\stereo.wav", tools::Pcm16WavFile(22050, 2, std::vector<int16_t>(2 * 22050 * 3 / 2, 7)));
  const std::vector<QueryCase> cases = {
      {"loaded", 1},         {"enabled", 1},        {"playing", 0},      {"paused", 0},
      {"volume", 90},        {"pan", 400},          {"frequency", 256},  {"type", kSoundTypeWav},
      {"start", 250},        {"loop_start", 100},   {"loop_end", 1200},  {"loops", 2},
      {"passes", 0},         {"position", 0},       {"length", 1500},    {"channels", 2},
      {"bits", 16},          {"rate", 22050},       {"level_left", 0},   {"level_right", 0},
      {"decoding", 0},       {"volume length", 90}, {"length volume", 90}, {"rate channels", 22050},
      {"length channels", 2}, {"loops paused", 0}};
  AddVariable(kIntVar + 10, tools::VariableType::kInt, {64});
  ASSERT_TRUE(StartWith([&](B& s) {
    SoundLine(s, "a")
        .Arg("file", Expr::Str("bgm/stereo.wav"))
        .Arg("volume", Expr::Int(90))
        .Arg("pan", Expr::Int(400))
        .Arg("start", Expr::Int(250))
        .Arg("loop_start", Expr::Int(100))
        .Arg("loop_end", Expr::Int(1200))
        .Arg("loops", Expr::Int(2));
    // The changes are the sound thread's to make, in its next pass.
    s.Wait(1);
    for (size_t i = 0; i < cases.size(); ++i) {
      tools::InstructionBuilder query = InfoLine(s, "a", kIntVar);
      std::string words = cases[i].keywords;
      for (size_t at = 0; at < words.size();) {
        const size_t end = std::min(words.find(' ', at), words.size());
        query.Arg(words.substr(at, end - at), Expr::Int(1));
        at = end + 1;
      }
      s.Assign(Expr::Element(kIntVar + 10, {Expr::Int(static_cast<int64_t>(i))}), Expr::Var(kIntVar));
    }
    InfoLine(s, "a", kTextVar).Arg("file", Expr::Int(1));
  }));
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(Marked());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Int(kIntVar + 10, static_cast<int64_t>(i)), cases[i].answer) << cases[i].keywords;
  EXPECT_EQ(Text(), "bgm\\stereo.wav");
}

}  // namespace
}  // namespace qv
