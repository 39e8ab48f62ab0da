/*
 * Keeps the open menus as a stack in PopupState, the deepest last, and turns input into changes of
 * that stack. OpenPopup lays out the first menu; keys and mnemonics act on the deepest one, while
 * the pointer first cuts the stack back to the menu it is over. An outcome with `closed` set tells
 * the caller to end the popup; choosing an item does not empty the stack itself. The state points
 * at the caller's table, which must outlive it.
 */
#include "platform/ui/menu_popup.h"

#include <algorithm>
#include <cctype>

#include "base/text_encoding.h"

namespace qv::platform {

namespace {

constexpr int kCheckColumn = 24;   // the check mark's column left of the caption
constexpr int kArrowColumn = 24;   // the sub-menu arrow's column on the right
constexpr int kShortcutGap = 24;
constexpr int kMinimumWidth = 100;

const std::vector<MenuEntry>& EntriesOf(const PopupState& state, const OpenMenu& menu) {
  return state.table->slots[static_cast<size_t>(menu.slot)].entries;
}

bool IsSeparator(const MenuEntry& entry) { return entry.caption.empty(); }

// A sub-menu number of 0 or less means none. A number whose slot is not made does not count
// either, so Choose then treats the entry as an ordinary item.
bool OpensSubmenu(const PopupState& state, const MenuEntry& entry) {
  return !IsSeparator(entry) && entry.submenu > 0 && entry.submenu < kMenuTableSlots &&
         state.table->slots[static_cast<size_t>(entry.submenu)].made;
}

OpenMenu LayOut(const PopupState& state, int slot, int x, int y) {
  OpenMenu menu;
  menu.slot = slot;
  int width = kMinimumWidth, height = 2;
  for (const MenuEntry& entry : state.table->slots[static_cast<size_t>(slot)].entries) {
    const int row_height = IsSeparator(entry) ? kMenuSeparatorHeight : kMenuRowHeight;
    // The width stays 0 until every caption is measured. Heights run on from 2: item, separator,
    // item gives rows at 2, 24 and 33, and a menu 57 high.
    menu.rows.push_back(FormRect{2, height, 0, row_height});
    height += row_height;
    if (IsSeparator(entry)) continue;
    std::string shortcut;
    const std::string shown = ShownCaption(entry.caption, nullptr, &shortcut);
    const int text = state.text_width(shown) + (shortcut.empty() ? 0 : kShortcutGap + state.text_width(shortcut));
    // A caption of 80 pixels with a shortcut of 40 makes a text of 144 and a menu of 24 + 144 + 24
    // + 4 = 196.
    width = std::max(width, kCheckColumn + text + kArrowColumn + 4);
  }
  height += 2;
  for (FormRect& row : menu.rows) row.width = width - 4;
  // On the screen: moved left and up where it would run off.
  const FormRect& screen = state.screen;
  // The left and top limits are applied last, so a menu larger than the screen keeps its top-left
  // corner visible. On a screen from 0 to 800, a menu 196 wide asked for at 700 moves to 604.
  x = std::max(screen.x, std::min(x, screen.x + screen.width - width));
  y = std::max(screen.y, std::min(y, screen.y + screen.height - height));
  menu.rect = FormRect{x, y, width, height};
  return menu;
}

// Opens the sub-menu of the selected entry of the deepest menu, beside it.
bool OpenSelectedSubmenu(PopupState& state) {
  const OpenMenu& parent = state.open.back();
  if (parent.selected < 0) return false;
  const MenuEntry& entry = EntriesOf(state, parent)[static_cast<size_t>(parent.selected)];
  if (!OpensSubmenu(state, entry) || !entry.enabled) return false;
  const FormRect& row = parent.rows[static_cast<size_t>(parent.selected)];
  // Overlaps the parent by 3 pixels. The 2 taken off y is the child's own top margin, so its first
  // row lies level with the parent's row.
  OpenMenu child = LayOut(state, entry.submenu, parent.rect.x + parent.rect.width - 3, parent.rect.y + row.y - 2);
  // No room on the right: the left side of the parent.
  if (child.rect.x < parent.rect.x + parent.rect.width - 3) {
    child.rect.x = std::max(state.screen.x, parent.rect.x - child.rect.width + 3);
  }
  // The push may move the vector's elements, so `parent` and `row` must not be used after it. The
  // child starts with nothing selected; the keyboard callers select its first row themselves.
  state.open.push_back(std::move(child));
  return true;
}

void MoveSelection(PopupState& state, int step) {
  OpenMenu& menu = state.open.back();
  const std::vector<MenuEntry>& entries = EntriesOf(state, menu);
  const int count = static_cast<int>(entries.size());
  // With nothing selected the search starts just outside the list, so that a step down lands on
  // the first entry and a step up on the last.
  int index = menu.selected < 0 ? (step > 0 ? -1 : count) : menu.selected;
  // Tries each entry once at most: an empty menu, or one of separators alone, keeps its selection.
  // Greyed items are not skipped.
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    if (!IsSeparator(entries[static_cast<size_t>(index)])) {
      menu.selected = index;
      return;
    }
  }
}

// Choosing the entry `index` of the deepest menu.
PopupOutcome Choose(PopupState& state, int index) {
  OpenMenu& menu = state.open.back();
  // Set before anything else, since OpenSelectedSubmenu reads the selection. It also moves the
  // highlight onto a greyed item that is then not chosen.
  menu.selected = index;
  const MenuEntry& entry = EntriesOf(state, menu)[static_cast<size_t>(index)];
  if (IsSeparator(entry) || !entry.enabled) return {};  // greyed items and separators choose nothing
  if (OpensSubmenu(state, entry)) {
    OpenSelectedSubmenu(state);
    return {};
  }
  return PopupOutcome{true, entry.id};
}

// The open menu and row at a screen point: {menu, row}, -1 where none.
std::pair<int, int> HitTest(const PopupState& state, int x, int y) {
  // Deepest first, because a sub-menu lies over its parent's edge and must win there.
  for (int m = static_cast<int>(state.open.size()) - 1; m >= 0; --m) {
    const OpenMenu& menu = state.open[static_cast<size_t>(m)];
    if (!menu.rect.Contains(x, y)) continue;
    for (size_t r = 0; r < menu.rows.size(); ++r) {
      if (menu.rows[r].Contains(x - menu.rect.x, y - menu.rect.y)) return {m, static_cast<int>(r)};
    }
    // On the menu's margin but on no row: a click here does nothing, whereas one outside all menus
    // closes them.
    return {m, -1};
  }
  return {-1, -1};
}

}  // namespace

