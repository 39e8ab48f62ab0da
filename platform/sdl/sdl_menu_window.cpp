#include "platform/sdl/sdl_menu_window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/sdl/sdl_dialog_window.h"
#include "platform/sdl/x11_window.h"
#include "platform/ui/menu_painter.h"
#include "platform/ui/menu_popup.h"

namespace qv::platform {

namespace {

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

// The bar a drop-down hangs from: a click or the pointer on another of its
// titles switches to that title's menu.
struct BarContext {
  Uint32 window_id = 0;
  FormRect rect;  // on the screen
  const std::vector<FormRect>* titles = nullptr;
  int current = -1;
};

struct LoopResult {
  PopupOutcome outcome;
  int switch_to = -1;     // a bar title the user went to
  bool clicked = false;   // by a click on it (else the pointer came over it)
};

FormRect DisplayBounds(SDL_Window* window) {
  SDL_Rect bounds{0, 0, 1920, 1080};
  SDL_GetDisplayBounds(window != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0, &bounds);
  return FormRect{bounds.x, bounds.y, bounds.w, bounds.h};
}

// The bar title under a screen point, -1 for none.
int BarTitleAt(const BarContext* bar, int x, int y) {
  if (bar == nullptr || !bar->rect.Contains(x, y)) return -1;
  return MenuBarTitleAt(*bar->titles, x - bar->rect.x, y - bar->rect.y);
}

// An event a menu's loop does not act on: the rest of the user's input
// while it is open is the menu's and goes; the others wait in `kept` for
// the game, an uncovered window drawn again meanwhile.
void SetAside(const SDL_Event& event, std::vector<SDL_Event>& kept) {
  switch (event.type) {
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return;
    case SDL_WINDOWEVENT: RepaintExposed(event); break;
    default: break;
  }
  kept.push_back(event);
}

LoopResult RunPopupLoop(PopupState& state, UiFont& font, SDL_Window* owner, const BarContext* bar) {
  PopupWindows windows(state, font);
  std::vector<SDL_Event> kept;  // what is not the menu's, delivered afterwards
  LoopResult result;
  const Uint32 opened = SDL_GetTicks();
  windows.Sync();
  windows.Paint();
  while (!result.outcome.closed && result.switch_to < 0) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) == 0) {
      windows.Paint();
      continue;
    }
    switch (event.type) {
      case SDL_KEYDOWN:
        // Keys reach the menu whichever window SDL gives them to.
        if (std::optional<FormKey> key = SdlFormKey(event.key.keysym)) {
          result.outcome = PressPopupKey(state, *key);
        } else if (event.key.keysym.sym == SDLK_SPACE) {
          result.outcome = PressPopupKey(state, FormKey::kSpace);
        } else if (event.key.keysym.sym < 128 && std::isalnum(static_cast<int>(event.key.keysym.sym))) {
          result.outcome = PressPopupMnemonic(state, static_cast<char>(event.key.keysym.sym));
        }
        break;
      case SDL_MOUSEMOTION: {
        const auto [x, y] = windows.ScreenPointOf(event.motion.windowID, event.motion.x, event.motion.y);
        const int title = BarTitleAt(bar, x, y);
        if (title >= 0 && title != bar->current) {
          result.switch_to = title;
        } else {
          HoverPopup(state, x, y);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        const auto [x, y] = windows.ScreenPointOf(event.button.windowID, event.button.x, event.button.y);
        const int title = BarTitleAt(bar, x, y);
        if (title >= 0 && title != bar->current) {
          result.switch_to = title;
          result.clicked = true;
        } else {
          // A click on the open menu's own title closes it, as one outside.
          result.outcome = ClickPopup(state, x, y);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        // The owner losing the keyboard to another program while the menu is
        // open closes it (a loss from before it opened is not its concern).
        if (owner != nullptr && event.window.windowID == SDL_GetWindowID(owner) &&
            event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && SDL_TICKS_PASSED(event.window.timestamp, opened) &&
            SDL_GetKeyboardFocus() == nullptr) {
          result.outcome = PopupOutcome{true, 0, 0};
        } else {
          SetAside(event, kept);
        }
        break;
      default:
        SetAside(event, kept);
        break;
    }
    windows.Sync();
    windows.Paint();
  }
  for (SDL_Event& event : kept) SDL_PushEvent(&event);
  return result;
}

// A title of the bar highlighted without a drop-down (a command on the bar
// itself, or a greyed title) that the pointer or the arrows came to: it
// waits for the user to choose it (a click, Enter), go on (arrows, the
// pointer over another title) or leave (Escape, a click elsewhere).
struct TitleStep {
  bool choose = false;
  bool close = false;
  int move = 0;
  int switch_to = -1;
  bool clicked = false;
};

TitleStep RunTitleLoop(const BarContext& bar) {
  std::vector<SDL_Event> kept;
  TitleStep step;
  const auto screen_point = [](Uint32 window_id, int x, int y) {
    int wx = 0, wy = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(window_id)) SDL_GetWindowPosition(window, &wx, &wy);
    return std::pair<int, int>{wx + x, wy + y};
  };
  while (!step.choose && !step.close && step.move == 0 && step.switch_to < 0) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
    switch (event.type) {
      case SDL_KEYDOWN:
        if (std::optional<FormKey> key = SdlFormKey(event.key.keysym)) {
          if (*key == FormKey::kLeft) step.move = -1;
          if (*key == FormKey::kRight) step.move = 1;
          if (*key == FormKey::kEnter || *key == FormKey::kDown) step.choose = true;
          if (*key == FormKey::kEscape) step.close = true;
        }
        break;
      case SDL_MOUSEMOTION: {
        const auto [x, y] = screen_point(event.motion.windowID, event.motion.x, event.motion.y);
        const int title = BarTitleAt(&bar, x, y);
        if (title >= 0 && title != bar.current) step.switch_to = title;
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        const auto [x, y] = screen_point(event.button.windowID, event.button.x, event.button.y);
        const int title = BarTitleAt(&bar, x, y);
        if (title == bar.current) {
          step.choose = true;
        } else if (title >= 0) {
          step.switch_to = title;
          step.clicked = true;
        } else {
          step.close = true;
        }
        break;
      }
      default:
        SetAside(event, kept);
        break;
    }
  }
  for (SDL_Event& event : kept) SDL_PushEvent(&event);
  return step;
}

}  // namespace

