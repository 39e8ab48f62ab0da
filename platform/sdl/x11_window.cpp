/*
 * Carries out window requests straight through Xlib on windows that SDL made: shape, stacking,
 * pointer position, focus, activation and the dialog type. X11Of is the gate, turning an SDL
 * window into its display and window id. When it finds no X11 window, the functions answer
 * unsupported or an empty value, or do nothing. Nothing is stored between calls, and the display
 * is SDL's own connection, so it is not closed here. Requests that other clients should see at
 * once end with XSync, which waits until the server has handled them.
 */
#include "platform/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <vector>

#if defined(QV_HAVE_X11_SHAPE) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#define QV_X11 1
#endif

namespace qv::platform {

#ifdef QV_X11

namespace {

// Borrowed handles: both belong to SDL and are good only while the SDL window lives.
struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

// Empty for a null window and for one on another video driver, such as Wayland, so callers need no
// check of their own.
std::optional<X11Window> X11Of(SDL_Window* window) {
  if (window == nullptr) return std::nullopt;
  SDL_SysWMinfo info;
  // SDL reads the version from the struct before filling it in, so it must be set first or the
  // query fails.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// IsViewable means the window and all its ancestors are mapped. XSetInputFocus on any other window
// is a BadMatch error, so the focus functions ask here first.
bool OnScreen(const X11Window& x11) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x11.display, x11.window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// A window manager that follows the desktop conventions names its check
// window on the root window; one that was killed leaves the name behind,
// so the window must still be there (asked without touching it: a window
// that is gone would be an X error).
bool WindowManagerRuns(::Display* display) {
  // True asks only for an existing atom. None means that no client has used the name on this
  // server, so there is no such manager and no property to read.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const ::Window root = DefaultRootWindow(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data);
  ::Window named = 0;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
    // Format 32 data arrives as longs, whatever the size of a long.
    named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  if (named == 0) return false;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int child_count = 0;
  ::Window tree_root = 0;
  bool found = false;
  if (XQueryTree(display, root, &tree_root, &parent, &children, &child_count) != 0) {
    // The named window counts only as a direct child of the root. With no children the range is
    // empty and the answer is false.
    found = std::find(children, children + child_count, named) != children + child_count;
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The shape calls need the extension on the server, which a build with the library does not
// guarantee. The two bases are required by the call but not used.
bool HasShapeExtension(::Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base) != 0;
}

}  // namespace

// Shows only the parts of the window inside the rectangles, given in window coordinates with right
// and bottom exclusive: left 10 and right 30 make a width of 20. The list is checked in full
// before anything is sent, so one bad rectangle fails the call and leaves the old shape. An empty
// list is valid and leaves nothing of the window visible; ClearX11Shape brings the full window
// back.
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
  // A mask of None removes the shape, which differs from setting an empty one: the window is its
  // plain rectangle again.
  XShapeCombineMask(x11->display, x11->window, ShapeBounding, 0, 0, None, ShapeSet);
  XSync(x11->display, False);  // applied before the next client looks
  return WindowResult::kOk;
}

// Only kBehind uses the sibling, and it fails when that is not an X11 window. For top and bottom
// the mask leaves out CWSibling, so the move is relative to the whole stack.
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
      // Below together with a sibling means directly under that window, not at the bottom.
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

// The window only serves to find the display. The question goes to the root, so the point is in
// root coordinates, unlike the one from X11LeftPressPoint.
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

// Picks a left press on this very window out of the raw X event that SDL passes along. SDL
// delivers such events only when SDL_SYSWMEVENT is enabled. The point is relative to the window's
// top left corner.
std::optional<ScreenPoint> X11LeftPressPoint(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  const std::optional<X11Window> x11 = X11Of(window);
  // The type is tested before xbutton is read, since XEvent is a union and that member holds
  // meaning only for button events.
  if (!x11 || x_event.type != ButtonPress || x_event.xbutton.button != Button1 || x_event.xbutton.window != x11->window) {
    return std::nullopt;
  }
  return ScreenPoint{x_event.xbutton.x, x_event.xbutton.y};
}

bool HasX11Events(SDL_Window* window) { return X11Of(window).has_value(); }

// Gives the focus back to the owner only if it is nowhere or still on the window that took it. If
// the user has meanwhile moved to a third window, the focus stays there. Without a valid taken_by,
// only the first case counts.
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
  if (!OnScreen(*x11)) return;
  XSetInputFocus(x11->display, x11->window, RevertToParent, CurrentTime);
  XSync(x11->display, False);
}

// Under a window manager this is a request that the manager carries out, so the window may not be
// active yet on return. Without one, nobody would answer the message, so the window is raised and
// focused directly.
void ActivateX11Window(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11 || !OnScreen(*x11)) return;
  if (WindowManagerRuns(x11->display)) {
    // Source 2: the user asked for it (closing the box, showing the game),
    // which no focus-stealing rule of the manager refuses.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x11->window;
    event.xclient.message_type = XInternAtom(x11->display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    XSendEvent(x11->display, DefaultRootWindow(x11->display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(x11->display, x11->window);
    XSetInputFocus(x11->display, x11->window, RevertToParent, CurrentTime);
  }
  XSync(x11->display, False);
}

void MarkX11Dialog(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11Of(window);
  if (!x11) return;
  const Atom type = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(x11->display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  // Atom is as wide as a long in Xlib, so its address can be passed as format 32 data. Replace
  // drops any type set earlier.
  XChangeProperty(x11->display, x11->window, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
  // Sends the request without waiting for the server, as nothing here depends on its result.
  XFlush(x11->display);
}

#else  // no X11 in this build

// The stubs give the same answers as the real functions do for a window that is not on X11, so
// callers need no build switch.
WindowResult SetX11Shape(SDL_Window*, std::span<const ShapeRect>) { return WindowResult::kUnsupported; }
WindowResult ClearX11Shape(SDL_Window*) { return WindowResult::kUnsupported; }
WindowResult RestackX11Window(SDL_Window*, ZOrder, SDL_Window*) { return WindowResult::kUnsupported; }
std::optional<ScreenPoint> QueryX11Pointer(SDL_Window*) { return std::nullopt; }
std::optional<ScreenPoint> X11LeftPressPoint(const SDL_Event&, SDL_Window*) { return std::nullopt; }
bool HasX11Events(SDL_Window*) { return false; }
void ReturnX11Focus(SDL_Window*, SDL_Window*) {}
void ActivateX11Window(SDL_Window*) {}
void MarkX11Dialog(SDL_Window*) {}

#endif

}  // namespace qv::platform
