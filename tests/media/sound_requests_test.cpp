// The request ring and the sound thread's failures: the ring holds 1023
// waiting requests and refuses the next with message 110200; the requests
// run in order; a sound taken out of the tree while the ring was full is
// released at once and its waiting requests do nothing; an error of a
// sound operation shows its text in a box and ends the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/media/sound_fixture.h"

namespace qv {
namespace {

using test::SoundFixture;

int TranscriptLinesWith(SoundFixture& f, const std::string& text) {
  int count = 0;
  for (const std::string& line : f.base().transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

ObjectNode* RootSound(SoundFixture& f) {
  return FindObjectByPath(f.engine().core.objects.sound.root(), "ROOT", FindMode::kLeaf);
}

TEST(SoundRequests, TheRingHolds1023RequestsAndRefusesTheNextWithAMessage) {
  SoundFixture f;
  ObjectNode* node = f.NewNode("S0/a");
  // The start-up requests of "ROOT" run; from here on nothing is drained
  // until the clock moves.
  f.Advance(10);
  for (int i = 0; i < 1023; ++i) {
    ASSERT_NE(PostSoundRequest(f.engine(), node, kSoundOpFadeVolume, i, {}), kSoundRequestDropped) << i;
  }
  EXPECT_EQ(TranscriptLinesWith(f, "\"error\""), 0);
  EXPECT_EQ(PostSoundRequest(f.engine(), node, kSoundOpFadeVolume, 5000, {}), kSoundRequestDropped);
  EXPECT_EQ(TranscriptLinesWith(f, "\"error\""), 1);
  EXPECT_FALSE(f.engine().run.flags.quit.load());
  f.Advance(10);
  // Every accepted request ran, in order; the refused one did not.
  EXPECT_EQ(f.Fields(node).fade_to, 1022);
  EXPECT_EQ(f.Fields(node).previous_target, 1021);
  EXPECT_NE(PostSoundRequest(f.engine(), node, kSoundOpFadeVolume, 7, {}), kSoundRequestDropped);
}

TEST(SoundRequests, ASoundDeletedWhileTheRingIsFullIsReleasedAndItsRequestsDoNothing) {
  SoundFixture f;
  ObjectNode* node = f.CodedSound("S0/a", 4000);
  ASSERT_TRUE(f.Request(node, kSoundOpPlay, 0));
  f.Advance(100);
  // A stop and a new start wait for the sound, and the ring is full.
  ASSERT_NE(PostSoundRequest(f.engine(), node, kSoundOpFadeOutStop, 0, {}), kSoundRequestDropped);
  ASSERT_NE(PostSoundRequest(f.engine(), node, kSoundOpPlay, 0, {}), kSoundRequestDropped);
  ObjectNode* root = RootSound(f);
  while (PostSoundRequest(f.engine(), root, kSoundOpSync, 0, {}) != kSoundRequestDropped) {
  }
  const size_t buffers = f.device()->BufferCount();
  SoundNodeFree(f.engine(), node);
  // Released with its device buffer, and its record gone with it.
  EXPECT_FALSE(node->linked);
  EXPECT_EQ(SoundOf(node), nullptr);
  EXPECT_EQ(f.device()->BufferCount(), buffers - 1);
  const uint32_t deleted = f.Now();
  f.Advance(300);
  EXPECT_EQ(SoundOf(node), nullptr);
  EXPECT_EQ(f.device()->BufferCount(), buffers - 1);
  EXPECT_FALSE(f.engine().run.flags.quit.load());
  const std::vector<int16_t> captured = f.Captured();
  for (size_t i = 2 * f.FrameAt(deleted); i < captured.size(); ++i) ASSERT_EQ(captured[i], 0) << i;
}

TEST(SoundRequests, AFailedSoundOperationShowsItsTextAndEndsTheRun) {
  const struct {
    const char* label;
    const char* file;
    uint8_t type;
    const char* text;  // UTF-8, as the transcript has it
  } cases[] = {
      {"missing file", "missing.wav", kSoundTypeWav, "エラー番号：1020\\n\\nファイルが開けませんでした。"},
      {"not an Ogg file", "noise.ogg", kSoundTypeOgg, "エラー番号：1030\\n\\noggファイルとして正しく認識できませんでした。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SoundFixture f;
    f.WriteFile("noise.ogg", std::vector<uint8_t>(5000, 0x5A));
    ObjectNode* node = f.NewNode("S0/a", false, c.type);
    EXPECT_FALSE(f.Request(node, kSoundOpLoad, 0, c.file));
    EXPECT_TRUE(f.engine().run.flags.quit.load());
    StopSoundThread(f.engine());
    EXPECT_EQ(f.engine().run.flags.sound_thread_state.load(), kSoundThreadEnded);
    EXPECT_EQ(TranscriptLinesWith(f, "\"title\":\"DEBUG Message\""), 1);
    EXPECT_EQ(TranscriptLinesWith(f, c.text), 1);
  }
}

}  // namespace
}  // namespace qv
