// Sound playback through the sound thread, heard on the headless device:
// the play cursor follows the frequency, volumes, group volumes and pans
// reach the device as gains, fades, loop passes, pauses of a sound, of a
// group and of the engine, and the faults a sound must survive (a loop end
// moved behind the position or to 0, a reload while paused, a replay after
// a stop, 8-bit silence).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/sound/sound_playback.h"
#include "tests/media/sound_fixture.h"

namespace qv {
namespace {

using test::SoundFixture;

// Each test builds its own SoundFixture, sends requests that block until the sound thread has
// executed them, then steps the virtual clock with Advance and checks copied sound fields,
// captured device samples or both. Position tests use coded sounds, where a sample minus 1 is the
// millisecond of the file being heard, so a captured frame shows which part played when. Gain
// tests use a steady kLevel instead, because a gain would distort a position code. Times taken
// with Now become capture indexes through FrameAt, so where Now is called relative to Advance
// decides which stretch of output is examined.
constexpr int16_t kLevel = 16000;

// The amplitude a device volume or pan in hundredths of a dB leaves.
double Gain(int32_t hundredths_db) { return hundredths_db <= -10000 ? 0.0 : std::pow(10.0, hundredths_db / 2000.0); }

// The capture is interleaved stereo, so frame n holds its left sample at 2n and its right one at
// 2n + 1. A frame past the end of the capture throws from at() instead of reading stray memory.
int16_t Left(const std::vector<int16_t>& captured, size_t frame) { return captured.at(2 * frame); }
int16_t Right(const std::vector<int16_t>& captured, size_t frame) { return captured.at(2 * frame + 1); }

// The playing position (ms) the device was at in `frame` of a
// position-coded sound; -1 in silence.
int Code(const std::vector<int16_t>& captured, size_t frame) { return Left(captured, frame) - 1; }

// Positions where the code falls back (a pass ended and the next began).
std::vector<size_t> Wraps(const std::vector<int16_t>& captured, size_t from, size_t to) {
  // Each entry is the first frame of a new pass, so the frame before it is the last one of the old
  // pass.
  std::vector<size_t> wraps;
  for (size_t frame = from + 1; frame < std::min(to, captured.size() / 2); ++frame) {
    // A drop must exceed 200 ms of code to count, and the new sample must be above 0, so a sound
    // that ends in silence adds no wrap. A loop shorter than about 200 ms would go unnoticed here.
    if (Left(captured, frame) > 0 && Left(captured, frame) + 200 < Left(captured, frame - 1)) wraps.push_back(frame);
  }
  return wraps;
}

bool SilentBetween(const std::vector<int16_t>& captured, size_t from, size_t to) {
  // This runs over samples, not frames, so both channels are checked. The range is cut to what was
  // captured, and an empty range counts as silent.
  for (size_t i = 2 * from; i < std::min(2 * to, captured.size()); ++i) {
    if (std::abs(captured[i]) > 2) return false;
  }
  return true;
}

TEST(SoundPlayback, ThePlayCursorAdvancesWithTheFrequency) {
  // In range the speed is 0.5 + frequency / 512, so 512 gives 1.5 and 0 gives 0.5. 600 lies beyond
  // that range and is expected to play at normal speed.
  const struct {
    int frequency;
    double speed;
  } cases[] = {{256, 1.0}, {512, 1.5}, {0, 0.5}, {600, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    SoundFixture f;
    ObjectNode* node = f.CodedSound("S0/a", 4000);
    ASSERT_TRUE(f.Request(node, kSoundOpFrequency, c.frequency));
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
    const uint32_t start = f.Now();
    f.Advance(1000);
    const std::vector<int16_t> captured = f.Captured();
    // Taking the difference of two readings cancels any delay at the start. The 500 ms of output
    // between them should cover 750 ms of the file at speed 1.5.
    const int heard = Code(captured, f.FrameAt(start + 800)) - Code(captured, f.FrameAt(start + 300));
    EXPECT_NEAR(heard, 500 * c.speed, 3);
    EXPECT_NEAR(static_cast<double>(f.PositionMs(node)), 1000 * c.speed, 30);
  }
}

TEST(SoundPlayback, VolumesGroupsAndPansReachTheDeviceAsGains) {
  // Half volume is a quarter of the amplitude: -1204 gives 10^(-0.602), about 0.25, or 4000 of
  // kLevel. A group at 128 must weigh the same as a sound at 128. A pan beyond 512 leaves both
  // sides at full level, while 0 and 512 silence one side.
  const struct {
    const char* label;
    int group_volume;
    uint8_t group_enabled;
    int volume;
    int pan;
    int32_t left, right;  // hundredths of a dB
  } cases[] = {
      {"volume 128", 256, 1, 128, 256, -1204, -1204},
      {"volume 0", 256, 1, 0, 256, -10000, -10000},
      {"volume 300", 256, 1, 300, 256, 0, 0},
      {"group at 128", 128, 1, 256, 256, -1204, -1204},
      {"group disabled", 256, 0, 256, 256, -10000, -10000},
      {"pan 300", 256, 1, 256, 300, -327, 0},
      {"pan 200", 256, 1, 256, 200, 0, -428},
      {"pan 0", 256, 1, 256, 0, 0, -10000},
      {"pan 512", 256, 1, 256, 512, -10000, 0},
      {"pan 600", 256, 1, 256, 600, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SoundFixture f;
    f.WriteFile("level.wav", test::WavFile(44100, 1, 16, test::ConstantPcm(2000, kLevel)));
    ObjectNode* group = f.NewNode("S0/g", true);
    ASSERT_TRUE(f.Request(group, kSoundOpVolume, c.group_volume));
    {
      // The enabled flag is written directly rather than by a request, so the test has to hold
      // process_lock against the sound thread.
      std::lock_guard lock(f.engine().process_lock);
      SoundOf(group)->enabled = c.group_enabled;
    }
    ObjectNode* node = f.LoadedSound("S0/g/a", "level.wav");
    ASSERT_TRUE(f.Request(node, kSoundOpVolume, c.volume));
    ASSERT_TRUE(f.Request(node, kSoundOpPan, c.pan));
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
    f.Advance(200);
    const std::vector<int16_t> captured = f.Captured();
    // Reading 20 ms before now stays inside the capture and well after the start, once the gains
    // have settled.
    const size_t frame = f.FrameAt(f.Now() - 20);
    EXPECT_NEAR(Left(captured, frame), kLevel * Gain(c.left), 2);
    EXPECT_NEAR(Right(captured, frame), kLevel * Gain(c.right), 2);
  }
}

TEST(SoundPlayback, FadesMoveTheVolumeAndAFadeOutEndsTheSound) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 4000);
  // The argument of a play request is the fade-in time, so after 500 of 1000 ms the volume is 256
  // * 500 / 1000 = 128.
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 1000));
  f.Advance(500);
  EXPECT_NEAR(f.Fields(node).volume, 128, 1);
  EXPECT_EQ(f.Fields(node).state, kSoundFadingIn);
  // Paused halfway, the fade stands still and goes on from there.
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 1));
  // 2000 ms is far more than the 500 ms left of the fade, so a fade that kept following the clock
  // while paused would already be complete.
  f.Advance(2000);
  EXPECT_NEAR(f.Fields(node).volume, 128, 1);
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 0));
  // With the pause left out, 750 of 1000 ms have now passed, which gives 192.
  f.Advance(250);
  EXPECT_NEAR(f.Fields(node).volume, 192, 2);
  f.Advance(300);
  EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
  EXPECT_EQ(f.Fields(node).volume, 256);

  ASSERT_TRUE(f.Request(node, kSoundOpFadeOutStop, 1000));
  f.Advance(500);
  EXPECT_NEAR(f.Fields(node).volume, 128, 1);
  EXPECT_EQ(f.Fields(node).state, kSoundFadingOut);
  // 1020 ms in all, just past the end of the fade, so a pass has seen it finish.
  f.Advance(520);
  // One snapshot serves all the checks below. The end of a fade-out gives up the buffer and the
  // image and sets the fade fields back to 0 and 256, so the silence reached is not left behind as
  // the volume.
  const SoundObject done = f.Fields(node);
  EXPECT_EQ(done.state, kSoundIdle);
  EXPECT_EQ(done.volume, 256);
  EXPECT_EQ(done.fade_from, 0);
  EXPECT_EQ(done.fade_to, 256);
  EXPECT_EQ(done.previous_target, 256);
  EXPECT_EQ(done.buffer, platform::kNoSoundBuffer);
  EXPECT_FALSE(done.has_image);
}

