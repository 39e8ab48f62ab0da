// The SDL input back end through the windows' pump, on SDL's dummy video
// driver (no display needed): SDL events pushed as the host would send them
// become the keyboard snapshot, the window messages and the joystick
// readings; SDL's virtual joysticks are plugged and unplugged.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/messages.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_platform.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using Brief = std::tuple<MessageKind, int, int64_t, int64_t>;

constexpr int kWindow = 1;

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    video_ = StartSdlVideo(&error);
    ASSERT_NE(video_, nullptr) << error;
    calls_ = std::make_shared<MainThreadCalls>();
    queue_ = CreateNullMessageQueue(0);
    StartInput();
  }

  // The input and the window whose pump feeds it, made again.
  void StartInput(const std::string& controller_mappings_file = {}) {
    windows_.reset();
    input_.reset();
    devices_ = std::make_shared<SdlInputDevices>(controller_mappings_file);
    input_ = CreateSdlInput(devices_, calls_);
    windows_ = CreateSdlWindows(*queue_, devices_);
    CreateWindowRequest request;
    request.client_width = 64;
    request.client_height = 48;
    ASSERT_TRUE(windows_->Create(kWindow, request));
    window_id_ = SDL_GetWindowID(SdlWindowHandle(*windows_, kWindow));
    Pump();  // whatever creating the window sent
  }

  void TearDown() override {
    windows_.reset();
    input_.reset();
    devices_.reset();
    video_.reset();
  }

  std::vector<Brief> Pump() {
    windows_->PumpEvents();
    std::vector<Brief> briefs;
    while (std::optional<WindowMessage> message = queue_->Take()) {
      // The window's own notices are not the input's.
      if (message->kind == MessageKind::kPaint || message->kind == MessageKind::kActivate ||
          message->kind == MessageKind::kSize || message->kind == MessageKind::kMove ||
          message->kind == MessageKind::kWindowPosChanged || message->kind == MessageKind::kShowState) {
        continue;
      }
      briefs.emplace_back(message->kind, message->window, message->wparam, message->lparam);
    }
    return briefs;
  }

  // The keys down in the snapshot.
  std::set<int> KeysDown() {
    const KeyboardSnapshot snapshot = input_->Keyboard();
    std::set<int> down;
    for (int key = 0; key < 256; ++key) {
      if ((snapshot[static_cast<size_t>(key)] & kKeyDownBit) != 0) down.insert(key);
      EXPECT_EQ(snapshot[static_cast<size_t>(key)] & ~kKeyDownBit, 0) << "key " << key;
    }
    return down;
  }

  SDL_Event Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) const {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window_id_;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
  }
  SDL_Event Text(const char* utf8) const {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id_;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
  }
  SDL_Event Button(Uint32 type, Uint8 button, int x, int y) const {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = window_id_;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
  }
  SDL_Event Motion(int x, int y) const {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id_;
    event.motion.x = x;
    event.motion.y = y;
    return event;
  }
  SDL_Event Wheel(float notches, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) const {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id_;
    event.wheel.preciseY = notches;
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.direction = direction;
    return event;
  }
  static SDL_Event ForNoWindow(SDL_Event event) {
    event.key.windowID = 0;  // the same place in every keyboard and mouse event
    return event;
  }

  struct Step {
    const char* what;
    SDL_Event event;
    std::vector<Brief> messages;
    std::set<int> down;  // every key of the snapshot down afterwards
  };

  void RunSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      SDL_Event event = step.event;
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
      EXPECT_EQ(Pump(), step.messages);
      EXPECT_EQ(KeysDown(), step.down);
    }
  }

  std::shared_ptr<void> video_;
  std::shared_ptr<MainThreadCalls> calls_;
  std::unique_ptr<MessageQueue> queue_;
  std::shared_ptr<SdlInputDevices> devices_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Windows> windows_;
  Uint32 window_id_ = 0;
};

constexpr MessageKind kDown = MessageKind::kKeyDown;
constexpr MessageKind kSysDown = MessageKind::kSysKeyDown;
constexpr int64_t kRepeat = kKeyPreviouslyDown;

