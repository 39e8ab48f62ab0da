// The tray icon on an X11 desktop, by the freedesktop system tray protocol
// (XEmbed): a small window of our own that the tray (the owner of the
// selection _NET_SYSTEM_TRAY_S<screen>) embeds. The icon keeps its own
// connection to the X server, so that its events and errors never meet
// SDL's; the back end drains it from its event pump. When the tray goes
// away the icon hides, and it docks again with the next tray that
// announces itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace qv::platform {

class X11TrayIcon {
 public:
  // The icon shown in the tray of the display named by DISPLAY with
  // `picture` (16 x 16; null: the program's own) and `tooltip` (CP932) as
  // its name. Null when the display cannot be opened, the build has no
  // X11, or no tray runs: then nothing appears.
  static std::unique_ptr<X11TrayIcon> Show(const BgraImage* picture, std::string_view tooltip);
  ~X11TrayIcon();  // destroys the icon's window
  X11TrayIcon(const X11TrayIcon&) = delete;
  X11TrayIcon& operator=(const X11TrayIcon&) = delete;

  // A new picture or tooltip for the icon in place.
  void Change(const BgraImage* picture, std::string_view tooltip);
  // Takes the X server's events for the icon and the tray: repaints, docks
  // again with a new tray, and answers the mouse messages of the tray
  // callback (kMouseLeftDown and the others of platform/messages.h).
  std::vector<int64_t> Pump();
  // The icon's X window id.
  unsigned long WindowId() const;

  struct State;

 private:
  explicit X11TrayIcon(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv::platform
