/*
 * Edit controls placed on the engine's windows, each built as a form with a single text field.
 * Clicks, keys and typed text are routed to a control by window and focus, changed by the shared
 * form functions, and reported as command messages on the queue. Calls by handle work on one
 * control; SetText and SetFocus return that control's own notifications to the caller instead of
 * posting them. Focus is kept per window, in each form's focus index, and MoveFocus is the common
 * path for handing it over.
 */
#include "platform/edit_control_set.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/text_encoding.h"

namespace qv::platform {

namespace {

// The virtual-key codes an edit control answers.
constexpr int kVkBack = 0x08, kVkTab = 0x09, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
              kVkRight = 0x27, kVkDown = 0x28, kVkDelete = 0x2E;

// Tab is missing because PressKey deals with it first; a key that gives nullopt leaves the field
// alone.
std::optional<FormKey> EditKeyOf(int virtual_key) {
  switch (virtual_key) {
    case kVkBack: return FormKey::kBackspace;
    case kVkEnd: return FormKey::kEnd;
    case kVkHome: return FormKey::kHome;
    case kVkLeft: return FormKey::kLeft;
    case kVkUp: return FormKey::kUp;
    case kVkRight: return FormKey::kRight;
    case kVkDown: return FormKey::kDown;
    case kVkDelete: return FormKey::kDelete;
    default: return std::nullopt;
  }
}

// Relies on Create having put exactly one field into the form; front() on an empty list would be
// undefined.
FormControl& FieldOf(EditControlSet::Control& control) { return control.form.controls.front(); }
const FormControl& FieldOf(const EditControlSet::Control& control) { return control.form.controls.front(); }

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14, and a rectangle of no
// size contains no point.
bool Inside(const Rect& rect, ScreenPoint point) {
  return point.x >= rect.x && point.y >= rect.y && point.x - rect.x < rect.width && point.y - rect.y < rect.height;
}

// The CP932 bytes typed text would add, character by character as the
// form takes it (line breaks and characters without a CP932 form left out).
size_t TypedBytes(std::string_view utf8) {
  size_t bytes = 0;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // substr stops at the end of the text, so a cut-off last character is still handled and the
    // loop then ends.
    const std::string_view one = utf8.substr(at, length);
    at += length;
    if (one == "\r" || one == "\n") continue;
    if (std::optional<std::string> cp932 = Utf8ToCp932(one)) bytes += cp932->size();
  }
  return bytes;
}

}  // namespace

// The notification goes into the high 16 bits and the control's number into the low 16: 0x0300
// from control 5 gives 0x03000005. The mask keeps the sign bits of a negative number from
// overwriting the notification.
WindowMessage EditNotificationMessage(int window, int control_id, uint16_t notification) {
  return WindowMessage{MessageKind::kCommand, window,
                       (int64_t{notification} << 16) | (static_cast<int64_t>(control_id) & 0xFFFF), 0};
}

EditControlSet::EditControlSet(MessageQueue& messages) : messages_(messages) {}

EditControlHandle EditControlSet::Create(const EditControlRequest& request) {
  // A window out of range yields handle 0 and uses up no number.
  if (request.window < 0 || request.window >= kEngineWindowCount) return 0;
  Control control;
  control.handle = next_handle_++;
  control.window = request.window;
  control.control_id = request.control_id;
  // The rectangle keeps the size asked for, which Click and Facts go by; only the form's drawn
  // size is clamped below.
  control.rect = request.rect;
  // A control of no size exists but shows nothing; one larger than any
  // screen is drawn only up to a screen's size.
  control.form.width = std::clamp(request.rect.width, 0, kMostDrawnSide);
  control.form.height = std::clamp(request.rect.height, 0, kMostDrawnSide);
  // The engine may set any length; only typing is limited.
  control.form.buffer_bytes = std::numeric_limits<size_t>::max();
  FormControl field;
  field.kind = ControlKind::kEditLine;
  field.rect = FormRect{0, 0, control.form.width, control.form.height};
  field.text = std::string(request.text);
  field.limit = request.typing_limit;
  field.static_edge = true;
  control.form.controls.push_back(std::move(field));
  controls_.push_back(std::move(control));
  Opened(controls_.back());
  Changed(request.window);
  return controls_.back().handle;
}