TEST_F(SdlInputTest, KeysBecomeTheSnapshotAndTheKeyMessages) {
  RunSteps({
      {"A pressed", Key(SDL_KEYDOWN, SDL_SCANCODE_A), {{kDown, kWindow, 'A', 0}}, {'A'}},
      {"A repeats", Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, 1), {{kDown, kWindow, 'A', kRepeat}}, {'A'}},
      {"A released", Key(SDL_KEYUP, SDL_SCANCODE_A), {}, {}},
      // Both Shifts: the messages carry the unsided code, the snapshot both.
      {"left Shift", Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), {{kDown, kWindow, 0x10, 0}}, {0x10, 0xA0}},
      {"right Shift", Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT), {{kDown, kWindow, 0x10, 0}}, {0x10, 0xA0, 0xA1}},
      {"left Shift let go", Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT), {}, {0x10, 0xA1}},
      {"right Shift let go", Key(SDL_KEYUP, SDL_SCANCODE_RSHIFT), {}, {}},
      {"right Control", Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), {{kDown, kWindow, 0x11, 0}}, {0x11, 0xA3}},
      {"right Control let go", Key(SDL_KEYUP, SDL_SCANCODE_RCTRL), {}, {}},
      // Alt and what is typed with it are system keys.
      {"left Alt", Key(SDL_KEYDOWN, SDL_SCANCODE_LALT), {{kSysDown, kWindow, 0x12, 0}}, {0x12, 0xA4}},
      {"Alt+F4", Key(SDL_KEYDOWN, SDL_SCANCODE_F4), {{kSysDown, kWindow, 0x73, 0}}, {0x12, 0xA4, 0x73}},
      {"F4 let go", Key(SDL_KEYUP, SDL_SCANCODE_F4), {}, {0x12, 0xA4}},
      // Control with Alt is how AltGr types: ordinary keys.
      {"Control with Alt", Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), {{kDown, kWindow, 0x11, 0}},
       {0x11, 0x12, 0xA2, 0xA4}},
      {"Control+Alt+D", Key(SDL_KEYDOWN, SDL_SCANCODE_D), {{kDown, kWindow, 'D', 0}},
       {'D', 0x11, 0x12, 0xA2, 0xA4}},
      {"D let go", Key(SDL_KEYUP, SDL_SCANCODE_D), {}, {0x11, 0x12, 0xA2, 0xA4}},
      {"Control let go", Key(SDL_KEYUP, SDL_SCANCODE_LCTRL), {}, {0x12, 0xA4}},
      {"right Alt too", Key(SDL_KEYDOWN, SDL_SCANCODE_RALT), {{kSysDown, kWindow, 0x12, 0}}, {0x12, 0xA4, 0xA5}},
      {"left Alt let go", Key(SDL_KEYUP, SDL_SCANCODE_LALT), {}, {0x12, 0xA5}},
      {"right Alt let go", Key(SDL_KEYUP, SDL_SCANCODE_RALT), {}, {}},
      // F10 alone is a system key.
      {"F10", Key(SDL_KEYDOWN, SDL_SCANCODE_F10), {{kSysDown, kWindow, 0x79, 0}}, {0x79}},
      {"F10 let go", Key(SDL_KEYUP, SDL_SCANCODE_F10), {}, {}},
      // The keypad by Num Lock; a release lets go of what the press gave.
      {"keypad 8, Num Lock on", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NUM), {{kDown, kWindow, 0x68, 0}}, {0x68}},
      {"keypad 8 let go after Num Lock went off", Key(SDL_KEYUP, SDL_SCANCODE_KP_8), {}, {}},
      {"keypad 8, Num Lock off", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8), {{kDown, kWindow, 0x26, 0}}, {0x26}},
      {"up arrow as well", Key(SDL_KEYDOWN, SDL_SCANCODE_UP), {{kDown, kWindow, 0x26, 0}}, {0x26}},
      {"keypad 8 let go, the arrow still held", Key(SDL_KEYUP, SDL_SCANCODE_KP_8), {}, {0x26}},
      {"up arrow let go", Key(SDL_KEYUP, SDL_SCANCODE_UP), {}, {}},
      // A key of no engine window changes the state but makes no message.
      {"Z for no window", ForNoWindow(Key(SDL_KEYDOWN, SDL_SCANCODE_Z)), {}, {'Z'}},
      {"Z let go for no window", ForNoWindow(Key(SDL_KEYUP, SDL_SCANCODE_Z)), {}, {}},
      // A key without a virtual-key code.
      {"Power", Key(SDL_KEYDOWN, SDL_SCANCODE_POWER), {}, {}},
      // Typed text, a character a message in CP932; what CP932 cannot hold
      // is left out.
      {"text", Text("a\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBD\xB1"),
       {{MessageKind::kCharacter, kWindow, 'a', 0}, {MessageKind::kCharacter, kWindow, 0x82A0, 0},
        {MessageKind::kCharacter, kWindow, 0xB1, 0}},
       {}},
      {"text for no window", ForNoWindow(Text("b")), {}, {}},
  });
}

