/*
 * Turns keys, typed text and clicks into changes of a DialogForm and reports in a FormOutcome
 * whether a button closed it or a list row was chosen. Input goes to the control that form.focus
 * names, and keys which that control does not use fall through to the form's own rules for
 * buttons. All state lives in the form, so the caller keeps it between calls and acts on the
 * outcome. Edit text is CP932 bytes, and its caret must stay on a character boundary, which is why
 * movement, deletion and insertion go through the Shift-JIS helpers.
 */
#include "platform/ui/dialog_form.h"

#include <algorithm>
#include <cctype>

#include "base/sjis.h"
#include "base/text_encoding.h"

namespace qv::platform {

namespace {

bool IsEdit(const FormControl& control) {
  return control.kind == ControlKind::kEditLine || control.kind == ControlKind::kEditArea;
}

// Null when the focus index is -1 or out of range. The pointer goes into form.controls and is
// valid only until that vector is resized.
FormControl* Focused(DialogForm& form) {
  if (form.focus < 0 || form.focus >= static_cast<int>(form.controls.size())) return nullptr;
  return &form.controls[static_cast<size_t>(form.focus)];
}

// A missing or disabled button gives an empty outcome, so the form stays open.
FormOutcome Press(const DialogForm& form, int id) {
  const int index = FindControl(form, id);
  if (index < 0 || !form.controls[static_cast<size_t>(index)].enabled) return {};
  return FormOutcome{true, id, false};
}

// Moves the focus to the next focusable control in `step` direction,
// wrapping round; only buttons when `buttons_only`.
void MoveFocus(DialogForm& form, int step, bool buttons_only) {
  const int count = static_cast<int>(form.controls.size());
  if (count == 0) return;
  // With no focus yet, the start lies just outside the list: with three controls, a forward step
  // goes from -1 to 0 and a backward step from 3 to 2.
  int index = form.focus < 0 ? (step > 0 ? -1 : count) : form.focus;
  // The last try comes back to the starting control, so a lone focusable control keeps the focus,
  // and the loop ends even when nothing qualifies.
  for (int tried = 0; tried < count; ++tried) {
    index = (index + step + count) % count;
    const FormControl& control = form.controls[static_cast<size_t>(index)];
    if (Focusable(control) && (!buttons_only || control.kind == ControlKind::kButton)) {
      form.focus = index;
      return;
    }
  }
}

// The start of the character before `pos`: Shift-JIS cannot be walked
// backwards, so the text is walked from its start.
size_t PreviousCharStart(std::string_view text, size_t pos) {
  size_t start = 0;
  for (size_t at = 0; at < pos;) {
    start = at;
    const size_t length = SjisCharLength(text, at);
    if (length == 0) break;
    at += length;
  }
  return start;
}

// Walks from the start for the same reason as PreviousCharStart. In "ab\ncd", position 4 gives 3,
// the byte after the line break.
size_t LineStart(std::string_view text, size_t pos) {
  size_t start = 0;
  for (size_t at = 0; at < pos;) {
    const size_t length = SjisCharLength(text, at);
    if (length == 0) break;
    if (length == 1 && text[at] == '\n') start = at + 1;
    at += length;
  }
  return start;
}

// Gives the position of the line break itself, or the text's size on the last line. The walk
// begins at `pos`, which must therefore be a character boundary.
size_t LineEnd(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    const size_t length = SjisCharLength(text, pos);
    if (length == 1 && text[pos] == '\n') break;
    pos += length;
  }
  return pos;
}

// Removes the selected text; true when there was a selection.
bool EraseSelection(FormControl& edit) {
  const auto [first, second] = FormSelection(edit);
  // The anchor is dropped even when nothing is selected, since one left equal to the caret would
  // become a selection as soon as the caret moved.
  edit.anchor = kNoSelection;
  if (first == second) return false;
  edit.text.erase(first, second - first);
  edit.caret = first;
  return true;
}

// Shared by typing, pasting and the Space and Enter keys. The selection goes first, so its bytes
// count as free room, and it is gone even if nothing is inserted afterwards.
void InsertCp932(DialogForm& form, FormControl& edit, std::string_view cp932) {
  EraseSelection(edit);
  // The smaller of the two bounds holds: a limit of 100 in a form with a 4095-byte buffer gives
  // 100, and a limit of 0 gives 4095.
  const size_t most = edit.limit > 0 ? std::min(edit.limit, form.buffer_bytes) : form.buffer_bytes;
  if (edit.text.size() >= most) return;
  const size_t room = most - edit.text.size();
  // With one byte of room left, a double-byte character is left out whole instead of being split.
  const size_t taken = SjisCutLength(cp932, room);
  edit.text.insert(edit.caret, cp932.substr(0, taken));
  edit.caret += taken;
}

bool IsCaretMove(FormKey key) {
  switch (key) {
    case FormKey::kLeft:
    case FormKey::kRight:
    case FormKey::kUp:
    case FormKey::kDown:
    case FormKey::kHome:
    case FormKey::kEnd: return true;
    default: return false;
  }
}

// Returns true when the key is used up, even if it changed nothing, such as Backspace at the start
// of the text. False lets PressFormKey treat it as a key for the form.
bool EditKey(DialogForm& form, FormControl& edit, FormKey key, bool shift) {
  std::string& text = edit.text;
  if (IsCaretMove(key)) {
    // Shift moves one end of the selection; without it a selection goes,
    // Left and Right stopping at its near end.
    if (shift) {
      // Only the first shifted move sets the anchor; later ones leave it in place and move the
      // caret, so the selection grows or shrinks from a fixed end.
      if (edit.anchor == kNoSelection || edit.anchor == edit.caret) edit.anchor = edit.caret;
    } else {
      const auto [first, second] = FormSelection(edit);
      edit.anchor = kNoSelection;
      if (first != second && (key == FormKey::kLeft || key == FormKey::kRight)) {
        edit.caret = key == FormKey::kLeft ? first : second;
        return true;
      }
    }
  } else if ((key == FormKey::kBackspace || key == FormKey::kDelete) && EraseSelection(edit)) {
    return true;
  }
  switch (key) {
    case FormKey::kLeft:
      edit.caret = PreviousCharStart(text, edit.caret);
      return true;
    case FormKey::kRight:
      edit.caret += SjisCharLength(text, edit.caret);
      return true;
    case FormKey::kHome:
      edit.caret = edit.kind == ControlKind::kEditArea ? LineStart(text, edit.caret) : 0;
      return true;
    case FormKey::kEnd:
      edit.caret = edit.kind == ControlKind::kEditArea ? LineEnd(text, edit.caret) : text.size();
      return true;
    case FormKey::kBackspace: {
      if (edit.caret == 0) return true;
      const size_t start = PreviousCharStart(text, edit.caret);
      text.erase(start, edit.caret - start);
      edit.caret = start;
      return true;
    }
    case FormKey::kDelete:
      text.erase(edit.caret, SjisCharLength(text, edit.caret));
      return true;
    // Space is inserted here as a key, so a back end that also passes it to TypeFormText would
    // enter it twice.
    case FormKey::kSpace:
      InsertCp932(form, edit, " ");
      return true;
    case FormKey::kEnter:
      // In a one-line control Enter is not used up, so it reaches the form's default button.
      if (edit.kind != ControlKind::kEditArea) return false;
      InsertCp932(form, edit, "\n");
      return true;
    case FormKey::kUp:
    case FormKey::kDown: {
      if (edit.kind != ControlKind::kEditArea) return true;
      // Keeps the caret's column in bytes, cut back to a character start.
      const size_t start = LineStart(text, edit.caret);
      const size_t column = edit.caret - start;
      size_t target = 0;
      // In "abc\nde" with the caret at 6, the line starts at 4 and the column is 2. Position 3 is
      // the line break ending the line above, whose start is 0, so Up puts the caret at 2. On the
      // first line Up does nothing, nor does Down on the last.
      if (key == FormKey::kUp) {
        if (start == 0) return true;
        target = LineStart(text, start - 1);
      } else {
        const size_t end = LineEnd(text, edit.caret);
        if (end >= text.size()) return true;
        target = end + 1;
      }
      const size_t target_end = LineEnd(text, target);
      edit.caret = target + SjisCutLength(std::string_view(text).substr(target, target_end - target), column);
      return true;
    }
    default:
      return false;
  }
}

bool ListKey(FormControl& list, FormKey key) {
  // This is -1 for an empty list, and the max with 0 below then keeps `selected` at 0. The ends do
  // not wrap: on the last of three rows, Down gives min(2, 3) = 2.
  const int last = static_cast<int>(list.items.size()) - 1;
  switch (key) {
    case FormKey::kUp: list.selected = std::max(0, list.selected - 1); return true;
    case FormKey::kDown: list.selected = std::max(0, std::min(last, list.selected + 1)); return true;
    case FormKey::kHome: list.selected = 0; return true;
    case FormKey::kEnd: list.selected = std::max(0, last); return true;
    default: return false;
  }
}

}  // namespace