uint32_t RunSdlPopup(const MenuTable& table, int slot, SDL_Window* owner, ScreenPoint client_point) {
  UiFont* font = SdlDialogFont();
  if (font == nullptr) return 0;
  int ox = 0, oy = 0;
  if (owner != nullptr) SDL_GetWindowPosition(owner, &ox, &oy);
  PopupState state = OpenPopup(table, slot, ox + client_point.x, oy + client_point.y, DisplayBounds(owner),
                               [font](std::string_view text) { return font->Width(text); });
  if (state.open.empty()) return 0;
  return RunPopupLoop(state, *font, owner, nullptr).outcome.id;
}

SdlMenuBar::SdlMenuBar(int x, int y, int width) : rect_{x, y, width, kMenuBarHeight} {}

SdlMenuBar::SdlMenuBar(SDL_Window* host) : host_(host) {}

SdlMenuBar::~SdlMenuBar() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void SdlMenuBar::SetMenu(const MenuTable* table) {
  table_ = table != nullptr ? *table : MenuTable{};
  UiFont* font = SdlDialogFont();
  titles_.clear();
  if (table_.slots[0].made && font != nullptr) {
    titles_ = LayOutMenuBar(table_, 0, [font](std::string_view text) { return font->Width(text); });
  }
  Paint(-1);
}

void SdlMenuBar::Place(int x, int y, int width) {
  rect_ = FormRect{x, y, std::max(1, width), kMenuBarHeight};
  if (window_ != nullptr) {
    SDL_SetWindowPosition(window_, rect_.x, rect_.y);
    SDL_SetWindowSize(window_, rect_.width, rect_.height);
  }
}

void SdlMenuBar::Show(bool shown) {
  if (host_ != nullptr) return;  // the bar inside a window shows with it
  if (shown && window_ == nullptr) {
    // A popup-menu window takes no keyboard focus from the game's window
    // and no place in the task bar.
    window_ = SDL_CreateWindow("qv menu bar", rect_.x, rect_.y, rect_.width, rect_.height,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR |
                                   SDL_WINDOW_ALWAYS_ON_TOP);
  }
  shown_ = shown && window_ != nullptr;
  if (window_ == nullptr) return;
  if (shown) {
    // Mapped on top; never raised by asking for activation, which would
    // take the keyboard from the game's window.
    SDL_ShowWindow(window_);
    Paint(-1);
  } else {
    SDL_HideWindow(window_);
  }
}

uint32_t SdlMenuBar::WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

int SdlMenuBar::TitleAt(int x, int y) const { return MenuBarTitleAt(titles_, x, y); }

