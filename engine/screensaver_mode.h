// A game delivered as a screensaver (its appended data says so) is started
// by the desktop with a switch: "/p ID" asks for the preview inside the
// desktop's window ID, "/a" for a password change (nothing to do), "/c" or
// no switch at all for the settings, which are an information box; "/s" and
// anything else run the game itself, full screen. "-" may stand for "/",
// and the letter's case does not matter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

struct Engine;

enum class ScreensaverAction : uint8_t {
  kRunGame,      // the engine runs: the game is the screensaver
  kInformation,  // the information box, then the program ends
  kEnd,          // the program ends at once
  kPreview,      // the preview into the desktop's window, then the program ends
};

struct ScreensaverCommand {
  ScreensaverAction action = ScreensaverAction::kRunGame;
  uint64_t parent = 0;  // kPreview: the desktop's window id (0 names none)
};

// What the host's arguments (the program name first) ask for.
ScreensaverCommand ChooseScreensaverAction(std::span<const char* const> arguments);

// A window id as the desktop passes it: decimal (read as atol does: leading
// blanks, digits up to the first other character) or hexadecimal after
// "0x", the form XScreenSaver gives. 0 for a negative, out-of-range or
// missing number: no window has that id.
uint64_t ParseHostWindowId(std::string_view text);

// For a game in screensaver mode, performs what the command line asks:
// true when the program must end now (the caller releases the instance
// locks), false when the engine runs. Without screensaver mode, false.
bool RunScreensaverMode(Engine& engine, std::span<const char* const> arguments);

}  // namespace qv
