// The headless user's keys, mouse, joysticks and typed text (QV_EVENTS):
// what reaches the keyboard snapshot, the pointer, the joystick slots and
// the window messages, as the real devices would leave them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/null/null_input.h"
#include "platform/null/null_platform.h"
#include "platform/null/null_windows.h"

namespace qv::platform {
namespace {

// A main window with a 640 x 480 client (its frame 3 pixels at the sides
// and bottom, 26 on top) at (100, 50), shown and active, with the devices
// attached.
class NullInputTest : public ::testing::Test {
 protected:
  NullInputTest() {
    windows_.AttachDevices(devices_);
    CreateWindowRequest request;
    request.client_width = 640;
    request.client_height = 480;
    request.position = ScreenPoint{100, 50};
    EXPECT_TRUE(windows_.Create(0, request));
    windows_.Show(0, ShowCommand::kShow);
    Messages();
  }

  // Delivers the events of an events file's text, all as due now.
  void Deliver(const std::string& lines) {
    std::string error;
    std::optional<std::vector<ScriptedEvent>> events = ParseScriptedEvents(lines, "events", &error);
    ASSERT_TRUE(events) << error;
    windows_.SetScriptedEvents(std::move(*events));
    windows_.PumpEvents();
  }

  std::vector<WindowMessage> Messages() {
    std::vector<WindowMessage> taken;
    while (std::optional<WindowMessage> message = queue_->Take()) taken.push_back(*message);
    return taken;
  }

  // The codes whose snapshot byte says down.
  std::vector<int> DownKeys() {
    const KeyboardSnapshot snapshot = input_->Keyboard();
    std::vector<int> down;
    for (int code = 0; code < 256; ++code) {
      if ((snapshot[static_cast<size_t>(code)] & kKeyDownBit) != 0) down.push_back(code);
    }
    return down;
  }