void EditControlSet::Close(EditControlHandle handle) {
  const auto found = std::find_if(controls_.begin(), controls_.end(),
                                  [handle](const Control& control) { return control.handle == handle; });
  if (found == controls_.end()) return;
  // Runs while the control is still in the list, so it gets a live object.
  Closing(*found);
  // Copied first, because erasing invalidates `found`.
  const int window = found->window;
  controls_.erase(found);
  // What it covered is the window's to paint again.
  messages_.Post(WindowMessage{MessageKind::kPaint, window, 0, 0});
  Changed(window);
}

// Returns both codes even when the new text equals the old, unlike typing and keys, which compare
// first. An unknown handle gives an empty list.
std::vector<uint16_t> EditControlSet::SetText(EditControlHandle handle, std::string_view cp932) {
  Control* control = Find(handle);
  if (control == nullptr) return {};
  FormControl& field = FieldOf(*control);
  field.text = std::string(cp932);
  // The old caret and selection could lie beyond the end of a shorter text.
  field.caret = 0;
  field.anchor = kNoSelection;
  Changed(control->window);
  return {kEditNotifyUpdate, kEditNotifyChange};
}

std::optional<std::string> EditControlSet::Text(EditControlHandle handle) {
  Control* control = Find(handle);
  if (control == nullptr) return std::nullopt;
  return FieldOf(*control).text;
}

// Returns the codes of the addressed control for the caller to pass on; those of a control that
// loses the keyboard to it are posted here.
std::vector<uint16_t> EditControlSet::SetFocus(EditControlHandle handle, bool focused) {
  Control* control = Find(handle);
  if (control == nullptr) return {};
  std::vector<uint16_t> own;
  if (focused) {
    // Another control that had the keyboard loses it as the user's click
    // would take it.
    for (const auto& [changed, code] : MoveFocus(control->window, control)) {
      if (changed == control) own.push_back(code);
      else Post(*changed, code);
    }
    // The message is obeyed even when the caret shows already.
    if (own.empty()) own.push_back(kEditNotifySetFocus);
  } else {
    if (control->Focused()) {
      control->form.focus = -1;
      Changed(control->window);
    }
    // Reported even when the control did not have the focus, just as the focusing branch does for
    // one that already had it.
    own.push_back(kEditNotifyKillFocus);
  }
  return own;
}

EditControlFacts EditControlSet::Facts(EditControlHandle handle) {
  const Control* control = Find(handle);
  if (control == nullptr) return {};
  return EditControlFacts{true, control->window, control->rect, FieldOf(*control).text, control->Focused(), true};
}

bool EditControlSet::Click(int window, ScreenPoint client_point) {
  // The newest control lies on top.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if (it->window != window || !Inside(it->rect, client_point)) continue;
    // Focus moves before the click reaches the form, so the focus notifications are queued ahead
    // of anything later input causes.
    PostAll(MoveFocus(window, &*it));
    // The form has its own origin at the control's top left corner: a click at 25 on a control at
    // 20 arrives as 5.
    ClickForm(it->form, client_point.x - it->rect.x, client_point.y - it->rect.y, false);
    Changed(window);
    return true;
  }
  // A click beside the controls takes the keyboard from them, yet returns false because no control
  // was hit.
  PostAll(MoveFocus(window, nullptr));
  return false;
}