// Returns the index of the first button with this id, or -1. Other kinds are passed over, so an id
// they happen to share cannot be pressed.
int FindControl(const DialogForm& form, int id) {
  for (size_t i = 0; i < form.controls.size(); ++i) {
    if (form.controls[i].id == id && form.controls[i].kind == ControlKind::kButton) return static_cast<int>(i);
  }
  return -1;
}

// Decides both where Tab may stop and what a click may hit; labels, icons and disabled controls
// are left out.
bool Focusable(const FormControl& control) {
  if (!control.enabled) return false;
  switch (control.kind) {
    case ControlKind::kButton:
    case ControlKind::kEditLine:
    case ControlKind::kEditArea:
    case ControlKind::kTextView:
    case ControlKind::kList: return true;
    default: return false;
  }
}

char MnemonicOf(std::string_view caption) {
  const size_t amp = caption.find('&');
  // A doubled ampersand marks no letter, so "Save && Quit" gives 0. The letter is returned in
  // upper case, which PressFormMnemonic relies on when comparing.
  if (amp != std::string_view::npos && amp + 1 < caption.size() && caption[amp + 1] != '&') {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[amp + 1])));
  }
  // The Japanese system's "はい(Y)" form.
  if (caption.size() >= 3 && caption.back() == ')' && caption[caption.size() - 3] == '(') {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[caption.size() - 2])));
  }
  return 0;
}

