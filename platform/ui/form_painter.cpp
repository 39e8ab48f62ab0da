/*
 * Draws a DialogForm into a pixel buffer: the background first, then the controls in list order,
 * each by the routine for its kind. Nothing is remembered between calls; wrapping, scrolling and
 * the caret's place are worked out anew from the form and the font. Edit fields hold CP932 text
 * with byte offsets, so ViewOf converts them to UTF-8 before anything is measured or drawn.
 * Painting an edit field and reporting its caret both go through ViewOf and ScrollOf, which keeps
 * the input method's window at the caret that is drawn.
 */
#include "platform/ui/form_painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "platform/ui/dialog_layouts.h"

namespace qv::platform {

namespace {

constexpr uint32_t kFace = 0xF0F0F0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kGreyInk = 0xA0A0A0;
constexpr uint32_t kBorder = 0x7A7A7A;
constexpr uint32_t kButtonFace = 0xE1E1E1;
constexpr uint32_t kButtonBorder = 0x8C8781;
constexpr uint32_t kAccent = 0x0078D7;
constexpr uint32_t kSelectedPale = 0xCCE8FF;

// The four bars lie inside the rectangle and overlap at the corners, so a frame does not spill
// onto its neighbours.
void Frame(UiPixels& pixels, const FormRect& r, uint32_t rgb, int thickness = 1) {
  FillUiRect(pixels, r.x, r.y, r.width, thickness, rgb);
  FillUiRect(pixels, r.x, r.y + r.height - thickness, r.width, thickness, rgb);
  FillUiRect(pixels, r.x, r.y, thickness, r.height, rgb);
  FillUiRect(pixels, r.x + r.width - thickness, r.y, thickness, r.height, rgb);
}

// Every other pixel, as the desktop marks the focus inside a button.
void DottedFrame(UiPixels& pixels, const FormRect& r) {
  // Dots start at the top left corner and stand two pixels apart. In a frame 69 wide, the last one
  // is at offset 68, which is also the right-hand column.
  for (int x = r.x; x < r.x + r.width; x += 2) {
    FillUiRect(pixels, x, r.y, 1, 1, kInk);
    FillUiRect(pixels, x, r.y + r.height - 1, 1, 1, kInk);
  }
  for (int y = r.y; y < r.y + r.height; y += 2) {
    FillUiRect(pixels, r.x, y, 1, 1, kInk);
    FillUiRect(pixels, r.x + r.width - 1, y, 1, 1, kInk);
  }
}

// Takes `inset` off each side, so a 75 by 23 button with inset 2 leaves a clip of 71 by 19 that
// spares the border.
UiClip Inside(const FormRect& r, int inset) {
  return UiClip{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
}

// Splits at newlines only and does not wrap. Empty text gives one empty line and a final newline
// gives an empty last line, so a caret standing there has a line to belong to.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// A disc of the icon's colour with a sign drawn on it, or the warning
// triangle.
void PaintIcon(UiPixels& pixels, const FormControl& control, UiFont& font) {
  const FormRect& r = control.rect;
  const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0, radius = r.width / 2.0;
  uint32_t colour = kAccent;
  // Information keeps this sign and the accent colour; a question changes the sign alone.
  const char* sign = "i";
  switch (control.icon) {
    case FormIcon::kError: colour = 0xE81123; sign = "×"; break;
    case FormIcon::kWarning: colour = 0xFFB900; sign = "!"; break;
    case FormIcon::kQuestion: sign = "?"; break;
    default: break;
  }
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      // Tested at the pixel's centre, hence the 0.5, which keeps the disc symmetrical in its
      // rectangle.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      bool inside = dx * dx + dy * dy <= radius * radius;
      if (control.icon == FormIcon::kWarning) {
        // A triangle standing on the bottom edge.
        const double from_top = y + 0.5 - r.y;
        // The half width grows by 0.58 per row, close to an equal-sided triangle. The first row
        // allows 0.29 and stays empty, as the nearest centres are 0.5 away; the second allows 0.87
        // and gets two pixels.
        inside = std::fabs(dx) <= from_top * 0.58 && from_top <= r.height;
      }
      if (inside) FillUiRect(pixels, x, y, 1, 1, colour);
    }
  }
  const int sign_width = font.Width(sign);
  const uint32_t sign_colour = control.icon == FormIcon::kWarning ? kInk : kWhite;
  font.Draw(pixels, Inside(r, 0), r.x + (r.width - sign_width) / 2, r.y + (r.height - font.line_height()) / 2 + 2,
            sign, sign_colour);
}

void PaintButton(UiPixels& pixels, const DialogForm& form, const FormControl& control, bool focused, UiFont& font) {
  const FormRect& r = control.rect;
  FillUiRect(pixels, r.x, r.y, r.width, r.height, kButtonFace);
  // A disabled button does not get the accent line even if its id is the form's default.
  const bool is_default = control.id == form.default_id && control.enabled;
  // Every button has the same outline; the default one an accent line
  // inside it.
  Frame(pixels, r, kButtonBorder);
  if (is_default) Frame(pixels, FormRect{r.x + 1, r.y + 1, r.width - 2, r.height - 2}, kAccent);
  if (focused) DottedFrame(pixels, FormRect{r.x + 3, r.y + 3, r.width - 6, r.height - 6});
  // "&E" shows as an underlined E.
  std::string caption = control.text;
  size_t underline = std::string::npos;
  // Takes out the first "&" and marks the character behind it; an "&" at the very end stays as
  // text. The mark is a byte offset: in "編集(&E)" the "&" is byte 7, and once it is erased byte 7
  // is the E.
  if (const size_t amp = caption.find('&'); amp != std::string::npos && amp + 1 < caption.size()) {
    caption.erase(amp, 1);
    underline = amp;
  }
  // Measured after the "&" is gone, or the caption would sit off centre.
  const int width = font.Width(caption);
  font.Draw(pixels, Inside(r, 2), r.x + (r.width - width) / 2, r.y + (r.height - font.line_height()) / 2 + 1, caption,
            control.enabled ? kInk : kGreyInk, underline);
}

struct EditView {
  std::vector<std::string> lines;  // UTF-8
  int caret_line = 0;
  std::string before_caret;  // UTF-8 text of the caret's line before it
};

EditView ViewOf(const FormControl& edit) {
  EditView view;
  const std::string_view text = edit.text;
  // The caret is a byte offset into the CP932 text, clamped so that one beyond the end counts as
  // the end.
  const std::string_view before = text.substr(0, std::min(edit.caret, text.size()));
  // Searching bytes for a newline works in CP932, because the second byte of a double-byte
  // character is 0x40 or higher. For "ab\ncd" with the caret at 4, the line starts at 3,
  // caret_line is 1 and before_caret is "c".
  const size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  view.caret_line = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  view.before_caret = Cp932ToUtf8Lossy(before.substr(line_start));
  view.lines = Lines(Cp932ToUtf8Lossy(text));
  return view;
}

// The edit field's scroll so that the caret stays in view.
struct EditScroll {
  int x = 0;
  int first_line = 0;
};

// Derives the scroll from the caret alone: no scroll while the caret fits, otherwise just enough
// to bring it to the right or bottom edge.
EditScroll ScrollOf(const FormControl& edit, const EditView& view, UiFont& font) {
  EditScroll scroll;
  const int inner_width = edit.rect.width - 8;
  // The 8 is a margin of 4 on each side, and the 2 leaves room for the caret itself. In a field
  // 200 wide with 250 pixels of text before the caret, the scroll is 60 and the caret stands at
  // 194.
  scroll.x = std::max(0, font.Width(view.before_caret) - inner_width + 2);
  const int visible_lines = std::max(1, (edit.rect.height - 4) / font.line_height());
  scroll.first_line = std::max(0, view.caret_line - visible_lines + 1);
  return scroll;
}

// The static edge of a child control: shadow above and left, light below
// and right.
void StaticEdge(UiPixels& pixels, const FormRect& r) {
  FillUiRect(pixels, r.x, r.y, r.width, 1, kGreyInk);
  FillUiRect(pixels, r.x, r.y, 1, r.height, kGreyInk);
  // Painted after the shadow, so the light colour takes the top right and bottom left corners.
  FillUiRect(pixels, r.x, r.y + r.height - 1, r.width, 1, kWhite);
  FillUiRect(pixels, r.x + r.width - 1, r.y, 1, r.height, kWhite);
}

// The selection's band on each line it touches, under the text.
void PaintSelection(UiPixels& pixels, const FormControl& control, const EditScroll& scroll, int top, UiFont& font) {
  const auto [first, second] = FormSelection(control);
  if (first == second) return;
  const std::string_view text = control.text;
  const FormRect& r = control.rect;
  size_t line_start = 0;
  for (int line = 0; line_start <= text.size(); ++line) {
    const size_t found = text.find('\n', line_start);
    const size_t line_end = found == std::string_view::npos ? text.size() : found;
    // The part of the selection on this line, without the newline. Selecting 1 to 4 in "ab\ncd"
    // gives 1 to 2 on the first line and 3 to 4 on the second; an empty line gets no band.
    const size_t from = std::max(first, line_start), to = std::min(second, line_end);
    const int y = top + (line - scroll.first_line) * font.line_height();
    if (from < to && line >= scroll.first_line && y < r.y + r.height) {
      // Offsets count CP932 bytes, so each piece is cut out first and then converted for
      // measuring.
      const int x = r.x + 4 - scroll.x + font.Width(Cp932ToUtf8Lossy(text.substr(line_start, from - line_start)));
      const int width = font.Width(Cp932ToUtf8Lossy(text.substr(from, to - from)));
      // FillUiRect is given no clip here, so the band is trimmed by hand to keep off the side
      // borders when the text is scrolled.
      const int left = std::max(x, r.x + 2), right = std::min(x + width, r.x + r.width - 2);
      if (right > left) FillUiRect(pixels, left, y, right - left, font.line_height(), kSelectedPale);
    }
    if (found == std::string_view::npos) break;
    line_start = found + 1;
  }
}

void PaintEdit(UiPixels& pixels, const FormControl& control, bool focused, UiFont& font, std::string_view composition) {
  const FormRect& r = control.rect;
  FillUiRect(pixels, r.x, r.y, r.width, r.height, kWhite);
  if (control.static_edge) {
    StaticEdge(pixels, r);
  } else {
    Frame(pixels, r, focused ? kAccent : kBorder);
  }
  const EditView view = ViewOf(control);
  const EditScroll scroll = ScrollOf(control, view, font);
  const int line_height = font.line_height();
  // One-line fields centre their text vertically, areas start 2 below the edge. CaretOf repeats
  // this and the caret formula below; change them together.
  const int top = control.kind == ControlKind::kEditLine ? r.y + (r.height - line_height) / 2 : r.y + 2;
  const UiClip clip = Inside(r, 2);
  PaintSelection(pixels, control, scroll, top, font);
  for (size_t i = static_cast<size_t>(scroll.first_line); i < view.lines.size(); ++i) {
    const int y = top + (static_cast<int>(i) - scroll.first_line) * line_height;
    if (y >= r.y + r.height) break;
    font.Draw(pixels, clip, r.x + 4 - scroll.x, y, view.lines[i], kInk);
  }
  if (!focused) return;
  const int caret_x = r.x + 4 - scroll.x + font.Width(view.before_caret);
  const int caret_y = top + (view.caret_line - scroll.first_line) * line_height;
  if (!composition.empty()) {
    // The text being composed, over what follows the caret.
    const int width = font.Width(composition);
    FillUiRect(pixels, caret_x, caret_y, width, line_height, kWhite);
    font.Draw(pixels, clip, caret_x, caret_y, composition, kInk);
    FillUiRect(pixels, caret_x, caret_y + line_height - 2, width, 1, kInk);
    // The composition takes the caret's place, so the bar is not drawn as well.
    return;
  }
  FillUiRect(pixels, caret_x, caret_y + 1, 1, line_height - 2, kInk);
}

void PaintTextView(UiPixels& pixels, const FormControl& control, bool focused, UiFont& font) {
  const FormRect& r = control.rect;
  FillUiRect(pixels, r.x, r.y, r.width, r.height, kWhite);
  Frame(pixels, r, focused ? kAccent : kBorder);
  // Wrapping uses the font that draws the text, so the measured widths match. The lambda holds the
  // font by reference, which is fine as `metrics` does not outlive this call.
  const FormTextMetrics metrics{[&font](std::string_view text) { return font.Width(text); }, font.line_height()};
  const std::vector<std::string> lines = WrapFormText(control.text, r.width - 10, metrics);
  int y = r.y + 3;
  for (const std::string& line : lines) {
    // The view does not scroll here: lines that would start below the box are left out.
    if (y >= r.y + r.height) break;
    font.Draw(pixels, Inside(r, 2), r.x + 5, y, line, kInk);
    y += font.line_height();
  }
}

void PaintList(UiPixels& pixels, const FormControl& control, bool focused, UiFont& font) {
  const FormRect& r = control.rect;
  FillUiRect(pixels, r.x, r.y, r.width, r.height, kWhite);
  Frame(pixels, r, focused ? kAccent : kBorder);
  const int visible = std::max(1, (r.height - 4) / kFormListRowHeight);
  // Keeps the selected row in view as the last one shown: with 10 visible rows and row 14
  // selected, the list starts at row 5. A negative selection starts it at row 0.
  const int first = std::max(0, control.selected - visible + 1);
  for (int row = first; row < static_cast<int>(control.items.size()) && row - first < visible; ++row) {
    const int y = r.y + 2 + (row - first) * kFormListRowHeight;
    const bool selected = row == control.selected;
    // Without the focus the selected row stays marked, in the pale colour with dark text.
    if (selected) FillUiRect(pixels, r.x + 2, y, r.width - 4, kFormListRowHeight, focused ? kAccent : kSelectedPale);
    font.Draw(pixels, Inside(r, 2), r.x + 6, y + (kFormListRowHeight - font.line_height()) / 2 + 1,
              control.items[static_cast<size_t>(row)], selected && focused ? kWhite : kInk);
  }
}

}  // namespace