  std::unique_ptr<MessageQueue> queue_ = CreateNullMessageQueue(0);
  NullWindows windows_{*queue_};
  std::shared_ptr<NullDevices> devices_ = std::make_shared<NullDevices>();
  std::unique_ptr<Input> input_ = CreateNullInput(devices_);
  std::unique_ptr<Display> display_ = CreateNullDisplay(Rect{0, 0, 1920, 1080}, devices_);
};

struct MessageSeen {
  MessageKind kind;
  int64_t wparam;
  int64_t lparam;
  bool operator==(const MessageSeen&) const = default;
};

std::vector<MessageSeen> Seen(const std::vector<WindowMessage>& messages) {
  std::vector<MessageSeen> seen;
  for (const WindowMessage& m : messages) seen.push_back({m.kind, m.wparam, m.lparam});
  return seen;
}

TEST_F(NullInputTest, KeysReachTheSnapshotWithBothFormsOfTheModifiersAndTheMessagesTheWindowReads) {
  struct Case {
    const char* name;
    const char* events;
    std::vector<int> down;
    std::vector<MessageSeen> messages;
  };
  const Case cases[] = {
      {"a letter", "1 key down 0x41", {0x41}, {{MessageKind::kKeyDown, 0x41, 0}}},
      {"a letter released", "1 key down 0x41\n1 key up 0x41", {}, {{MessageKind::kKeyDown, 0x41, 0}}},
      {"right shift: sided and unsided, the message unsided", "1 key down 0xA1", {0x10, 0xA1},
       {{MessageKind::kKeyDown, 0x10, 0}}},
      {"unsided control stands for the left key", "1 key down 0x11", {0x11, 0xA2}, {{MessageKind::kKeyDown, 0x11, 0}}},
      {"both shifts, one released: shift stays down", "1 key down 0xA0\n1 key down 0xA1\n1 key up 0xA0",
       {0x10, 0xA1}, {{MessageKind::kKeyDown, 0x10, 0}, {MessageKind::kKeyDown, 0x10, 0}}},
      {"alt is a system key and so is what it is held with", "1 key down 0xA4\n1 key down 0x58",
       {0x12, 0x58, 0xA4}, {{MessageKind::kSysKeyDown, 0x12, 0}, {MessageKind::kSysKeyDown, 0x58, 0}}},
      {"F10 is a system key", "1 key down 0x79", {0x79}, {{MessageKind::kSysKeyDown, 0x79, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices_->ReleaseAllKeys();
    Deliver(c.events);
    EXPECT_EQ(DownKeys(), c.down);
    EXPECT_EQ(Seen(Messages()), c.messages);
  }
}

TEST_F(NullInputTest, KeysGoElsewhereWhileNoEngineWindowIsActiveButReleasesAlwaysArrive) {
  Deliver("1 key down 0x41\n1 focus out\n1 key down 0x42");
  EXPECT_EQ(DownKeys(), std::vector<int>{0x41});
  Messages();
  Deliver("1 key up 0x41\n1 text x");
  EXPECT_EQ(DownKeys(), std::vector<int>{});
  EXPECT_TRUE(Messages().empty());
}

TEST_F(NullInputTest, ThePointerIsTheClientPointOnTheDesktopAndButtonsAreKeys) {
  // The client starts 3 pixels right of and 26 below the window's corner.
  Deliver("1 mouse move 10 20");
  EXPECT_EQ(display_->CursorOnDesktop()->x, 113);
  EXPECT_EQ(display_->CursorOnDesktop()->y, 96);
  EXPECT_EQ(Seen(Messages()), (std::vector<MessageSeen>{{MessageKind::kMouseMove, 10, 20}}));

  struct Case {
    const char* button;
    int key;
    std::vector<MessageSeen> down_messages;
  };
  const Case cases[] = {
      {"left", kVkLeftButton, {{MessageKind::kLeftButtonDown, 10, 20}}},
      {"right", kVkRightButton, {{MessageKind::kRightButtonDown, 10, 20}}},
      {"middle", kVkMiddleButton, {{MessageKind::kMiddleButtonDown, 10, 20}}},
      {"x1", kVkExtraButton1, {}},
      {"x2", kVkExtraButton2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Deliver(std::string("1 mouse down ") + c.button);
    EXPECT_EQ(DownKeys(), std::vector<int>{c.key});
    EXPECT_EQ(Seen(Messages()), c.down_messages);
    Deliver(std::string("1 mouse up ") + c.button);
    EXPECT_EQ(DownKeys(), std::vector<int>{});
    Messages();
  }
  Deliver("1 wheel -240");
  EXPECT_EQ(Seen(Messages()), (std::vector<MessageSeen>{{MessageKind::kMouseWheel, -240, 0}}));
}

TEST_F(NullInputTest, OutsideTheClientOnlyAHeldButtonHearsOfTheMouse) {
  Deliver("1 mouse move -5 700\n1 mouse down left");
  EXPECT_EQ(display_->CursorOnDesktop()->x, 98);
  EXPECT_EQ(DownKeys(), std::vector<int>{});  // the press went to what lies there
  EXPECT_TRUE(Messages().empty());
  // A press inside, then the pointer leaves with the button held: the
  // window still hears the moves and the release.
  Deliver("1 mouse move 5 5\n1 mouse down left\n1 mouse move -5 700\n1 mouse up left");
  EXPECT_EQ(Seen(Messages()), (std::vector<MessageSeen>{{MessageKind::kMouseMove, 5, 5},
                                                       {MessageKind::kLeftButtonDown, 5, 5},
                                                       {MessageKind::kMouseMove, -5, 700},
                                                       {MessageKind::kLeftButtonUp, -5, 700}}));
  EXPECT_EQ(DownKeys(), std::vector<int>{});
}

TEST_F(NullInputTest, PointsFarOutsideTheDesktopAreRefusedOrHeldWithinTheRangeOfInt) {
  struct Case {
    const char* line;
    bool accepted;
  };
  const Case cases[] = {
      {"1 mouse move 16777216 -16777216", true},
      {"1 mouse move 2147483647 0", false},
      {"1 mouse move 0 -16777217", false},
      {"1 drop 16777217 0 /tmp/a", false},
      {"1 drop -2147483648 0 /tmp/a", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParseScriptedEvents(c.line, "events", &error).has_value(), c.accepted) << c.line;
    if (!c.accepted) {
      EXPECT_NE(error.find("events line 1: bad point"), std::string::npos) << error;
    }
  }
  // A window that a script put at the far corner of the coordinate range:
  // the pointer beside it stays at that corner instead of wrapping round.
  windows_.Move(0, INT32_MAX - 10, INT32_MAX - 10);
  Deliver("1 mouse move 16777216 16777216");
  EXPECT_EQ(display_->CursorOnDesktop()->x, INT32_MAX);
  EXPECT_EQ(display_->CursorOnDesktop()->y, INT32_MAX);
  windows_.Move(0, INT32_MIN + 10, 0);
  Deliver("1 mouse move -16777216 5");
  EXPECT_EQ(display_->CursorOnDesktop()->x, INT32_MIN);
}

TEST_F(NullInputTest, AClickActivatesTheMainWindow) {
  Deliver("1 focus out\n1 mouse move 1 1\n1 mouse down left");
  EXPECT_TRUE(windows_.Info(0).active);
  EXPECT_EQ(DownKeys(), std::vector<int>{kVkLeftButton});
}

TEST_F(NullInputTest, JoysticksArePluggedIntoSlotsAndReportAxesButtonsAndHat) {
  EXPECT_EQ(input_->JoystickSlots(), kJoystickSlots);
  JoystickReading reading;
  // Changes to an empty slot are lost.
  Deliver("1 joy 3 axis 0 0\n1 joy 3 button 0 down");
  EXPECT_FALSE(input_->ReadJoystick(3, &reading));
  Deliver("1 joy 3 plug");
  ASSERT_TRUE(input_->ReadJoystick(3, &reading));
  EXPECT_EQ(reading.x, 0x7FFFu);
  EXPECT_EQ(reading.y, 0x7FFFu);
  EXPECT_EQ(reading.buttons, 0u);
  EXPECT_EQ(reading.pov, 0xFFFFu);
  Deliver("1 joy 3 axis 0 0x7FFE\n1 joy 3 axis 1 65535\n1 joy 3 axis 5 12\n"
          "1 joy 3 button 0 down\n1 joy 3 button 31 down\n1 joy 3 button 0 up\n1 joy 3 pov 9000");
  ASSERT_TRUE(input_->ReadJoystick(3, &reading));
  EXPECT_EQ(reading.x, 0x7FFEu);
  EXPECT_EQ(reading.y, 65535u);
  EXPECT_EQ(reading.v, 12u);
  EXPECT_EQ(reading.buttons, 0x80000000u);
  EXPECT_EQ(reading.pov, 9000u);
  EXPECT_FALSE(input_->ReadJoystick(2, &reading));
  // Unplugged it answers no more; plugged again it starts at rest.
  Deliver("1 joy 3 unplug");
  EXPECT_FALSE(input_->ReadJoystick(3, &reading));
  Deliver("1 joy 3 plug");
  ASSERT_TRUE(input_->ReadJoystick(3, &reading));
  EXPECT_EQ(reading.x, 0x7FFFu);
  EXPECT_EQ(reading.buttons, 0u);
}

TEST_F(NullInputTest, TypedTextArrivesACharacterAMessageInTheEnginesEncoding) {
  // "a", "ア" (83 41) and "é" (no CP932 form: dropped) and a space.
  Deliver("1 text aア é");
  EXPECT_EQ(Seen(Messages()), (std::vector<MessageSeen>{{MessageKind::kCharacter, 'a', 0},
                                                       {MessageKind::kCharacter, 0x8341, 0},
                                                       {MessageKind::kCharacter, ' ', 0}}));
}

}  // namespace
}  // namespace qv::platform
