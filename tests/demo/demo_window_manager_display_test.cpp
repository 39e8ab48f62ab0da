// The demo under a real window manager (ctest label "display-wm":
// scripts/run-display-tests.sh runs these with Openbox on Xvfb). The player
// never clicks: the keys go to whichever window the manager gave the
// keyboard, through the X server's test extension (xdotool). The demo's
// window must have it when it appears and get it back when the engine's
// boxes close.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/menu_popup.h"
#include "tests/demo/demo_run.h"
#include "tests/support/display_waits.h"
#include "tests/support/display_user.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::test::demo {
namespace {

namespace fs = std::filesystem;

// A band of the game's picture: its rows (game pixels) across the whole
// width.
struct Band {
  int top;
  int bottom;
};
// Below the disc and the layers of the first scene: its sky's orange, the
// night sky's blue in the next.
constexpr Band kBottomRows{440, 480};
// The video scene's caption under the movie.
constexpr Band kCaptionRows{340, 456};

// The engine run in the background until the test ends it.
class RunningDemo {
 public:
  explicit RunningDemo(const TempFolder& folder) {
    const std::string game = MakeDemoFolder(folder);
    // The video scene's movie; the opening movie stays away, so the demo
    // starts at its first scene.
    fs::create_directories(game + "/movie");
    fs::copy_file(fs::path(QV_DEMO_GAME_DIR) / "movie" / "clip.ogv", game + "/movie/clip.ogv");
    std::string command = EngineCommand(folder, game, {{"QV_PLATFORM", "sdl"}, {"QV_FRAMES", "60000"}});
    // The shell becomes the engine, which the test ends by its process id.
    command.replace(command.find(" && env "), 8, " && exec env ");
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RunningDemo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningDemo(const RunningDemo&) = delete;
  RunningDemo& operator=(const RunningDemo&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class DemoWindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenDisplayUser(opened_);
    if (!opened_) return;
    if (!opened_->WindowManagerRuns()) {
      GTEST_SKIP() << "no window manager (scripts/run-display-tests.sh starts openbox for these)";
    }
    demo_.emplace(folder_);
    ASSERT_TRUE(demo_->started());
    // The demo's window, its picture below the menu bar.
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<XWindowId> found = x().FindWindows("QV Demo");
      if (found.empty()) return false;
      window_ = found.back();
      const std::optional<platform::Rect> place = x().Geometry(window_);
      return place && place->height == 480 + platform::kMenuBarHeight;
    })) << ReadText(folder_.Join("engine.log"));
  }

  XUser& x() { return *opened_; }

  // The mean red, green and blue of a band of the game's picture; nullopt
  // when the window cannot be read.
  std::optional<std::array<double, 3>> BandColour(Band band) {
    const std::optional<ClientPixels> pixels = x().Capture(window_);
    const int top = platform::kMenuBarHeight + band.top, bottom = platform::kMenuBarHeight + band.bottom;
    if (!pixels || pixels->height < bottom) return std::nullopt;
    std::array<double, 3> sum{};
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < pixels->width; ++x) {
        const uint8_t* bgra = &pixels->bgra[(static_cast<size_t>(y) * pixels->width + x) * 4];
        sum[0] += bgra[2];
        sum[1] += bgra[1];
        sum[2] += bgra[0];
      }
    }
    const double count = static_cast<double>(bottom - top) * pixels->width;
    for (double& channel : sum) channel /= count;
    return sum;
  }

  // Whether the band's colour is now more than `distance` (mean of the
  // channels) from `before`.
  bool BandMovedFrom(Band band, const std::array<double, 3>& before, double distance) {
    const std::optional<std::array<double, 3>> now = BandColour(band);
    if (!now) return false;
    double moved = 0;
    for (int i = 0; i < 3; ++i) moved += std::abs((*now)[static_cast<size_t>(i)] - before[static_cast<size_t>(i)]);
    return moved / 3 > distance;
  }

  // Space pressed as a player does: held for a few frames, on whatever
  // window has the keyboard.
  static bool PressSpace() { return Xdotool("keydown space sleep 0.15 keyup space"); }

  // The window the manager made active, once it is `expected`.
  bool ActiveBecomes(XWindowId expected) {
    return PollUntil([&] { return x().ActiveWindow() == expected; });
  }

  TempFolder folder_;
  std::optional<XUser> opened_;
  std::optional<RunningDemo> demo_;
  XWindowId window_ = 0;
};

TEST_F(DemoWindowManagerTest, SpaceWithoutAClickShowsTheNextScene) {
  EXPECT_TRUE(ActiveBecomes(window_)) << "the demo's window did not get the keyboard when it appeared";
  // The first scene: an orange sky at the bottom.
  ASSERT_TRUE(PollUntil([&] {
    const std::optional<std::array<double, 3>> colour = BandColour(kBottomRows);
    return colour && (*colour)[0] > 150;
  })) << "the first scene was not shown";
  ASSERT_TRUE(PressSpace());
  // The second: the night sky.
  EXPECT_TRUE(PollUntil([&] {
    const std::optional<std::array<double, 3>> colour = BandColour(kBottomRows);
    return colour && (*colour)[0] < 100;
  })) << "Space did not reach the demo";
}

TEST_F(DemoWindowManagerTest, AfterTheVideoScenesBoxesTheKeysReachTheDemoAgain) {
  ASSERT_TRUE(ActiveBecomes(window_)) << "the demo's window did not get the keyboard when it appeared";
  // Space from scene to scene (the message window's pages take some of
  // the presses) until the video scene's first box has the keyboard.
  std::optional<XWindowId> box;
  for (int press = 0; press < 16 && !box; ++press) {
    ASSERT_TRUE(PressSpace());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!box && std::chrono::steady_clock::now() < deadline) {
      const std::optional<XWindowId> active = x().ActiveWindow();
      if (active && *active != window_) box = active;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(box.has_value()) << "no box of the video scene got the keyboard";
  // Each box is answered with Return; the second follows the first.
  ASSERT_TRUE(Xdotool("key Return"));
  std::optional<XWindowId> second;
  ASSERT_TRUE(PollUntil([&] {
    const std::optional<XWindowId> active = x().ActiveWindow();
    if (active && *active != *box && *active != window_) second = active;
    return second.has_value();
  })) << "the second box did not get the keyboard";
  ASSERT_TRUE(Xdotool("key Return"));
  ASSERT_TRUE(ActiveBecomes(window_)) << "the demo's window did not get the keyboard back";

  // The caption stands under the movie until Space moves on.
  std::optional<std::array<double, 3>> caption;
  ASSERT_TRUE(PollUntil([&] { return (caption = BandColour(kCaptionRows)).has_value(); }));
  ASSERT_TRUE(PressSpace());
  EXPECT_TRUE(PollUntil([&] { return BandMovedFrom(kCaptionRows, *caption, 4); }))
      << "Space after the boxes did not reach the demo";
}

}  // namespace
}  // namespace qv::test::demo
