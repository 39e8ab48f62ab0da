// The script's edit control in the engine executable's real X window (ctest
// label "display"): it shows at its rectangle of the client, below the menu
// bar when the window has one; a click into it and keys typed through the
// X server (xdotool) change the text the script reads back, and a click on
// the game gives the keyboard back to the game. The script shows what it
// reads in the window's title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/frame_dump.h"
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

// The control's rectangle in the client.
constexpr int kLeft = 40, kTop = 50, kWidth = 200, kHeight = 24;
// The menu bar's height (platform/ui/menu_popup.h).
constexpr int kBarHeight = 20;

// How the game sets its window and control up.
enum class Layout { kPlain, kMenuBar, kFullScreen, kScriptFocus };

const char* NameOf(Layout setup) {
  switch (setup) {
    case Layout::kPlain: return "plain";
    case Layout::kMenuBar: return "with-bar";
    case Layout::kFullScreen: return "full-screen";
    case Layout::kScriptFocus: return "script-focus";
  }
  return "";
}

// A 320 x 240 game of red and blue squares with the control made over it
// holding "abc" (given the keyboard by the script with kScriptFocus).
// Every frame the title becomes the prefix, the control's text and, once
// the game has seen the key Q (system variable 145), " Q".
std::string Description(const std::string& prefix, Layout setup) {
  std::string text = "title \"" + prefix + "\"\nsize 320 240\nwindow 1\nsound 0\n"
                     "var text 1001 str = \"\"\nvar seen 1002 str = \"\"\n"
                     "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
                     "script start.txt\n"
                     "label SYSTEM_START\n"
                     "  WINDOW window=0 close_mode=2\n";
  if (setup == Layout::kMenuBar) {
    text += "  menu path=\"bar/\" caption=\"bar\" order=1\n"
            "  menu path=\"bar/file/\" caption=\"File\" order=1\n"
            "  menu path=\"bar/file/save\" caption=\"Save\" order=1 id=101\n"
            "  WINDOW window=0 menu=\"bar/\"\n";
  }
  if (setup == Layout::kFullScreen) text += "  WINDOW window=0 fullscreen=1\n";
  text += "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
          "  SYSTEM n=10102 s1=\"abc\" p1=" + std::to_string(kLeft) + " p2=" + std::to_string(kTop) +
          " p3=" + std::to_string(kWidth) + " p4=" + std::to_string(kHeight) + "\n";
  if (setup == Layout::kScriptFocus) text += "  SYSTEM n=20005\n";
  text += "label IDLE\n"
          "  SYSTEM n=10105 output=$text\n"
          "  if $145 == 0x51\n"
          "    let $seen = \" Q\"\n"
          "  endif\n"
          "  WINDOW window=0 title=\"" + prefix + " \" + $text + $seen\n"
          "  wait frames=1\n"
          "  jump IDLE\n";
  return text;
}

class EditControlDisplayTest : public SdlEngineRunTest {
 protected:
  void SetUp() override {
    test::OpenDisplayUser(x);
  }

  void Start(Layout setup) {
    prefix = "qv edit test " + std::to_string(getpid()) + " " + NameOf(setup);
    InstallGame(folder.Join(game_folder),
                tools::ParseGameDescription(Description(prefix, setup),
                                            [](const std::string&) { return std::vector<uint8_t>{}; }));
    StartSdlEngine();
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<XWindowId> found = x->FindWindows(prefix + " abc");
      if (!found.empty()) main_window = found.front();
      return !found.empty() || Ended();
    })) << Errors();
    ASSERT_NE(main_window, 0u) << Errors();
  }

  bool TitleBecomes(const std::string& text) {
    return PollUntil([&] { return x->Title(main_window) == prefix + " " + text || Ended(); }) && !Ended();
  }
  // The control's field and the shadow of its edge are on screen (the
  // window is found by its title before it is first shown and drawn).
  static bool ControlDrawnIn(const platform::ClientPixels& pixels, int top) {
    if (pixels.width < kLeft + kWidth || pixels.height < top + kHeight) return false;
    const auto at = [&](int px, int py) {
      const uint8_t* p = &pixels.bgra[(static_cast<size_t>(py) * pixels.width + px) * 4];
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    };
    return at(kLeft + kWidth / 2, top + kHeight - 3) == 0xFFFFFF && at(kLeft, top + 5) == 0xA0A0A0;
  }
  bool WaitUntilControlDrawn() {
    return PollUntil([&] {
      const std::optional<platform::ClientPixels> pixels = x->Capture(main_window);
      return pixels && ControlDrawnIn(*pixels, kTop);
    });
  }
  // A left click at a client point of the window, as the user's.
  bool ClickAt(int px, int py) {
    return Xdotool("mousemove --window " + std::to_string(main_window) + " " + std::to_string(px) + " " +
                   std::to_string(py) + " click 1");
  }

  std::optional<XUser> x;
  std::string prefix;
  XWindowId main_window = 0;
};