// The order of the checks matters: Tab and Escape are handled before the focused control can take
// them, then the edit or list has its turn, and only what is left acts on buttons.
FormOutcome PressFormKey(DialogForm& form, FormKey key, bool shift) {
  FormControl* focused = Focused(form);
  if (key == FormKey::kTab || key == FormKey::kBackTab) {
    MoveFocus(form, key == FormKey::kTab ? 1 : -1, false);
    return {};
  }
  if (key == FormKey::kEscape) return form.cancel_id == 0 ? FormOutcome{} : Press(form, form.cancel_id);
  if (focused != nullptr && IsEdit(*focused) && EditKey(form, *focused, key, shift)) return {};
  if (focused != nullptr && focused->kind == ControlKind::kList) {
    // Enter on a filled list reports the choice and leaves the form open. On an empty list it
    // falls through to the default button.
    if (key == FormKey::kEnter && !focused->items.empty()) return FormOutcome{false, 0, true};
    if (ListKey(*focused, key)) return {};
  }
  const bool on_button = focused != nullptr && focused->kind == ControlKind::kButton;
  switch (key) {
    case FormKey::kEnter:
      // A focused button takes precedence over the default one.
      return on_button ? Press(form, focused->id) : Press(form, form.default_id);
    case FormKey::kSpace:
      return on_button ? Press(form, focused->id) : FormOutcome{};
    case FormKey::kLeft:
    case FormKey::kUp:
      // Arrows move between buttons only, skipping other controls, and do nothing when the focus
      // is elsewhere.
      if (on_button) MoveFocus(form, -1, true);
      return {};
    case FormKey::kRight:
    case FormKey::kDown:
      if (on_button) MoveFocus(form, 1, true);
      return {};
    default:
      return {};
  }
}

FormOutcome PressFormMnemonic(DialogForm& form, char letter, bool alt) {
  const FormControl* focused = Focused(form);
  // Without Alt, a letter belongs to the edit control as text, so it must not press a button.
  if (!alt && focused != nullptr && IsEdit(*focused)) return {};
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // When two enabled buttons mark the same letter, the first in the form's order wins. The focus
  // does not move.
  for (const FormControl& control : form.controls) {
    if (control.kind == ControlKind::kButton && control.enabled && MnemonicOf(control.text) == wanted) {
      return FormOutcome{true, control.id, false};
    }
  }
  return {};
}

