#include "platform/sdl/x11_preview.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>

#include "platform/stop_signals.h"

#if defined(QV_HAVE_X11_SHAPE)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/sdl/x11_support.h"
#define QV_X11 1
#endif

namespace qv::platform {

namespace {

#ifdef QV_X11

// The part of the picture that fits in the window, as an image for
// XPutImage; nullptr when there is none or the visual is not TrueColor
// (the child then stays black).
XImage* PictureImage(::Display* display, const XWindowAttributes& child, int child_width, int child_height,
                     const BgraImage& picture) {
  if (picture.pixels == nullptr || child.visual == nullptr || child.visual->c_class != TrueColor) return nullptr;
  const int width = std::min(picture.width, child_width);
  const int height = std::min(picture.height, child_height);
  if (width <= 0 || height <= 0) return nullptr;
  XImage* image = XCreateImage(display, child.visual, static_cast<unsigned>(child.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return nullptr;
  image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  const Channel red = ChannelOf(child.visual->red_mask);
  const Channel green = ChannelOf(child.visual->green_mask);
  const Channel blue = ChannelOf(child.visual->blue_mask);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = picture.pixels + static_cast<ptrdiff_t>(y) * picture.stride;
    for (int x = 0; x < width; ++x) {
      const uint8_t* bgra = row + x * 4;
      XPutPixel(image, x, y, red.Place(bgra[2]) | green.Place(bgra[1]) | blue.Place(bgra[0]));
    }
  }
  return image;
}

class X11ScreensaverPreview final : public ScreensaverPreview {
 public:
  PreviewResult Run(uint64_t parent, const BgraImage& picture) override {
    if (parent == 0 || parent > 0xFFFFFFFFu) return PreviewResult::kNoWindow;  // X ids are 29 bits
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return PreviewResult::kNoWindow;
    const PreviewResult result = RunOn(display, static_cast<::Window>(parent), picture);
    XCloseDisplay(display);
    return result;
  }

 private:
  static PreviewResult RunOn(::Display* display, ::Window parent, const BgraImage& picture) {
    ErrorTrap trap(display);
    XWindowAttributes host{};
    // The id must name a window that can hold a drawn child.
    if (XGetWindowAttributes(display, parent, &host) == 0 || trap.Failed() || host.c_class != InputOutput ||
        host.width <= 0 || host.height <= 0) {
      return PreviewResult::kNoWindow;
    }
    XSetWindowAttributes wanted{};
    wanted.background_pixel = BlackPixel(display, XScreenNumberOfScreen(host.screen));
    wanted.event_mask = ExposureMask | StructureNotifyMask;
    const ::Window child =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(host.width), static_cast<unsigned>(host.height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &wanted);
    // The host's resizes and its end reach the preview too.
    XSelectInput(display, parent, StructureNotifyMask);
    if (child == 0 || trap.Failed()) return PreviewResult::kNoWindow;
    XStoreName(display, child, "TAVIROScreenSaver");
    XMapWindow(display, child);
    XWindowAttributes shown{};
    XGetWindowAttributes(display, child, &shown);
    GC gc = XCreateGC(display, child, 0, nullptr);
    Loop(display, parent, child, shown, picture, gc);
    XFreeGC(display, gc);
    XDestroyWindow(display, child);  // an error when the host took it along already: noted, not fatal
    return PreviewResult::kClosed;
  }

  // Paints on exposure and follows the host's size until the child or the
  // host is destroyed or a stop signal arrives. The image holds the part of
  // the picture that the window's size shows.
  static void Loop(::Display* display, ::Window parent, ::Window child, const XWindowAttributes& shown,
                   const BgraImage& picture, GC gc) {
    struct ImageOwner {
      XImage* image = nullptr;
      ~ImageOwner() { Reset(nullptr); }
      void Reset(XImage* next) {
        if (image != nullptr) XDestroyImage(image);
        image = next;
      }
    } owner;
    owner.Reset(PictureImage(display, shown, shown.width, shown.height, picture));
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify &&
            (event.xdestroywindow.window == child || event.xdestroywindow.window == parent)) {
          return;
        }
        if (event.type == ConfigureNotify && event.xconfigure.window == parent) {
          const int width = std::max(event.xconfigure.width, 1);
          const int height = std::max(event.xconfigure.height, 1);
          XResizeWindow(display, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
          owner.Reset(PictureImage(display, shown, width, height, picture));
        }
        XImage* image = owner.image;
        if (event.type == Expose && event.xexpose.window == child && event.xexpose.count == 0 && image != nullptr) {
          XPutImage(display, child, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                    static_cast<unsigned>(image->height));
          XFlush(display);
        }
      }
      if (StopSignalReceived()) return;
      pollfd wait{ConnectionNumber(display), POLLIN, 0};
      poll(&wait, 1, 100);  // looks at the stop signal ten times a second
    }
  }
};

#else

class X11ScreensaverPreview final : public ScreensaverPreview {
 public:
  PreviewResult Run(uint64_t /*parent*/, const BgraImage& /*picture*/) override { return PreviewResult::kNoWindow; }
};

#endif

}  // namespace

std::unique_ptr<ScreensaverPreview> CreateX11ScreensaverPreview() {
  return std::make_unique<X11ScreensaverPreview>();
}

}  // namespace qv::platform
