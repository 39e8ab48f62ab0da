/*
 * Paints menus from rectangles laid out beforehand, back to front: face, highlight, then check,
 * text and arrow on top. Nothing is measured anew except the shortcut's width, needed to align it
 * right. Entries and rectangles are matched by index, and the loops stop at the shorter list.
 */
#include "platform/ui/menu_painter.h"

#include <algorithm>
#include <string>

namespace qv::platform {

namespace {

constexpr uint32_t kMenuFace = 0xF2F2F2;
constexpr uint32_t kMenuBorder = 0x979797;
constexpr uint32_t kHighlight = 0x91C9F7;
constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kGreyInk = 0x6D6D6D;
constexpr uint32_t kSeparator = 0xD7D7D7;

// A check mark: two strokes of a tick, 2 pixels thick.
void PaintCheck(UiPixels& pixels, int x, int y, uint32_t rgb) {
  // The short stroke goes down to y + 2 and the long one climbs from there to y - 3, so the tick
  // covers rows y - 3 to y + 3.
  for (int i = 0; i < 3; ++i) FillUiRect(pixels, x + i, y + i, 2, 2, rgb);
  for (int i = 0; i < 6; ++i) FillUiRect(pixels, x + 3 + i, y + 2 - i, 2, 2, rgb);
}

// A small right-pointing triangle.
void PaintArrow(UiPixels& pixels, int x, int y, uint32_t rgb) {
  // Columns 8, 6, 4 and 2 pixels high, each starting one row lower, keep the tip centred.
  for (int i = 0; i < 4; ++i) FillUiRect(pixels, x + i, y + i, 1, 8 - 2 * i, rgb);
}

}  // namespace

void PaintOpenMenu(const PopupState& state, size_t index, UiFont& font, UiPixels& pixels) {
  const OpenMenu& menu = state.open[index];
  // The whole area takes the border colour first; the face, one pixel smaller on every side,
  // leaves it as a frame.
  FillUiRect(pixels, 0, 0, pixels.width, pixels.height, kMenuBorder);
  FillUiRect(pixels, 1, 1, pixels.width - 2, pixels.height - 2, kMenuFace);
  const std::vector<MenuEntry>& entries = state.table->slots[static_cast<size_t>(menu.slot)].entries;
  const UiClip clip{1, 1, pixels.width - 2, pixels.height - 2};
  for (size_t i = 0; i < entries.size() && i < menu.rows.size(); ++i) {
    const MenuEntry& entry = entries[i];
    const FormRect& row = menu.rows[i];
    if (entry.caption.empty()) {
      // The line starts at the caption column: a row at x 2, 96 wide, gets a line from 26 up to
      // 94.
      FillUiRect(pixels, row.x + 24, row.y + row.height / 2, row.width - 28, 1, kSeparator);
      continue;
    }
    if (static_cast<int>(i) == menu.selected) FillUiRect(pixels, row.x, row.y, row.width, row.height, kHighlight);
    const uint32_t ink = entry.enabled ? kInk : kGreyInk;
    const int text_y = row.y + (row.height - font.line_height()) / 2 + 1;
    if (entry.checked) PaintCheck(pixels, row.x + 7, row.y + row.height / 2 - 2, ink);
    size_t mnemonic = std::string::npos;
    std::string shortcut;
    const std::string shown = ShownCaption(entry.caption, &mnemonic, &shortcut);
    font.Draw(pixels, clip, row.x + 24, text_y, shown, ink, mnemonic);
    // Ends 24 pixels before the row's right edge, the room the layout keeps for the arrow.
    if (!shortcut.empty()) {
      font.Draw(pixels, clip, row.x + row.width - 24 - font.Width(shortcut), text_y, shortcut, ink);
    }
    if (entry.submenu > 0) PaintArrow(pixels, row.x + row.width - 14, row.y + row.height / 2 - 4, ink);
  }
}

void PaintMenuBar(const MenuTable& table, int slot, const std::vector<FormRect>& titles, int highlighted, UiFont& font,
                  UiPixels& pixels) {
  FillUiRect(pixels, 0, 0, pixels.width, pixels.height, kMenuFace);
  FillUiRect(pixels, 0, pixels.height - 1, pixels.width, 1, kSeparator);
  const std::vector<MenuEntry>& entries = table.slots[static_cast<size_t>(slot)].entries;
  const UiClip clip{0, 0, pixels.width, pixels.height};
  for (size_t i = 0; i < entries.size() && i < titles.size(); ++i) {
    const FormRect& title = titles[i];
    if (title.width == 0) continue;
    // One pixel short, so that the highlight leaves the line along the bar's bottom visible.
    if (static_cast<int>(i) == highlighted) FillUiRect(pixels, title.x, title.y, title.width, title.height - 1, kHighlight);
    size_t mnemonic = std::string::npos;
    const std::string shown = ShownCaption(entries[i].caption, &mnemonic, nullptr);
    font.Draw(pixels, clip, title.x + 7, title.y + (title.height - font.line_height()) / 2 + 1, shown,
              entries[i].enabled ? kInk : kGreyInk, mnemonic);
  }
}

}  // namespace qv::platform