// The control keeps its place in the client: below the menu bar when the
// window has one, and in full screen (where the bar would be the strip's)
// at the same client point of the whole screen.
TEST_F(EditControlDisplayTest, TheControlShowsAtItsRectangleOfTheClient) {
  for (const Layout setup : {Layout::kPlain, Layout::kMenuBar, Layout::kFullScreen}) {
    SCOPED_TRACE(NameOf(setup));
    Start(setup);
    const int top = kTop + (setup == Layout::kMenuBar ? kBarHeight : 0);
    std::optional<platform::ClientPixels> pixels;
    const auto at = [&](int px, int py) {
      const uint8_t* p = &pixels->bgra[(static_cast<size_t>(py) * pixels->width + px) * 4];
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    };
    // Drawn over the game's frame once the frame is there.
    ASSERT_TRUE(PollUntil([&] {
      pixels = x->Capture(main_window);
      return pixels && ControlDrawnIn(*pixels, top) && (setup == Layout::kFullScreen || at(kLeft - 2, top) == 0xFF0000);
    })) << Errors();
    // Kept for a person to look at.
    const std::string kept = test::KeptScreenshotPath("edit-control-screenshots", NameOf(setup));
    std::string error;
    EXPECT_TRUE(platform::WriteClientPng(*pixels, kept, &error)) << error;
    std::printf("edit control screenshot: %s\n", kept.c_str());
    // The static edge: shadow above and left, light below and right.
    EXPECT_EQ(at(kLeft + 5, top), 0xA0A0A0u);
    EXPECT_EQ(at(kLeft + kWidth - 1, top + 5), 0xFFFFFFu);
    EXPECT_EQ(at(kLeft + 5, top + kHeight - 1), 0xFFFFFFu);
    // Its text drawn dark inside.
    int dark = 0;
    for (int py = top + 2; py < top + kHeight - 2; ++py) {
      for (int px = kLeft + 2; px < kLeft + 40; ++px) dark += (at(px, py) & 0xFF) < 0x60 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);
    if (setup != Layout::kFullScreen) {
      // The game around it (red, blue right of x 160).
      EXPECT_EQ(at(kLeft + kWidth + 2, top + 5), 0x0000FFu);
      EXPECT_EQ(at(kLeft + 5, top + kHeight + 2), 0xFF0000u);
    } else {
      // The whole screen is the client.
      EXPECT_EQ(pixels->width, x->Screen().width);
    }
    x->ClickCloseBox(main_window);
    ASSERT_TRUE(PollUntil([&] { return Ended(); }));
    main_window = 0;
  }
}

// 20005 gives the control the keyboard without a click: its caret is at
// the start of its text.
TEST_F(EditControlDisplayTest, TheScriptsFocusLetsTheUserTypeWithoutAClick) {
  Start(Layout::kScriptFocus);
  ASSERT_TRUE(WaitUntilControlDrawn()) << Errors();
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(main_window)));
  ASSERT_TRUE(Xdotool("type --delay 30 xy"));
  EXPECT_TRUE(TitleBecomes("xyabc")) << Errors();
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(PollUntil([&] { return Ended(); }));
}

TEST_F(EditControlDisplayTest, ClickedAndTypedIntoTheTextChangesAndAClickOnTheGameTakesTheKeyboardBack) {
  Start(Layout::kPlain);
  ASSERT_TRUE(WaitUntilControlDrawn()) << Errors();
  const std::string window = std::to_string(main_window);
  // Without a window manager the test gives the window the keyboard.
  ASSERT_TRUE(Xdotool("windowfocus --sync " + window));
  ASSERT_TRUE(ClickAt(kLeft + 100, kTop + 12));
  ASSERT_TRUE(Xdotool("type --delay 30 de"));
  EXPECT_TRUE(TitleBecomes("abcde")) << Errors();
  // abcd, then the caret two to the left and the b before it goes.
  ASSERT_TRUE(Xdotool("key --delay 30 BackSpace Left Left BackSpace"));
  EXPECT_TRUE(TitleBecomes("acd")) << Errors();
  // Q into the control, not the game.
  ASSERT_TRUE(Xdotool("type --delay 30 q"));
  EXPECT_TRUE(TitleBecomes("aqcd")) << Errors();
  ASSERT_TRUE(ClickAt(10, 200));
  ASSERT_TRUE(Xdotool("type --delay 30 q"));
  EXPECT_TRUE(TitleBecomes("aqcd Q")) << Errors();
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(PollUntil([&] { return Ended(); }));
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

}  // namespace
}  // namespace qv
