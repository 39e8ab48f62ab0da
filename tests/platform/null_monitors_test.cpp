// The headless monitors: QV_MONITORS read, the display modes each offers,
// and a window's full screen over one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/null/null_monitors.h"
#include "platform/null/null_platform.h"
#include "platform/null/null_windows.h"
#include "platform/selector/platform_selector.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

// An entry is width, "x", height, then each offset behind its own plus sign, so a negative offset
// reads "+-200"; semicolons part the entries. Empty text gives one 1920x1080 monitor instead of an
// error.
TEST(MonitorListTest, ReadsMonitorsAndRefusesWhatIsNotOne) {
  EXPECT_EQ(ParseMonitorList("", nullptr), (std::vector<Rect>{{0, 0, 1920, 1080}}));
  EXPECT_EQ(ParseMonitorList("1280x720+0+0", nullptr), (std::vector<Rect>{{0, 0, 1280, 720}}));
  EXPECT_EQ(ParseMonitorList("1920x1080+0+0;1280x1024+1920+-200;800x600+-800+0", nullptr),
            (std::vector<Rect>{{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}, {-800, 0, 800, 600}}));
  // A row of monitors side by side, each 640 pixels further right, the last at x 9600. Sixteen are
  // accepted here, and the same list with one more entry is among the refused texts below.
  const std::string sixteen = [] {
    std::string list = "640x480+0+0";
    for (int i = 1; i < 16; ++i) list += ";640x480+" + std::to_string(i * 640) + "+0";
    return list;
  }();
  EXPECT_EQ(ParseMonitorList(sixteen, nullptr)->size(), 16u);

  // Nearly every text breaks a single rule: a zero side, a missing offset, an empty entry beside a
  // semicolon, a capital X, a blank at either end, a signed size, an offset without its plus, a
  // number out of range or too large for an int, a hexadecimal form, a seventeenth monitor.
  for (const std::string& bad : std::vector<std::string>{"1920x0+0+0", "0x1080+0+0", "1920x1080", "1920x1080+0", "1920x1080+0+0;", ";1920x1080+0+0",
        "1920X1080+0+0", " 1920x1080+0+0", "1920x1080+0+0 ", "-1920x1080+0+0", "+1920x1080+0+0", "1920x1080-5+0",
        "16385x1080+0+0", "1920x1080+2000000+0", "99999999999x1+0+0", "0x10x10+0+0", "1920x1080+0x+0", "a",
        sixteen + ";640x480+0+0"}) {
    std::string error;
    EXPECT_EQ(ParseMonitorList(bad, &error), std::nullopt) << bad;
    // The message has to name the variable, so that the user learns which setting was refused.
    EXPECT_NE(error.find("QV_MONITORS"), std::string::npos) << bad;
  }
}

TEST(NullDisplayModesTest, TheCommonModesThatFitAndTheMonitorsOwnSize) {
  // Reduces the modes to their sizes, after checking that each one has 32 bits and 60 Hz.
  const auto sizes = [](int width, int height) {
    std::vector<std::pair<int, int>> list;
    for (const DisplayMode& mode : NullDisplayModes(width, height)) {
      EXPECT_EQ(mode.bits_per_pixel, 32);
      EXPECT_EQ(mode.refresh_rate, 60);
      list.emplace_back(mode.width, mode.height);
    }
    return list;
  };
  EXPECT_EQ(sizes(1920, 1080), (std::vector<std::pair<int, int>>{{640, 480},
                                                                 {800, 600},
                                                                 {1024, 768},
                                                                 {1280, 720},
                                                                 {1280, 800},
                                                                 {1280, 1024},
                                                                 {1366, 768},
                                                                 {1600, 900},
                                                                 {1920, 1080}}));
  // 1024x768 has the right width but is 68 rows too tall, so it is left out; the monitor's own
  // size, which is not a common one, ends the list.
  EXPECT_EQ(sizes(1024, 700), (std::vector<std::pair<int, int>>{{640, 480}, {800, 600}, {1024, 700}}));
  // No common mode fits, yet the list still holds the monitor's own size.
  EXPECT_EQ(sizes(320, 200), (std::vector<std::pair<int, int>>{{320, 200}}));
}

// The members are built in the order of their declaration: the windows take the message queue and
// the monitors take the windows, so each must stand below what it uses.
class NullMonitorsTest : public ::testing::Test {
 protected:
  NullMonitorsTest() : windows(messages), monitors(CreateNullMonitors({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, windows)) {
    CreateWindowRequest request;
    request.client_width = 640;
    request.client_height = 480;
    request.position = ScreenPoint{100, 50};
    windows.Create(0, request);
  }
  MessageQueue messages;
  NullWindows windows;
  std::unique_ptr<Monitors> monitors;
};

TEST_F(NullMonitorsTest, AFullScreenModeChangesTheMonitorUntilTheWindowLeaves) {
  const std::vector<MonitorInfo> list = monitors->List();
  ASSERT_EQ(list.size(), 2u);
  // The task bar takes its height off the first monitor's work area only. Numbers count from 0 but
  // the names from 1.
  EXPECT_EQ(list[0], (MonitorInfo{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080 - kNullTaskBarHeight}, "\\\\.\\DISPLAY1"}));
  EXPECT_EQ(list[1], (MonitorInfo{1, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, "\\\\.\\DISPLAY2"}));
  // Taken before any full screen, to compare with the window after it leaves.
  const WindowInfo before = windows.Info(0);

