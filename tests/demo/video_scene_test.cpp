// The demo's video scene, run in-process from the demo's description with
// the scene's entry label as the start: the movie the build made plays into
// its layer at 30 frames a second of the virtual clock, the sound track's
// position follows it, the last frame stays when it ends, and leaving the
// scene stops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "companion/ycbcr_rows.h"
#include "media/media_state.h"
#include "script/variables.h"
#include "tests/script/demo_game_fixture.h"
#include "tools/ogv_writer.h"

namespace qv {
namespace {

// The scene's numbers (demo/game.qvd: the ogv line and video.txt).
constexpr int32_t kMovieWidth = 160;
constexpr int32_t kMovieHeight = 120;
constexpr int32_t kMovieFrames = 90;
constexpr int64_t kSoundRate = 22050;
constexpr uint16_t kSampleVariable = 1550;
constexpr uint16_t kPlaysVariable = 1551;

class DemoVideoSceneTest : public test::DemoGameFixture {
 protected:
  bool LoadScene() {
    return LoadDemo([](tools::GameData& game) { StartScene(game, "SCENE_VIDEO", "SCENE_VIDEO_FRAME"); }) &&
           AttachLayerRootRecords(engine());
  }

  // Whether the layer shows movie frame `frame`: the square's rows and
  // the colour around it, within the codec's loss.
  ::testing::AssertionResult ShowsFrame(int32_t frame) {
    const CgRecord* video = Layer("video");
    if (video == nullptr) return ::testing::AssertionFailure() << "no video layer";
    if (video->width != kMovieWidth || video->height != kMovieHeight) {
      return ::testing::AssertionFailure() << "size " << video->width << " x " << video->height;
    }
    tools::OgvSpec spec;
    spec.width = kMovieWidth;
    spec.height = kMovieHeight;
    spec.frames = kMovieFrames;
    // The corners, the square's middle and a point above it.
    const int32_t left = (frame * 2) % (kMovieWidth - 40);
    for (const auto& [x, y] : {std::pair{2, 2}, {150, 110}, {left + 20, 60}, {left + 20, 10}}) {
      const tools::YcbcrColour colour = tools::MovingSquarePicture(spec, frame, x, y);
      uint8_t expected[4];
      companion::YcbcrPixelReference(colour.y, colour.cb, colour.cr, expected);
      const uint8_t* pixel = video->pixels + (static_cast<size_t>(y) * video->width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int{pixel[c]} - int{expected[c]}) > 12) {
          return ::testing::AssertionFailure() << "frame " << frame << " at " << x << "," << y << " channel " << c
                                               << ": " << int{pixel[c]} << " for " << int{expected[c]};
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DemoVideoSceneTest, TheMoviePlaysAtThirtyFramesASecondAndItsLastFrameStays) {
  ASSERT_TRUE(LoadScene());
  // The first frame's pass enters the scene: the movie opens and shows its
  // first frame in a layer of its size.
  ASSERT_TRUE(RunFrames(1));
  EXPECT_TRUE(engine().media->theora.running);
  EXPECT_TRUE(ShowsFrame(0));
  EXPECT_EQ(ReadIntElement(engine(), kPlaysVariable, 0), 1);
  // At 60 frames a second every frame step is 1/60 second: after 121 more
  // the movie is past its second second, at frame 60.
  ASSERT_TRUE(RunFrames(121));
  EXPECT_EQ(engine().media->theora.frame_number, 60u);
  EXPECT_TRUE(ShowsFrame(60));
  // The scene read the sound track's position in the same frame.
  const int64_t sample = ReadIntElement(engine(), kSampleVariable, 0);
  EXPECT_EQ(sample, int64_t{engine().media->theora.elapsed} * kSoundRate / 1000);
  // Three seconds in the movie ends, closed, and its last frame stays.
  ASSERT_TRUE(RunFrames(61));
  EXPECT_FALSE(engine().media->theora.running);
  EXPECT_EQ(engine().media->theora.video, nullptr);
  EXPECT_TRUE(ShowsFrame(kMovieFrames - 1));
  EXPECT_EQ(ReadIntElement(engine(), kSampleVariable, 0), 0);
  EXPECT_EQ(ReadIntElement(engine(), kPlaysVariable, 0), 1);
}

TEST_F(DemoVideoSceneTest, LeavingTheSceneStopsTheMovie) {
  // Half a second of the scene, then its leave label.
  ASSERT_TRUE(LoadDemo([](tools::GameData& game) {
    for (tools::GameScript& script : game.scripts) {
      if (script.name != "start.txt") continue;
      tools::ScriptBuilder start;
      start.Label("SYSTEM_START");
      start.Call("SCENE_VIDEO");
      start.Wait(30);
      start.Call("SCENE_VIDEO_LEAVE");
      start.Label("LEFT");
      start.Wait(1);
      start.Jump("LEFT");
      script.script = start.Build();
    }
  }));
  ASSERT_TRUE(AttachLayerRootRecords(engine()));
  ASSERT_TRUE(RunFrames(20));
  ASSERT_TRUE(engine().media->theora.running);
  EXPECT_TRUE(ShowsFrame(static_cast<int32_t>(engine().media->theora.frame_number)));
  ASSERT_TRUE(RunFrames(15));
  EXPECT_FALSE(engine().media->theora.running);
  EXPECT_EQ(engine().media->theora.video, nullptr);
  EXPECT_EQ(Layer("video")->visible, 0);
  EXPECT_EQ(Layer("videosky")->visible, 0);
}

}  // namespace
}  // namespace qv
