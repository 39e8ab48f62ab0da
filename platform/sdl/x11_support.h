// Small Xlib helpers the back end's own X11 windows share (the screensaver
// preview, the tray icon): catching the errors of requests on windows that
// may be gone, and placing 8-bit channels in a TrueColor visual's pixels.
// Include only where the build has X11.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace qv::platform {

// Xlib reports a request on a window that does not exist (any more)
// through its error handler, which by default ends the process. While a
// trap lives, errors are only noted.
inline bool g_x_error = false;
inline int NoteXError(::Display* /*display*/, XErrorEvent* /*event*/) {
  g_x_error = true;
  return 0;
}

class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display) : display_(display), previous_(XSetErrorHandler(NoteXError)) {
    g_x_error = false;
  }
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Whether a request since the trap (or the last look) failed.
  bool Failed() {
    XSync(display_, False);
    const bool failed = g_x_error;
    g_x_error = false;
    return failed;
  }

 private:
  ::Display* display_;
  int (*previous_)(::Display*, XErrorEvent*);
};

// How a channel of 8 bits goes into a TrueColor pixel with `mask`.
struct Channel {
  int shift = 0;  // negative: to the right
  unsigned long mask = 0;
  unsigned long Place(uint8_t value) const {
    const unsigned long wide = value;
    return (shift >= 0 ? wide << shift : wide >> -shift) & mask;
  }
};
inline Channel ChannelOf(unsigned long mask) {
  if (mask == 0) return {};
  int top = 63;
  while (((mask >> top) & 1) == 0) --top;
  return Channel{top - 7, mask};  // the value's top bit on the mask's top bit
}

}  // namespace qv::platform