  EXPECT_EQ(monitors->EnterFullscreen(0, 1, DisplayMode{800, 600, 32, 60}), FullscreenResult::kOk);
  EXPECT_EQ(monitors->List()[1].bounds, (Rect{1920, 0, 800, 600}));
  EXPECT_EQ(windows.Info(0).client_width, 800);
  EXPECT_EQ(windows.Info(0).client_height, 600);
  // Another mode while there: the first one's window place is kept.
  EXPECT_EQ(monitors->EnterFullscreen(0, 1, DisplayMode{1280, 1024, 32, 60}), FullscreenResult::kOk);
  EXPECT_EQ(monitors->List()[1].bounds, (Rect{1920, 0, 1280, 1024}));

  monitors->LeaveFullscreen(0);
  EXPECT_EQ(monitors->List()[1].bounds, (Rect{1920, 0, 1280, 1024}));
  // The place comes from before the first of the two modes. Had the second call stored the
  // window's place anew, the window would come back as 800x600 on the second monitor.
  EXPECT_EQ(windows.Info(0).outer, before.outer);
  EXPECT_EQ(windows.Info(0).client_width, 640);
  monitors->LeaveFullscreen(0);  // not in full screen: nothing
  EXPECT_EQ(windows.Info(0).outer, before.outer);
}

TEST_F(NullMonitorsTest, ModesNotOfferedAndMissingWindowsOrMonitorsAreRefused) {
  // The size is offered, but only with 32 bits per pixel.
  EXPECT_EQ(monitors->EnterFullscreen(0, 0, DisplayMode{1920, 1080, 16, 60}), FullscreenResult::kRefused);
  // This mode fits monitor 0 but is larger than monitor 1, whose list therefore lacks it.
  EXPECT_EQ(monitors->EnterFullscreen(0, 1, DisplayMode{1920, 1080, 32, 60}), FullscreenResult::kRefused);
  // Window 1 was never created.
  EXPECT_EQ(monitors->EnterFullscreen(1, 0, std::nullopt), FullscreenResult::kRefused);
  // Two monitors are numbered 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(monitors->EnterFullscreen(0, 2, std::nullopt), FullscreenResult::kRefused);
  EXPECT_EQ(monitors->EnterFullscreen(0, -1, std::nullopt), FullscreenResult::kRefused);
  EXPECT_EQ(monitors->Modes(2), std::vector<DisplayMode>{});
  // The refused calls have left the monitor's mode alone.
  EXPECT_EQ(monitors->List()[0].bounds, (Rect{0, 0, 1920, 1080}));
  // The desktop's own mode: the window just covers the monitor.
  EXPECT_EQ(monitors->EnterFullscreen(0, 0, std::nullopt), FullscreenResult::kOk);
  EXPECT_EQ(windows.Info(0).client_width, 1920);
  EXPECT_EQ(windows.Info(0).client_height, 1080);
}

TEST(NullPlatformMonitorsTest, TheDesktopAndWorkAreaAreThePrimaryMonitors) {
  qv::test::TempFolder folder;
  PlatformOptions options;
  options.lock_folder = folder.Join("locks");
  options.monitors = "1280x720+0+0;1920x1080+1280+0";
  std::unique_ptr<Platform> platform = CreatePlatform(options);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->display->Desktop().width, 1280);
  EXPECT_EQ(platform->display->Desktop().height, 720);
  // The primary monitor's 720 rows less 40 for the task bar.
  EXPECT_EQ(platform->windows->WorkArea(), (Rect{0, 0, 1280, 680}));
  ASSERT_EQ(platform->monitors->List().size(), 2u);
  EXPECT_EQ(platform->monitors->List()[1].bounds, (Rect{1280, 0, 1920, 1080}));
  EXPECT_EQ(platform->monitors->Modes(0).back(), (DisplayMode{1280, 720, 32, 60}));

  // The trailing semicolon makes an empty entry, so the whole list is refused: no platform is
  // made, and the parser's message reaches the caller.
  options.monitors = "1280x720+0+0;";
  std::string error;
  EXPECT_EQ(CreatePlatform(options, &error), nullptr);
  EXPECT_NE(error.find("QV_MONITORS"), std::string::npos) << error;
}

TEST(NearestMonitorTest, TheMonitorThatHoldsThePointElseTheClosest) {
  // The first covers x 0 to 99 and y 0 to 99, the second x 100 to 199 but only y 0 to 49, which
  // leaves a gap beneath it.
  const std::vector<MonitorInfo> list = {{0, {0, 0, 100, 100}, {}, "a"}, {1, {100, 0, 100, 50}, {}, "b"}};
  EXPECT_EQ(NearestMonitor(list, {50, 50})->number, 0);
  EXPECT_EQ(NearestMonitor(list, {150, 20})->number, 1);
  // A monitor's right edge is not part of it: x 100 belongs to the second.
  EXPECT_EQ(NearestMonitor(list, {100, 0})->number, 1);
  EXPECT_EQ(NearestMonitor(list, {99, 99})->number, 0);
  // In the gap: about 40 pixels below the second monitor but 80 right of the first, so the second
  // is closer.
  EXPECT_EQ(NearestMonitor(list, {180, 90})->number, 1);
  EXPECT_EQ(NearestMonitor(list, {-5000, 10})->number, 0);
  // Without monitors there is no nearest one, so callers must check the result before reading it.
  EXPECT_EQ(NearestMonitor({}, {0, 0}), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
