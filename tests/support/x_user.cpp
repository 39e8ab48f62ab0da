/*
 * Plays the user at an X display over an Xlib connection of its own: finds windows by title, reads
 * their properties, place and pixels, and sends them input as synthetic events. Open makes the
 * connection and installs an error handler that ignores X errors, so a request about a vanished
 * window comes back as a failed call, which the methods turn into an empty result. Actions are
 * only flushed to the server, not awaited, so a caller has to poll for their effect. Queries such
 * as FindWindows and Geometry synchronize first.
 */
#include "tests/support/x_user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace qv::test {

// Owns the Xlib connection, so that the display closes with the XUser that holds it.
struct XUser::Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

namespace {

// A window that vanished between finding and asking must not end the test
// through Xlib's default handler, which exits the process.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::optional<std::string> TextProperty(Display* display, Window window, const char* name) {
  const Atom property = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 16384 bytes of text are read. Any property type is
  // accepted, as titles come in more than one text encoding; only the 8-bit format counts as text.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (format == 8) text = std::string(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return text;
}

// A property of 32-bit items (windows, atoms) of a window.
std::vector<unsigned long> ListProperty(Display* display, Window window, const char* name, Atom item_type) {
  // Asks for the atom only if it exists: a name that nobody has interned cannot be a property of
  // any window.
  const Atom property = XInternAtom(display, name, True);
  std::vector<unsigned long> items;
  if (property == None) return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 65536, False, item_type, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands out 32-bit items as an array of unsigned long, even where a long has 64 bits, so
    // the array must not be read as uint32_t.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

std::vector<unsigned long> RootList(Display* display, const char* name, Atom item_type) {
  return ListProperty(display, DefaultRootWindow(display), name, item_type);
}

// Scales one colour channel of a pixel to 0..255 by its mask. With mask 0xF800 and pixel 0x8410
// the shift is 11, the value 16 and the top 31, which gives 16 * 255 / 31 = 131. An empty mask
// returns early because the loop below would never find a set bit.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = mask >> shift;
  return static_cast<uint8_t>(top == 255 ? value : value * 255 / top);
}

// A key or button event sent to `window`, as the server would deliver it.
template <typename InputEvent>
void AddressInput(InputEvent& event, Display* display, Window window) {
  // Fills what key and button events share; the type is left to the caller, who sends the same
  // event first as a press and then as a release.
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.same_screen = True;
  event.time = CurrentTime;
}

}  // namespace

XUser::XUser(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}
XUser::XUser(XUser&&) noexcept = default;
XUser& XUser::operator=(XUser&&) noexcept = default;
XUser::~XUser() = default;

std::optional<XUser> XUser::Open() {
  auto connection = std::make_unique<Connection>();
  // The X server now and then refuses a connection right after another
  // client ended: a few tries.
  for (int attempt = 0; attempt < 5 && connection->display == nullptr; ++attempt) {
    connection->display = XOpenDisplay(nullptr);
  }
  if (connection->display == nullptr) return std::nullopt;
  // Xlib has one error handler for the whole process, so this also covers the other connections of
  // the test program.
  XSetErrorHandler(IgnoreXErrors);
  return XUser(std::move(connection));
}

std::string XUser::Title(XWindowId window) {
  // The UTF-8 title of the desktop convention goes first and the older WM_NAME is the fallback; a
  // window with neither has the title "".
  if (auto title = TextProperty(x_->display, window, "_NET_WM_NAME")) return *title;
  return TextProperty(x_->display, window, "WM_NAME").value_or("");
}

