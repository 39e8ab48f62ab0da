#include "platform/sdl/sdl_key_codes.h"

#include <SDL_scancode.h>

#include <array>

namespace qv::platform {

namespace {

struct KeyPair {
  SDL_Scancode scancode;
  uint8_t virtual_key;
};

// Every key with a virtual-key code but the letters, digits, F keys and
// the keypad's digits and point, which follow their own rules below.
constexpr KeyPair kNamedKeys[] = {
    {SDL_SCANCODE_RETURN, 0x0D},       {SDL_SCANCODE_RETURN2, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x08},    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},
    // The punctuation of the US layout.
    {SDL_SCANCODE_MINUS, 0xBD},        // VK_OEM_MINUS
    {SDL_SCANCODE_EQUALS, 0xBB},       // VK_OEM_PLUS
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},  // VK_OEM_4
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, // VK_OEM_6
    {SDL_SCANCODE_BACKSLASH, 0xDC},    // VK_OEM_5
    // The ISO key left of Enter sends the backslash key's scancode on a PC.
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_SEMICOLON, 0xBA},    // VK_OEM_1
    {SDL_SCANCODE_APOSTROPHE, 0xDE},   // VK_OEM_7
    {SDL_SCANCODE_GRAVE, 0xC0},        // VK_OEM_3
    {SDL_SCANCODE_COMMA, 0xBC},        // VK_OEM_COMMA
    {SDL_SCANCODE_PERIOD, 0xBE},       // VK_OEM_PERIOD
    {SDL_SCANCODE_SLASH, 0xBF},        // VK_OEM_2
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},  // VK_OEM_102
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},  {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},        {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},         {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},       {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},     {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},         {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},     {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},     // Windows marks it only as an extended Enter
    {SDL_SCANCODE_KP_COMMA, 0x6C},     // VK_SEPARATOR
    {SDL_SCANCODE_APPLICATION, 0x5D},  // VK_APPS
    {SDL_SCANCODE_EXECUTE, 0x2B},      {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_SELECT, 0x29},       {SDL_SCANCODE_CANCEL, 0x03},
    {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_MUTE, 0xAD},         {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_LCTRL, 0xA2},        {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_LALT, 0xA4},         {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RCTRL, 0xA3},        {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_RALT, 0xA5},         {SDL_SCANCODE_RGUI, 0x5C},
    // The Japanese keyboard: ろ (\ _) beside the right Shift, the yen key,
    // 変換, 無変換, カタカナ/ひらがな, 半角/全角; the Korean 한/영 and 한자.
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2},  // VK_OEM_102
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC},  // VK_OEM_5
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},  // VK_CONVERT
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},  // VK_NONCONVERT
    {SDL_SCANCODE_INTERNATIONAL2, 0xF2},  // VK_DBE_HIRAGANA
    {SDL_SCANCODE_LANG3, 0xF1},           // VK_DBE_KATAKANA
    {SDL_SCANCODE_LANG4, 0xF2},           // VK_DBE_HIRAGANA
    {SDL_SCANCODE_LANG5, 0xF3},           // VK_DBE_SBCSCHAR (半角/全角)
    {SDL_SCANCODE_LANG1, 0x15},           // VK_HANGUL (VK_KANA)
    {SDL_SCANCODE_LANG2, 0x19},           // VK_HANJA (VK_KANJI)
    // Media and browser keys.
    {SDL_SCANCODE_AUDIONEXT, 0xB0},    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_MAIL, 0xB4},         {SDL_SCANCODE_CALCULATOR, 0xB7},
    {SDL_SCANCODE_COMPUTER, 0xB6},     {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_HOME, 0xAC},      {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},   {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},   {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_SLEEP, 0x5F},
};

// The keypad's keys KP_1 .. KP_9, KP_0 and KP_PERIOD (consecutive in SDL)
// with Num Lock off.
constexpr uint8_t kKeypadNavigation[] = {0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2D, 0x2E};
// And with Num Lock on: VK_NUMPAD1 .. 9, VK_NUMPAD0, VK_DECIMAL.
constexpr uint8_t kKeypadDigits[] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x60, 0x6E};
static_assert(SDL_SCANCODE_KP_PERIOD - SDL_SCANCODE_KP_1 + 1 == std::size(kKeypadDigits));

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> MakeTable() {
  std::array<uint8_t, SDL_NUM_SCANCODES> table{};
  for (int letter = 0; letter < 26; ++letter) table[SDL_SCANCODE_A + letter] = static_cast<uint8_t>('A' + letter);
  // SDL counts 1 .. 9, 0 as the keyboard does.
  for (int digit = 1; digit <= 9; ++digit) table[SDL_SCANCODE_1 + digit - 1] = static_cast<uint8_t>('0' + digit);
  table[SDL_SCANCODE_0] = '0';
  for (int f = 0; f < 12; ++f) table[SDL_SCANCODE_F1 + f] = static_cast<uint8_t>(0x70 + f);
  for (int f = 0; f < 12; ++f) table[SDL_SCANCODE_F13 + f] = static_cast<uint8_t>(0x7C + f);
  for (const KeyPair& pair : kNamedKeys) table[pair.scancode] = pair.virtual_key;
  return table;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScancodeTable = MakeTable();

}  // namespace

uint8_t VirtualKeyOfScancode(int scancode, bool num_lock) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD) {
    const int index = scancode - SDL_SCANCODE_KP_1;
    return num_lock ? kKeypadDigits[index] : kKeypadNavigation[index];
  }
  return kScancodeTable[static_cast<size_t>(scancode)];
}

}  // namespace qv::platform
