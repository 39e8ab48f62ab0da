// Draws a dialog form into 32-bit pixels in the look of the desktop's
// classic dialogs: grey face, white edit fields, the default button
// outlined, the focus marked, and the input method's composition shown
// underlined at the caret.
#pragma once

#include <string_view>

#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_font.h"

namespace qv::platform {

// `pixels` is form.width x form.height.
void PaintForm(const DialogForm& form, UiFont& font, UiPixels& pixels, std::string_view composition = {});

// The caret of the focused edit control in client pixels (for placing the
// input method's window); nullopt-like {-1, -1} without one.
struct FormCaret {
  int x = -1, y = -1, height = 0;
};
FormCaret CaretOf(const DialogForm& form, UiFont& font);

}  // namespace qv::platform
