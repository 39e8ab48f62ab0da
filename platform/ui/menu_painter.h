// Draws one open menu of a popup cascade, and a menu bar, into 32-bit
// pixels: captions, check marks, sub-menu arrows, separators, greyed items
// and the highlighted row.
#pragma once

#include "platform/ui/menu_popup.h"
#include "platform/ui/ui_font.h"

namespace qv::platform {

// `pixels` is the size of the open menu's rectangle.
void PaintOpenMenu(const PopupState& state, size_t index, UiFont& font, UiPixels& pixels);

// The bar of `slot`'s titles across `pixels`, `highlighted` (-1 none)
// shown pressed.
void PaintMenuBar(const MenuTable& table, int slot, const std::vector<FormRect>& titles, int highlighted, UiFont& font,
                  UiPixels& pixels);

}  // namespace qv::platform
