// The demo's menu bar in a real window (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb): the bar sits above the
// game's picture, and what the user chooses in it with clicks and keys
// (through xdotool) reaches the demo's script as the menu command: セーブ
// writes the save file, 960 x 720 resizes the window, 終了 ends the run.
// The screenshot of the open drop-down stays in demo-screenshots/ next to
// the test program, its path printed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_dump.h"
#include "platform/ui/menu_popup.h"
#include "tests/demo/demo_run.h"
#include "tests/support/display_waits.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::test::demo {
namespace {

constexpr char kPopupTitle[] = "qv popup menu";
// Inside the first title, ファイル, whatever the font's widths.
constexpr int kFileTitleX = 12, kTitleY = platform::kMenuBarHeight / 2;

// The middle of a row of the ファイル menu: セーブ, ロード, a separator, 終了.
int FileMenuRow(int row) {
  const int rows_above = row < 3 ? row : row - 1;
  const int separators_above = row < 3 ? 0 : 1;
  return 2 + rows_above * platform::kMenuRowHeight + separators_above * platform::kMenuSeparatorHeight +
         platform::kMenuRowHeight / 2;
}

bool SaveFileNamed(const std::string& folder, const std::string& part) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && name.find(part) != std::string::npos) return true;
  }
  return false;
}

class DemoMenuBarDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    if (!HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  std::optional<XWindowId> WaitForPopup(XUser& x) {
    std::optional<XWindowId> popup;
    PollUntil([&] {
      const std::vector<XWindowId> found = x.FindWindows(kPopupTitle);
      if (!found.empty()) popup = found.front();
      return popup.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return popup;
  }

  static bool Click(XWindowId window, int x, int y) {
    return Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                   " click 1");
  }
};

TEST_F(DemoMenuBarDisplayTest, ChoicesMadeWithTheMouseAndTheKeyboardReachTheScript) {
  std::optional<XUser> opened = XUser::Open();
  ASSERT_TRUE(opened.has_value());
  XUser& x = *opened;
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  // Long enough for every step on a slow machine; 終了 ends the run sooner.
  const std::string command = EngineCommand(folder, game, {{"QV_PLATFORM", "sdl"}, {"QV_FRAMES", "6000"}});
  const pid_t engine = fork();
  ASSERT_GE(engine, 0);
  if (engine == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  struct Reaper {
    pid_t pid;
    bool ended = false;
    ~Reaper() {
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{engine};

  // The demo's window with its bar: 480 rows of picture and the bar's.
  XWindowId window = 0;
  ASSERT_TRUE(PollUntil([&] {
    const std::vector<XWindowId> found = x.FindWindows("QV Demo");
    if (found.empty()) return false;
    window = found.back();
    const std::optional<platform::Rect> place = x.Geometry(window);
    return place && place->height == 480 + platform::kMenuBarHeight;
  })) << ReadText(folder.Join("engine.log"));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(window)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The mouse: ファイル, then セーブ.
  ASSERT_TRUE(Click(window, kFileTitleX, kTitleY));
  std::optional<XWindowId> popup = WaitForPopup(x);
  ASSERT_TRUE(popup.has_value());
  {
    const platform::Rect place = x.Geometry(window).value();
    const std::optional<ClientPixels> screen = Screenshot("-root", folder);
    ASSERT_TRUE(screen.has_value());
    ClientPixels part;
    part.width = std::min(place.width, screen->width - place.x);
    part.height = std::min(place.height, screen->height - place.y);
    for (int y = 0; y < part.height; ++y) {
      const auto row = screen->bgra.begin() + (static_cast<std::ptrdiff_t>(place.y + y) * screen->width + place.x) * 4;
      part.bgra.insert(part.bgra.end(), row, row + part.width * 4);
    }
    std::filesystem::create_directories("demo-screenshots");
    const std::string path = std::filesystem::absolute("demo-screenshots/demo-menu-bar.png").string();
    std::string error;
    ASSERT_TRUE(platform::WriteClientPng(part, path, &error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
  }
  ASSERT_TRUE(Click(*popup, 40, FileMenuRow(0)));
  EXPECT_TRUE(PollUntil([&] { return SaveFileNamed(game, "menus"); })) << "セーブ wrote no save file";

  // The keyboard: from ファイル's menu Right to ウィンドウ's, whose first
  // item is highlighted, Down to 960 x 720 and Enter.
  ASSERT_TRUE(Click(window, kFileTitleX, kTitleY));
  ASSERT_TRUE(WaitForPopup(x).has_value());
  ASSERT_TRUE(Xdotool("key Right"));
  const int file_menu_x = x.Geometry(window).value_or(platform::Rect{}).x + kFileTitleX;
  ASSERT_TRUE(PollUntil([&] {
    const std::vector<XWindowId> found = x.FindWindows(kPopupTitle);
    return found.size() == 1 && x.Geometry(found[0]).value_or(platform::Rect{}).x > file_menu_x;
  })) << "Right did not open ウィンドウ's menu";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Xdotool("key Down"));
  ASSERT_TRUE(Xdotool("key Return"));
  EXPECT_TRUE(PollUntil([&] {
    const std::optional<platform::Rect> place = x.Geometry(window);
    return place && place->width == 960 && place->height == 720 + platform::kMenuBarHeight;
  })) << "the window did not become 960 x 720 below its bar";

  // 終了 ends the run.
  ASSERT_TRUE(Click(window, kFileTitleX, kTitleY));
  popup = WaitForPopup(x);
  ASSERT_TRUE(popup.has_value());
  ASSERT_TRUE(Click(*popup, 40, FileMenuRow(3)));
  int status = -1;
  const bool ended = PollUntil([&] { return waitpid(engine, &status, WNOHANG) == engine; });
  EXPECT_TRUE(ended) << "終了 did not end the run";
  if (ended) {
    reaper.ended = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(folder.Join("engine.log"));
  }
}

}  // namespace
}  // namespace qv::test::demo