int SdlMenuBar::TitleWithMnemonic(char letter) const {
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::vector<MenuEntry>& entries = table_.slots[0].entries;
  for (size_t i = 0; i < entries.size() && i < titles_.size(); ++i) {
    size_t at = std::string::npos;
    const std::string shown = ShownCaption(entries[i].caption, &at, nullptr);
    if (at != std::string::npos && std::toupper(static_cast<unsigned char>(shown[at])) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

FormRect SdlMenuBar::ScreenRect() const {
  if (host_ == nullptr) return rect_;
  // SDL places a window by its drawable area, whose top rows the bar takes.
  FormRect rect{0, 0, 0, kMenuBarHeight};
  SDL_GetWindowPosition(host_, &rect.x, &rect.y);
  int height = 0;
  SDL_GetWindowSize(host_, &rect.width, &height);
  return rect;
}

void SdlMenuBar::Paint(int highlighted) {
  UiFont* font = SdlDialogFont();
  SDL_Window* target = Target();
  if (target == nullptr || font == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(target);
  if (surface == nullptr) return;
  const int width = host_ != nullptr ? surface->w : rect_.width;
  const int height = std::min(kMenuBarHeight, surface->h);
  if (width <= 0 || height <= 0) return;
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * kMenuBarHeight * 4, 0);
  UiPixels pixels{bgra.data(), width, kMenuBarHeight, width * 4};
  if (table_.slots[0].made) {
    PaintMenuBar(table_, 0, titles_, highlighted, *font, pixels);
  } else {
    FillUiRect(pixels, 0, 0, width, kMenuBarHeight, 0xF2F2F2);
  }
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(bgra.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source != nullptr) {
    SDL_Rect rows{0, 0, width, height};
    SDL_BlitSurface(source, nullptr, surface, &rows);
    SDL_UpdateWindowSurfaceRects(target, &rows, 1);
    SDL_FreeSurface(source);
  }
}

uint32_t SdlMenuBar::Track(int title, bool by_keyboard) {
  UiFont* font = SdlDialogFont();
  if (!table_.slots[0].made || font == nullptr || title < 0 || title >= static_cast<int>(titles_.size())) return 0;
  const std::vector<MenuEntry>& entries = table_.slots[0].entries;
  uint32_t chosen = 0;
  // Whether the user asked for this title itself (a click, its mnemonic),
  // rather than passing over it with the pointer or the arrows.
  bool asked_for = true;
  for (;;) {
    Paint(title);
    const MenuEntry& entry = entries[static_cast<size_t>(title)];
    const bool has_menu =
        entry.submenu > 0 && entry.submenu < kMenuTableSlots && table_.slots[static_cast<size_t>(entry.submenu)].made;
    const bool is_command = !has_menu && entry.enabled && !entry.caption.empty();
    const FormRect place = ScreenRect();
    const BarContext bar{SDL_GetWindowID(Target()), place, &titles_, title};
    if (!has_menu || !entry.enabled) {
      // A command on the bar itself runs when asked for; passed over, it
      // (or a greyed title) stays highlighted until the user acts.
      if (asked_for) {
        chosen = is_command ? entry.id : 0;
        break;
      }
      // No menu window is open to take the keys: the window the bar lives
      // in has them again.
      if (host_ != nullptr) ReturnX11Focus(host_, nullptr);
      const TitleStep step = RunTitleLoop(bar);
      if (step.choose && is_command) {
        chosen = entry.id;
        break;
      }
      if (step.close) break;
      if (step.switch_to >= 0) {
        title = step.switch_to;
        asked_for = step.clicked;
        by_keyboard = false;
      } else if (step.move != 0) {
        title = NextMenuBarTitle(table_, 0, title, step.move);
        by_keyboard = true;
      }
      continue;
    }
    const FormRect& at = titles_[static_cast<size_t>(title)];
    PopupState state = OpenPopup(table_, entry.submenu, place.x + at.x, place.y + place.height, DisplayBounds(Target()),
                                 [font](std::string_view text) { return font->Width(text); });
    state.from_menu_bar = true;
    // Opened from the keyboard, the first item is highlighted.
    if (by_keyboard) PressPopupKey(state, FormKey::kHome);
    // The strip's window never takes the keyboard: no owner whose focus
    // would close the menu. The window the bar lives in is its owner.
    const LoopResult result = RunPopupLoop(state, *font, host_, &bar);
    if (result.switch_to >= 0) {
      title = result.switch_to;
      asked_for = result.clicked;
      by_keyboard = false;
    } else if (result.outcome.move != 0) {
      title = NextMenuBarTitle(table_, 0, title, result.outcome.move);
      asked_for = false;
      by_keyboard = true;
    } else {
      chosen = result.outcome.id;
      break;
    }
  }
  Paint(-1);
  return chosen;
}

}  // namespace qv::platform