TEST(SoundPlayback, AFadeInStartedAgainMidwayMovesOnFromTheCurrentVolume) {
  // In the first case the volume midway is 64, and the step from 128 to 256 over 1000 ms adds 64
  // in 500 ms, giving 128. In the second it is 128, and half of the remaining 128 is added, giving
  // 192.
  const struct {
    const char* label;
    int first_target;  // before the fade-in
    int new_target;    // by a fade-volume request midway; 0: none
    int volume_after;  // 500 ms into the new fade of 1000 ms
  } cases[] = {
      // The rate takes the old target to the new one.
      {"target moved from 128 to 256", 128, 256, 128},
      // The target stands: the rest of the way is faded, not nothing.
      {"target unchanged", 256, 0, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SoundFixture f;
    ObjectNode* node = f.CodedSound("S0/a", 4000);
    ASSERT_TRUE(f.Request(node, kSoundOpVolume, c.first_target));
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 1000));
    f.Advance(500);
    // The clock does not move between this request and the next play, so the new fade starts from
    // the volume reached midway.
    if (c.new_target != 0) ASSERT_TRUE(f.Request(node, kSoundOpFadeVolume, c.new_target));
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 1000));
    f.Advance(500);
    EXPECT_NEAR(f.Fields(node).volume, c.volume_after, 2);
    // The first case needs the longest: 128 more at 128 per 1000 ms, so 1000 ms of these 1200.
    f.Advance(1200);
    EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
    EXPECT_EQ(f.Fields(node).volume, 256);
  }
}