std::vector<XWindowId> XUser::FindWindows(const std::string& title) {
  Display* display = x_->display;
  // Lets the server finish this connection's earlier requests before the windows are listed.
  XSync(display, False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<XWindowId> found;
  auto consider = [&](Window window) {
    XWindowAttributes attributes{};
    // Passes over windows that have vanished and those that are unmapped or lie in an unmapped
    // parent.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return;
    if (Title(window) == title) found.push_back(window);
  };
  if (WindowManagerRuns()) {
    // A window manager may put clients into frames of its own, so the root's children would be the
    // frames; its list names the client windows themselves. Both this list and the root's children
    // run from the bottom of the stack to the top, so the last match is the topmost.
    for (const unsigned long window : RootList(display, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) consider(window);
    return found;
  }
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
  for (unsigned int i = 0; i < count; ++i) consider(children[i]);
  if (children != nullptr) XFree(children);
  return found;
}

bool XUser::WindowManagerRuns() {
  // A manager that was killed leaves its check window's name behind.
  const std::vector<unsigned long> check = RootList(x_->display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  XWindowAttributes attributes{};
  // The property alone proves nothing: the window it names must still answer.
  return !check.empty() && XGetWindowAttributes(x_->display, check.front(), &attributes) != 0;
}

std::vector<std::string> XUser::AtomNames(XWindowId window, const char* property) {
  std::vector<std::string> names;
  for (const unsigned long atom : ListProperty(x_->display, window, property, XA_ATOM)) {
    char* name = XGetAtomName(x_->display, atom);
    if (name == nullptr) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

std::optional<XWindowId> XUser::ActiveWindow() {
  const std::vector<unsigned long> active = RootList(x_->display, "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // A manager may also write None here to say that no window is active, which counts like a
  // missing property.
  if (active.empty() || active.front() == None) return std::nullopt;
  return active.front();
}

std::optional<platform::Rect> XUser::Geometry(XWindowId window) {
  Display* display = x_->display;
  XSync(display, False);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent, which may be a frame. Translating
  // the window's own origin gives the place on the screen: a client at (4, 24) in a frame at (100,
  // 50) is at (104, 74).
  if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return platform::Rect{x, y, attributes.width, attributes.height};
}

platform::Rect XUser::Screen() {
  // Xlib answers from what it stored when the connection opened, so a later change of the screen's
  // size does not show here.
  return platform::Rect{0, 0, DisplayWidth(x_->display, DefaultScreen(x_->display)),
                        DisplayHeight(x_->display, DefaultScreen(x_->display))};
}

// A hidden window exists too, as Geometry does not ask whether it is mapped.
bool XUser::Exists(XWindowId window) { return Geometry(window).has_value(); }

void XUser::Resize(XWindowId window, int width, int height) {
  // Under a window manager this is a request that the manager may alter or refuse.
  XResizeWindow(x_->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(x_->display);
}

void XUser::ClickCloseBox(XWindowId window) {
  Display* display = x_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Asks the client to close the window, as a title bar's button does; the window goes only if the
  // client acts on the message.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

void XUser::PressKey(XWindowId window, unsigned long keysym) {
  Display* display = x_->display;
  XEvent event{};
  AddressInput(event.xkey, display, window);
  // The keycode follows the server's present keyboard mapping. The modifier state stays 0, so a
  // keysym that needs Shift arrives as its bare key.
  event.xkey.keycode = XKeysymToKeycode(display, keysym);
  event.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, &event);
  event.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, &event);
  XFlush(display);
}

void XUser::Click(XWindowId window, int x, int y) {
  Display* display = x_->display;
  XEvent event{};
  AddressInput(event.xbutton, display, window);
  event.xbutton.button = Button1;
  // The position counts from the window's top-left corner, not the screen's.
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.type = ButtonPress;
  XSendEvent(display, window, True, ButtonPressMask, &event);
  event.type = ButtonRelease;
  // The state tells which buttons were down just before the event: none for the press, the first
  // button for the release.
  event.xbutton.state = Button1Mask;
  XSendEvent(display, window, True, ButtonReleaseMask, &event);
  XFlush(display);
}

std::optional<platform::ClientPixels> XUser::Capture(XWindowId window) {
  Display* display = x_->display;
  const std::optional<platform::Rect> place = Geometry(window);
  // The clipping below cuts only the right and bottom edges, so a window that starts left of or
  // above the screen is not captured at all.
  if (!place || place->x < 0 || place->y < 0) return std::nullopt;
  // The X server gives only what lies on the screen.
  const platform::Rect screen = Screen();
  // A window 300 wide at x = 1800 on a screen 1920 wide is captured 120 wide, so the result can be
  // smaller than the window. One wholly past the edge gives zero or less and no capture.
  const int width = std::min(place->width, screen.width - place->x);
  const int height = std::min(place->height, screen.height - place->y);
  if (width <= 0 || height <= 0) return std::nullopt;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  platform::ClientPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.bgra.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Rows follow each other without padding: in an image 3 wide, the pixel at (1, 2) starts at
      // byte (2 * 3 + 1) * 4 = 28.
      uint8_t* out = &pixels.bgra[(static_cast<size_t>(y) * pixels.width + x) * 4];
      // The image's own masks say where each colour sits in the pixel, so the order comes out as
      // B, G, R for different visuals. Alpha is set to opaque whatever the window holds.
      out[0] = Channel(pixel, image->blue_mask);
      out[1] = Channel(pixel, image->green_mask);
      out[2] = Channel(pixel, image->red_mask);
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace qv::test
