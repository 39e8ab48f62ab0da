// The demo game in a real window (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb): with the sdl back end
// the demo window appears, and its client pixels, read back through SDL
// (QV_DUMP_FRAME) and through the X server (xwd), show the demo's picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ui/menu_popup.h"
#include "tests/demo/demo_picture.h"
#include "tests/demo/demo_run.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::test::demo {
namespace {

class DemoDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  }
};

// The dump is the SDL window's client read back through SDL.
TEST_F(DemoDisplayTest, TheWindowShowsTheFrameThroughSdl) { EXPECT_EQ(RunAndCompareFrame("sdl", 45).mismatch, ""); }

// The frame that a screenshot caught, on the real clock: the rows above
// and below the disc must show the still layers with the script's effect
// layers as far as they have faded in, and the disc's place says which
// frame it is; nullopt when no frame of the run matches.
std::optional<int> MatchingFrame(const ClientPixels& screen, int last_frame, std::string* mismatch) {
  const DemoLayer& disc = DemoLayers().back();
  const int32_t band_top = disc.y, band_end = disc.y + disc.image.height;
  Picture base, picture;
  int base_progress = -1;
  bool rest_matches = false;
  *mismatch = "no frame";
  for (int frames = 1; frames <= last_frame; ++frames) {
    // The picture outside the disc's band changes only with the fade.
    if (FadeProgress(frames) != base_progress) {
      base_progress = FadeProgress(frames);
      base = StillLayers();
      DrawEffectLayers(base, frames);
      const std::string rest =
          PictureMismatch(base, screen.width, screen.height, screen.bgra.data(), 0, band_top) +
          PictureMismatch(base, screen.width, screen.height, screen.bgra.data(), band_end, kHeight);
      rest_matches = rest.empty();
      if (!rest_matches) *mismatch = "frame " + std::to_string(frames) + " outside the disc: " + rest;
      picture = base;
    }
    if (!rest_matches) continue;
    // The band redrawn for this frame's disc.
    const auto band_begin = base.bgr.begin() + static_cast<ptrdiff_t>(band_top) * kWidth * 3;
    const auto band_stop = base.bgr.begin() + static_cast<ptrdiff_t>(band_end) * kWidth * 3;
    std::copy(band_begin, band_stop, picture.bgr.begin() + (band_begin - base.bgr.begin()));
    DrawLayer(picture, DemoLayers().size() - 1, DiscX(frames));
    const std::string band =
        PictureMismatch(picture, screen.width, screen.height, screen.bgra.data(), band_top, band_end);
    if (band.empty()) return frames;
    *mismatch = "frame " + std::to_string(frames) + ": " + band;
  }
  return std::nullopt;
}

// The demo's window carries its menu bar above the game's picture: the
// client is the rest, once the bar's face is in the top rows.
std::optional<ClientPixels> BelowMenuBar(const ClientPixels& window) {
  if (window.height <= platform::kMenuBarHeight || window.width < 1) return std::nullopt;
  const uint8_t* face = &window.bgra[(static_cast<size_t>(platform::kMenuBarHeight / 2) * window.width +
                                      static_cast<size_t>(window.width - 1)) * 4];
  if (face[0] != 0xF2 || face[1] != 0xF2 || face[2] != 0xF2) return std::nullopt;
  ClientPixels client;
  client.width = window.width;
  client.height = window.height - platform::kMenuBarHeight;
  client.bgra.assign(window.bgra.begin() + static_cast<std::ptrdiff_t>(platform::kMenuBarHeight) * window.width * 4,
                     window.bgra.end());
  return client;
}

TEST_F(DemoDisplayTest, AScreenshotOfTheWindowShowsAFrameOfTheDemo) {
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd is not installed (x11-apps)";
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  // About three seconds on the real clock: long enough to find the window.
  constexpr int kFrames = 180;
  const std::string command =
      EngineCommand(folder, game, {{"QV_PLATFORM", "sdl"}, {"QV_FRAMES", std::to_string(kFrames)}});
  const pid_t engine = fork();
  ASSERT_GE(engine, 0);
  if (engine == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window is found by its title once it is mapped; the first tries
  // may catch it before its first frame.
  std::optional<int> matched;
  std::string mismatch = "no screenshot";
  for (int attempt = 0; attempt < 40 && !matched; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<ClientPixels> screen = Screenshot("-name 'QV Demo'", folder);
    if (screen) {
      const std::optional<ClientPixels> client = BelowMenuBar(*screen);
      if (client) matched = MatchingFrame(*client, kFrames, &mismatch);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(engine, &status, 0), engine);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(folder.Join("engine.log"));
  EXPECT_TRUE(matched.has_value()) << mismatch;
}

}  // namespace
}  // namespace qv::test::demo