TEST(SoundPlayback, FadesOfNoTimeStopAndStartAtOnce) {
  SoundFixture f;
  f.WriteFile("level.wav", test::WavFile(44100, 1, 16, test::ConstantPcm(4000, kLevel)));
  ObjectNode* node = f.LoadedSound("S0/a", "level.wav");
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  f.Advance(20);
  EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
  EXPECT_NEAR(Left(f.Captured(), f.FrameAt(f.Now() - 5)), kLevel, 2);
  // A plain stop: a fade-out of 0 ms.
  ASSERT_TRUE(f.Request(node, kSoundOpFadeOutStop, 0));
  f.Advance(20);
  EXPECT_EQ(f.Fields(node).state, kSoundIdle);
  EXPECT_FALSE(f.engine().run.flags.quit.load());
  // Taken after the two passes that carry out the stop, so output mixed before it took effect is
  // not counted against the silence.
  const uint32_t stopped = f.Now();
  f.Advance(100);
  EXPECT_TRUE(SilentBetween(f.Captured(), f.FrameAt(stopped), f.FrameAt(f.Now())));
}

TEST(SoundPlayback, LoopCountsPlayThatManyPassesThenEndTheSound) {
  const struct {
    int count;
    int loop_start;
  } cases[] = {{1, 0}, {3, 1000}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    SoundFixture f;
    ObjectNode* node = f.CodedSound("S0/a", 2000);
    ASSERT_TRUE(f.Request(node, kSoundOpLoopCount, c.count));
    ASSERT_TRUE(f.Request(node, kSoundOpLoopStartMs, c.loop_start));
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
    const uint32_t start = f.Now();
    if (c.count == 0) {
      // A count of 0 repeats without end: passes of 2000 ms wrap at 2000, 4000 and 6000, hence at
      // least three in 7000 ms.
      f.Advance(7000);
      EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
      EXPECT_GE(Wraps(f.Captured(), f.FrameAt(start), f.FrameAt(f.Now())).size(), 3u);
      continue;
    }
    // The first pass plays from the start of the file and the later ones from the loop start. A
    // count of 3 with a loop start of 1000 ends after 2000 + 2 * 1000 = 4000 ms.
    const uint32_t end = start + 2000 + (c.count - 1) * (2000 - c.loop_start);
    f.Advance(static_cast<int>(end - start) - 100);
    EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
    f.Advance(200);
    const SoundObject done = f.Fields(node);
    EXPECT_EQ(done.state, kSoundIdle);
    EXPECT_EQ(done.buffer, platform::kNoSoundBuffer);
    EXPECT_FALSE(done.has_image);
    const std::vector<int16_t> captured = f.Captured();
    const std::vector<size_t> wraps = Wraps(captured, f.FrameAt(start), f.FrameAt(f.Now()));
    // Passes are one more than the wraps between them, and the final fall into silence is not
    // counted as a wrap.
    ASSERT_EQ(wraps.size(), static_cast<size_t>(c.count - 1));
    for (size_t wrap : wraps) EXPECT_NEAR(Code(captured, wrap), c.loop_start, 2);
    EXPECT_NEAR(Code(captured, f.FrameAt(end) - 100), 1998, 3);
    EXPECT_TRUE(SilentBetween(captured, f.FrameAt(end + 20), f.FrameAt(f.Now())));
  }
}

