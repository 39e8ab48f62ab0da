// The tray icon of the SDL back end on a real X display (Xvfb through
// scripts/run-display-tests.sh). The test plays the desktop's system tray
// itself on a connection of its own: it owns _NET_SYSTEM_TRAY_S<screen>,
// takes the icon's dock request, embeds the icon at a tray's size and
// reads its pixels back; clicks on the icon (xdotool, as a user's) arrive
// as the tray callback's messages. A screenshot of each icon stays in
// tray-screenshots/ next to the test program, its path printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_dump.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "platform/ui/tray_picture.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/display_waits.h"
#include "tests/support/display_user.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include "tests/support/fake_system_tray.h"

namespace qv::platform {
namespace {

using qv::platform::test::Cp932;
using qv::platform::test::Eventually;
using qv::test::Xdotool;
using qv::test::XUser;
using qv::test::XWindowId;

using qv::test::FakeTray;
using qv::test::kTraySide;
using qv::test::kTrayX;
using qv::test::kTrayY;

// A 16 x 16 layer: red, green (top), blue, yellow (bottom) quadrants.
std::vector<uint8_t> QuadrantLayer() {
  std::vector<uint8_t> pixels(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>((y * 16 + x) * 4)];
      const uint32_t rgb = y < 8 ? (x < 8 ? 0xFF0000 : 0x00FF00) : (x < 8 ? 0x0000FF : 0xFFFF00);
      p[0] = rgb & 0xFF, p[1] = rgb >> 8 & 0xFF, p[2] = rgb >> 16 & 0xFF, p[3] = 0xFF;
    }
  }
  return pixels;
}

uint32_t RgbAt(const ClientPixels& pixels, int x, int y) {
  const uint8_t* p = &pixels.bgra[static_cast<size_t>((y * pixels.width + x) * 4)];
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

std::string ScreenshotPath(const std::string& name) { return qv::test::KeptScreenshotPath("tray-screenshots", name); }

class SdlTrayDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::test::OpenDisplayUser(x_);
    if (!x_) return;
    look_ = XOpenDisplay(nullptr);
    ASSERT_NE(look_, nullptr);
    PlatformOptions options;
    options.backend = Backend::kSdl;
    std::string error;
    platform_ = CreatePlatform(options, &error);
    ASSERT_NE(platform_, nullptr) << error;
  }
  void TearDown() override {
    platform_.reset();
    if (look_ != nullptr) XCloseDisplay(look_);
  }

  // Pumps the back end's events until `done` holds, keeping the tray
  // callback's mouse messages.
  bool PumpUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      platform_->windows->PumpEvents();
      while (std::optional<WindowMessage> message = platform_->messages->Take()) {
        if (message->kind == MessageKind::kTrayNotify) {
          EXPECT_EQ(message->window, 0);
          EXPECT_EQ(message->wparam, kTrayIconId);
          mouse_.push_back(message->lparam);
        }
      }
      return done();
    });
  }

  ::Window DockedIcon(FakeTray& tray) {
    std::optional<::Window> icon;
    EXPECT_TRUE(PumpUntil([&] { return (icon = tray.DockRequest()).has_value(); }));
    return icon.value_or(0);
  }

  bool Viewable(::Window icon) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(look_, icon, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  // The icon's pixels once it shows `centre_rgb` at its top-left quarter's
  // centre (drawn), kept as a PNG.
  std::optional<ClientPixels> CaptureDrawn(::Window icon, uint32_t top_left_rgb, const std::string& name) {
    std::optional<ClientPixels> pixels;
    PumpUntil([&] {
      if (!Viewable(icon)) return false;
      pixels = x_->Capture(icon);
      return pixels && pixels->width == kTraySide && RgbAt(*pixels, kTraySide / 4, kTraySide / 4) == top_left_rgb;
    });
    if (pixels) {
      const std::string path = ScreenshotPath(name);
      std::string error;
      EXPECT_TRUE(WriteClientPng(*pixels, path, &error)) << error;
      std::printf("screenshot: %s\n", path.c_str());
    }
    return pixels;
  }

  std::string NetWmName(::Window icon) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(look_, icon, XInternAtom(look_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(look_, "UTF8_STRING", False), &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr) {
      name.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return name;
  }

  // Clicks with `button` (`repeat` times) on the icon at the tray's place.
  void ClickIcon(int button, int repeat = 1) {
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(kTrayX + kTraySide / 2) + " " +
                        std::to_string(kTrayY + kTraySide / 2) + " click --repeat " + std::to_string(repeat) +
                        " --delay 60 " + std::to_string(button)));
  }

  std::optional<XUser> x_;
  ::Display* look_ = nullptr;  // the test's own look at the windows
  std::unique_ptr<Platform> platform_;
  std::vector<int64_t> mouse_;
};

TEST_F(SdlTrayDisplayTest, WithoutATrayTheIconIsAbsent) {
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(look_));
  if (XGetSelectionOwner(look_, XInternAtom(look_, selection.c_str(), False)) != None) {
    GTEST_SKIP() << "a system tray runs on this display";
  }
  const std::vector<uint8_t> layer = QuadrantLayer();
  const BgraImage picture{layer.data(), 16, 16, 16 * 4};
  EXPECT_FALSE(platform_->menus->ShowTrayIcon(&picture, Cp932("トレイなし")));
  EXPECT_FALSE(platform_->menus->ShowTrayIcon(nullptr, ""));
  platform_->windows->PumpEvents();
  EXPECT_TRUE(x_->FindWindows("トレイなし").empty());
  platform_->menus->RemoveTrayIcon();  // nothing to remove
}

