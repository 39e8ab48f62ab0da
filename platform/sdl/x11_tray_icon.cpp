/*
 * Puts a small X window into the desktop's system tray, paints the picture into it and turns its
 * button events into messages for the caller. Show opens a separate connection, finds the tray,
 * makes the window for the visual that tray asks for, stores picture and name, and docks last.
 * From then on the state changes through Pump, which feeds waiting events one by one to
 * State::TakeEvent, and through Change. The owner field steers it: zero means no tray runs and the
 * icon stays hidden until a manager announcement on the root names a new one. Without X11 the same
 * functions exist as stubs and Show answers null.
 */
#include "platform/sdl/x11_tray_icon.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/text_encoding.h"
#include "platform/ui/tray_picture.h"

#if defined(QV_HAVE_X11_SHAPE)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/sdl/x11_support.h"
#define QV_X11_TRAY 1
#endif

namespace qv::platform {

#ifdef QV_X11_TRAY

namespace {

// The colour a picture is blended onto when the tray offers no visual with
// alpha: a neutral light grey that sits well on light and dark panels.
constexpr uint32_t kNeutralBackground = 0xC0C0C0;
constexpr int kInitialSide = 16;

// Copies row by row because the source stride may be wider than the picture; the copy is packed,
// so at a side of 16 each row takes 64 bytes and the whole 1024. A larger source gives its top
// left corner. One without pixels or too small gives zeros, a fully transparent picture, and not
// an empty vector, so Paint still runs. Holding a copy lets later repaints work without the
// caller's pixels.
std::vector<uint8_t> CopyPicture(const BgraImage* picture) {
  const BgraImage& source = picture != nullptr ? *picture : ProgramTrayPicture();
  std::vector<uint8_t> copy(static_cast<size_t>(kTrayPictureSide * kTrayPictureSide * 4));
  if (source.pixels == nullptr || source.width < kTrayPictureSide || source.height < kTrayPictureSide) return copy;
  for (int y = 0; y < kTrayPictureSide; ++y) {
    std::memcpy(&copy[static_cast<size_t>(y * kTrayPictureSide * 4)], source.pixels + y * source.stride,
                kTrayPictureSide * 4);
  }
  return copy;
}

constexpr long kSystemTrayRequestDock = 0;
constexpr long kXEmbedMapped = 1;

}  // namespace

// All that belongs to one icon on its own connection. The visual, depth, colormap and GC are
// settled once in MakeWindow and have to match each other, since an X window cannot change its
// visual; only owner, size, picture and click state change later.
struct X11TrayIcon::State {
  ::Display* display = nullptr;
  ::Window root = 0;
  ::Window owner = 0;  // the tray now; 0 while none runs
  ::Window icon = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;  // ours, for a visual with alpha
  GC gc = nullptr;
  bool alpha_visual = false;
  Atom selection = 0, opcode = 0, manager = 0, xembed_info = 0, net_wm_name = 0, utf8 = 0, tray_visual = 0;
  int width = kInitialSide, height = kInitialSide;
  std::vector<uint8_t> picture;
  TrayClicks clicks;

  // Also cleans up after a Show that gave up halfway, hence the test of each handle. The
  // connection closes last because the other calls need it.
  ~State() {
    if (display == nullptr) return;
    if (icon != 0) XDestroyWindow(display, icon);
    if (gc != nullptr) XFreeGC(display, gc);
    if (colormap != 0) XFreeColormap(display, colormap);
    XCloseDisplay(display);
  }

  // The visual the tray asks its icons to use, when it is one with alpha.
  std::optional<XVisualInfo> TrayAlphaVisual() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(display);
    const int status = XGetWindowProperty(display, owner, tray_visual, 0, 1, False, XA_VISUALID, &type, &format,
                                          &count, &left, &data);
    std::optional<XVisualInfo> found;
    // Failed() syncs, so an error from a tray that has just gone is caught here instead of ending
    // the process.
    if (status == Success && !trap.Failed() && data != nullptr && format == 32 && count == 1) {
      XVisualInfo wanted{};
      // Xlib hands back format 32 items as longs, 8 bytes each on a 64-bit system, so the value is
      // read as unsigned long and not as a 32-bit integer.
      wanted.visualid = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
      int matches = 0;
      if (XVisualInfo* infos = XGetVisualInfo(display, VisualIDMask, &wanted, &matches)) {
        if (matches > 0 && infos[0].depth == 32 && infos[0].c_class == TrueColor) found = infos[0];
        XFree(infos);
      }
    }
    if (data != nullptr) XFree(data);
    return found;
  }

