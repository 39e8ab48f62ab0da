// The engine executable in a real X window (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb), with the test as the
// user: the X server is asked to resize the main window as a frame drag
// would, and the close box is clicked in each close mode, the confirmation
// answered with its own buttons; keys and mouse buttons are pressed through
// the X server's test extension (xdotool). What happened is read back from the X
// server: the window's geometry, its pixels, its title and whether the
// engine's process ended.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/frame_dump.h"
#include "tests/engine/engine_executable.h"
#include "tests/support/display_waits.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"
#include "tools/game_description.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include "tests/support/fake_system_tray.h"

namespace qv {
namespace {

using platform::Rect;
using test::XUser;
using test::XWindowId;

using test::PollUntil;
using test::Xdotool;

// A 320 x 240 game, resizable, showing a 2 x 2 checker of red and blue
// squares of 160 pixels (the lower row cut to 80), whose main window takes
// `close_mode`. When the script sees a close request it retitles the window
// and lets the next close end the run.
std::string Description(const std::string& title, int close_mode) {
  return "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\nresizable 1\n" +
         "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
         "script start.txt\n"
         "label SYSTEM_START\n"
         "  WINDOW window=0 close_mode=" + std::to_string(close_mode) + "\n" +
         "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
         "label IDLE\n"
         "  if $119 == 1\n"
         "    WINDOW window=0 title=\"close seen\" close_mode=2\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

class WindowDisplayTest : public EngineExecutableTest {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    std::optional<XUser> opened = XUser::Open();
    ASSERT_TRUE(opened.has_value()) << "cannot open the X display";
    x.emplace(std::move(*opened));
  }
  void TearDown() override {
    if (engine > 0) {
      test::WaitProcess(engine, std::chrono::milliseconds(0));  // kills a run the test left going
    }
  }

  // Starts the engine on the game and waits for its main window.
  void Start(int close_mode) {
    title = "qv window test " + std::to_string(getpid()) + " mode " + std::to_string(close_mode);
    StartGame(Description(title, close_mode));
  }

  // Starts the engine on the game `description` whose main window has the
  // title `title`, and waits for that window.
  void StartGame(const std::string& description) {
    InstallGame(folder.Join(game_folder),
                tools::ParseGameDescription(description, [](const std::string&) { return std::vector<uint8_t>{}; }));
    test::ProcessOptions options;
    options.environment = Environment("100000");
    options.environment[0] = "QV_PLATFORM=sdl";
    options.environment.erase(options.environment.begin() + 1);  // the real clock
    options.standard_error = folder.Join("stderr.txt");
    engine = test::StartProcess(QV_ENGINE_EXECUTABLE, options);
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<XWindowId> found = x->FindWindows(title);
      if (!found.empty()) main_window = found.front();
      return !found.empty() || Ended();
    }));
    ASSERT_NE(main_window, 0u) << Errors();
  }

  bool Ended() {
    if (engine <= 0) return true;
    if (!test::ProcessEnded(engine, &run)) return false;
    engine = -1;
    return true;
  }
  bool EndsWithin() { return PollUntil([&] { return Ended(); }); }
  std::string Errors() {
    const std::vector<uint8_t> bytes = folder.ReadFile("stderr.txt");
    return std::string(bytes.begin(), bytes.end());
  }

  // Waits for the engine's popup menu and expects its corner at the screen
  // point (x, y); `popup` becomes its window, 0 when none opened.
  void ExpectPopupAt(int x_wanted, int y_wanted, XWindowId* popup) {
    *popup = 0;
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<XWindowId> found = x->FindWindows("qv popup menu");
      if (!found.empty()) *popup = found.front();
      return *popup != 0 || Ended();
    })) << Errors();
    ASSERT_NE(*popup, 0u) << Errors();
    const std::optional<Rect> place = x->Geometry(*popup);
    ASSERT_TRUE(place.has_value());
    EXPECT_NEAR(place->x, x_wanted, 2);
    EXPECT_NEAR(place->y, y_wanted, 2);
  }

  // The confirmation box: the other mapped window with the game's title.
  XWindowId WaitForBox() {
    XWindowId box = 0;
    PollUntil([&] {
      for (XWindowId window : x->FindWindows(title)) {
        if (window != main_window) box = window;
      }
      return box != 0 || Ended();
    });
    return box;
  }

  // Clicks the box's button `index` (0 the leftmost) of `count` equal
  // buttons, found on a screenshot of the box by their outlines.
  void ClickButton(XWindowId box, int index, int count) {
    std::optional<platform::ClientPixels> pixels;
    std::vector<int> edges;
    // The box draws itself after it is mapped: try until the outlines show.
    ASSERT_TRUE(PollUntil([&] {
      pixels = x->Capture(box);
      edges = pixels ? ButtonEdges(*pixels) : std::vector<int>{};
      return static_cast<int>(edges.size()) == 2 * count;
    })) << "button outlines found: " << edges.size();
    x->Click(box, (edges[2 * index] + edges[2 * index + 1]) / 2, button_row);
  }

  // The columns of the buttons' left and right outlines on the row through
  // their middle, left to right (SDL's default scheme: outlines 140, 135, 129).
  std::vector<int> ButtonEdges(const platform::ClientPixels& box) {
    auto outline = [&](int px, int py) {
      const uint8_t* p = &box.bgra[(static_cast<size_t>(py) * box.width + px) * 4];
      return p[2] == 140 && p[1] == 135 && p[0] == 129;
    };
    int top = -1, bottom = -1;
    for (int py = 0; py < box.height; ++py) {
      for (int px = 0; px < box.width; ++px) {
        if (!outline(px, py)) continue;
        if (top < 0) top = py;
        bottom = py;
      }
    }
    std::vector<int> edges;
    if (top < 0) return edges;
    button_row = (top + bottom) / 2;
    for (int px = 0; px < box.width; ++px) {
      if (outline(px, button_row)) edges.push_back(px);
    }
    return edges;
  }

  std::optional<XUser> x;
  std::string title;
  pid_t engine = -1;
  test::ProcessRun run;
  XWindowId main_window = 0;
  int button_row = 0;
};

