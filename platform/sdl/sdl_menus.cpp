// The SDL back end's menus and cursor. SDL has no menus, popups or tray
// icon of its own: popups and menu bars are the engine's own (a window's bar
// is drawn above its client by the windows, sdl_windows.cpp; the
// full-screen strip and the drop-downs are windows of their own,
// sdl_menu_window.h). The tray icon goes to the desktop's system tray on
// X11 (x11_tray_icon.h); under other video drivers, or with no tray
// running, it is absent. The cursor is SDL's.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/sdl/sdl_menu_window.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/x11_tray_icon.h"
#include "platform/sdl/x11_window.h"
#include "platform/ui/menu_popup.h"

namespace qv::platform {

namespace {

class SdlMenus final : public Menus {
 public:
  explicit SdlMenus(Windows& windows) : windows_(windows) {
    SetSdlForeignEventHook(windows_, [this](const SDL_Event& event) { return TakeStripEvent(event); });
  }
  ~SdlMenus() override {
    SetSdlForeignEventHook(windows_, {});
    SetSdlMessageSource(windows_, {});
  }
  SdlMenus(const SdlMenus&) = delete;
  SdlMenus& operator=(const SdlMenus&) = delete;

  void SetMenuBar(int host, const MenuTable* bar) override {
    if (host != kMenuStripHost) {
      SetSdlMenuBarOfWindow(windows_, host, bar);
      return;
    }
    // Under a video driver nobody sees, the strip stays the engine's model.
    if (!SdlVideoDriverShowsWindows()) return;
    if (bar == nullptr) {
      if (strip_ != nullptr) strip_->Show(false);
      strip_.reset();
      return;
    }
    if (strip_ == nullptr) strip_ = std::make_unique<SdlMenuBar>(0, 0, 1);
    strip_->SetMenu(bar);
  }

  // The strip lies along the top of the full-screen main window, across
  // its width, over the game's picture.
  void ShowMenuStrip(bool shown) override {
    if (strip_ == nullptr) return;
    if (shown && strip_->HasMenu()) {
      if (SDL_Window* main_window = SdlWindowHandle(windows_, 0)) {
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(main_window, &x, &y);
        SDL_GetWindowSize(main_window, &width, &height);
        strip_->Place(x, y, width);
        strip_->Show(true);
        ReturnX11Focus(main_window, strip_->Window());
        return;
      }
      strip_->Show(true);
    } else {
      strip_->Show(false);
    }
  }

  // The bar's rows at the top of the screen show the strip; under a video
  // driver nobody sees no strip is drawn and nothing covers the top.
  int MenuBarHeight() override { return SdlVideoDriverShowsWindows() ? kMenuBarHeight : 0; }

  // Shown over the main window, which owns it; the point is the client's,
  // below a menu bar.
  uint32_t TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) override {
    client_point.y += SdlClientTop(windows_, 0);
    SDL_Window* owner = SdlWindowHandle(windows_, 0);
    const uint32_t chosen = RunSdlPopup(table, slot, owner, client_point);
    EndSdlModalLoop(windows_, 0);
    return chosen;
  }
  // Only X11 desktops have a tray the icon can join.
  bool ShowTrayIcon(const BgraImage* icon, std::string_view tooltip) override {
    if (tray_ != nullptr) {
      tray_->Change(icon, tooltip);
      return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    tray_ = X11TrayIcon::Show(icon, tooltip);
    if (tray_ == nullptr) return false;
    SetSdlMessageSource(windows_, [this] { return TrayMessages(); });
    return true;
  }
  void RemoveTrayIcon() override {
    SetSdlMessageSource(windows_, {});
    tray_.reset();
  }

 private:
  // The strip's own events: a left click on a title runs the bar, an
  // uncovered strip is drawn again; the rest of them are nobody's.
  ForeignEventResult TakeStripEvent(const SDL_Event& event) {
    ForeignEventResult result;
    if (strip_ == nullptr || strip_->WindowId() == 0) return result;
    const uint32_t strip_id = strip_->WindowId();
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == strip_id) {
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) strip_->Paint();
      result.taken = true;
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.windowID == strip_id) {
      result.taken = true;
      const int title = event.button.button == SDL_BUTTON_LEFT ? strip_->TitleAt(event.button.x, event.button.y) : -1;
      if (title >= 0) {
        result.tracked = true;
        result.chosen = strip_->Track(title, false);
      }
    } else if ((event.type == SDL_MOUSEMOTION && event.motion.windowID == strip_id) ||
               (event.type == SDL_MOUSEBUTTONUP && event.button.windowID == strip_id)) {
      result.taken = true;
    }
    return result;
  }

  // The icon's clicks as the tray callback of the main window.
  std::vector<WindowMessage> TrayMessages() {
    std::vector<WindowMessage> messages;
    if (tray_ == nullptr) return messages;
    for (const int64_t mouse : tray_->Pump()) {
      messages.emplace_back(MessageKind::kTrayNotify, 0, kTrayIconId, mouse);
    }
    return messages;
  }

  Windows& windows_;
  std::unique_ptr<SdlMenuBar> strip_;
  std::unique_ptr<X11TrayIcon> tray_;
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
    if (SDL_Window* host = SdlWindowHandle(windows_, window)) {
      SDL_WarpMouseInWindow(host, client_point.x, client_point.y + SdlClientTop(windows_, window));
    }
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
