// The demo's JPEG sequence scene, run in-process from the demo's description
// with the scene's entry label as the start: the sequence the build made
// plays on its CG, a new picture every third frame and round again after
// the last, each picture the generated animation's frame with its alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "cg/jpeg_sequence/sequence_file.h"
#include "script/variables.h"
#include "tests/script/demo_game_fixture.h"
#include "tools/jpeg_sequence_writer.h"

namespace qv {
namespace {

// The scene's numbers (demo/game.qvd, jpegseq.txt and its jpegseqfile line).
constexpr int32_t kSide = 160;
constexpr int32_t kFrames = 24;
constexpr int32_t kFramesPerPicture = 3;
constexpr uint16_t kSeqCountVar = 1602;

// How far the CG's colour is from the generated frame's, summed over the
// pixels the frame keeps opaque.
int64_t Distance(const CgRecord& record, const tools::ImagePixels& frame) {
  int64_t sum = 0;
  for (int32_t y = 0; y < kSide; y += 2) {
    for (int32_t x = 0; x < kSide; x += 2) {
      const uint8_t* want = frame.At(x, y);
      if (want[3] != 255) continue;
      const uint8_t* got = record.pixels + (static_cast<size_t>(y) * kSide + x) * 4;
      for (int c = 0; c < 3; ++c) sum += std::abs(got[c] - want[c]);
    }
  }
  return sum;
}

// The generated frame the CG shows most closely.
int ClosestFrame(const CgRecord& record) {
  int best = -1;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (int f = 0; f < kFrames; ++f) {
    const int64_t distance = Distance(record, tools::GeneratedSequenceFrame(kSide, kSide, f, kFrames));
    if (distance < best_distance) best = f, best_distance = distance;
  }
  return best;
}

class DemoJpegSequenceSceneTest : public test::DemoGameFixture {
 protected:
  bool LoadScene() {
    return LoadDemo([](tools::GameData& game) { StartScene(game, "SCENE_JPEGSEQ", "SCENE_JPEGSEQ_FRAME"); });
  }
};

TEST_F(DemoJpegSequenceSceneTest, ANewPictureEveryThirdFrameRoundAndRound) {
  ASSERT_TRUE(LoadScene());
  int done = 0;
  // Frame n shows picture n / 3, counted round the 24 pictures.
  for (const int frames : {1, 2, 3, 10, 71, 72, 75, 100}) {
    ASSERT_TRUE(RunFrames(frames - done));
    done = frames;
    ASSERT_EQ(TakeReport(), "");
    const CgRecord* spin = Layer("spin");
    ASSERT_NE(spin, nullptr);
    ASSERT_EQ(spin->width, kSide);
    ASSERT_EQ(spin->height, kSide);
    EXPECT_EQ(ClosestFrame(*spin), frames / kFramesPerPicture % kFrames) << "frame " << frames;
  }
  EXPECT_EQ(ReadIntElement(engine(), kSeqCountVar, 0), kFrames);
}

// The alpha images make the disc's outside clear and its inside opaque.
TEST_F(DemoJpegSequenceSceneTest, TheAlphaImagesCutOutTheDisc) {
  ASSERT_TRUE(LoadScene());
  ASSERT_TRUE(RunFrames(1));
  const CgRecord& spin = *Layer("spin");
  EXPECT_EQ(spin.has_transparency, 1);
  const auto alpha = [&spin](int32_t x, int32_t y) {
    return spin.pixels[(static_cast<size_t>(y) * kSide + x) * 4 + 3];
  };
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kSide - 1, 0}, std::pair{0, kSide - 1}}) {
    EXPECT_LE(alpha(x, y), 8) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{kSide / 2, kSide / 2}, std::pair{20, kSide / 2}, std::pair{kSide / 2, 140}}) {
    EXPECT_GE(alpha(x, y), 247) << x << "," << y;
  }
}

// Leaving hides the scene's layers and lets the sequence go.
TEST_F(DemoJpegSequenceSceneTest, LeavingHidesItAndFreesTheSequence) {
  ASSERT_TRUE(LoadDemo([](tools::GameData& game) { StartScene(game, "SCENE_JPEGSEQ", "SCENE_JPEGSEQ_LEAVE"); }));
  ASSERT_TRUE(RunFrames(2));
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Layer("spin")->visible, 0);
  EXPECT_EQ(Layer("seqsky")->visible, 0);
  EXPECT_EQ(Layer("spin")->sequence, nullptr);
  EXPECT_EQ(Layer("spin")->width, kSide);  // the last picture stays
}

}  // namespace
}  // namespace qv
