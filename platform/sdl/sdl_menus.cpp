// The SDL back end's menus and cursor. SDL has no menus, popups or tray
// icon of its own: popups are the engine's own menu windows
// (sdl_menu_window.h); no menu bar is shown yet and no tray icon appears.
// The cursor is SDL's.
#include <SDL.h>


#include "platform/sdl/sdl_menu_window.h"
#include "platform/sdl/sdl_platform.h"

namespace qv::platform {

namespace {

class SdlMenus final : public Menus {
 public:
  explicit SdlMenus(Windows& windows) : windows_(windows) {}

  void SetMenuBar(int /*host*/, const MenuTable* /*bar*/) override {}
  void ShowMenuStrip(bool /*shown*/) override {}
  // No bar is drawn: nothing covers the top of the screen.
  int MenuBarHeight() override { return 0; }
  // Shown over the main window, which owns it.
  uint32_t TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) override {
    return RunSdlPopup(table, slot, SdlWindowHandle(windows_, 0), client_point);
  }
  bool ShowTrayIcon(const BgraImage* /*icon*/, std::string_view /*tooltip*/) override { return false; }
  void RemoveTrayIcon() override {}

 private:
  Windows& windows_;
};

SDL_SystemCursor SdlShape(SystemCursor shape) {
  switch (shape) {
    case SystemCursor::kIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursor::kWait: return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::kCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    // SDL has no upward arrow: the plain arrow stands in.
    case SystemCursor::kUpArrow: return SDL_SYSTEM_CURSOR_ARROW;
    case SystemCursor::kSizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case SystemCursor::kSizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case SystemCursor::kSizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::kSizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursor::kSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursor::kNo: return SDL_SYSTEM_CURSOR_NO;
    case SystemCursor::kHand: return SDL_SYSTEM_CURSOR_HAND;
    case SystemCursor::kAppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
    case SystemCursor::kHelp:
    case SystemCursor::kArrow: return SDL_SYSTEM_CURSOR_ARROW;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

class SdlCursor final : public Cursor {
 public:
  explicit SdlCursor(Windows& windows) : windows_(windows) {}
  ~SdlCursor() override { Release(); }

  void ShowCursor(bool show) override {
    facts_.show_count += show ? 1 : -1;
    SDL_ShowCursor(facts_.show_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  }

  void SetSystemCursor(SystemCursor shape) override {
    SDL_Cursor* cursor = SDL_CreateSystemCursor(SdlShape(shape));
    if (cursor == nullptr) return;
    Use(cursor);
    facts_.shape = shape;
    facts_.from_picture = false;
  }

  bool SetPictureCursor(const BgraImage& picture, int hot_x, int hot_y) override {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(picture.pixels), picture.width, picture.height, 32, static_cast<int>(picture.stride),
        SDL_PIXELFORMAT_BGRA32);
    if (surface == nullptr) return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
    SDL_FreeSurface(surface);
    if (cursor == nullptr) return false;
    Use(cursor);
    facts_.from_picture = true;
    facts_.picture_width = picture.width;
    facts_.picture_height = picture.height;
    facts_.hot_x = hot_x;
    facts_.hot_y = hot_y;
    return true;
  }

  void MoveCursor(int window, ScreenPoint client_point) override {
    if (SDL_Window* host = SdlWindowHandle(windows_, window)) SDL_WarpMouseInWindow(host, client_point.x, client_point.y);
  }

  CursorFacts Facts() override { return facts_; }

 private:
  void Use(SDL_Cursor* cursor) {
    SDL_SetCursor(cursor);
    Release();
    current_ = cursor;
  }
  void Release() {
    if (current_ != nullptr) SDL_FreeCursor(current_);
    current_ = nullptr;
  }

  Windows& windows_;
  SDL_Cursor* current_ = nullptr;
  CursorFacts facts_;
};

}  // namespace

std::unique_ptr<Menus> CreateSdlMenus(Windows& sdl_windows) { return std::make_unique<SdlMenus>(sdl_windows); }

std::unique_ptr<Cursor> CreateSdlCursor(Windows& sdl_windows) { return std::make_unique<SdlCursor>(sdl_windows); }

}  // namespace qv::platform