TEST_F(SdlTrayDisplayTest, TheLayerDocksAtTheTraysSizeAndTheClicksReachTheEngine) {
  std::unique_ptr<FakeTray> tray = FakeTray::Start();
  ASSERT_NE(tray, nullptr) << "another tray runs on this display";
  const std::vector<uint8_t> layer = QuadrantLayer();
  const BgraImage picture{layer.data(), 16, 16, 16 * 4};
  ASSERT_TRUE(platform_->menus->ShowTrayIcon(&picture, Cp932("ゲーム実行中")));
  const ::Window icon = DockedIcon(*tray);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(NetWmName(icon), "ゲーム実行中");
  tray->Embed(icon);

  // The 16 x 16 picture fills the 24 x 24 place the tray gave it.
  const std::optional<ClientPixels> drawn = CaptureDrawn(icon, 0xFF0000, "layer-24x24");
  ASSERT_TRUE(drawn.has_value());
  const int near = 2, far = kTraySide - 3;
  EXPECT_EQ(RgbAt(*drawn, near, near), 0xFF0000u);
  EXPECT_EQ(RgbAt(*drawn, far, near), 0x00FF00u);
  EXPECT_EQ(RgbAt(*drawn, near, far), 0x0000FFu);
  EXPECT_EQ(RgbAt(*drawn, far, far), 0xFFFF00u);

  // The user's right click, then a double-click, as the tray callback
  // reports them.
  ClickIcon(3);
  ASSERT_TRUE(PumpUntil([&] { return mouse_.size() >= 2; }));
  EXPECT_EQ(mouse_, (std::vector<int64_t>{kMouseRightDown, kMouseRightUp}));
  mouse_.clear();
  ClickIcon(1, 2);
  ASSERT_TRUE(PumpUntil([&] { return mouse_.size() >= 4; }));
  EXPECT_EQ(mouse_, (std::vector<int64_t>{kMouseLeftDown, kMouseLeftUp, kMouseLeftDoubleClick, kMouseLeftUp}));

  // A new tooltip and picture change the icon in place.
  const std::vector<uint8_t> green(16 * 16 * 4, 0);
  std::vector<uint8_t> solid = green;
  for (size_t i = 0; i < solid.size(); i += 4) solid[i + 1] = 0xFF, solid[i + 3] = 0xFF;
  const BgraImage solid_picture{solid.data(), 16, 16, 16 * 4};
  ASSERT_TRUE(platform_->menus->ShowTrayIcon(&solid_picture, Cp932("セーブ中")));
  EXPECT_TRUE(PumpUntil([&] { return NetWmName(icon) == "セーブ中"; }));
  EXPECT_TRUE(CaptureDrawn(icon, 0x00FF00, "layer-changed").has_value());

  // Removal takes the window away.
  platform_->menus->RemoveTrayIcon();
  EXPECT_TRUE(Eventually([&] { return !x_->Exists(icon); }));
}

TEST_F(SdlTrayDisplayTest, TheIconHidesWithADeadTrayAndDocksWithTheNextOne) {
  std::unique_ptr<FakeTray> tray = FakeTray::Start();
  ASSERT_NE(tray, nullptr) << "another tray runs on this display";
  // No layer: the program's own icon, its transparent corners blended
  // onto a neutral grey.
  ASSERT_TRUE(platform_->menus->ShowTrayIcon(nullptr, Cp932("再起動")));
  const ::Window icon = DockedIcon(*tray);
  ASSERT_NE(icon, 0u);
  tray->Embed(icon);
  std::optional<ClientPixels> drawn;
  ASSERT_TRUE(PumpUntil([&] {
    drawn = Viewable(icon) ? x_->Capture(icon) : std::nullopt;
    return drawn && drawn->width == kTraySide && RgbAt(*drawn, 0, 0) == 0xC0C0C0 &&
           RgbAt(*drawn, kTraySide / 2, 2) != 0xC0C0C0;
  }));
  const std::string path = ScreenshotPath("program-icon-24x24");
  std::string error;
  EXPECT_TRUE(WriteClientPng(*drawn, path, &error)) << error;
  std::printf("screenshot: %s\n", path.c_str());

  // The tray dies: its save-set hands the icon back to the root, where it
  // must not stay on the screen.
  tray.reset();
  EXPECT_TRUE(PumpUntil([&] {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(look_, icon, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    return parent == root && !Viewable(icon);
  }));

  // The next tray gets the same icon again.
  tray = FakeTray::Start();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(DockedIcon(*tray), icon);
  tray->Embed(icon);
  EXPECT_TRUE(PumpUntil([&] { return Viewable(icon); }));
  platform_->menus->RemoveTrayIcon();
}

TEST_F(SdlTrayDisplayTest, ATrayWithAnAlphaVisualGetsTheIconsAlpha) {
  std::unique_ptr<FakeTray> tray = FakeTray::Start(true);
  if (tray == nullptr) GTEST_SKIP() << "the X server has no 32-bit TrueColor visual";
  ASSERT_TRUE(platform_->menus->ShowTrayIcon(nullptr, Cp932("透明")));
  const ::Window icon = DockedIcon(*tray);
  ASSERT_NE(icon, 0u);
  tray->Embed(icon);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(look_, icon, &attributes), 0);
  EXPECT_EQ(attributes.depth, 32);
  // Premultiplied pixels with their alpha: the corners are clear, the
  // tile opaque.
  unsigned long corner = 1, middle = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (!Viewable(icon)) return false;
    XImage* image = XGetImage(look_, icon, 0, 0, kTraySide, kTraySide, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    corner = XGetPixel(image, 0, 0);
    middle = XGetPixel(image, kTraySide / 2, 2);
    XDestroyImage(image);
    return middle >> 24 == 0xFF;
  }));
  EXPECT_EQ(corner, 0u);
  platform_->menus->RemoveTrayIcon();
}

}  // namespace
}  // namespace qv::platform
