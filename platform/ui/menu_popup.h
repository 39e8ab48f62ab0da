// Popup and drop-down menus as plain data: the cascade of open menus of a
// menu table, laid out on the screen, with the desktop's keyboard and
// mouse behaviour (arrows, Enter, Escape, mnemonics, sub-menus opening to
// the side). A back end draws each open menu and feeds it the user's
// input; nothing here knows of a window system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menus.h"
#include "platform/ui/dialog_form.h"

namespace qv::platform {

inline constexpr int kMenuRowHeight = 22;
inline constexpr int kMenuSeparatorHeight = 9;

struct OpenMenu {
  int slot = 0;
  int selected = -1;          // entry index, -1 none
  FormRect rect;              // on the screen
  std::vector<FormRect> rows; // one per entry, relative to `rect`
};

struct PopupState {
  const MenuTable* table = nullptr;
  std::vector<OpenMenu> open;  // the first is the menu shown; each next one a sub-menu of the one before
  FormRect screen;             // where menus must stay
  std::function<int(std::string_view)> text_width;  // UTF-8 text in pixels
  // A drop-down of a menu bar: Left and Right in its first menu go to the
  // bar's neighbouring menus.
  bool from_menu_bar = false;
};

struct PopupOutcome {
  bool closed = false;
  uint32_t id = 0;  // the chosen item; 0 when closed with nothing chosen
  int move = 0;     // a drop-down closed to open the bar's menu on the left (-1) or right (+1)
};

inline constexpr int kMenuBarHeight = 20;

// The titles of a menu bar (the entries of `slot`) side by side from the
// bar's left edge, in bar coordinates; a separator takes no room.
std::vector<FormRect> LayOutMenuBar(const MenuTable& table, int slot,
                                    const std::function<int(std::string_view)>& text_width);
// The title under a bar point, -1 for none.
int MenuBarTitleAt(const std::vector<FormRect>& titles, int x, int y);
// The next title from `current` in `step` direction that is not a
// separator, wrapping round; `current` when there is none.
int NextMenuBarTitle(const MenuTable& table, int slot, int current, int step);

// Opens the menu of `slot` with its top-left corner at `at` (moved so that it
// stays on the screen).
PopupState OpenPopup(const MenuTable& table, int slot, int x, int y, const FormRect& screen,
                     std::function<int(std::string_view)> text_width);

PopupOutcome PressPopupKey(PopupState& state, FormKey key);
// A letter: the item of the deepest menu whose caption marks it ("&F").
PopupOutcome PressPopupMnemonic(PopupState& state, char letter);
// The pointer at a screen point: highlights the row under it and opens its
// sub-menu.
void HoverPopup(PopupState& state, int x, int y);
// A click at a screen point: chooses an item, opens a sub-menu, or closes
// every menu when it falls outside them all.
PopupOutcome ClickPopup(PopupState& state, int x, int y);

// The caption as shown (UTF-8, "&" marks taken out) and the byte offset of
// the marked character in it (npos for none); the part after a tab, the
// shortcut text, in `shortcut`.
std::string ShownCaption(std::string_view cp932, size_t* mnemonic_at, std::string* shortcut);

}  // namespace qv::platform
