#include "platform/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <vector>

#if defined(QV_HAVE_X11_SHAPE) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#define QV_X11 1
#endif

namespace qv::platform {

#ifdef QV_X11

namespace {

struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

std::optional<X11Window> X11Of(SDL_Window* window) {
  if (window == nullptr) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

bool HasShapeExtension(::Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base) != 0;
}

}  // namespace

WindowResult SetX11Shape(SDL_Window* window, std::span<const ShapeRect> rectangles) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11 || !HasShapeExtension(x11->display)) return WindowResult::kUnsupported;
  std::vector<XRectangle> list;
  list.reserve(rectangles.size());
  for (const ShapeRect& rect : rectangles) {
    // XRectangle holds 16-bit values; nothing of a client lies beyond them.
    if (rect.right <= rect.left || rect.bottom <= rect.top || rect.left < -32768 || rect.top < -32768 ||
        rect.right - rect.left > 65535 || rect.bottom - rect.top > 65535 || rect.left > 32767 ||
        rect.top > 32767) {
      return WindowResult::kFailed;
    }
    list.push_back(XRectangle{static_cast<short>(rect.left), static_cast<short>(rect.top),
                              static_cast<unsigned short>(rect.right - rect.left),
                              static_cast<unsigned short>(rect.bottom - rect.top)});
  }
  // Unsorted: the rectangles come row by row but runs may touch.
  XShapeCombineRectangles(x11->display, x11->window, ShapeBounding, 0, 0, list.data(), static_cast<int>(list.size()),
                          ShapeSet, Unsorted);
  XSync(x11->display, False);  // applied before the next client looks
  return WindowResult::kOk;
}

WindowResult ClearX11Shape(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11 || !HasShapeExtension(x11->display)) return WindowResult::kUnsupported;
  XShapeCombineMask(x11->display, x11->window, ShapeBounding, 0, 0, None, ShapeSet);
  XSync(x11->display, False);  // applied before the next client looks
  return WindowResult::kOk;
}

WindowResult RestackX11Window(SDL_Window* window, ZOrder order, SDL_Window* sibling) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11) return WindowResult::kUnsupported;
  XWindowChanges changes{};
  unsigned int mask = CWStackMode;
  switch (order) {
    case ZOrder::kTop:
      changes.stack_mode = Above;
      break;
    case ZOrder::kBottom:
      changes.stack_mode = Below;
      break;
    case ZOrder::kBehind: {
      const std::optional<X11Window> other = X11Of(sibling);
      if (!other) return WindowResult::kFailed;
      changes.stack_mode = Below;
      changes.sibling = other->window;
      mask |= CWSibling;
      break;
    }
    case ZOrder::kTopmost:
    case ZOrder::kNotTopmost:
      return WindowResult::kFailed;  // SDL's own always-on-top does these
  }
  // Under a window manager the frames are the siblings, not our windows:
  // XReconfigureWMWindow turns the refused request into one for the manager.
  if (XReconfigureWMWindow(x11->display, x11->window, DefaultScreen(x11->display), mask, &changes) == 0) {
    return WindowResult::kFailed;
  }
  XSync(x11->display, False);  // applied before the next client looks
  return WindowResult::kOk;
}

std::optional<ScreenPoint> QueryX11Pointer(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11) return std::nullopt;
  ::Window root = 0;
  ::Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  // False: the pointer is on another screen of the display.
  if (XQueryPointer(x11->display, DefaultRootWindow(x11->display), &root, &child, &root_x, &root_y, &window_x,
                    &window_y, &buttons) == 0) {
    return std::nullopt;
  }
  return ScreenPoint{root_x, root_y};
}

std::optional<ScreenPoint> X11LeftPressPoint(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11 || x_event.type != ButtonPress || x_event.xbutton.button != Button1 || x_event.xbutton.window != x11->window) {
    return std::nullopt;
  }
  return ScreenPoint{x_event.xbutton.x, x_event.xbutton.y};
}

bool HasX11Events(SDL_Window* window) { return X11Of(window).has_value(); }

void ReturnX11Focus(SDL_Window* owner, SDL_Window* taken_by) {
  const std::optional<X11Window> x11 = X11Of(owner);
  if (!x11) return;
  const std::optional<X11Window> taker = X11Of(taken_by);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x11->display, &focus, &revert);
  const bool nowhere = focus == None || focus == PointerRoot;
  if (!nowhere && !(taker && focus == taker->window)) return;
  // Only a window on the screen may take it.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x11->display, x11->window, &attributes) == 0 || attributes.map_state != IsViewable) return;
  XSetInputFocus(x11->display, x11->window, RevertToParent, CurrentTime);
  XSync(x11->display, False);
}

#else  // no X11 in this build

WindowResult SetX11Shape(SDL_Window*, std::span<const ShapeRect>) { return WindowResult::kUnsupported; }
WindowResult ClearX11Shape(SDL_Window*) { return WindowResult::kUnsupported; }
WindowResult RestackX11Window(SDL_Window*, ZOrder, SDL_Window*) { return WindowResult::kUnsupported; }
std::optional<ScreenPoint> QueryX11Pointer(SDL_Window*) { return std::nullopt; }
std::optional<ScreenPoint> X11LeftPressPoint(const SDL_Event&, SDL_Window*) { return std::nullopt; }
bool HasX11Events(SDL_Window*) { return false; }
void ReturnX11Focus(SDL_Window*, SDL_Window*) {}

#endif

}  // namespace qv::platform
