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

// A menu bar in a borderless window of its own at a screen place: the
// full-screen menu strip along the top of the screen. Track runs the bar
// from one of its titles (the one clicked, or the first for F10) with its
// drop-downs until a choice is made or the user leaves it.
class SdlMenuBar {
 public:
  SdlMenuBar(int x, int y, int width);
  ~SdlMenuBar();
  SdlMenuBar(const SdlMenuBar&) = delete;
  SdlMenuBar& operator=(const SdlMenuBar&) = delete;

  // The bar shows the menu of slot 0; `table` must outlive the bar or the
  // next call. Null: an empty bar.
  void SetMenu(const MenuTable* table);
  void Show(bool shown);
  uint32_t WindowId() const;
  // The title at a point of the bar, -1 for none.
  int TitleAt(int x, int y) const;
  // The chosen item's id, 0 for none.
  uint32_t Track(int title, bool by_keyboard);

 private:
  void Paint(int highlighted);

  FormRect rect_;
  SDL_Window* window_ = nullptr;
  const MenuTable* table_ = nullptr;
  std::vector<FormRect> titles_;
};

}  // namespace qv::platform