std::string ShownCaption(std::string_view cp932, size_t* mnemonic_at, std::string* shortcut) {
  std::string_view caption = cp932;
  std::string tail;
  // Split before the conversion; a tab is never the second byte of a CP932 character. Without a
  // tab the shortcut comes back empty.
  if (const size_t tab = caption.find('\t'); tab != std::string_view::npos) {
    tail = Cp932ToUtf8Lossy(caption.substr(tab + 1));
    caption = caption.substr(0, tab);
  }
  if (shortcut != nullptr) *shortcut = tail;
  std::string shown = Cp932ToUtf8Lossy(caption);
  size_t marked = std::string::npos;
  // "&&" is a literal ampersand; "&x" marks x. ASCII only: a UTF-8 trail
  // byte is never '&'.
  for (size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '&') continue;
    // After the erase the loop steps over the character that moved into its place, which is how
    // "A&&B" keeps one ampersand. "Save &As" becomes "Save As" with the mark at 5. The first mark
    // wins, and a trailing "&" just disappears.
    shown.erase(at, 1);
    if (at < shown.size() && shown[at] != '&' && marked == std::string::npos) marked = at;
  }
  if (mnemonic_at != nullptr) *mnemonic_at = marked;
  return shown;
}

PopupState OpenPopup(const MenuTable& table, int slot, int x, int y, const FormRect& screen,
                     std::function<int(std::string_view)> text_width) {
  PopupState state;
  state.table = &table;
  state.screen = screen;
  state.text_width = std::move(text_width);
  // A bad or unmade slot gives a state with no open menu, which PressPopupKey reports as closed.
  if (slot < 0 || slot >= kMenuTableSlots || !table.slots[static_cast<size_t>(slot)].made) return state;
  state.open.push_back(LayOut(state, slot, x, y));
  return state;
}

