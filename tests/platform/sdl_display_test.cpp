// The SDL back end on a real X display (scripts/run-display-tests.sh starts
// Xvfb): windows appear, a presented picture reaches the screen pixel for
// pixel, shapes apply, and the host's events come back as messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::platform {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A picture in which every pixel differs from its neighbours in each colour.
std::vector<uint8_t> TestPicture() {
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* pixel = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
      pixel[0] = static_cast<uint8_t>(x * 3 + y);
      pixel[1] = static_cast<uint8_t>(y * 2 + 17);
      pixel[2] = static_cast<uint8_t>(x ^ y);
      pixel[3] = static_cast<uint8_t>(x);  // not shown: a screen is opaque
    }
  }
  return bgra;
}

// The picture as the screen shows it: A = 255.
std::vector<uint8_t> Opaque(std::vector<uint8_t> bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  return bgra;
}

using qv::test::HaveProgram;
using qv::test::Screenshot;

class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    PlatformOptions options;
    options.backend = Backend::kSdl;
    std::string error;
    platform = CreatePlatform(options, &error);
    ASSERT_NE(platform, nullptr) << error;
    ASSERT_EQ(platform->backend, Backend::kSdl);
  }

  // Pumps until a message of `kind` for `window` arrives (or a generous
  // bound passes: the X server answers asynchronously).
  std::optional<WindowMessage> WaitFor(MessageKind kind, int window) {
    for (int turn = 0; turn < 400; ++turn) {
      platform->windows->PumpEvents();
      while (std::optional<WindowMessage> message = platform->messages->Take()) {
        if (message->kind == kind && message->window == window) return message;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  bool CreateShown(int window, const std::string& title, ScreenPoint at) {
    CreateWindowRequest request;
    request.client_width = kWidth;
    request.client_height = kHeight;
    request.position = at;
    request.style.frame = WindowFrame::kPopup;
    request.title = title;
    if (!platform->windows->Create(window, request)) return false;
    platform->windows->Show(window, ShowCommand::kShow);
    return WaitFor(MessageKind::kPaint, window).has_value();
  }

  std::unique_ptr<Platform> platform;
};

TEST_F(SdlDisplayTest, APresentedPictureReachesTheScreenPixelForPixel) {
  const std::string title = "qv display test " + std::to_string(getpid());
  ASSERT_TRUE(CreateShown(0, title, ScreenPoint{50, 60}));
  Windows& windows = *platform->windows;
  const WindowInfo info = windows.Info(0);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.title, title);
  EXPECT_EQ(info.client_width, kWidth);
  EXPECT_EQ(info.client_height, kHeight);

  // A new window is black until presented.
  std::optional<ClientPixels> before = windows.ReadClient(0);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->bgra, Opaque(std::vector<uint8_t>(before->bgra.size(), 0)));

  const std::vector<uint8_t> picture = TestPicture();
  ASSERT_EQ(windows.Present(0, BgraImage{picture.data(), kWidth, kHeight, kWidth * 4}, {0, 0, kWidth, kHeight}, {0, 0}),
            WindowResult::kOk);
  // SDL's own surface.
  const std::optional<ClientPixels> surface = windows.ReadClient(0);
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->width, kWidth);
  EXPECT_EQ(surface->height, kHeight);
  EXPECT_TRUE(surface->bgra == Opaque(picture));

  // The X server's own copy of the window.
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd is not installed (x11-apps)";
  qv::test::TempFolder folder;
  const std::optional<ClientPixels> screen = Screenshot("-name '" + title + "'", folder);
  ASSERT_TRUE(screen.has_value());
  ASSERT_EQ(screen->width, kWidth);
  ASSERT_EQ(screen->height, kHeight);
  EXPECT_TRUE(screen->bgra == Opaque(picture));

  // A black fill reaches the screen too.
  ASSERT_EQ(windows.FillBlack(0, {0, 0, 10, 10}), WindowResult::kOk);
  const std::optional<ClientPixels> filled = Screenshot("-name '" + title + "'", folder);
  ASSERT_TRUE(filled.has_value());
  EXPECT_EQ(filled->bgra[(9 * kWidth + 9) * 4 + 1], 0);
  EXPECT_EQ(filled->bgra[(10 * kWidth + 10) * 4 + 1], picture[(10 * kWidth + 10) * 4 + 1]);
}

