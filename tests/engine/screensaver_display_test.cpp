// A screensaver game on a real X display (ctest label "display";
// scripts/run-display-tests.sh runs it under Xvfb). The test plays the
// desktop's screensaver settings: it makes a window of its own and asks the
// program for the preview inside it ("/p" and the window's id, as
// XScreenSaver passes it), reads the window's pixels back, and ends the
// preview by destroying its window. The full-screen run ("/s") covers the
// screen and ends only when the script sees the key it waits for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/engine/engine_executable.h"
#include "tests/engine/screensaver_game.h"
#include "tests/support/display_waits.h"
#include "tests/support/x_user.h"

// Last: Xlib defines names (None, Bool) that other headers use.
#include <X11/Xlib.h>

namespace qv {
namespace {

using test::XUser;
using test::XWindowId;

using test::PollUntil;
using test::Xdotool;

class ScreensaverDisplayTest : public SdlEngineRunTest {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    std::optional<XUser> opened = XUser::Open();
    ASSERT_TRUE(opened.has_value()) << "cannot open the X display";
    x.emplace(std::move(*opened));
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    title = "qv saver " + std::to_string(getpid());
    WriteEngineWithGame(program, SaverGame(title), tools::WriteBmp(PreviewPixels()));
  }
  void TearDown() override {
    SdlEngineRunTest::TearDown();
    if (display != nullptr) XCloseDisplay(display);
  }

  void Start(std::vector<std::string> arguments) { StartSdlEngine(program, std::move(arguments)); }

  // The desktop's window for the preview: white, so that the preview's
  // black shows.
  XWindowId MakeHostWindow(int width, int height) {
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                                WhitePixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "preview host");
    XMapWindow(display, window);
    XSync(display, False);
    return window;
  }

  std::optional<XUser> x;
  ::Display* display = nullptr;
  std::string title;
  std::string program = folder.Join("saver/saver");
};

// Whether `shown` is the preview: the picture at the top-left, black
// elsewhere.
bool ShowsThePreview(const platform::ClientPixels& shown) {
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const uint8_t* p = &shown.bgra[(static_cast<size_t>(y) * shown.width + x) * 4];
      const bool picture = x < 40 && y < 30;
      if (p[0] != (picture ? x : 0) || p[1] != (picture ? y : 0) || p[2] != (picture ? 200 : 0)) return false;
    }
  }
  return true;
}

// It follows its window's size, and ends when that window goes away or
// when XScreenSaver ends it with SIGTERM.
TEST_F(ScreensaverDisplayTest, ThePreviewFillsTheDesktopsWindowUntilThatWindowOrTheProgramIsEnded) {
  for (const bool by_signal : {false, true}) {
    const XWindowId host = MakeHostWindow(120, 90);
    Start({"/p", std::to_string(host)});
    std::optional<platform::ClientPixels> shown;
    EXPECT_TRUE(PollUntil([&] {
      shown = x->Capture(host);
      return (shown && ShowsThePreview(*shown)) || Ended();
    })) << Errors();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->width, 120);
    EXPECT_TRUE(ShowsThePreview(*shown)) << Errors();
    EXPECT_FALSE(Ended()) << "the preview stays while its window does";
    // The preview keeps covering its window when the window grows.
    XResizeWindow(display, host, 160, 120);
    XSync(display, False);
    EXPECT_TRUE(PollUntil([&] {
      shown = x->Capture(host);
      return (shown && shown->width == 160 && ShowsThePreview(*shown)) || Ended();
    })) << Errors();
    if (by_signal) {
      kill(engine, SIGTERM);
    } else {
      XDestroyWindow(display, host);
      XSync(display, False);
    }
    ASSERT_TRUE(PollUntil([&] { return Ended(); })) << by_signal;
    EXPECT_EQ(run.exit_status, 0) << by_signal << Errors();
    if (by_signal) XDestroyWindow(display, host);
  }
}

TEST_F(ScreensaverDisplayTest, AnIdThatNamesNoWindowEndsThePreviewAtOnce) {
  const XWindowId gone = MakeHostWindow(10, 10);
  XDestroyWindow(display, gone);
  XSync(display, False);
  for (const std::string& id : {std::to_string(gone), std::string("0"), std::string("window")}) {
    Start({"/p", id});
    ASSERT_TRUE(PollUntil([&] { return Ended(); })) << id;
    EXPECT_EQ(run.exit_status, 0) << id << Errors();
  }
}

TEST_F(ScreensaverDisplayTest, TheFullScreenRunCoversTheScreenAndEndsWhenTheScriptSeesItsKey) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Start({"/s"});
  XWindowId window = 0;
  ASSERT_TRUE(PollUntil([&] {
    const std::vector<XWindowId> found = x->FindWindows(title);
    if (!found.empty()) window = found.front();
    return window != 0 || Ended();
  }));
  ASSERT_NE(window, 0u) << Errors();
  const platform::Rect screen = x->Screen();
  EXPECT_TRUE(PollUntil([&] { return x->Geometry(window) == screen || Ended(); }))
      << "the window is " << x->Geometry(window).value_or(platform::Rect{}).width << " wide";
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(window)));
  // The engine has no rule of its own that ends the run on input.
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(window) + " 50 50 key b click 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Ended()) << Errors();
  ASSERT_TRUE(Xdotool("keydown a"));
  EXPECT_TRUE(PollUntil([&] { return Ended(); }));
  Xdotool("keyup a");
  EXPECT_EQ(run.exit_status, 0) << Errors();
}

}  // namespace
}  // namespace qv
