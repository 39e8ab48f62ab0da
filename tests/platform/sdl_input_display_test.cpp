// The SDL input back end on a real X display (scripts/run-display-tests.sh
// starts Xvfb): keys and mouse actions that xdotool makes through the X
// server's test extension, as a user's would be, reach the keyboard
// snapshot and the window messages of the window they happen in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

using qv::platform::test::Eventually;

constexpr char kTitle[] = "qvengine input display test";

// The output of a shell command; nullopt when it fails.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[256];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
}

bool Xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

class SdlInputDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    PlatformOptions options;
    options.backend = Backend::kSdl;
    std::string error;
    platform_ = CreatePlatform(options, &error);
    ASSERT_NE(platform_, nullptr) << error;
    CreateWindowRequest request;
    request.client_width = 160;
    request.client_height = 120;
    request.title = kTitle;
    request.position = ScreenPoint{40, 40};
    ASSERT_TRUE(platform_->windows->Create(0, request));
    ASSERT_EQ(platform_->windows->Show(0, ShowCommand::kShow), WindowResult::kOk);
    std::optional<std::string> found;
    ASSERT_TRUE(Eventually([&] {
      platform_->windows->PumpEvents();
      found = Output(std::string("xdotool search --onlyvisible --name '^") + kTitle + "$' 2>/dev/null");
      return found.has_value() && !found->empty();
    }));
    window_ = std::to_string(std::stoul(*found));
    // No window manager gives the focus: the user clicks into the window.
    ASSERT_TRUE(Xdotool("windowfocus --sync " + window_));
    ASSERT_TRUE(WaitForMessage(MessageKind::kActivate).has_value());
  }

  // Pumps until a message of `kind` for window 0 arrives (with `wparam`
  // and `lparam` when given); the messages before it are dropped.
  std::optional<WindowMessage> WaitForMessage(MessageKind kind, std::optional<int64_t> wparam = std::nullopt,
                                              std::optional<int64_t> lparam = std::nullopt) {
    std::optional<WindowMessage> wanted;
    Eventually([&] {
      platform_->windows->PumpEvents();
      while (std::optional<WindowMessage> message = platform_->messages->Take()) {
        if (message->kind == kind && message->window == 0 && wparam.value_or(message->wparam) == message->wparam &&
            lparam.value_or(message->lparam) == message->lparam) {
          wanted = message;
          return true;
        }
      }
      return false;
    });
    return wanted;
  }

  bool KeyDown(uint8_t key) { return (platform_->input->Keyboard()[key] & kKeyDownBit) != 0; }
  bool WaitForKey(uint8_t key, bool down) {
    return Eventually([&] {
      platform_->windows->PumpEvents();
      while (platform_->messages->Take()) {
      }
      return KeyDown(key) == down;
    });
  }

  std::unique_ptr<Platform> platform_;
  std::string window_;
};

TEST_F(SdlInputDisplayTest, TypedKeysReachTheSnapshotAndTheKeyMessages) {
  ASSERT_TRUE(Xdotool("keydown a"));
  const std::optional<WindowMessage> press = WaitForMessage(MessageKind::kKeyDown);
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(press->wparam, 'A');
  EXPECT_TRUE(KeyDown('A'));
  ASSERT_TRUE(Xdotool("keyup a"));
  EXPECT_TRUE(WaitForKey('A', false));

  ASSERT_TRUE(Xdotool("keydown Shift_R"));
  const std::optional<WindowMessage> shift = WaitForMessage(MessageKind::kKeyDown);
  ASSERT_TRUE(shift.has_value());
  EXPECT_EQ(shift->wparam, 0x10);
  EXPECT_TRUE(KeyDown(0x10));
  EXPECT_TRUE(KeyDown(0xA1));
  ASSERT_TRUE(Xdotool("keyup Shift_R"));
  EXPECT_TRUE(WaitForKey(0x10, false));
  EXPECT_FALSE(KeyDown(0xA0));
  EXPECT_FALSE(KeyDown(0xA1));

  ASSERT_TRUE(Xdotool("keydown Alt_L"));
  ASSERT_TRUE(WaitForMessage(MessageKind::kSysKeyDown).has_value());
  ASSERT_TRUE(Xdotool("key F4"));
  const std::optional<WindowMessage> alt_f4 = WaitForMessage(MessageKind::kSysKeyDown);
  ASSERT_TRUE(alt_f4.has_value());
  EXPECT_EQ(alt_f4->wparam, 0x73);
  ASSERT_TRUE(Xdotool("keyup Alt_L"));
  EXPECT_TRUE(WaitForKey(0x12, false));
}

TEST_F(SdlInputDisplayTest, MouseActionsReachTheSnapshotAndTheMouseMessages) {
  // Two moves: the pointer may be at the first place already.
  ASSERT_TRUE(Xdotool("mousemove --window " + window_ + " 10 10"));
  ASSERT_TRUE(Xdotool("mousemove --window " + window_ + " 30 40"));
  ASSERT_TRUE(WaitForMessage(MessageKind::kMouseMove, 30, 40).has_value());
  // The pointer on the desktop, as the input step reads it, is there too:
  // the client's corner plus the client point.
  const WindowInfo info = platform_->windows->Info(0);
  ASSERT_TRUE(info.client_origin.has_value());
  const std::optional<ScreenPoint> pointer = platform_->display->CursorOnDesktop();
  ASSERT_TRUE(pointer.has_value());
  EXPECT_EQ(pointer->x, info.client_origin->x + 30);
  EXPECT_EQ(pointer->y, info.client_origin->y + 40);

  ASSERT_TRUE(Xdotool("mousedown 1"));
  const std::optional<WindowMessage> press = WaitForMessage(MessageKind::kLeftButtonDown);
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(press->wparam, 30);
  EXPECT_EQ(press->lparam, 40);
  EXPECT_TRUE(KeyDown(kVkLeftButton));
  ASSERT_TRUE(Xdotool("mouseup 1"));
  ASSERT_TRUE(WaitForMessage(MessageKind::kLeftButtonUp).has_value());
  EXPECT_FALSE(KeyDown(kVkLeftButton));

  ASSERT_TRUE(Xdotool("mousedown 3"));
  ASSERT_TRUE(WaitForMessage(MessageKind::kRightButtonDown).has_value());
  EXPECT_TRUE(KeyDown(kVkRightButton));
  ASSERT_TRUE(Xdotool("mouseup 3"));
  EXPECT_TRUE(WaitForKey(kVkRightButton, false));

  // X's buttons 4 and 5 are the wheel turned away and towards.
  ASSERT_TRUE(Xdotool("click 4"));
  const std::optional<WindowMessage> away = WaitForMessage(MessageKind::kMouseWheel);
  ASSERT_TRUE(away.has_value());
  EXPECT_EQ(away->wparam, 120);
  ASSERT_TRUE(Xdotool("click 5"));
  const std::optional<WindowMessage> towards = WaitForMessage(MessageKind::kMouseWheel);
  ASSERT_TRUE(towards.has_value());
  EXPECT_EQ(towards->wparam, -120);
}

}  // namespace
}  // namespace qv::platform