TEST_F(SdlDisplayTest, ShapesStackingAndGeometry) {
  ASSERT_TRUE(CreateShown(0, "qv main", ScreenPoint{10, 10}));
  ASSERT_TRUE(CreateShown(1, "qv sub", ScreenPoint{300, 10}));
  Windows& windows = *platform->windows;

  // The shape of a layer whose middle rows are black.
  const std::vector<ShapeRect> shape = {{0, 0, kWidth, 40}, {0, 40, 20, 80}, {140, 40, kWidth, 80},
                                        {0, 80, kWidth, kHeight}};
  EXPECT_EQ(windows.SetShape(0, shape), WindowResult::kOk);
  EXPECT_EQ(windows.SetShape(0, {}), WindowResult::kOk);
  EXPECT_EQ(windows.ClearShape(0), WindowResult::kOk);
  EXPECT_EQ(windows.SetShape(3, shape), WindowResult::kFailed);

  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kBehind, 0), WindowResult::kOk);
  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kTopmost), WindowResult::kOk);
  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kNotTopmost), WindowResult::kOk);
  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kBehind, 1), WindowResult::kFailed);

  // Moves and resizes come back as messages from the X server.
  EXPECT_EQ(windows.Move(1, 320, 30), WindowResult::kOk);
  std::optional<WindowMessage> moved = WaitFor(MessageKind::kMove, 1);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(windows.Info(1).outer.x, 320);
  EXPECT_EQ(windows.ResizeClient(1, 200, 90), WindowResult::kOk);
  std::optional<WindowMessage> sized = WaitFor(MessageKind::kSize, 1);
  ASSERT_TRUE(sized.has_value());
  EXPECT_EQ(sized->wparam, 200);
  EXPECT_EQ(sized->lparam, 90);
  // The new surface starts black at the new size.
  const std::optional<ClientPixels> client = windows.ReadClient(1);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->width, 200);
  EXPECT_EQ(client->height, 90);
  EXPECT_EQ(client->bgra, Opaque(std::vector<uint8_t>(client->bgra.size(), 0)));

  EXPECT_EQ(windows.SetTitle(1, test::Cp932("サブ窓")), WindowResult::kOk);
  EXPECT_EQ(windows.Info(1).title, "サブ窓");

  windows.Destroy(1);
  EXPECT_FALSE(windows.Info(1).exists);
  const Rect work_area = windows.WorkArea();
  EXPECT_GT(work_area.width, 0);
  EXPECT_GT(work_area.height, 0);
}

TEST_F(SdlDisplayTest, AShapeCutsAHoleThatTheScreenShows) {
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd is not installed (x11-apps)";
  ASSERT_TRUE(CreateShown(0, "qv shaped", ScreenPoint{40, 40}));
  Windows& windows = *platform->windows;
  const std::vector<uint8_t> white(static_cast<size_t>(kWidth) * kHeight * 4, 255);
  ASSERT_EQ(windows.Present(0, BgraImage{white.data(), kWidth, kHeight, kWidth * 4}, {0, 0, kWidth, kHeight}, {0, 0}),
            WindowResult::kOk);
  // Rows 40..79 keep only their first and last 20 pixels.
  const std::vector<ShapeRect> shape = {{0, 0, kWidth, 40}, {0, 40, 20, 80}, {140, 40, kWidth, 80},
                                        {0, 80, kWidth, kHeight}};
  ASSERT_EQ(windows.SetShape(0, shape), WindowResult::kOk);

  qv::test::TempFolder folder;
  const std::optional<ClientPixels> screen = Screenshot("-root", folder);
  ASSERT_TRUE(screen.has_value());
  const Rect outer = windows.Info(0).outer;
  // Whether every pixel of the 2 x 2 block at client (x, y) is white.
  auto white_at = [&](int x, int y) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const uint8_t* pixel =
            &screen->bgra[(static_cast<size_t>(outer.y + y + dy) * screen->width + outer.x + x + dx) * 4];
        if (pixel[0] != 255 || pixel[1] != 255 || pixel[2] != 255) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(white_at(5, 5));
  EXPECT_TRUE(white_at(5, 50));
  EXPECT_TRUE(white_at(150, 60));
  EXPECT_FALSE(white_at(80, 60));  // the hole shows what lies beneath

  // Cleared, the whole window is back.
  ASSERT_EQ(windows.ClearShape(0), WindowResult::kOk);
  windows.Present(0, BgraImage{white.data(), kWidth, kHeight, kWidth * 4}, {0, 0, kWidth, kHeight}, {0, 0});
  const std::optional<ClientPixels> after = Screenshot("-root", folder);
  ASSERT_TRUE(after.has_value());
  const uint8_t* middle = &after->bgra[(static_cast<size_t>(outer.y + 60) * after->width + outer.x + 80) * 4];
  EXPECT_EQ(middle[1], 255);
}