// While a control has the focus this returns true for whatever key comes, even one it does nothing
// with; false means only that no control in the window is focused.
bool EditControlSet::PressKey(int window, int virtual_key, bool shift, bool control_held) {
  Control* control = FocusedIn(window);
  if (control == nullptr) return false;
  if (virtual_key == kVkTab) {
    PostAll(MoveFocus(window, nullptr));
    return true;
  }
  FormControl& field = FieldOf(*control);
  // Compared at the end, so moving the caret or pasting the same text over a selection posts no
  // change.
  const std::string before = field.text;
  if (control_held) {
    switch (virtual_key) {
      case 'A': SelectAllFormText(control->form); break;
      case 'C':
      case 'X': {
        const std::string selected = SelectedFormText(control->form);
        // An empty selection must not wipe what the clipboard holds.
        if (selected.empty() || clipboard_ == nullptr) break;
        clipboard_->SetText(selected);
        // The selection is still in place after copying, so the delete key removes exactly that
        // text.
        if (virtual_key == 'X') PressFormKey(control->form, FormKey::kDelete);
        break;
      }
      case 'V':
        if (clipboard_ == nullptr) break;
        if (std::optional<std::string> pasted = clipboard_->GetText()) ReplaceFormSelection(control->form, *pasted);
        break;
      default: break;
    }
  } else if (std::optional<FormKey> key = EditKeyOf(virtual_key)) {
    PressFormKey(control->form, *key, shift);
  }
  Changed(window);
  if (field.text != before) PostTextChange(*control);
  return true;
}

bool EditControlSet::Type(int window, std::string_view utf8) {
  Control* control = FocusedIn(window);
  if (control == nullptr) return false;
  FormControl& field = FieldOf(*control);
  const std::string before = field.text;
  // Read before typing replaces the selection. With 10 bytes, 4 of them selected, and 6 typed, a
  // full fit leaves 12, and 12 + 4 equals 10 + 6; a result of 11 falls short and posts the
  // maximum-text notice.
  const auto [first, second] = FormSelection(field);
  TypeFormText(control->form, utf8);
  Changed(window);
  if (field.text != before) PostTextChange(*control);
  // Some of it did not fit.
  if (field.text.size() + (second - first) < before.size() + TypedBytes(utf8)) Post(*control, kEditNotifyMaxText);
  return true;
}

bool EditControlSet::HasFocus(int window) const {
  return std::any_of(controls_.begin(), controls_.end(),
                     [window](const Control& control) { return control.window == window && control.Focused(); });
}

EditControlSet::Control* EditControlSet::Find(EditControlHandle handle) {
  const auto found = std::find_if(controls_.begin(), controls_.end(),
                                  [handle](const Control& control) { return control.handle == handle; });
  return found != controls_.end() ? &*found : nullptr;
}

// The first match is enough, because MoveFocus clears the window's other controls when it focuses
// one.
EditControlSet::Control* EditControlSet::FocusedIn(int window) {
  const auto found = std::find_if(controls_.begin(), controls_.end(), [window](const Control& control) {
    return control.window == window && control.Focused();
  });
  return found != controls_.end() ? &*found : nullptr;
}

// Takes the focus from the window's other controls and gives it to `target`, or to none when that
// is null; other windows keep theirs. Nothing is posted here: the caller gets the notices, losses
// before the gain, and must use them while the controls they point to still exist.
std::vector<std::pair<const EditControlSet::Control*, uint16_t>> EditControlSet::MoveFocus(int window,
                                                                                           Control* target) {
  std::vector<std::pair<const Control*, uint16_t>> notices;
  for (Control& control : controls_) {
    if (control.window != window || &control == target || !control.Focused()) continue;
    // -1 means that no field has the focus; 0 below is the form's only field.
    control.form.focus = -1;
    notices.emplace_back(&control, kEditNotifyKillFocus);
  }
  if (target != nullptr && !target->Focused()) {
    target->form.focus = 0;
    notices.emplace_back(target, kEditNotifySetFocus);
  }
  // Focusing a control that already has the keyboard changes nothing and asks for no redraw.
  if (!notices.empty()) Changed(window);
  return notices;
}

void EditControlSet::Post(const Control& control, uint16_t notification) {
  messages_.Post(EditNotificationMessage(control.window, control.control_id, notification));
}

void EditControlSet::PostAll(const std::vector<std::pair<const Control*, uint16_t>>& notices) {
  for (const auto& [control, code] : notices) Post(*control, code);
}

// The order is fixed, update before change, and matches the list SetText returns.
void EditControlSet::PostTextChange(const Control& control) {
  Post(control, kEditNotifyUpdate);
  Post(control, kEditNotifyChange);
}

}  // namespace qv::platform
