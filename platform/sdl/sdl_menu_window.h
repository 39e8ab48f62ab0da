// Popup menus on SDL: each open menu of the cascade is a borderless popup
// window of its own over the owner; the user's keys (wherever SDL delivers
// them) and clicks drive the cascade until an item is chosen or the menu is
// dismissed.
#pragma once

#include <cstdint>

#include <vector>

#include "platform/menus.h"
#include "platform/ui/dialog_form.h"

struct SDL_Window;

namespace qv::platform {

// Shows the menu of `slot` of `table` at `client_point` of `owner` and
// waits: the chosen item's id, or 0 when nothing was chosen (or no menu
// could be shown).
uint32_t RunSdlPopup(const MenuTable& table, int slot, SDL_Window* owner, ScreenPoint client_point);

// A menu bar: the full-screen menu strip, in a borderless window of its
// own at a screen place, or the bar across the top rows of an engine
// window, drawn into that window's surface (the window keeps its client
// below it). Track runs the bar from one of its titles (the one clicked, or
// the one whose mnemonic was typed) with its drop-downs until a choice is
// made or the user leaves it.
class SdlMenuBar {
 public:
  // The strip: its own window, made when first shown.
  SdlMenuBar(int x, int y, int width);
  // The bar inside `host` (not owned), across the host's width.
  explicit SdlMenuBar(SDL_Window* host);
  ~SdlMenuBar();
  SdlMenuBar(const SdlMenuBar&) = delete;
  SdlMenuBar& operator=(const SdlMenuBar&) = delete;

  // The bar shows the menu of slot 0 of a copy of `table` (taken now: the
  // engine may build its next table meanwhile). Null: an empty bar.
  void SetMenu(const MenuTable* table);
  bool HasMenu() const { return table_.slots[0].made; }
  // The strip's place on the screen.
  void Place(int x, int y, int width);
  void Show(bool shown);
  bool Shown() const { return shown_; }
  // The strip's own window and its id; null and 0 for the bar inside a
  // window.
  SDL_Window* Window() const { return window_; }
  uint32_t WindowId() const;
  // The title at a point of the bar, -1 for none.
  int TitleAt(int x, int y) const;
  // The title whose caption marks `letter` ("&F"), -1 for none.
  int TitleWithMnemonic(char letter) const;
  // Draws the bar again, `highlighted` (-1 none) shown pressed.
  void Paint(int highlighted = -1);
  // The chosen item's id, 0 for none.
  uint32_t Track(int title, bool by_keyboard);

 private:
  // The bar's rectangle on the screen.
  FormRect ScreenRect() const;
  SDL_Window* Target() const { return host_ != nullptr ? host_ : window_; }

  FormRect rect_;                // the strip's place
  SDL_Window* host_ = nullptr;   // the window the bar lives in, or null for the strip
  SDL_Window* window_ = nullptr; // the strip's own window
  bool shown_ = false;
  MenuTable table_;
  std::vector<FormRect> titles_;
};

}  // namespace qv::platform
