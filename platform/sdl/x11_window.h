// What SDL leaves out on X11 and the X server can do: window shapes (the
// SHAPE extension), stacking below a given window and the pointer's place
// wherever it is. Every function answers kUnsupported (or nothing) when the
// window is not an X11 window or the build has no X11.
#pragma once

#include <optional>
#include <span>

#include "platform/windows.h"

struct SDL_Window;
union SDL_Event;

namespace qv::platform {

WindowResult SetX11Shape(SDL_Window* window, std::span<const ShapeRect> rectangles);
WindowResult ClearX11Shape(SDL_Window* window);
// ZOrder::kTop, kBottom, or kBehind `sibling`; the window manager is asked
// the ICCCM way, so that it works with and without one.
WindowResult RestackX11Window(SDL_Window* window, ZOrder order, SDL_Window* sibling);
// The pointer on the desktop of `window`'s X display, asked of the X
// server: SDL's global mouse state is only refreshed by some of the
// server's events, and misses the moves of test devices.
std::optional<ScreenPoint> QueryX11Pointer(SDL_Window* window);
// The client point of a left-button press on `window` carried by an
// SDL_SYSWMEVENT: SDL places its own button events where the pointer last
// moved, which a press sent by another client (a test, an accessibility
// tool) does not update.
std::optional<ScreenPoint> X11LeftPressPoint(const SDL_Event& event, SDL_Window* window);
// Whether X11LeftPressPoint can see `window`'s presses.
bool HasX11Events(SDL_Window* window);
// Gives `owner` the keyboard back from a menu's window: without a window
// manager SDL hands the keyboard to every window it maps (`taken_by`, a
// menu strip or drop-down) and the X server to no window once that is
// gone. Only when the keyboard is with `taken_by` (may be null) or with no
// window; under a manager, which never leaves it so, nothing happens.
void ReturnX11Focus(SDL_Window* owner, SDL_Window* taken_by);
// Raises `window` and gives it the keyboard: through the window manager
// (_NET_ACTIVE_WINDOW, as the user's own request) when one runs, else
// directly. Nothing happens while the window is not on the screen.
void ActivateX11Window(SDL_Window* window);
// Marks a window not yet shown as a dialog (_NET_WM_WINDOW_TYPE_DIALOG),
// which a window manager places and focuses as one.
void MarkX11Dialog(SDL_Window* window);

}  // namespace qv::platform