PopupOutcome PressPopupKey(PopupState& state, FormKey key) {
  if (state.open.empty()) return PopupOutcome{true, 0};
  OpenMenu& menu = state.open.back();
  switch (key) {
    case FormKey::kDown:
    case FormKey::kTab: MoveSelection(state, 1); return {};
    case FormKey::kUp:
    case FormKey::kBackTab: MoveSelection(state, -1); return {};
    // Dropping the selection first makes the search start from the outside, so it finds the first
    // entry that is no separator.
    case FormKey::kHome: menu.selected = -1; MoveSelection(state, 1); return {};
    case FormKey::kEnd: menu.selected = -1; MoveSelection(state, -1); return {};
    case FormKey::kRight:
      if (OpenSelectedSubmenu(state)) {
        MoveSelection(state, 1);
        return {};
      }
      // Right on a row without a sub-menu leaves for the next bar menu from any depth; Left does
      // so only from the first menu.
      return state.from_menu_bar ? PopupOutcome{true, 0, 1} : PopupOutcome{};
    case FormKey::kLeft:
      if (state.open.size() > 1) {
        state.open.pop_back();
        return {};
      }
      return state.from_menu_bar ? PopupOutcome{true, 0, -1} : PopupOutcome{};
    case FormKey::kEscape:
      // One level at a time; the last closes the popup with nothing chosen.
      state.open.pop_back();
      return state.open.empty() ? PopupOutcome{true, 0} : PopupOutcome{};
    case FormKey::kEnter:
    case FormKey::kSpace: {
      if (menu.selected < 0) return {};
      const size_t depth = state.open.size();
      PopupOutcome outcome = Choose(state, menu.selected);
      // A deeper stack means that Choose opened a sub-menu; by keyboard its first usable row is
      // selected at once.
      if (state.open.size() > depth) MoveSelection(state, 1);
      return outcome;
    }
    default: return {};
  }
}

PopupOutcome PressPopupMnemonic(PopupState& state, char letter) {
  if (state.open.empty()) return {};
  const OpenMenu& menu = state.open.back();
  const std::vector<MenuEntry>& entries = EntriesOf(state, menu);
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = std::string::npos;
    const std::string shown = ShownCaption(entries[i].caption, &at, nullptr);
    // The cast keeps bytes above 0x7F from reaching toupper as negative values. The first matching
    // entry decides, even when it is greyed and nothing is chosen.
    if (at != std::string::npos && std::toupper(static_cast<unsigned char>(shown[at])) == wanted) {
      const size_t depth = state.open.size();
      PopupOutcome outcome = Choose(state, static_cast<int>(i));
      if (state.open.size() > depth) MoveSelection(state, 1);
      return outcome;
    }
  }
  return {};
}

void HoverPopup(PopupState& state, int x, int y) {
  const auto [m, row] = HitTest(state, x, y);
  if (m < 0 || row < 0) return;
  // Must come first, since OpenSelectedSubmenu works on the last menu. Moving within one parent
  // row therefore drops its sub-menu and lays it out again.
  state.open.resize(static_cast<size_t>(m) + 1);  // a deeper menu closes when its parent's row changes
  OpenMenu& menu = state.open.back();
  if (IsSeparator(EntriesOf(state, menu)[static_cast<size_t>(row)])) return;
  menu.selected = row;
  OpenSelectedSubmenu(state);
}

PopupOutcome ClickPopup(PopupState& state, int x, int y) {
  const auto [m, row] = HitTest(state, x, y);
  if (m < 0) return PopupOutcome{true, 0};
  if (row < 0) return {};
  state.open.resize(static_cast<size_t>(m) + 1);
  return Choose(state, row);
}

std::vector<FormRect> LayOutMenuBar(const MenuTable& table, int slot,
                                    const std::function<int(std::string_view)>& text_width) {
  constexpr int kTitlePadding = 7;
  std::vector<FormRect> titles;
  if (slot < 0 || slot >= kMenuTableSlots) return titles;
  int x = 0;
  for (const MenuEntry& entry : table.slots[static_cast<size_t>(slot)].entries) {
    // A separator still gets a rectangle, of width 0, so that title indices stay equal to entry
    // indices. A caption 30 pixels wide takes 44.
    const int width = entry.caption.empty() ? 0 : text_width(ShownCaption(entry.caption, nullptr, nullptr)) + 2 * kTitlePadding;
    titles.push_back(FormRect{x, 0, width, kMenuBarHeight});
    x += width;
  }
  return titles;
}

int MenuBarTitleAt(const std::vector<FormRect>& titles, int x, int y) {
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].width > 0 && titles[i].Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

int NextMenuBarTitle(const MenuTable& table, int slot, int current, int step) {
  const std::vector<MenuEntry>& entries = table.slots[static_cast<size_t>(slot)].entries;
  const int count = static_cast<int>(entries.size());
  int index = current;
  for (int tried = 0; tried < count; ++tried) {
    // The second modulo brings a negative remainder back into range: from 0 a step of -1 among 5
    // entries gives -1, then 4. The slot is used as an index unchecked, so it must be valid.
    index = ((index + step) % count + count) % count;
    if (!entries[static_cast<size_t>(index)].caption.empty()) return index;
  }
  return current;
}

}  // namespace qv::platform
