// The user at an X display, for the display tests: finds top-level windows
// by title, reads their geometry as the X server reports it, and acts on
// them as a user with a window manager would (resizing the frame, clicking
// the close box, pressing keys, clicking buttons). Without a window manager
// the close box is the WM_DELETE_WINDOW message a manager would send.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace qv::test {

using XWindowId = unsigned long;

class XUser {
 public:
  // nullopt when the display named by DISPLAY cannot be opened.
  static std::optional<XUser> Open();
  XUser(XUser&&) noexcept;
  XUser& operator=(XUser&&) noexcept;
  ~XUser();

  // The mapped top-level windows whose title (_NET_WM_NAME, else WM_NAME)
  // is `title`, in stacking order from the bottom. Under a window manager
  // these are the clients it manages, inside its frames.
  std::vector<XWindowId> FindWindows(const std::string& title);
  // Whether a window manager of the desktop conventions runs, and the
  // window it has made active (nullopt: none, or no manager).
  bool WindowManagerRuns();
  std::optional<XWindowId> ActiveWindow();
  // The names of the atoms in a window's property (_NET_WM_WINDOW_TYPE,
  // _NET_WM_STATE).
  std::vector<std::string> AtomNames(XWindowId window, const char* property);
  std::string Title(XWindowId window);
  // The whole screen (the root window).
  platform::Rect Screen();
  // The window's client rectangle on the screen; nullopt once it is gone.
  std::optional<platform::Rect> Geometry(XWindowId window);
  bool Exists(XWindowId window);

  // A drag of the frame to this client size.
  void Resize(XWindowId window, int width, int height);
  // The close box.
  void ClickCloseBox(XWindowId window);
  // A key pressed and released while `window` has the focus.
  void PressKey(XWindowId window, unsigned long keysym);
  // A left click at (x, y) of the window's client.
  void Click(XWindowId window, int x, int y);
  // The window's client pixels as B, G, R, 255, the part of it on the
  // screen from its top-left corner; nullopt when it cannot be read.
  std::optional<platform::ClientPixels> Capture(XWindowId window);

 private:
  struct Connection;
  explicit XUser(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> x_;
};

}  // namespace qv::test
