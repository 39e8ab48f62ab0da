// The demo's opening movie, run by the built engine on the built demo game
// with the movie beside it: it covers the window with its colours until it
// ends, or until a left click skips it; then scene 1's picture follows.
// (The other demo tests run without the movie, and the opening ends at
// once.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/demo/demo_run.h"

namespace qv::test::demo {
namespace {

// The opening's first colour and the sky at the top of scene 1.
constexpr uint32_t kFirstColour = 0x203060;

bool IsColour(const platform::ClientPixels& frame, int x, int y, uint32_t rgb, int tolerance) {
  const uint8_t* p = &frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4];
  return std::abs(p[2] - int(rgb >> 16 & 0xFF)) <= tolerance && std::abs(p[1] - int(rgb >> 8 & 0xFF)) <= tolerance &&
         std::abs(p[0] - int(rgb & 0xFF)) <= tolerance;
}

class OpeningMovieTest : public ::testing::Test {
 protected:
  // Runs `frames` frames with the movie beside the game and the scripted
  // user's `events`; false when the run failed.
  bool Run(int frames, const std::string& events) {
    game_ = MakeDemoFolder(folder_);
    std::filesystem::copy(std::filesystem::path(QV_DEMO_GAME_DIR) / "movie", std::filesystem::path(game_) / "movie",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(folder_.Join("frames"));
    folder_.WriteFile("events.txt", events);
    const EngineRun run = RunEngine(folder_, game_,
                                    {{"QV_PLATFORM", "null"},
                                     {"QV_CLOCK", "virtual"},
                                     {"QV_FRAMES", std::to_string(frames)},
                                     {"QV_EVENTS", folder_.Join("events.txt")},
                                     {"QV_DUMP_FRAMES", folder_.Join("frames")}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    return run.exit_status == 0;
  }

  std::optional<platform::ClientPixels> Frame(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%06d.png", number);
    return ReadPng(folder_.Join(name));
  }

  // The frame shows the movie's first colour over the whole window.
  bool ShowsOpening(int number) {
    const std::optional<platform::ClientPixels> frame = Frame(number);
    return frame && IsColour(*frame, 2, 2, kFirstColour, 24) && IsColour(*frame, 320, 240, kFirstColour, 24) &&
           IsColour(*frame, 637, 477, kFirstColour, 24);
  }

  // The frame is scene 1's picture at frame `scene_frame` of the scene.
  bool ShowsPicture(int number, int scene_frame) {
    const std::optional<platform::ClientPixels> frame = Frame(number);
    return frame && PictureMismatch(ExpectedPicture(scene_frame), frame->width, frame->height, frame->bgra.data()) == "";
  }

  TempFolder folder_;
  std::string game_;
};

TEST_F(OpeningMovieTest, TheOpeningPlaysOverTheWindowAndAClickSkipsIt) {
  ASSERT_TRUE(Run(50, "20 mouse move 300 200\n30 mouse down left\n31 mouse up left\n"));
  EXPECT_TRUE(ShowsOpening(5));
  EXPECT_TRUE(ShowsOpening(25));
  // The click in frame 30 ends the movie; the frame after it waits, and
  // then the picture starts: by frame 50 it has run for some frames.
  bool picture_seen = false;
  for (int scene_frame = 1; scene_frame <= 20 && !picture_seen; ++scene_frame) {
    picture_seen = ShowsPicture(50, scene_frame);
  }
  EXPECT_TRUE(picture_seen);
}

TEST_F(OpeningMovieTest, WithoutAClickTheOpeningLastsItsSecondAndAHalf) {
  ASSERT_TRUE(Run(130, ""));
  EXPECT_TRUE(ShowsOpening(20));
  // 1.5 seconds are 90 frames: at frame 80 the movie still plays (its
  // last colour), at frame 130 the picture has taken over.
  const std::optional<platform::ClientPixels> late = Frame(80);
  ASSERT_TRUE(late.has_value());
  EXPECT_TRUE(IsColour(*late, 320, 240, 0xE09050, 24));
  bool picture_seen = false;
  for (int scene_frame = 1; scene_frame <= 45 && !picture_seen; ++scene_frame) {
    picture_seen = ShowsPicture(130, scene_frame);
  }
  EXPECT_TRUE(picture_seen);
}

}  // namespace
}  // namespace qv::test::demo