TEST(SoundPlayback, ALoopEndMovedAfterTheDecoderWrappedEndsThePassAfter) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 2000);
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  const uint32_t start = f.Now();
  // The decoder runs up to a second ahead: by 1.7 s it has wrapped.
  f.Advance(1700);
  ASSERT_TRUE(f.Request(node, kSoundOpLoopEndMs, 1000));
  // The old pass ends at 2000 ms and the shortened one at 3000 ms, so running to 4000 ms captures
  // both wraps.
  f.Advance(2300);
  const std::vector<int16_t> captured = f.Captured();
  const std::vector<size_t> wraps = Wraps(captured, f.FrameAt(start), f.FrameAt(f.Now()));
  ASSERT_GE(wraps.size(), 2u);
  // The pass heard when the loop end moved ends where it would have; the
  // next one at the new loop end.
  EXPECT_NEAR(Code(captured, wraps[0] - 1), 1999, 3);
  EXPECT_NEAR(Code(captured, wraps[1] - 1), 999, 3);
  EXPECT_NEAR(static_cast<double>(wraps[1] - wraps[0]), f.FrameAt(1000), 50);
}

TEST(SoundPlayback, LoopEndsBehindThePositionOrAtZeroDoNotStopTheThread) {
  const struct {
    const char* label;
    int loop_end;
  } cases[] = {{"behind the position", 500}, {"zero", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SoundFixture f;
    ObjectNode* node = f.CodedSound("S0/a", 2000);
    ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
    // At 1500 ms the position is already past either new loop end, so waiting to meet the end
    // exactly would never succeed in this pass.
    f.Advance(1500);
    ASSERT_TRUE(f.Request(node, kSoundOpLoopEndMs, c.loop_end));
    const uint32_t moved = f.Now();
    f.Advance(3000);
    EXPECT_FALSE(f.engine().run.flags.quit.load());
    EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
    const std::vector<int16_t> captured = f.Captured();
    // Once what was decoded before the change is heard, no pass goes
    // past the new loop end.
    for (size_t frame = f.FrameAt(moved + 1100); frame < f.FrameAt(f.Now()); ++frame) {
      // For a loop end of 0 this admits only silence, which reads as -1, and the first
      // millisecond, which reads as 0.
      ASSERT_LE(Code(captured, frame), c.loop_end) << frame;
    }
  }
}

TEST(SoundPlayback, APausedSoundResumesWhereItStopped) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 4000);
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  f.Advance(1500);
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 1));
  EXPECT_NEAR(static_cast<double>(f.PositionMs(node)), 1500, 10);
  const uint32_t paused = f.Now();
  f.Advance(1000);
  // The device buffer is given up during a pause, so the position to resume from has to survive
  // without it.
  EXPECT_EQ(f.Fields(node).buffer, platform::kNoSoundBuffer);
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 0));
  const uint32_t resumed = f.Now();
  f.Advance(300);
  const std::vector<int16_t> captured = f.Captured();
  EXPECT_TRUE(SilentBetween(captured, f.FrameAt(paused + 5), f.FrameAt(resumed)));
  EXPECT_NEAR(Code(captured, f.FrameAt(resumed + 100)), 1600, 12);
}

