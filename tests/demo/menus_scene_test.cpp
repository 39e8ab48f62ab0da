// The demo's menus, run alone by the built engine headless: a driver
// script builds them and runs their per-frame label; the scripted user
// chooses items of the menu bar (QV_EVENTS `menu ID`) and of the right-click
// popup (QV_ANSWERS `item:ID`). The dumped frames show the window's size
// changing and the saved value coming back; the transcript holds the bar,
// the choices and the popup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/demo/demo_run.h"
#include "tests/engine/engine_executable.h"
#include "tools/game_description.h"

namespace qv {
namespace {

// The demo without its first scene, and a driver: it builds the menus,
// keeps 7 (which the bar's save at frame 10 writes), forgets it at frame
// 15 (the bar's load at frame 20 brings it back), right-clicks at frame 25
// and, from frame 22 on, shows a yellow and red checkered square at the
// top left while the value is 7.
std::string MenusSceneDescription() {
  std::string text = test::demo::ReadText(QV_DEMO_SOURCE);
  const std::string start = "label SYSTEM_START\n";
  const size_t at = text.find(start);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, start.size(), "label DEMO_SCENE_START\n");
  return "var drive_frame 1900 int = 0\n" + text + R"(
script driver.txt
label SYSTEM_START
  call SCENE_MENUS_SETUP
  let $menu_kept = 7
label DRIVE
  let $drive_frame += 1
  if $drive_frame == 15
    let $menu_kept = 0
  endif
  if $drive_frame == 25
    let $146 = 2
  endif
  call MENUS_FRAME
  if $drive_frame == 22 && $menu_kept == 7
    cg name="kept" file="cg/fx_star.png" priority=50 x=0 y=0
  endif
  wait frames=1
  jump DRIVE
)";
}

constexpr char kEvents[] =
    "# the user's choices in the menu bar\n"
    "5 menu 202\n"
    "10 menu 101\n"
    "20 menu 102\n"
    "35 menu 109\n";

class MenusSceneTest : public ::testing::Test {
 protected:
  // One run for the whole suite, every frame dumped.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempFolder>();
    const std::string game_dir = InstallDescribedGame(*folder_, MenusSceneDescription());
    folder_->WriteFile("events.txt", kEvents);
    status_ = RunEngine({"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=60", "QV_GAME_DIR=" + game_dir,
                         "QV_LOCK_DIR=" + folder_->Join("locks"), "QV_TRANSCRIPT=" + folder_->Join("transcript.jsonl"),
                         "QV_DUMP_FRAMES=" + folder_->Join("frames"), "QV_EVENTS=" + folder_->Join("events.txt"),
                         "QV_ANSWERS=item:201"},
                        {}, QV_ENGINE_EXECUTABLE, folder_->Join("errors.txt"));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override { ASSERT_EQ(status_, 0) << test::demo::ReadText(folder_->Join("errors.txt")); }

  static std::optional<platform::ClientPixels> Frame(int step) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", step);
    return test::demo::ReadPng(folder_->Join("frames") + "/" + name);
  }

  // The transcript's lines of one kind.
  static std::string Lines(const std::string& kind) {
    const std::string transcript = test::demo::ReadText(folder_->Join("transcript.jsonl"));
    std::string lines;
    size_t start = 0;
    while (start < transcript.size()) {
      size_t end = transcript.find('\n', start);
      if (end == std::string::npos) end = transcript.size();
      const std::string line = transcript.substr(start, end - start);
      if (line.find("\"kind\":\"" + kind + "\"") != std::string::npos) lines += line + "\n";
      start = end + 1;
    }
    return lines;
  }

  static inline std::unique_ptr<test::TempFolder> folder_;
  static inline int status_ = -1;
};

TEST_F(MenusSceneTest, TheMenuBarIsBuiltAndRebuiltWithTheCheckMark) {
  const std::string bars = Lines("menubar");
  // Built at start, then again for each size chosen (bar at frame 5,
  // popup at frame 25).
  EXPECT_NE(bars.find("\"window\":\"0\",\"menu\":\"ファイル>|ウィンドウ>\""), std::string::npos) << bars;
  size_t count = 0;
  for (size_t at = bars.find("\"menubar\""); at != std::string::npos; at = bars.find("\"menubar\"", at + 1)) ++count;
  EXPECT_EQ(count, 3u) << bars;
}

TEST_F(MenusSceneTest, MenuBarChoicesReachTheScene) {
  const std::string choices = Lines("menu");
  for (const char* expected : {"{\"kind\":\"menu\",\"id\":\"202\",\"caption\":\"960 x 720\"}",
                               "{\"kind\":\"menu\",\"id\":\"101\",\"caption\":\"セーブ\"}",
                               "{\"kind\":\"menu\",\"id\":\"102\",\"caption\":\"ロード\"}",
                               "{\"kind\":\"menu\",\"id\":\"109\",\"caption\":\"終了\"}"}) {
    EXPECT_NE(choices.find(expected), std::string::npos) << expected << "\n" << choices;
  }
  // Window size: 640 x 480 until the choice at frame 5, then 960 x 720.
  struct Size {
    int step, width, height;
  };
  for (const Size& size : {Size{4, 640, 480}, Size{6, 960, 720}, Size{24, 960, 720}}) {
    SCOPED_TRACE(size.step);
    const std::optional<platform::ClientPixels> frame = Frame(size.step);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, size.width);
    EXPECT_EQ(frame->height, size.height);
  }
  // Saved at frame 10, forgotten at 15, loaded at 20: the square's yellow
  // shows (scaled, within a step of rounding) where the frame was black.
  for (const int step : {21, 23}) {
    SCOPED_TRACE(step);
    const std::optional<platform::ClientPixels> frame = Frame(step);
    ASSERT_TRUE(frame);
    const uint8_t* pixel = &frame->bgra[(8 * static_cast<size_t>(frame->width) + 8) * 4];
    const bool shown = step == 23;
    EXPECT_NEAR(pixel[2], shown ? 0xFF : 0, 2);
    EXPECT_NEAR(pixel[1], shown ? 0xE0 : 0, 2);
    EXPECT_NEAR(pixel[0], shown ? 0x70 : 0, 2);
  }
}

TEST_F(MenusSceneTest, TheRightClickPopupIsAnsweredAndQuitEndsTheRun) {
  const std::string popups = Lines("popup");
  EXPECT_NE(popups.find("\"menu\":\"セーブ|ロード|-|640 x 480|960 x 720|-|終了\""), std::string::npos) << popups;
  EXPECT_NE(popups.find("\"answer\":\"item:201\""), std::string::npos) << popups;
  // The popup's choice at frame 25 takes the window back to 640 x 480.
  const std::optional<platform::ClientPixels> frame = Frame(28);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 640);
  // Quit at frame 35: no frame of the 60 the run had comes after it.
  EXPECT_TRUE(Frame(34));
  EXPECT_FALSE(Frame(40));
}

}  // namespace
}  // namespace qv