TEST_F(SdlInputTest, MouseButtonsMovesAndTheWheel) {
  using K = MessageKind;
  RunSteps({
      {"left press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), {{K::kLeftButtonDown, kWindow, 10, 20}},
       {1}},
      {"right press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 11, 21), {{K::kRightButtonDown, kWindow, 11, 21}},
       {1, 2}},
      {"middle press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 12, 22),
       {{K::kMiddleButtonDown, kWindow, 12, 22}}, {1, 2, 4}},
      {"extra button 1", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0), {}, {1, 2, 4, 5}},
      {"extra button 2", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 0, 0), {}, {1, 2, 4, 5, 6}},
      {"left release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 13, 23), {{K::kLeftButtonUp, kWindow, 13, 23}},
       {2, 4, 5, 6}},
      {"right release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0), {}, {4, 5, 6}},
      {"middle release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0, 0), {}, {5, 6}},
      {"extra releases", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 0, 0), {}, {6}},
      {"extra releases 2", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 0, 0), {}, {}},
      {"a press outside every engine window", ForNoWindow(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1)), {}, {1}},
      {"and its release", ForNoWindow(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1)), {}, {}},
      {"a move", Motion(30, 40), {{K::kMouseMove, kWindow, 30, 40}}, {}},
      {"a move left of the client", Motion(-5, 7), {{K::kMouseMove, kWindow, -5, 7}}, {}},
      {"wheel away", Wheel(1), {{K::kMouseWheel, kWindow, 120, 0}}, {}},
      {"wheel two notches towards", Wheel(-2), {{K::kMouseWheel, kWindow, -240, 0}}, {}},
      {"natural scrolling flips", Wheel(1, SDL_MOUSEWHEEL_FLIPPED), {{K::kMouseWheel, kWindow, -120, 0}}, {}},
      // A smooth wheel's half notch is half the delta, as finer wheels
      // report on Windows; less than a unit waits for more.
      {"half a notch", Wheel(0.5F), {{K::kMouseWheel, kWindow, 60, 0}}, {}},
      {"a sliver waits", Wheel(0.005F), {}, {}},
      {"two slivers make a unit", Wheel(0.005F), {{K::kMouseWheel, kWindow, 1, 0}}, {}},
      {"a wild wheel is held to the message's range", Wheel(1e30F), {{K::kMouseWheel, kWindow, 32767, 0}}, {}},
  });
}

TEST_F(SdlInputTest, ReleasingAllKeysForgetsHeldKeysUntilTheyArePressedAgain) {
  for (SDL_Event event : {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_X),
                          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1)}) {
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  Pump();
  EXPECT_EQ(KeysDown(), (std::set<int>{2, 'X', 0x10, 0xA0}));
  input_->ReleaseAllKeys();
  EXPECT_EQ(KeysDown(), std::set<int>{});
  // The releases that follow change nothing; an auto-repeat is a press again.
  for (SDL_Event event : {Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_X, KMOD_NONE, 1)}) {
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  EXPECT_EQ(Pump(), (std::vector<Brief>{{kDown, kWindow, 'X', kRepeat}}));
  EXPECT_EQ(KeysDown(), std::set<int>{'X'});
}

// A virtual joystick SDL plugs in like a real one.
class VirtualJoystick {
 public:
  VirtualJoystick(Uint16 product, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    description.naxes = static_cast<Uint16>(axes);
    description.nbuttons = static_cast<Uint16>(buttons);
    description.nhats = static_cast<Uint16>(hats);
    description.vendor_id = 0x1209;  // the open hardware vendor id: not a pad SDL knows
    description.product_id = product;
    description.name = "qvengine test joystick";
    const int index = SDL_JoystickAttachVirtualEx(&description);
    EXPECT_GE(index, 0) << SDL_GetError();
    guid_ = SDL_JoystickGetDeviceGUID(index);
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  }
  ~VirtualJoystick() { Unplug(); }