TEST(SoundPlayback, SoundsOfAPausedGroupWaitThroughTheEnginePause) {
  SoundFixture f;
  ObjectNode* group = f.NewNode("S0/g", true);
  ObjectNode* a = f.CodedSound("S0/g/a", 4000);
  ObjectNode* b = f.CodedSound("S0/g/b", 4000);
  ASSERT_TRUE(f.Request(a, kSoundOpPlay, 0));
  ASSERT_TRUE(f.Request(b, kSoundOpPlay, 0));
  f.Advance(500);
  ASSERT_TRUE(f.Request(group, kSoundOpPause, 1));
  const uint32_t paused = f.Now();
  f.Advance(500);
  // The engine pauses and resumes meanwhile.
  f.engine().script->pause.inactive_pause.store(true);
  f.Advance(100);
  f.engine().script->pause.inactive_pause.store(false);
  f.Advance(400);
  EXPECT_FALSE(f.engine().run.flags.quit.load());
  for (ObjectNode* node : {a, b}) {
    EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
    // A paused sound keeps its playing state; a nonzero pause_time is what marks it as held.
    EXPECT_NE(f.Fields(node).pause_time, 0u);
  }
  ASSERT_TRUE(f.Request(group, kSoundOpPause, 0));
  const uint32_t resumed = f.Now();
  f.Advance(300);
  const std::vector<int16_t> captured = f.Captured();
  EXPECT_TRUE(SilentBetween(captured, f.FrameAt(paused + 5), f.FrameAt(resumed)));
  // Both play on from where they were, the same sample each: the mix is twice it.
  EXPECT_NEAR(Left(captured, f.FrameAt(resumed + 100)) / 2 - 1, 600, 12);
  for (ObjectNode* node : {a, b}) EXPECT_EQ(f.Fields(node).pause_time, 0u);
}

TEST(SoundPlayback, TheInactiveWindowPausesSoundsUnlessTheirOwnPauseHoldsThem) {
  SoundFixture f;
  Engine& e = f.engine();
  // Without this the inactive window would not pause the sounds at all.
  e.script->pause.never_pause.store(false);
  auto set_active = [&](uint8_t active) {
    std::lock_guard lock(e.process_lock);
    e.windows.windows[0].active = active;
  };
  set_active(1);
  ObjectNode* a = f.CodedSound("S0/a", 4000);
  ObjectNode* b = f.CodedSound("S0/b", 4000);
  ASSERT_TRUE(f.Request(a, kSoundOpPlay, 0));
  ASSERT_TRUE(f.Request(b, kSoundOpPlay, 0));
  // Sound b is held by its own pause before the window goes inactive, so the return of the window
  // must free a alone.
  ASSERT_TRUE(f.Request(b, kSoundOpPause, 1));
  f.Advance(500);
  set_active(0);
  f.Advance(20);
  const uint32_t inactive = f.Now();
  // The window change is noticed by a sound pass, not by a request, so about one 10 ms step plays
  // on past 500.
  EXPECT_NEAR(static_cast<double>(f.PositionMs(a)), 510, 15);
  f.Advance(500);
  set_active(1);
  f.Advance(10);
  const uint32_t active = f.Now();
  f.Advance(200);
  const std::vector<int16_t> captured = f.Captured();
  // The window ends 10 ms early because active is read after the step in which the sound may
  // already have resumed.
  EXPECT_TRUE(SilentBetween(captured, f.FrameAt(inactive + 5), f.FrameAt(active - 10)));
  // Sound a goes on from about 510, so 100 ms later it is near 610. If b had resumed too, its
  // samples would add to the mix and push the code off.
  EXPECT_NEAR(Code(captured, f.FrameAt(active + 100)), 610, 20);
  EXPECT_NE(f.Fields(b).pause_time, 0u);
}