void PaintForm(const DialogForm& form, UiFont& font, UiPixels& pixels, std::string_view composition) {
  FillUiRect(pixels, 0, 0, pixels.width, pixels.height, kFace);
  for (size_t i = 0; i < form.controls.size(); ++i) {
    const FormControl& control = form.controls[i];
    // Focus is an index, so a value such as -1 matches no control and nothing is drawn as focused.
    const bool focused = static_cast<int>(i) == form.focus;
    switch (control.kind) {
      case ControlKind::kLabel: {
        int y = control.rect.y;
        for (const std::string& line : Lines(control.text)) {
          const int x = control.centred ? control.rect.x + (control.rect.width - font.Width(line)) / 2 : control.rect.x;
          // Labels are clipped to the window and not to their own rectangle, so a text longer than
          // its layout allowed still shows. Each line is centred separately.
          font.Draw(pixels, UiClip{0, 0, pixels.width, pixels.height}, x, y, line, kInk);
          y += font.line_height();
        }
        break;
      }
      case ControlKind::kIcon: PaintIcon(pixels, control, font); break;
      case ControlKind::kButton: PaintButton(pixels, form, control, focused, font); break;
      case ControlKind::kEditLine:
      // An unfocused field gets an empty composition, so half-typed text appears in one place at
      // most.
      case ControlKind::kEditArea: PaintEdit(pixels, control, focused, font, focused ? composition : ""); break;
      case ControlKind::kTextView: PaintTextView(pixels, control, focused, font); break;
      case ControlKind::kList: PaintList(pixels, control, focused, font); break;
    }
  }
}

FormCaret CaretOf(const DialogForm& form, UiFont& font) {
  // No valid focus, or focus on something other than an edit field, returns the default of -1, -1
  // and height 0.
  if (form.focus < 0 || form.focus >= static_cast<int>(form.controls.size())) return {};
  const FormControl& edit = form.controls[static_cast<size_t>(form.focus)];
  if (edit.kind != ControlKind::kEditLine && edit.kind != ControlKind::kEditArea) return {};
  const EditView view = ViewOf(edit);
  // Needs the same font as PaintForm, since both scroll and caret come from measured widths.
  const EditScroll scroll = ScrollOf(edit, view, font);
  const int line_height = font.line_height();
  const int top = edit.kind == ControlKind::kEditLine ? edit.rect.y + (edit.rect.height - line_height) / 2 : edit.rect.y + 2;
  return FormCaret{edit.rect.x + 4 - scroll.x + font.Width(view.before_caret),
                   top + (view.caret_line - scroll.first_line) * line_height, line_height};
}

}  // namespace qv::platform