  SDL_JoystickGUID guid() const { return guid_; }
  void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  void Hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }

  void Unplug() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == instance) SDL_JoystickDetachVirtual(index);
    }
  }

 private:
  SDL_JoystickGUID guid_{};
  SDL_Joystick* joystick_ = nullptr;
};

// The joystick tests own every slot: a real joystick plugged into the
// machine would take one.
class SdlJoystickTest : public SdlInputTest {
 protected:
  void SetUp() override {
    SdlInputTest::SetUp();
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a joystick of the machine takes a slot";
  }
};

std::vector<bool> PluggedSlots(Input& input) {
  std::vector<bool> plugged;
  for (int slot = 0; slot < kJoystickSlots; ++slot) {
    JoystickReading reading;
    plugged.push_back(input.ReadJoystick(slot, &reading));
  }
  return plugged;
}

std::vector<bool> Slots(std::initializer_list<int> plugged) {
  std::vector<bool> slots(kJoystickSlots, false);
  for (int slot : plugged) slots[static_cast<size_t>(slot)] = true;
  return slots;
}

TEST_F(SdlJoystickTest, VirtualJoysticksArePluggedIntoSlotsAndRead) {
  ASSERT_EQ(input_->JoystickSlots(), kJoystickSlots);
  EXPECT_EQ(PluggedSlots(*input_), Slots({}));
  JoystickReading reading;
  EXPECT_FALSE(input_->ReadJoystick(-1, &reading));
  EXPECT_FALSE(input_->ReadJoystick(kJoystickSlots, &reading));

  auto first = std::make_unique<VirtualJoystick>(0x0001, 6, 12, 1);
  auto second = std::make_unique<VirtualJoystick>(0x0002, 2, 4, 0);
  ASSERT_FALSE(SDL_IsGameController(0));
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), Slots({0, 1}));
  ASSERT_TRUE(input_->ReadJoystick(0, &reading));
  EXPECT_EQ(reading.x, 0x7FFFU);
  EXPECT_EQ(reading.y, 0x7FFFU);
  EXPECT_EQ(reading.buttons, 0U);
  EXPECT_EQ(reading.pov, 0xFFFFU);

  // One unit off the rest is one unit off 0x7FFF; the ends reach the ends.
  first->Axis(0, -1);
  first->Axis(1, 1);
  first->Axis(2, -32768);
  first->Axis(3, 32767);
  first->Button(0, true);
  first->Button(11, true);
  second->Button(2, true);
  Pump();
  ASSERT_TRUE(input_->ReadJoystick(0, &reading));
  EXPECT_EQ(reading.x, 0x7FFEU);
  EXPECT_EQ(reading.y, 0x8000U);
  EXPECT_EQ(reading.z, 0U);
  EXPECT_EQ(reading.r, 0xFFFFU);
  EXPECT_EQ(reading.buttons, (1U << 0) | (1U << 11));
  ASSERT_TRUE(input_->ReadJoystick(1, &reading));
  EXPECT_EQ(reading.buttons, 1U << 2);

  first->Axis(0, 0);
  first->Hat(SDL_HAT_RIGHTDOWN);
  first->Button(0, false);
  Pump();
  ASSERT_TRUE(input_->ReadJoystick(0, &reading));
  EXPECT_EQ(reading.pov, 13500U);
  EXPECT_EQ(reading.x, 0xFFFFU);
  EXPECT_EQ(reading.buttons, 1U << 11);

  // The first unplugged: its slot reads false, the second keeps its own,
  // and the next device takes the free one.
  first->Unplug();
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), Slots({1}));
  ASSERT_TRUE(input_->ReadJoystick(1, &reading));
  EXPECT_EQ(reading.buttons, 1U << 2);
  VirtualJoystick third(0x0003, 2, 2, 0);
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), Slots({0, 1}));
  ASSERT_TRUE(input_->ReadJoystick(0, &reading));
  EXPECT_EQ(reading.buttons, 0U);
}

TEST_F(SdlJoystickTest, SeventeenthJoystickWaitsForAFreeSlot) {
  std::vector<std::unique_ptr<VirtualJoystick>> joysticks;
  for (int i = 0; i < kJoystickSlots + 1; ++i) {
    joysticks.push_back(std::make_unique<VirtualJoystick>(static_cast<Uint16>(0x10 + i), 2, 1, 0));
  }
  joysticks.back()->Button(0, true);
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), std::vector<bool>(kJoystickSlots, true));
  joysticks[3]->Unplug();
  Pump();
  JoystickReading reading;
  ASSERT_TRUE(input_->ReadJoystick(3, &reading));
  EXPECT_EQ(reading.buttons, 1U) << "the waiting joystick took slot 3";
}

