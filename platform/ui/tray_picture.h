// The tray icon's picture and clicks, apart from any desktop: the 16 x 16
// picture scaled to the size the tray gives the icon, the program's own
// icon when the game names no layer, and the mouse messages the engine's
// tray callback expects from the presses and releases on the icon. Plain
// arithmetic, so that it is tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/windows.h"

namespace qv::platform {

inline constexpr int kTrayPictureSide = 16;

// The picture at `width` x `height`, nearest pixel, as 0xAARRGGBB words,
// rows top-down. `over` set: blended onto that 0xRRGGBB colour and opaque
// (for a tray without a visual of its own alpha); unset: premultiplied
// alpha for a 32-bit ARGB visual. A picture whose alpha is zero everywhere
// (a layer that never wrote its alpha) is taken as opaque. Empty when a
// size is not positive.
std::vector<uint32_t> ScaleTrayPicture(const BgraImage& picture, int width, int height,
                                       std::optional<uint32_t> over);

// The program's own icon, drawn here: a 16 x 16 B, G, R, A picture.
const BgraImage& ProgramTrayPicture();

// What a button does on the icon, in the host's time (milliseconds).
struct TrayButtonEvent {
  enum class Button : uint8_t { kLeft, kRight, kOther };
  Button button = Button::kLeft;
  bool pressed = true;  // false: released
  uint32_t time_ms = 0;
  int x = 0, y = 0;     // on the icon
};

// Turns presses and releases into the tray callback's mouse messages: a
// left press within the double-click time of the last one, near its place,
// is the double-click (the press after a double-click starts anew, and
// another button's press in between ends it).
class TrayClicks {
 public:
  static constexpr uint32_t kDoubleClickMs = 400;
  static constexpr int kDoubleClickSlop = 4;  // pixels either way
  // The message, or none for a button the callback does not report.
  std::optional<int64_t> Take(const TrayButtonEvent& event);

 private:
  bool have_left_press_ = false;
  uint32_t left_press_ms_ = 0;
  int left_x_ = 0, left_y_ = 0;
};

}  // namespace qv::platform