void TypeFormText(DialogForm& form, std::string_view utf8) {
  FormControl* edit = Focused(form);
  if (edit == nullptr || !IsEdit(*edit)) return;
  // Character by character, so that one character without a CP932 form
  // does not lose the rest of a composition.
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    // The lead byte gives the length of the UTF-8 sequence: 0xE3, which begins a kana, means three
    // bytes.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view one = utf8.substr(at, length);
    at += length;
    // Dropping the carriage return makes CR LF a single line break in an edit area. A one-line
    // control skips the break but still takes the text after it, unlike a paste.
    if (one == "\r" || (one == "\n" && edit->kind != ControlKind::kEditArea)) continue;
    if (std::optional<std::string> cp932 = Utf8ToCp932(one)) InsertCp932(form, *edit, *cp932);
  }
}

FormOutcome ClickForm(DialogForm& form, int x, int y, bool double_click) {
  for (size_t i = 0; i < form.controls.size(); ++i) {
    FormControl& control = form.controls[i];
    // A control that cannot take the focus lets the click through to a later one at the same
    // place.
    if (!control.rect.Contains(x, y) || !Focusable(control)) continue;
    form.focus = static_cast<int>(i);
    if (control.kind == ControlKind::kButton) return FormOutcome{true, control.id, false};
    if (control.kind == ControlKind::kList && !control.items.empty()) {
      // Rows begin two pixels below the control's top edge. With the top at 100, a click at 139
      // gives 37 / 18 = row 2. A click below the last row only moves the focus.
      const int row = (y - control.rect.y - 2) / kFormListRowHeight;
      if (row >= 0 && row < static_cast<int>(control.items.size())) {
        control.selected = row;
        if (double_click) return FormOutcome{false, 0, true};
      }
    }
    if (IsEdit(control)) {
      // A click puts the caret at the end of the text, wherever in the control it landed.
      control.caret = control.text.size();
      control.anchor = kNoSelection;
    }
    return {};
  }
  return {};
}

// Both ends are clamped to the text, so callers can pass them straight to substr and erase. An
// anchor of 6 and a caret of 2 give [2, 6).
std::pair<size_t, size_t> FormSelection(const FormControl& edit) {
  const size_t caret = std::min(edit.caret, edit.text.size());
  if (edit.anchor == kNoSelection) return {caret, caret};
  const size_t anchor = std::min(edit.anchor, edit.text.size());
  return {std::min(anchor, caret), std::max(anchor, caret)};
}

std::string SelectedFormText(const DialogForm& form) {
  const FormControl* edit = form.focus >= 0 && form.focus < static_cast<int>(form.controls.size())
                                ? &form.controls[static_cast<size_t>(form.focus)]
                                : nullptr;
  if (edit == nullptr || !IsEdit(*edit)) return {};
  const auto [first, second] = FormSelection(*edit);
  return edit->text.substr(first, second - first);
}

void ReplaceFormSelection(DialogForm& form, std::string_view cp932) {
  FormControl* edit = Focused(form);
  if (edit == nullptr || !IsEdit(*edit)) return;
  // Without a line break both searches give npos and the whole text is kept; "ab\r\ncd" is cut to
  // "ab".
  if (edit->kind == ControlKind::kEditLine) {
    // The first line only; a line break's bytes never occur inside a
    // double-byte character.
    cp932 = cp932.substr(0, std::min(cp932.find('\r'), cp932.find('\n')));
  }
  InsertCp932(form, *edit, cp932);
}

void SelectAllFormText(DialogForm& form) {
  FormControl* edit = Focused(form);
  if (edit == nullptr || !IsEdit(*edit)) return;
  // The caret is the end that moves, so a following Shift and arrow key changes the selection at
  // the end of the text.
  edit->anchor = 0;
  edit->caret = edit->text.size();
}

FormOutcome CloseForm(const DialogForm& form) {
  const int id = form.close_id != 0 ? form.close_id : form.cancel_id;
  // With neither id set, the close box does nothing; the same holds when the chosen button is
  // disabled.
  if (id == 0) return {};
  return Press(form, id);
}

}  // namespace qv::platform
