// What SDL leaves out on X11 and the X server can do: window shapes (the
// SHAPE extension) and stacking below a given window. Every function answers
// kUnsupported when the window is not an X11 window or the build has no
// X11.
#pragma once

#include <span>

#include "platform/windows.h"

struct SDL_Window;

namespace qv::platform {

WindowResult SetX11Shape(SDL_Window* window, std::span<const ShapeRect> rectangles);
WindowResult ClearX11Shape(SDL_Window* window);
// ZOrder::kTop, kBottom, or kBehind `sibling`; the window manager is asked
// the ICCCM way, so that it works with and without one.
WindowResult RestackX11Window(SDL_Window* window, ZOrder order, SDL_Window* sibling);

}  // namespace qv::platform
