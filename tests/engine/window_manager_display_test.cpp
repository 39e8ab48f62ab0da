// The engine executable under a real window manager (ctest label
// "display-wm": scripts/run-display-tests.sh runs these with Openbox on
// Xvfb). The user never clicks: keys go to the window the manager gave
// the keyboard, through the X server's test extension (xdotool). A main
// window without a frame (frame style 0) is a normal window without a
// taskbar entry, which the manager focuses when it appears and after the
// engine's boxes, which are dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/engine_executable.h"
#include "tests/support/display_waits.h"
#include "tests/support/display_user.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"
#include "tools/game_description.h"

namespace qv {
namespace {

using test::PollUntil;
using test::XUser;
using test::XWindowId;
using test::Xdotool;

// A 320 x 240 game in a window of frame style 0. With `box`, the script
// first shows a message box; then Space ends the run.
std::string Description(const std::string& title, bool box) {
  std::string description = "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\nframestyle 0\n" +
                            "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
                            "script start.txt\n"
                            "label SYSTEM_START\n"
                            "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
                            "  wait frames=2\n";
  if (box) description += "  MSGBOX caption=\"" + title + "\" text=\"answer me\"\n";
  return description +
         "label IDLE\n"
         "  if $144[0x20] > 0\n"
         "    END\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

class WindowManagerTest : public SdlEngineRunTest {
 protected:
  void SetUp() override {
    test::OpenDisplayUser(x);
    if (!x) return;
    if (!x->WindowManagerRuns()) {
      GTEST_SKIP() << "no window manager (scripts/run-display-tests.sh starts openbox for these)";
    }
  }
  // Starts the engine on the game and waits for its main window.
  void Start(bool box) {
    title = "qv window manager test " + std::to_string(getpid()) + (box ? " box" : "");
    InstallGame(folder.Join(game_folder), tools::ParseGameDescription(Description(title, box), [](const std::string&) {
                  return std::vector<uint8_t>{};
                }));
    StartSdlEngine();
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<XWindowId> found = x->FindWindows(title);
      if (!found.empty()) main_window = found.front();
      return !found.empty() || Ended();
    }));
    ASSERT_NE(main_window, 0u) << Errors();
  }

  bool Has(XWindowId window, const char* property, const std::string& atom) {
    const std::vector<std::string> atoms = x->AtomNames(window, property);
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  }
  // Space pressed on whatever window has the keyboard ends the run.
  void SpaceEndsTheRun() {
    ASSERT_TRUE(Xdotool("keydown space sleep 0.15 keyup space"));
    EXPECT_TRUE(PollUntil([&] { return Ended(); })) << "Space did not reach the game";
    EXPECT_EQ(run.exit_status, 0) << Errors();
  }

  std::optional<XUser> x;
  std::string title;
  XWindowId main_window = 0;
};

TEST_F(WindowManagerTest, AFramelessMainWindowIsANormalWindowThatGetsTheKeyboard) {
  Start(false);
  EXPECT_TRUE(Has(main_window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));
  EXPECT_TRUE(Has(main_window, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(PollUntil([&] { return x->ActiveWindow() == main_window; })) << "the window was not made active";
  SpaceEndsTheRun();
}

TEST_F(WindowManagerTest, TheKeyboardComesBackWhenTheBoxIsAnswered) {
  Start(true);
  XWindowId box = 0;
  ASSERT_TRUE(PollUntil([&] {
    for (XWindowId window : x->FindWindows(title)) {
      if (window != main_window) box = window;
    }
    return box != 0 && x->ActiveWindow() == box;
  })) << "the box did not get the keyboard";
  EXPECT_TRUE(Has(box, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
  ASSERT_TRUE(Xdotool("key Return"));
  EXPECT_TRUE(PollUntil([&] { return x->ActiveWindow() == main_window; })) << "the keyboard did not come back";
  SpaceEndsTheRun();
}

}  // namespace
}  // namespace qv