  // Creates the icon as an unmapped child of the root; the tray reparents and maps it after Dock.
  // The owner must be known already, because its property decides the visual.
  bool MakeWindow() {
    XSetWindowAttributes attributes{};
    // The border pixel is set although the border is 0 wide: by default a window copies its
    // parent's border, which X refuses with BadMatch when the depths differ. The colormap in the
    // alpha branch is needed for the same reason, as the root's belongs to another visual.
    unsigned long mask = CWEventMask | CWBorderPixel | CWBackPixel;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask;
    attributes.border_pixel = 0;
    const int screen = DefaultScreen(display);
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);
    if (std::optional<XVisualInfo> alpha = TrayAlphaVisual()) {
      visual = alpha->visual;
      depth = alpha->depth;
      colormap = XCreateColormap(display, root, visual, AllocNone);
      attributes.colormap = colormap;
      attributes.background_pixel = 0;  // transparent
      mask |= CWColormap;
      alpha_visual = true;
    } else {
      attributes.background_pixel = PixelOf(kNeutralBackground);
    }
    icon = XCreateWindow(display, root, 0, 0, kInitialSide, kInitialSide, 0, depth, InputOutput, visual, mask,
                         &attributes);
    if (icon == 0) return false;
    gc = XCreateGC(display, icon, 0, nullptr);
    // Longs again, as Xlib expects for format 32 data.
    const long info[2] = {0, kXEmbedMapped};  // protocol version 0, map me
    XChangeProperty(display, icon, xembed_info, xembed_info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XClassHint class_hint{const_cast<char*>("qvengine"), const_cast<char*>("qvengine")};
    XSetClassHint(display, icon, &class_hint);
    return true;
  }

  // Sets the name in two forms. The window must exist, so Show calls this after MakeWindow.
  void SetTooltip(std::string_view tooltip) {
    const std::string utf8_name = Cp932ToUtf8Lossy(tooltip);
    XChangeProperty(display, icon, net_wm_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8_name.data()), static_cast<int>(utf8_name.size()));
    // WM_NAME for older trays: Latin-1 where the text allows, else
    // compound text.
    char* list[1] = {const_cast<char*>(utf8_name.c_str())};
    XTextProperty property{};
    // A positive result counts the characters that could not be converted, and the property is
    // still filled in; only negative values are failures. So the test is for Success or more, not
    // for equality.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
      XSetWMName(display, icon, &property);
      XFree(property.value);
    }
  }

  // Asks the tray to embed the icon; false when the tray is gone already.
  bool Dock() {
    ErrorTrap trap(display);
    XSelectInput(display, owner, StructureNotifyMask);  // its destruction
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = owner;
    request.xclient.message_type = opcode;
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = kSystemTrayRequestDock;
    request.xclient.data.l[2] = static_cast<long>(icon);
    XSendEvent(display, owner, False, NoEventMask, &request);
    if (trap.Failed()) {
      owner = 0;
      return false;
    }
    return true;
  }

  // A 0xAARRGGBB colour as a pixel of the icon's visual; the alpha only
  // where the visual has it.
  unsigned long PixelOf(uint32_t argb) const {
    const unsigned long alpha_mask =
        depth == 32 ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) & 0xFFFFFFFFul : 0;
    return ChannelOf(visual->red_mask).Place(argb >> 16 & 0xFF) | ChannelOf(visual->green_mask).Place(argb >> 8 & 0xFF) |
           ChannelOf(visual->blue_mask).Place(argb & 0xFF) | ChannelOf(alpha_mask).Place(argb >> 24 & 0xFF);
  }

  // Scales the stored picture to the present window size and draws it whole. With an alpha visual
  // the scaler gets no background; otherwise the picture is blended onto the grey that also fills
  // the window. While the icon is unmapped the drawing shows nothing, and the Expose that follows
  // mapping repaints it.
  void Paint() {
    if (picture.empty() || width <= 0 || height <= 0) return;
    const BgraImage source{picture.data(), kTrayPictureSide, kTrayPictureSide, kTrayPictureSide * 4};
    const std::vector<uint32_t> argb =
        ScaleTrayPicture(source, width, height, alpha_visual ? std::nullopt : std::optional(kNeutralBackground));
    if (argb.empty()) return;
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return;
    // The pixels come from malloc because XDestroyImage releases them with free. bytes_per_line is
    // Xlib's own figure, since 0 was passed for it.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
      XDestroyImage(image);
      return;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        XPutPixel(image, x, y, PixelOf(argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]));
      }
    }
    XPutImage(display, icon, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XDestroyImage(image);  // frees the pixels too
    XFlush(display);
  }

  // Handles one event and appends at most one message. Events for other windows are ignored, which
  // matters because the connection also watches the root and the tray.
  void TakeEvent(const XEvent& event, std::vector<int64_t>& messages) {
    switch (event.type) {
      case ClientMessage:
        // A tray announcing itself on the root: dock with it.
        if (event.xclient.window == root && event.xclient.message_type == manager &&
            static_cast<Atom>(event.xclient.data.l[1]) == selection) {
          owner = static_cast<::Window>(event.xclient.data.l[2]);
          Dock();
        }
        return;
      case DestroyNotify:
        // The tray went away: the icon hides until the next one.
        if (owner != 0 && event.xdestroywindow.window == owner) {
          owner = 0;
          XUnmapWindow(display, icon);
        }
        return;
      case MapNotify:
        // A dead tray's save-set puts the icon back on the root, mapped.
        if (event.xmap.window == icon && owner == 0) XUnmapWindow(display, icon);
        return;
      case ConfigureNotify:
        // Trays often resize the icon, say from 16 to 24 pixels. A plain move leaves the size
        // alone and needs no repaint.
        if (event.xconfigure.window == icon &&
            (event.xconfigure.width != width || event.xconfigure.height != height)) {
          width = event.xconfigure.width;
          height = event.xconfigure.height;
          Paint();
        }
        return;
      case Expose:
        // A count above 0 means more Expose events of the same series follow. Paint covers the
        // whole icon, so one call at the last of them is enough.
        if (event.xexpose.window == icon && event.xexpose.count == 0) Paint();
        return;
      case ButtonPress:
      case ButtonRelease: {
        if (event.xbutton.window != icon) return;
        TrayButtonEvent button;
        button.button = event.xbutton.button == Button1   ? TrayButtonEvent::Button::kLeft
                        : event.xbutton.button == Button3 ? TrayButtonEvent::Button::kRight
                                                          : TrayButtonEvent::Button::kOther;
        button.pressed = event.type == ButtonPress;
        button.time_ms = static_cast<uint32_t>(event.xbutton.time);
        button.x = event.xbutton.x;
        button.y = event.xbutton.y;
        // The click state lives across calls, as what a press or release means can depend on the
        // ones before it. Not every button event yields a message.
        if (std::optional<int64_t> message = clicks.Take(button)) messages.push_back(*message);
        return;
      }
      default: return;
    }
  }
};

