// The SDL scancode table against SDL's own key names: each key gives the
// virtual-key code its name says, and every key the engine steps can be
// typed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/key_messages.h"
#include "platform/sdl/sdl_key_codes.h"

namespace qv::platform {
namespace {

// The virtual-key code of a key by the name SDL gives it, the rules for
// letters, digits and F keys, and a list for the rest; nullopt for a name
// that has no code.
std::optional<uint8_t> VirtualKeyNamed(const std::string& name, bool num_lock) {
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return static_cast<uint8_t>(name[0]);
  }
  int number = 0;
  char rest = 0;
  if (std::sscanf(name.c_str(), "F%d%c", &number, &rest) == 1 && number >= 1 && number <= 24) {
    return static_cast<uint8_t>(0x6F + number);
  }
  // Num Lock off: Insert, End, Down, Page Down, Left, Clear, Right, Home, Up, Page Up.
  constexpr uint8_t kNavigationOfDigit[] = {0x2D, 0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21};
  if (name.size() == 8 && name.starts_with("Keypad ") && name[7] >= '0' && name[7] <= '9') {
    const int digit = name[7] - '0';
    return num_lock ? static_cast<uint8_t>(0x60 + digit) : kNavigationOfDigit[digit];
  }
  if (name == "Keypad .") return num_lock ? 0x6E : 0x2E;
  static const std::map<std::string, uint8_t> kByName = {
      {"Return", 0x0D},       {"Escape", 0x1B},      {"Backspace", 0x08},  {"Tab", 0x09},
      {"Space", 0x20},        {"-", 0xBD},           {"=", 0xBB},          {"[", 0xDB},
      {"]", 0xDD},            {"\\", 0xDC},          {"#", 0xDC},          {";", 0xBA},
      {"'", 0xDE},            {"`", 0xC0},           {",", 0xBC},          {".", 0xBE},
      {"/", 0xBF},            {"CapsLock", 0x14},    {"PrintScreen", 0x2C}, {"ScrollLock", 0x91},
      {"Pause", 0x13},        {"Insert", 0x2D},      {"Home", 0x24},       {"PageUp", 0x21},
      {"Delete", 0x2E},       {"End", 0x23},         {"PageDown", 0x22},   {"Right", 0x27},
      {"Left", 0x25},         {"Down", 0x28},        {"Up", 0x26},         {"Numlock", 0x90},
      {"Keypad /", 0x6F},     {"Keypad *", 0x6A},    {"Keypad -", 0x6D},   {"Keypad +", 0x6B},
      {"Keypad Enter", 0x0D}, {"Keypad ,", 0x6C},    {"Application", 0x5D}, {"Execute", 0x2B},
      {"Help", 0x2F},         {"Select", 0x29},      {"Cancel", 0x03},     {"Clear", 0x0C},
      {"Mute", 0xAD},         {"VolumeUp", 0xAF},    {"VolumeDown", 0xAE}, {"Left Ctrl", 0xA2},
      {"Left Shift", 0xA0},   {"Left Alt", 0xA4},    {"Left GUI", 0x5B},   {"Right Ctrl", 0xA3},
      {"Right Shift", 0xA1},  {"Right Alt", 0xA5},   {"Right GUI", 0x5C},  {"AudioNext", 0xB0},
      {"AudioPrev", 0xB1},    {"AudioStop", 0xB2},   {"AudioPlay", 0xB3},  {"AudioMute", 0xAD},
      {"MediaSelect", 0xB5},  {"Mail", 0xB4},        {"Calculator", 0xB7}, {"Computer", 0xB6},
      {"AC Search", 0xAA},    {"AC Home", 0xAC},     {"AC Back", 0xA6},    {"AC Forward", 0xA7},
      {"AC Stop", 0xA9},      {"AC Refresh", 0xA8},  {"AC Bookmarks", 0xAB}, {"Sleep", 0x5F},
  };
  const auto found = kByName.find(name);
  if (found == kByName.end()) return std::nullopt;
  return found->second;
}

// The keys SDL leaves unnamed, with the code the Windows layout that has
// them gives.
const std::map<int, uint8_t> kUnnamedKeys = {
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},  // the ISO key beside the left Shift: VK_OEM_102
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2},  // ろ beside the right Shift: VK_OEM_102
    {SDL_SCANCODE_INTERNATIONAL2, 0xF2},  // カタカナ/ひらがな
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC},  // the yen key: VK_OEM_5
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},  // 変換: VK_CONVERT
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},  // 無変換: VK_NONCONVERT
    {SDL_SCANCODE_LANG1, 0x15},           // 한/영
    {SDL_SCANCODE_LANG2, 0x19},           // 한자
    {SDL_SCANCODE_LANG3, 0xF1},           // カタカナ
    {SDL_SCANCODE_LANG4, 0xF2},           // ひらがな
    {SDL_SCANCODE_LANG5, 0xF3},           // 半角/全角
};

TEST(SdlKeyCodesTest, EveryScancodeGivesTheKeyItsNameSays) {
  for (bool num_lock : {false, true}) {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      const std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
      SCOPED_TRACE("scancode " + std::to_string(scancode) + " \"" + name + "\" num lock " + std::to_string(num_lock));
      std::optional<uint8_t> expected = VirtualKeyNamed(name, num_lock);
      if (const auto unnamed = kUnnamedKeys.find(scancode); unnamed != kUnnamedKeys.end()) {
        ASSERT_TRUE(name.empty());
        expected = unnamed->second;
      }
      EXPECT_EQ(VirtualKeyOfScancode(scancode, num_lock), expected.value_or(0));
    }
  }
  EXPECT_EQ(VirtualKeyOfScancode(-1, true), 0);
  EXPECT_EQ(VirtualKeyOfScancode(SDL_NUM_SCANCODES, true), 0);
}

TEST(SdlKeyCodesTest, EveryKeyTheEngineStepsCanBeTyped) {
  std::set<int> typed;
  for (bool num_lock : {false, true}) {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      const uint8_t key = VirtualKeyOfScancode(scancode, num_lock);
      typed.insert(key);
      typed.insert(UnsidedVirtualKey(key));
    }
  }
  std::set<int> stepped = {0x08, 0x09, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x1B, 0x90, 0x91, 0xE2};
  const auto add_range = [&stepped](int first, int last) {
    for (int key = first; key <= last; ++key) stepped.insert(key);
  };
  add_range(0x20, 0x28);
  add_range(0x2C, 0x2F);
  add_range(0x30, 0x39);
  add_range(0x41, 0x5A);
  add_range(0x60, 0x87);
  add_range(0xA0, 0xA5);
  add_range(0xBA, 0xC0);
  add_range(0xDB, 0xDE);
  ASSERT_EQ(stepped.size(), 117U);
  for (int key : stepped) EXPECT_TRUE(typed.contains(key)) << "virtual key " << key;
}

}  // namespace
}  // namespace qv::platform