// --- the close box -------------------------------------------------------------

TEST_F(WindowDisplayTest, CloseModeTwoEndsTheRunAtTheCloseBox) {
  Start(2);
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin()) << "the engine still runs";
  EXPECT_EQ(run.exit_status, 0) << Errors();
  EXPECT_FALSE(x->Exists(main_window));
}

TEST_F(WindowDisplayTest, CloseModeZeroHandsTheCloseBoxToTheScript) {
  Start(0);
  x->ClickCloseBox(main_window);
  // The script saw the request and retitled the window; the run goes on.
  ASSERT_TRUE(PollUntil([&] { return x->Title(main_window) == "close seen" || Ended(); }));
  EXPECT_FALSE(Ended()) << Errors();
  EXPECT_TRUE(x->Exists(main_window));
  // It switched to mode 2: the next click ends the run.
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

TEST_F(WindowDisplayTest, CloseModeOneAsksAndOnlyYesEndsTheRun) {
  Start(1);
  // "No" (the right-hand button): the box goes, the game goes on.
  x->ClickCloseBox(main_window);
  XWindowId box = WaitForBox();
  ASSERT_NE(box, 0u) << "no confirmation box; " << Errors();
  ClickButton(box, 1, 2);
  ASSERT_TRUE(PollUntil([&] { return !x->Exists(box); }));
  EXPECT_FALSE(Ended()) << Errors();
  EXPECT_TRUE(x->Exists(main_window));
  EXPECT_EQ(x->Title(main_window), title);

  // The box's own close box is no answer of "yes" either.
  x->ClickCloseBox(main_window);
  box = WaitForBox();
  ASSERT_NE(box, 0u);
  x->ClickCloseBox(box);
  ASSERT_TRUE(PollUntil([&] { return !x->Exists(box); }));
  EXPECT_FALSE(Ended()) << Errors();
  EXPECT_TRUE(x->Exists(main_window));

  // Return presses the default button, "yes": the run ends.
  x->ClickCloseBox(main_window);
  box = WaitForBox();
  ASSERT_NE(box, 0u);
  x->PressKey(box, XK_Return);
  ASSERT_TRUE(EndsWithin()) << "the engine still runs";
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

TEST_F(WindowDisplayTest, CloseModeOneEndsTheRunWhenYesIsClicked) {
  Start(1);
  x->ClickCloseBox(main_window);
  const XWindowId box = WaitForBox();
  ASSERT_NE(box, 0u) << Errors();
  ClickButton(box, 0, 2);
  ASSERT_TRUE(EndsWithin()) << "the engine still runs";
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

// --- a resize keeps the aspect -----------------------------------------------------

// Whether the client shows the game's 320 x 240 checker scaled to its whole
// size: samples a little inside each square, away from the seams that the
// scaling filter blends.
// `screen` is the part of the client on the screen; samples beyond it are
// left out.
std::string CheckerMismatch(const platform::ClientPixels& screen, int client_width, int client_height) {
  const double xs[] = {0.03, 0.46, 0.54, 0.97};
  const double ys[] = {0.03, 0.62, 0.72, 0.97};
  for (double fx : xs) {
    for (double fy : ys) {
      const int px = static_cast<int>(fx * client_width), py = static_cast<int>(fy * client_height);
      if (px >= screen.width || py >= screen.height) continue;
      const bool red = (fx * 320 < 160) == (fy * 240 < 160);
      const uint8_t* p = &screen.bgra[(static_cast<size_t>(py) * screen.width + px) * 4];
      const bool ok = red ? (p[2] > 230 && p[0] < 25 && p[1] < 25) : (p[0] > 230 && p[2] < 25 && p[1] < 25);
      if (!ok) {
        return "at " + std::to_string(px) + "," + std::to_string(py) + " of " + std::to_string(client_width) + "x" +
               std::to_string(client_height) + ": B G R " + std::to_string(p[0]) + " " + std::to_string(p[1]) +
               " " + std::to_string(p[2]);
      }
    }
  }
  return "";
}

TEST_F(WindowDisplayTest, AResizeKeepsTheGamesAspectWithinTheMonitorAndScalesTheFrame) {
  Start(2);
  const Rect first{0, 0, 320, 240};
  std::optional<Rect> seen;
  ASSERT_TRUE(PollUntil([&] {
    seen = x->Geometry(main_window);
    return seen && seen->width == first.width && seen->height == first.height;
  }));
  const int left = seen->x, top = seen->y;
  const Rect screen = x->Screen();
  struct Case {
    int drag_width, drag_height;  // the client the user drags the frame to
    int width, height;            // the client the engine keeps
  };
  // Too wide: the width follows the height. Too tall: the height follows the
  // width. Beyond the screen: the largest client in the ratio within it.
  const int limit_height = std::min(screen.height, screen.width * 3 / 4);
  const Case cases[] = {
      {500, 300, 400, 300},
      {300, 400, 300, 225},
      {screen.width + 400, screen.height + 300, limit_height * 4 / 3, limit_height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drag_width) + " x " + std::to_string(c.drag_height));
    // The engine may still be answering a late notice of the last drag,
    // which can overtake this one: then the user drags again.
    int polls = 0;
    const bool settled = PollUntil([&] {
      if (polls++ % 100 == 0) x->Resize(main_window, c.drag_width, c.drag_height);
      seen = x->Geometry(main_window);
      return seen && seen->width == c.width && seen->height == c.height;
    });
    ASSERT_TRUE(settled) << "the X server reports " << (seen ? std::to_string(seen->width) + " x " +
                                                                   std::to_string(seen->height)
                                                             : std::string("no window"))
                         << "; " << Errors();
    // The top-left corner stays where it was.
    EXPECT_EQ(seen->x, left);
    EXPECT_EQ(seen->y, top);
    // The frame fills the new client, scaled (the next frames present it).
    std::string mismatch = "no capture";
    EXPECT_TRUE(PollUntil([&] {
      const std::optional<platform::ClientPixels> pixels = x->Capture(main_window);
      mismatch = pixels ? CheckerMismatch(*pixels, c.width, c.height) : "no capture";
      return mismatch.empty();
    })) << mismatch;
  }
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

// --- the user's keys and mouse ------------------------------------------------

// A game that names in its title what the script sees of key A (key 65)
// and the left button (key 1), each held (a counter above 0), then let go
// (below 0 after having been held), then of the pointer.
std::string InputDescription(const std::string& title) {
  return "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\n" +
         "var held 1000 int = 0\n"
         "script start.txt\n"
         "label SYSTEM_START\n"
         "  WINDOW window=0 close_mode=2\n"
         "label IDLE\n"
         "  if $held == 0 && $144[65] > 0\n"
         "    let $held = 1\n"
         "    WINDOW window=0 title=\"A held\"\n"
         "  endif\n"
         "  if $held == 1 && $144[65] < 0\n"
         "    let $held = 2\n"
         "    WINDOW window=0 title=\"A let go\"\n"
         "  endif\n"
         "  if $held == 2 && $144[1] > 0\n"
         "    let $held = 3\n"
         "    WINDOW window=0 title=\"button held\"\n"
         "  endif\n"
         "  if $held == 3 && $144[1] < 0\n"
         "    let $held = 4\n"
         "    WINDOW window=0 title=\"button let go\"\n"
         "  endif\n"
         "  if $held == 4 && $133 == 100 && $138 == 60\n"
         "    let $held = 5\n"
         "    WINDOW window=0 title=\"pointer seen\"\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

TEST_F(WindowDisplayTest, KeysAndButtonsTheUserPressesReachTheScriptsKeyCounters) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  title = "qv input test " + std::to_string(getpid());
  StartGame(InputDescription(title));
  const std::string window = std::to_string(main_window);
  // Without a window manager the test gives the window the keyboard.
  ASSERT_TRUE(Xdotool("windowfocus --sync " + window));
  const auto title_becomes = [&](const std::string& wanted) {
    return PollUntil([&] { return x->Title(main_window) == wanted || Ended(); }) && !Ended();
  };
  // Held until the script has seen it: a press and release within one
  // turn of the main loop may fall between two snapshots.
  ASSERT_TRUE(Xdotool("keydown a"));
  EXPECT_TRUE(title_becomes("A held")) << Errors();
  ASSERT_TRUE(Xdotool("keyup a"));
  EXPECT_TRUE(title_becomes("A let go")) << Errors();
  ASSERT_TRUE(Xdotool("mousemove --window " + window + " 100 100 mousedown 1"));
  EXPECT_TRUE(title_becomes("button held")) << Errors();
  ASSERT_TRUE(Xdotool("mouseup 1"));
  EXPECT_TRUE(title_becomes("button let go")) << Errors();
  // The pointer in the client, as the script reads it (variables 133, 138).
  ASSERT_TRUE(Xdotool("mousemove --window " + window + " 100 60"));
  EXPECT_TRUE(title_becomes("pointer seen")) << Errors();
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}


// --- the right-click popup --------------------------------------------------------

// A resizable 320 x 240 game whose right click opens a popup offering
// 残す (301); the script retitles the window by the choice.
std::string RightClickDescription(const std::string& title) {
  return "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\nresizable 1\n" +
         "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
         "script start.txt\n"
         "label SYSTEM_START\n"
         "  menu path=\"pop/\" caption=\"pop\" order=1\n"
         "  menu path=\"pop/keep\" caption=\"残す\" order=1 id=301\n"
         "  WINDOW window=0 close_mode=2\n"
         "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
         "label IDLE\n"
         "  if $144[2] == 1\n"
         "    MENUSHOW path=\"pop/\" show=1\n"
         "  endif\n"
         "  if $132 == 301\n"
         "    let $132 = 0\n"
         "    WINDOW window=0 title=\"popup chose 301\"\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

TEST_F(WindowDisplayTest, ARightClickInAScaledWindowOpensThePopupUnderThePointer) {
  if (!test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  title = "qv popup test " + std::to_string(getpid());
  StartGame(RightClickDescription(title));
  // The window dragged to twice the game's size: a client pixel is half a
  // game pixel.
  std::optional<Rect> place;
  int polls = 0;
  ASSERT_TRUE(PollUntil([&] {
    if (polls++ % 100 == 0) x->Resize(main_window, 640, 480);
    place = x->Geometry(main_window);
    return (place && place->width == 640 && place->height == 480) || Ended();
  })) << Errors();
  ASSERT_FALSE(Ended()) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the engine has taken the new size
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(main_window) + " 500 300 click 3"));
  XWindowId popup = 0;
  ExpectPopupAt(place->x + 500, place->y + 300, &popup);
  ASSERT_NE(popup, 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 残す, the popup's first row.
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(popup) + " 30 13 click 1"));
  EXPECT_TRUE(PollUntil([&] { return x->Title(main_window) == "popup chose 301" || Ended(); }) && !Ended())
      << x->Title(main_window) << Errors();
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

// --- the full-screen menu strip -------------------------------------------------

// A full-screen game with a menu bar: the bar lives on the strip, which the
// pointer at the top of the screen shows; セーブ retitles the window and
// ウィンドウ goes back to the window, where the bar is again above the
// client.
std::string StripDescription(const std::string& title) {
  return "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\n" +
         "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
         "script start.txt\n"
         "label SYSTEM_START\n"
         "  menu path=\"bar/\" caption=\"bar\" order=1\n"
         "  menu path=\"bar/file/\" caption=\"ファイル\" order=1\n"
         "  menu path=\"bar/file/save\" caption=\"セーブ\" order=1 id=101\n"
         "  menu path=\"bar/file/window\" caption=\"ウィンドウ\" order=2 id=102\n"
         "  WINDOW window=0 close_mode=2 menu=\"bar/\"\n"
         "  WINDOW window=0 fullscreen=1\n"
         "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
         "label IDLE\n"
         "  if $132 == 101\n"
         "    let $132 = 0\n"
         "    WINDOW window=0 title=\"strip chose 101\"\n"
         "  endif\n"
         "  if $132 == 102\n"
         "    let $132 = 0\n"
         "    WINDOW window=0 fullscreen=0\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

TEST_F(WindowDisplayTest, TheMenuStripShowsAtTheTopOfTheFullScreenAndItsChoiceReachesTheScript) {
  if (!test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  title = "qv strip test " + std::to_string(getpid());
  ASSERT_TRUE(Xdotool("mousemove 640 600"));
  StartGame(StripDescription(title));
  const Rect screen = x->Screen();
  ASSERT_TRUE(PollUntil([&] {
    const std::optional<Rect> place = x->Geometry(main_window);
    return (place && place->width == screen.width && place->height == screen.height) || Ended();
  })) << Errors();
  // The first mapped window titled `name`, 0 when none comes.
  const auto wait_for = [&](const char* name) {
    XWindowId found_window = 0;
    PollUntil([&] {
      const std::vector<XWindowId> found = x->FindWindows(name);
      if (!found.empty()) found_window = found.front();
      return found_window != 0 || Ended();
    });
    return found_window;
  };
  // The pointer in the top rows (game pixels) shows the strip over the
  // window's top edge; a click on its first title opens the drop-down,
  // whose item at `row_y` is clicked.
  const auto choose_from_strip = [&](int row_y, Rect* strip_place) {
    ASSERT_TRUE(Xdotool("mousemove 640 5"));
    const XWindowId strip = wait_for("qv menu bar");
    ASSERT_NE(strip, 0u) << Errors();
    if (strip_place != nullptr) *strip_place = x->Geometry(strip).value_or(Rect{});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(strip) + " 12 10 click 1"));
    const XWindowId popup = wait_for("qv popup menu");
    ASSERT_NE(popup, 0u) << Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(popup) + " 40 " + std::to_string(row_y) + " click 1"));
  };
  // The window covers the screen; no strip while the pointer is below it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(x->FindWindows("qv menu bar").empty());
  Rect place;
  choose_from_strip(13, &place);  // セーブ
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, screen.width);
  EXPECT_TRUE(PollUntil([&] { return x->Title(main_window) == "strip chose 101" || Ended(); }) && !Ended())
      << Errors();
  // Away from the top, the strip goes.
  ASSERT_TRUE(Xdotool("mousemove 640 600"));
  EXPECT_TRUE(PollUntil([&] { return x->FindWindows("qv menu bar").empty() || Ended(); }) && !Ended());
  // ウィンドウ: the window is a window again, taller by its bar than the
  // game's 320 x 240, and the strip is gone.
  choose_from_strip(35, nullptr);
  EXPECT_TRUE(PollUntil([&] {
    const std::optional<Rect> back = x->Geometry(main_window);
    return (back && back->width == 320 && back->height == 240 + 20) || Ended();
  }) && !Ended()) << Errors();
  EXPECT_TRUE(PollUntil([&] { return x->FindWindows("qv menu bar").empty() || Ended(); }) && !Ended());
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

// A game with a tray icon (the program's own picture) whose popup offers
// 開く (201) and 終了 (202); the script retitles the window by the choice.
std::string TrayDescription(const std::string& title) {
  return "title \"" + title + "\"\nsize 320 240\nwindow 1\nsound 0\n" +
         "image cg\\quads.png 320 240 checker 160 0xFF0000 0x0000FF\n"
         "script start.txt\n"
         "label SYSTEM_START\n"
         "  menu path=\"tray/\" caption=\"tray\" order=1\n"
         "  menu path=\"tray/open\" caption=\"開く\" order=1 id=201\n"
         "  menu path=\"tray/quit\" caption=\"終了\" order=2 id=202\n"
         "  WINDOW window=0 close_mode=2\n"
         "  cg name=\"quads\" file=\"cg/quads.png\" priority=1\n"
         "  TRAY show=1 tooltip=\"トレイ試験\" menu=\"tray/\"\n"
         "label IDLE\n"
         "  if $132 == 201\n"
         "    let $132 = 0\n"
         "    WINDOW window=0 title=\"tray chose 201\"\n"
         "  endif\n"
         "  if $132 == 202\n"
         "    let $132 = 0\n"
         "    WINDOW window=0 title=\"tray chose 202\"\n"
         "  endif\n"
         "  wait frames=1\n"
         "  jump IDLE\n";
}

TEST_F(WindowDisplayTest, ARightClickOnTheTrayIconOpensThePopupAtThePointerAndItsChoiceReachesTheScript) {
  if (!test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::unique_ptr<test::FakeTray> tray = test::FakeTray::Start();
  ASSERT_NE(tray, nullptr) << "another tray runs on this display";
  title = "qv tray test " + std::to_string(getpid());
  StartGame(TrayDescription(title));
  std::optional<unsigned long> icon;
  ASSERT_TRUE(PollUntil([&] { return (icon = tray->DockRequest()).has_value() || Ended(); })) << Errors();
  ASSERT_TRUE(icon.has_value()) << Errors();
  tray->Embed(*icon);
  EXPECT_EQ(x->Title(*icon), "トレイ試験");
  // The tray lies outside the main window: the popup opens at the pointer
  // there all the same.
  const std::optional<Rect> window_place = x->Geometry(main_window);
  ASSERT_TRUE(window_place.has_value());
  const int pointer_x = test::kTrayX + test::kTraySide / 2, pointer_y = test::kTrayY + test::kTraySide / 2;
  ASSERT_FALSE(pointer_x >= window_place->x && pointer_x < window_place->x + window_place->width &&
               pointer_y >= window_place->y && pointer_y < window_place->y + window_place->height);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // mapped and drawn
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(pointer_x) + " " + std::to_string(pointer_y) + " click 3"));
  XWindowId popup = 0;
  ExpectPopupAt(pointer_x, pointer_y, &popup);
  ASSERT_NE(popup, 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The tray and its popup, kept for a person to look at.
  if (test::HaveProgram("xwd")) {
    test::TempFolder shots;
    if (const std::optional<platform::ClientPixels> screen = test::Screenshot("-root", shots)) {
      platform::ClientPixels part;
      part.width = 200;
      part.height = 100;
      for (int y = 0; y < part.height; ++y) {
        const auto row = screen->bgra.begin() + (static_cast<std::ptrdiff_t>(test::kTrayY - 10 + y) * screen->width +
                                                 test::kTrayX - 10) * 4;
        part.bgra.insert(part.bgra.end(), row, row + part.width * 4);
      }
      const std::string path = test::KeptScreenshotPath("tray-screenshots", "tray-popup");
      std::string error;
      EXPECT_TRUE(platform::WriteClientPng(part, path, &error)) << error;
      std::printf("screenshot: %s\n", path.c_str());
    }
  }
  // 終了, the popup's second row.
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(popup) + " 30 " + std::to_string(2 + 22 + 11) +
                      " click 1"));
  EXPECT_TRUE(PollUntil([&] { return x->Title(main_window) == "tray chose 202" || Ended(); }) && !Ended())
      << x->Title(main_window) << Errors();
  x->ClickCloseBox(main_window);
  ASSERT_TRUE(EndsWithin());
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

}  // namespace
}  // namespace qv