// The geometry of the window named `title` as the X server reports it
// (xwininfo): x, y, width, height of its client; nullopt when not found.
std::optional<Rect> XServerGeometry(const std::string& title, qv::test::TempFolder& folder) {
  const std::string out = folder.Join("xwininfo.txt");
  const std::string command = "xwininfo -name '" + title + "' >'" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream file(out);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto field = [&](const std::string& name) -> std::optional<int> {
    const size_t at = text.find(name);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(text.c_str() + at + name.size());
  };
  const auto x = field("Absolute upper-left X:");
  const auto y = field("Absolute upper-left Y:");
  const auto width = field("Width:");
  const auto height = field("Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return Rect{*x, *y, *width, *height};
}

TEST_F(SdlDisplayTest, FullScreenCoversTheMonitorAndLeavingPutsTheWindowBack) {
  if (!HaveProgram("xwininfo")) GTEST_SKIP() << "xwininfo is not installed (x11-utils)";
  ASSERT_NE(platform->monitors, nullptr);
  Monitors& monitors = *platform->monitors;
  const std::vector<MonitorInfo> list = monitors.List();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].device_name, MonitorDeviceName(0));
  EXPECT_FALSE(monitors.Modes(0).empty());
  const Rect monitor = list[0].bounds;

  const std::string title = "qv full screen " + std::to_string(getpid());
  ASSERT_TRUE(CreateShown(0, title, ScreenPoint{70, 80}));
  Windows& windows = *platform->windows;
  qv::test::TempFolder folder;
  // The X server answers in its own time: ask until it agrees.
  auto wait_for_geometry = [&](const Rect& wanted) {
    std::optional<Rect> seen;
    for (int turn = 0; turn < 200; ++turn) {
      windows.PumpEvents();
      seen = XServerGeometry(title, folder);
      if (seen == wanted) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  };
  const Rect window_place{70, 80, kWidth, kHeight};
  EXPECT_EQ(wait_for_geometry(window_place), window_place);

  // The desktop's own mode: the window covers the monitor.
  ASSERT_EQ(monitors.EnterFullscreen(0, 0, std::nullopt), FullscreenResult::kOk);
  EXPECT_EQ(wait_for_geometry(monitor), monitor);
  std::optional<WindowMessage> sized = WaitFor(MessageKind::kSize, 0);
  ASSERT_TRUE(sized.has_value());
  EXPECT_EQ(windows.Info(0).client_width, monitor.width);
  EXPECT_EQ(windows.Info(0).client_height, monitor.height);
  // The whole client can be presented (the surface has the monitor's size).
  const std::vector<uint8_t> white(static_cast<size_t>(monitor.width) * monitor.height * 4, 255);
  EXPECT_EQ(windows.Present(0, BgraImage{white.data(), monitor.width, monitor.height, ptrdiff_t{monitor.width} * 4},
                            {0, 0, monitor.width, monitor.height}, {0, 0}),
            WindowResult::kOk);

  monitors.LeaveFullscreen(0);
  EXPECT_EQ(wait_for_geometry(window_place), window_place);
  EXPECT_EQ(windows.Info(0).client_width, kWidth);
  EXPECT_EQ(windows.Info(0).client_height, kHeight);
  EXPECT_EQ(monitors.List()[0].bounds, monitor);
  // A mode the monitor does not list is refused and changes nothing.
  EXPECT_EQ(monitors.EnterFullscreen(0, 0, DisplayMode{monitor.width + 7, monitor.height + 3, 32, 0}),
            FullscreenResult::kRefused);
  EXPECT_EQ(monitors.EnterFullscreen(1, 0, std::nullopt), FullscreenResult::kRefused);
  EXPECT_EQ(wait_for_geometry(window_place), window_place);
}

TEST_F(SdlDisplayTest, DesktopFacts) {
  const DesktopInfo desktop = platform->display->Desktop();
  EXPECT_GT(desktop.width, 0);
  EXPECT_GT(desktop.height, 0);
  EXPECT_EQ(desktop.bits_per_pixel, 32);
  EXPECT_TRUE(platform->display->CursorOnDesktop().has_value());
}

TEST_F(SdlDisplayTest, GameThreadCallsWhileTheMainThreadPumps) {
  Windows& windows = *platform->windows;
  bool created = false;
  test::RunOnGameThreadWhilePumping(windows, [&] {
    CreateWindowRequest request;
    request.client_width = 64;
    request.client_height = 64;
    request.title = "qv game thread";
    created = windows.Create(2, request);
    windows.Show(2, ShowCommand::kShow);
  });
  EXPECT_TRUE(created);
  EXPECT_TRUE(windows.Info(2).visible);
}

}  // namespace
}  // namespace qv::platform
