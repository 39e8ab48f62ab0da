#include "platform/sdl/sdl_menu_window.h"

#include <SDL.h>

#include <cctype>
#include <optional>
#include <vector>

#include "platform/sdl/sdl_dialog_window.h"
#include "platform/ui/menu_painter.h"
#include "platform/ui/menu_popup.h"

namespace qv::platform {

namespace {

std::optional<FormKey> PopupKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return FormKey::kEnter;
    case SDLK_ESCAPE: return FormKey::kEscape;
    case SDLK_LEFT: return FormKey::kLeft;
    case SDLK_RIGHT: return FormKey::kRight;
    case SDLK_UP: return FormKey::kUp;
    case SDLK_DOWN: return FormKey::kDown;
    case SDLK_HOME: return FormKey::kHome;
    case SDLK_END: return FormKey::kEnd;
    case SDLK_SPACE: return FormKey::kSpace;
    default: return std::nullopt;
  }
}

class PopupWindows {
 public:
  PopupWindows(PopupState& state, UiFont& font) : state_(state), font_(font) {}
  ~PopupWindows() {
    for (Shown& shown : shown_) SDL_DestroyWindow(shown.window);
  }

  // One window per open menu, in the same order; a window whose menu
  // changed is made again.
  void Sync() {
    size_t kept = 0;
    while (kept < shown_.size() && kept < state_.open.size() && Matches(shown_[kept], state_.open[kept])) ++kept;
    while (shown_.size() > kept) {
      SDL_DestroyWindow(shown_.back().window);
      shown_.pop_back();
    }
    while (shown_.size() < state_.open.size()) {
      const OpenMenu& menu = state_.open[shown_.size()];
      SDL_Window* window = SDL_CreateWindow("qv popup menu", menu.rect.x, menu.rect.y, menu.rect.width,
                                            menu.rect.height,
                                            SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR |
                                                SDL_WINDOW_ALWAYS_ON_TOP);
      if (window == nullptr) return;
      shown_.push_back(Shown{window, SDL_GetWindowID(window), menu.slot, menu.rect});
    }
  }

  void Paint() {
    for (size_t i = 0; i < shown_.size(); ++i) {
      const OpenMenu& menu = state_.open[i];
      pixels_.assign(static_cast<size_t>(menu.rect.width) * menu.rect.height * 4, 0);
      UiPixels pixels{pixels_.data(), menu.rect.width, menu.rect.height, menu.rect.width * 4};
      PaintOpenMenu(state_, i, font_, pixels);
      SDL_Surface* target = SDL_GetWindowSurface(shown_[i].window);
      SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), menu.rect.width, menu.rect.height, 32,
                                                               menu.rect.width * 4, SDL_PIXELFORMAT_ARGB8888);
      if (target != nullptr && source != nullptr) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(shown_[i].window);
      }
      if (source != nullptr) SDL_FreeSurface(source);
    }
  }

  // The screen point of a window's client point: a popup's own rectangle is
  // known; another window is asked where it is.
  std::pair<int, int> ScreenPointOf(Uint32 window_id, int x, int y) const {
    for (const Shown& shown : shown_) {
      if (shown.id == window_id) return {shown.rect.x + x, shown.rect.y + y};
    }
    int wx = 0, wy = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(window_id)) SDL_GetWindowPosition(window, &wx, &wy);
    return {wx + x, wy + y};
  }

 private:
  struct Shown {
    SDL_Window* window;
    Uint32 id;
    int slot;
    FormRect rect;
  };
  static bool Matches(const Shown& shown, const OpenMenu& menu) {
    return shown.slot == menu.slot && shown.rect.x == menu.rect.x && shown.rect.y == menu.rect.y;
  }

  PopupState& state_;
  UiFont& font_;
  std::vector<Shown> shown_;
  std::vector<uint8_t> pixels_;
};

}  // namespace

uint32_t RunSdlPopup(const MenuTable& table, int slot, SDL_Window* owner, ScreenPoint client_point) {
  UiFont* font = SdlDialogFont();
  if (font == nullptr) return 0;
  int ox = 0, oy = 0;
  if (owner != nullptr) SDL_GetWindowPosition(owner, &ox, &oy);
  SDL_Rect bounds{0, 0, 1920, 1080};
  SDL_GetDisplayBounds(owner != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0, &bounds);
  PopupState state = OpenPopup(table, slot, ox + client_point.x, oy + client_point.y,
                               FormRect{bounds.x, bounds.y, bounds.w, bounds.h},
                               [font](std::string_view text) { return font->Width(text); });
  if (state.open.empty()) return 0;
  PopupWindows windows(state, *font);
  std::vector<SDL_Event> kept;  // what is not the menu's, delivered afterwards
  PopupOutcome outcome;
  windows.Sync();
  windows.Paint();
  while (!outcome.closed) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) == 0) {
      windows.Paint();
      continue;
    }
    switch (event.type) {
      case SDL_KEYDOWN:
        // Keys reach the menu whichever window SDL gives them to.
        if (std::optional<FormKey> key = PopupKeyOf(event.key.keysym.sym)) {
          outcome = PressPopupKey(state, *key);
        } else if (event.key.keysym.sym < 128 && std::isalnum(static_cast<int>(event.key.keysym.sym))) {
          outcome = PressPopupMnemonic(state, static_cast<char>(event.key.keysym.sym));
        }
        break;
      case SDL_MOUSEMOTION: {
        const auto [x, y] = windows.ScreenPointOf(event.motion.windowID, event.motion.x, event.motion.y);
        HoverPopup(state, x, y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        const auto [x, y] = windows.ScreenPointOf(event.button.windowID, event.button.x, event.button.y);
        outcome = ClickPopup(state, x, y);
        break;
      }
      case SDL_WINDOWEVENT:
        // The owner losing the keyboard to another program closes the menu.
        if (owner != nullptr && event.window.windowID == SDL_GetWindowID(owner) &&
            event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          outcome = PopupOutcome{true, 0};
        } else {
          kept.push_back(event);
        }
        break;
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEWHEEL:
        break;  // the menu's, not the game's
      default:
        kept.push_back(event);
        break;
    }
    windows.Sync();
    windows.Paint();
  }
  for (SDL_Event& event : kept) SDL_PushEvent(&event);
  return outcome.id;
}

}  // namespace qv::platform