TEST(SoundPlayback, AReloadWhilePausedLeavesNoPauseBehind) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 4000);
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  f.Advance(300);
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 1));
  ASSERT_TRUE(f.Request(node, kSoundOpLoad, 0, "coded4000.wav"));
  EXPECT_EQ(f.Fields(node).state, kSoundLoaded);
  EXPECT_EQ(f.Fields(node).pause_time, 0u);
  // Nothing is paused after the reload, so this resume must have no effect; the play below starts
  // from 0, not from the 300 ms reached earlier.
  ASSERT_TRUE(f.Request(node, kSoundOpPause, 0));
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  const uint32_t start = f.Now();
  f.Advance(300);
  EXPECT_NEAR(static_cast<double>(f.PositionMs(node)), 300, 15);
  EXPECT_NEAR(Code(f.Captured(), f.FrameAt(start + 200)), 200, 3);
}

TEST(SoundPlayback, AReplayAfterAStopPlaysEveryPassAgain) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 1000);
  ASSERT_TRUE(f.Request(node, kSoundOpLoopCount, 3));
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  // Stopped in the second pass, after the decoder has run into the third.
  f.Advance(1800);
  ASSERT_TRUE(f.Request(node, kSoundOpFadeOutStop, 0));
  f.Advance(20);
  ASSERT_EQ(f.Fields(node).state, kSoundIdle);
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  const uint32_t start = f.Now();
  // Three full passes take 3000 ms, so the sound still plays at 2900 and is over at 3100. Loop
  // counts left used up by the stopped run would end it sooner.
  f.Advance(2900);
  EXPECT_EQ(f.Fields(node).state, kSoundPlaying);
  f.Advance(200);
  EXPECT_EQ(f.Fields(node).state, kSoundIdle);
  EXPECT_EQ(Wraps(f.Captured(), f.FrameAt(start), f.FrameAt(f.Now())).size(), 2u);
}

TEST(SoundPlayback, EightBitSilenceBeforeTheStartIsSilent) {
  SoundFixture f;
  // Unsigned 8-bit samples rest at 0x80, so 0xC0 is 0x40 above silence and comes out as 0x40 << 8
  // = 16384. Two seconds at 8000 bytes per second.
  std::vector<uint8_t> pcm(8000 * 2, 0xC0);
  f.WriteFile("u8.wav", test::WavFile(8000, 1, 8, pcm));
  ObjectNode* node = f.LoadedSound("S0/a", "u8.wav");
  // A negative start puts 500 ms of silence ahead of the file. It has to be filled with 0x80,
  // since zero bytes would be the lowest 8-bit level and far from silent.
  ASSERT_TRUE(f.Request(node, kSoundOpStartMs, -500));
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  const uint32_t start = f.Now();
  f.Advance(1000);
  const std::vector<int16_t> captured = f.Captured();
  // The 20 ms margins keep the check clear of the start and of the edge where the file's own
  // samples begin.
  EXPECT_TRUE(SilentBetween(captured, f.FrameAt(start + 20), f.FrameAt(start + 480)));
  EXPECT_NEAR(Left(captured, f.FrameAt(start + 700)), 0x40 << 8, 2);
}

}  // namespace
}  // namespace qv
