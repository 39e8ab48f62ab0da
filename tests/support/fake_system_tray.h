// The desktop's system tray as a display test plays it (freedesktop system
// tray protocol): it owns _NET_SYSTEM_TRAY_S<screen>, announces itself,
// takes the icons' dock requests and embeds an icon at a tray's size.
// Include it after every other header: Xlib's macros (None, Bool) break
// many.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>

namespace qv::test {

constexpr int kTraySide = 24;
constexpr int kTrayX = 300, kTrayY = 200;

// The desktop's system tray as a test plays it: a window at (kTrayX,
// kTrayY) that owns the tray selection on a connection of its own, so
// that closing it is a tray that dies (the X server hands the embedded
// icon back to the root through the tray's save-set).
class FakeTray {
 public:
  // `alpha_visual`: the tray asks for a 32-bit ARGB visual. Null when the
  // display cannot be opened, the selection is someone else's, or the
  // server has no such visual.
  static std::unique_ptr<FakeTray> Start(bool alpha_visual = false) {
    auto tray = std::unique_ptr<FakeTray>(new FakeTray);
    tray->display_ = XOpenDisplay(nullptr);
    if (tray->display_ == nullptr) return nullptr;
    ::Display* display = tray->display_;
    const int screen = DefaultScreen(display);
    const ::Window root = RootWindow(display, screen);
    tray->selection_ = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    tray->opcode_ = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    if (XGetSelectionOwner(display, tray->selection_) != None) return nullptr;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x203040;
    attributes.override_redirect = True;
    tray->window_ = XCreateWindow(display, root, kTrayX, kTrayY, kTraySide, kTraySide, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    if (alpha_visual) {
      XVisualInfo wanted{};
      wanted.depth = 32;
      wanted.c_class = TrueColor;
      int count = 0;
      XVisualInfo* infos = XGetVisualInfo(display, VisualDepthMask | VisualClassMask, &wanted, &count);
      if (infos == nullptr || count == 0) return nullptr;
      const unsigned long visual = infos[0].visualid;
      XFree(infos);
      XChangeProperty(display, tray->window_, XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&visual), 1);
    }
    XMapWindow(display, tray->window_);
    XSetSelectionOwner(display, tray->selection_, tray->window_, CurrentTime);
    if (XGetSelectionOwner(display, tray->selection_) != tray->window_) return nullptr;
    // The announcement every client of the tray watches for.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(tray->selection_);
    manager.xclient.data.l[2] = static_cast<long>(tray->window_);
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    XSync(display, False);
    return tray;
  }
  ~FakeTray() {
    if (display_ != nullptr) XCloseDisplay(display_);  // the tray dies
  }
  FakeTray(const FakeTray&) = delete;
  FakeTray& operator=(const FakeTray&) = delete;

  // The window of a dock request that has arrived, if one has.
  std::optional<::Window> DockRequest() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == opcode_ && event.xclient.data.l[1] == 0) {
        docked_ = static_cast<::Window>(event.xclient.data.l[2]);
      }
    }
    return docked_;
  }

  // Embeds the icon as a tray does: into the tray's window at the tray's
  // size, in the save-set, shown.
  void Embed(::Window icon) {
    XAddToSaveSet(display_, icon);
    XReparentWindow(display_, icon, window_, 0, 0);
    XResizeWindow(display_, icon, kTraySide, kTraySide);
    XMapWindow(display_, icon);
    XSync(display_, False);
  }

 private:
  FakeTray() = default;
  ::Display* display_ = nullptr;
  ::Window window_ = 0;
  Atom selection_ = 0, opcode_ = 0;
  std::optional<::Window> docked_;
};

}  // namespace qv::test