// Each early return drops the state, whose destructor closes whatever was opened so far.
std::unique_ptr<X11TrayIcon> X11TrayIcon::Show(const BgraImage* picture, std::string_view tooltip) {
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(nullptr);
  if (state->display == nullptr) return nullptr;
  ::Display* display = state->display;
  state->root = DefaultRootWindow(display);
  const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  state->selection = XInternAtom(display, selection_name.c_str(), False);
  state->opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  state->manager = XInternAtom(display, "MANAGER", False);
  state->xembed_info = XInternAtom(display, "_XEMBED_INFO", False);
  state->net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  state->utf8 = XInternAtom(display, "UTF8_STRING", False);
  state->tray_visual = XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False);
  // Watched before the owner is asked, so that a tray starting meanwhile
  // is not missed.
  XSelectInput(display, state->root, StructureNotifyMask);
  XGrabServer(display);  // the owner cannot go between the question and the watch
  state->owner = XGetSelectionOwner(display, state->selection);
  // Safe from a vanished owner only inside the grab: no ErrorTrap is active here, and selecting
  // events on a destroyed window would be an X error.
  if (state->owner != 0) XSelectInput(display, state->owner, StructureNotifyMask);
  XUngrabServer(display);
  if (state->owner == 0) return nullptr;  // no tray: the icon is absent
  if (!state->MakeWindow()) return nullptr;
  // The picture is stored before docking so that the first Expose after the tray maps the icon
  // finds something to paint.
  state->picture = CopyPicture(picture);
  state->SetTooltip(tooltip);
  if (!state->Dock()) return nullptr;
  return std::unique_ptr<X11TrayIcon>(new X11TrayIcon(std::move(state)));
}

// Keeps the window and its place in the tray. The repaint is explicit because new pixels cause no
// Expose.
void X11TrayIcon::Change(const BgraImage* picture, std::string_view tooltip) {
  state_->picture = CopyPicture(picture);
  state_->SetTooltip(tooltip);
  state_->Paint();
}

// Never waits: XPending sends buffered requests and reports only what has arrived. The messages
// come back in the order of their events, and the list is empty when nothing was clicked.
std::vector<int64_t> X11TrayIcon::Pump() {
  std::vector<int64_t> messages;
  while (XPending(state_->display) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    state_->TakeEvent(event, messages);
  }
  return messages;
}

unsigned long X11TrayIcon::WindowId() const { return state_->icon; }

#else  // no X11 in this build: no tray

// Empty, but it must be a complete type for the unique_ptr in the destructor.
struct X11TrayIcon::State {};

// Always null, so no object exists in this build and the members below only satisfy the linker.
std::unique_ptr<X11TrayIcon> X11TrayIcon::Show(const BgraImage*, std::string_view) { return nullptr; }
void X11TrayIcon::Change(const BgraImage*, std::string_view) {}
std::vector<int64_t> X11TrayIcon::Pump() { return {}; }
unsigned long X11TrayIcon::WindowId() const { return 0; }

#endif

X11TrayIcon::X11TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here and not in the header, because destroying the unique_ptr needs the full State.
X11TrayIcon::~X11TrayIcon() = default;

}  // namespace qv::platform