// An SDL game controller mapping of a pad whose face buttons come in
// another order than the Xbox layout's.
std::string PadMapping(const VirtualJoystick& pad) {
  char guid[64];
  SDL_JoystickGetGUIDString(pad.guid(), guid, sizeof guid);
  return std::string(guid) +
         ",qvengine test pad,a:b3,b:b2,x:b1,y:b0,leftshoulder:b4,rightshoulder:b5,"
         "back:b6,start:b7,leftstick:b8,rightstick:b9,dpup:h0.1,dpright:h0.2,"
         "dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
         "lefttrigger:+a4,righttrigger:+a5,";
}

TEST_F(SdlJoystickTest, GameControllersReadThroughTheirMappingOnce) {
  VirtualJoystick pad(0x0100, 6, 12, 1);
  ASSERT_GE(SDL_GameControllerAddMapping(PadMapping(pad).c_str()), 0) << SDL_GetError();
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), Slots({0})) << "the controller is not also a joystick";

  pad.Button(3, true);  // A
  pad.Button(7, true);  // start
  pad.Hat(SDL_HAT_UP);
  pad.Axis(0, 1000);  // within the stick's dead zone
  pad.Axis(2, 32767);
  pad.Axis(5, 32767);  // the right trigger
  Pump();
  JoystickReading reading;
  ASSERT_TRUE(input_->ReadJoystick(0, &reading));
  EXPECT_EQ(reading.buttons, (1U << 0) | (1U << 7));
  EXPECT_EQ(reading.pov, 0U);
  EXPECT_EQ(reading.y, 0U) << "the d-pad pushes the stick";
  EXPECT_EQ(reading.x, 0x7FFFU);
  EXPECT_EQ(reading.u, 0xFFFFU);
  EXPECT_EQ(reading.z, 0U);

  pad.Unplug();
  Pump();
  EXPECT_EQ(PluggedSlots(*input_), Slots({}));
}

TEST_F(SdlJoystickTest, TheGamesOwnMappingsFileMakesAPadAController) {
  // Kept started while the input starts again, so that the pad stays.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
  {
    VirtualJoystick pad(0x0200, 6, 12, 1);
    const qv::test::TempFolder folder;
    // A line SDL cannot read is passed over; the pad's own is taken (the
    // file's lines name their system, as SDL's database does).
    folder.WriteFile("gamecontrollerdb.txt",
                     "# mappings\nnot a mapping at all\n" + PadMapping(pad) + "platform:Linux,\n");
    StartInput(folder.Join("gamecontrollerdb.txt"));
    pad.Button(3, true);  // A through the mapping
    Pump();
    EXPECT_EQ(PluggedSlots(*input_), Slots({0}));
    JoystickReading reading;
    ASSERT_TRUE(input_->ReadJoystick(0, &reading));
    EXPECT_EQ(reading.buttons, 1U);
    // A folder without the file, or with a file that is not one, is passed over.
    StartInput(folder.Join("missing.txt"));
    StartInput(folder.path());
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(SdlJoystickTest, AMappingsFilePastItsLimitIsSkippedWithANote) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
  // Each case its own pad: SDL keeps a mapping once added.
  const struct {
    Uint16 product;
    size_t size;
    bool taken;
  } cases[] = {{0x0201, size_t{5} << 20, false}, {0x0202, 64 << 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    VirtualJoystick pad(c.product, 6, 12, 1);
    const qv::test::TempFolder folder;
    // The pad's mapping first, then comment lines: past the limit, a
    // database far larger than any real one.
    std::string text = PadMapping(pad) + "platform:Linux,\n";
    while (text.size() < c.size) text += "# " + std::string(78, 'x') + "\n";
    folder.WriteFile("gamecontrollerdb.txt", text);
    testing::internal::CaptureStderr();
    StartInput(folder.Join("gamecontrollerdb.txt"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("gamecontrollerdb.txt are skipped") != std::string::npos, !c.taken) << errors;
    pad.Button(3, true);  // A through the mapping, else the fourth button
    Pump();
    JoystickReading reading;
    ASSERT_TRUE(input_->ReadJoystick(0, &reading));
    EXPECT_EQ(reading.buttons, c.taken ? 1U : 1U << 3);
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace qv::platform
