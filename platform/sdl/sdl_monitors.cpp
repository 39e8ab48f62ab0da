// The monitors as SDL's video displays. With a display mode other than the
// desktop's the window takes the monitor exclusively in that mode (SDL's
// full screen: SDL changes the mode through the X server and puts it back
// when the window leaves). Otherwise the borderless window is placed over
// the whole monitor in the desktop's own mode and the engine scales the
// frame to it: that needs no window manager (SDL's desktop full screen
// asks the manager, and without one nothing happens).
#include <SDL.h>

#include <array>

#include "platform/sdl/sdl_platform.h"
#include "platform/window_geometry.h"

namespace qv::platform {

namespace {

// The bits a pixel takes, as the original platform reports them: a 32-bit
// mode stores 24 bits of colour in 4 bytes.
int BitsPerPixel(Uint32 format) {
  return SDL_BYTESPERPIXEL(format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

DisplayMode ModeOf(const SDL_DisplayMode& mode) {
  return DisplayMode{mode.w, mode.h, BitsPerPixel(mode.format), mode.refresh_rate};
}

class SdlMonitors final : public Monitors {
 public:
  explicit SdlMonitors(Windows& windows) : windows_(windows) {}

  std::vector<MonitorInfo> List() override {
    std::vector<MonitorInfo> list;
    const int count = SDL_GetNumVideoDisplays();
    for (int number = 0; number < count; ++number) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(number, &bounds) != 0) continue;
      SDL_Rect usable = bounds;
      if (SDL_GetDisplayUsableBounds(number, &usable) != 0) usable = bounds;
      list.push_back(MonitorInfo{number, Rect{bounds.x, bounds.y, bounds.w, bounds.h},
                                 Rect{usable.x, usable.y, usable.w, usable.h}, MonitorDeviceName(number)});
    }
    return list;
  }

  std::vector<DisplayMode> Modes(int number) override {
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(number);
    for (int index = 0; index < count; ++index) {
      SDL_DisplayMode mode{};
      if (SDL_GetDisplayMode(number, index, &mode) == 0) modes.push_back(ModeOf(mode));
    }
    return modes;
  }

  FullscreenResult EnterFullscreen(int window, int number, const std::optional<DisplayMode>& mode) override {
    SDL_Window* handle = SdlWindowHandle(windows_, window);
    SDL_Rect bounds{};
    SDL_DisplayMode desktop{};
    if (handle == nullptr || SDL_GetDisplayBounds(number, &bounds) != 0 ||
        SDL_GetDesktopDisplayMode(number, &desktop) != 0) {
      return FullscreenResult::kRefused;
    }
    Covering& covering = covering_[static_cast<size_t>(window)];
    if (!covering.active) {
      SDL_GetWindowPosition(handle, &covering.place.x, &covering.place.y);
      SDL_GetWindowSize(handle, &covering.place.w, &covering.place.h);
    }
    const bool exclusive = mode && (mode->width != desktop.w || mode->height != desktop.h);
    if (exclusive) {
      std::optional<SDL_DisplayMode> exact = FindMode(number, *mode);
      if (!exact || SDL_SetWindowDisplayMode(handle, &*exact) != 0) return FullscreenResult::kRefused;
      // SDL takes the monitor the window stands on.
      SDL_SetWindowPosition(handle, bounds.x, bounds.y);
      if (SDL_SetWindowFullscreen(handle, SDL_WINDOW_FULLSCREEN) != 0) return FullscreenResult::kRefused;
    } else {
      if (covering.exclusive) SDL_SetWindowFullscreen(handle, 0);
      SDL_SetWindowPosition(handle, bounds.x, bounds.y);
      SDL_SetWindowSize(handle, bounds.w, bounds.h);
      SDL_RaiseWindow(handle);
    }
    covering.active = true;
    covering.exclusive = exclusive;
    return FullscreenResult::kOk;
  }

  void LeaveFullscreen(int window) override {
    if (!IsEngineWindowIndex(window)) return;
    Covering& covering = covering_[static_cast<size_t>(window)];
    if (!covering.active) return;
    const Covering saved = covering;
    covering = Covering{};
    SDL_Window* handle = SdlWindowHandle(windows_, window);
    if (handle == nullptr) return;
    // SDL puts back the desktop's mode.
    if (saved.exclusive) SDL_SetWindowFullscreen(handle, 0);
    SDL_SetWindowSize(handle, saved.place.w, saved.place.h);
    SDL_SetWindowPosition(handle, saved.place.x, saved.place.y);
  }

  void MoveCursor(ScreenPoint point) override { SDL_WarpMouseGlobal(point.x, point.y); }

 private:
  std::optional<SDL_DisplayMode> FindMode(int number, const DisplayMode& wanted) {
    const int count = SDL_GetNumDisplayModes(number);
    for (int index = 0; index < count; ++index) {
      SDL_DisplayMode mode{};
      if (SDL_GetDisplayMode(number, index, &mode) != 0) continue;
      const DisplayMode found = ModeOf(mode);
      if (found.width == wanted.width && found.height == wanted.height &&
          found.bits_per_pixel == wanted.bits_per_pixel &&
          (wanted.refresh_rate == 0 || found.refresh_rate == wanted.refresh_rate)) {
        return mode;
      }
    }
    return std::nullopt;
  }

  // A window in full screen: whether SDL holds it exclusively, and its
  // client's place before.
  struct Covering {
    bool active = false;
    bool exclusive = false;
    SDL_Rect place{};
  };

  Windows& windows_;
  std::array<Covering, kEngineWindowCount> covering_{};
};

}  // namespace

std::unique_ptr<Monitors> CreateSdlMonitors(Windows& sdl_windows) {
  return std::make_unique<SdlMonitors>(sdl_windows);
}

}  // namespace qv::platform
