// The child edit controls as a model every back end shares: each control is
// a one-field dialog form (platform/ui/dialog_form.h) at its rectangle, so
// that typing, the caret, the selection and the byte limit behave as in
// the engine's own dialogs. The back end feeds it the user's clicks, keys
// and text and draws it; the headless back end only records it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/edit_controls.h"
#include "platform/messages.h"
#include "platform/ui/dialog_form.h"

namespace qv::platform {

// The most pixels of a control's width or height that are drawn.
inline constexpr int kMostDrawnSide = 4096;

class EditControlSet : public EditControls {
 public:
  struct Control {
    EditControlHandle handle = 0;
    int window = 0;
    int control_id = 0;
    Rect rect;
    // One edit line filling the form; the form's focus is the caret.
    DialogForm form;
    bool Focused() const { return form.focus == 0; }
  };

  // The user's notifications are posted to `messages`, which must outlive
  // the set.
  explicit EditControlSet(MessageQueue& messages);

  EditControlHandle Create(const EditControlRequest& request) override;
  void Close(EditControlHandle control) override;
  std::vector<uint16_t> SetText(EditControlHandle control, std::string_view cp932) override;
  std::optional<std::string> Text(EditControlHandle control) override;
  std::vector<uint16_t> SetFocus(EditControlHandle control, bool focused) override;
  EditControlFacts Facts(EditControlHandle control) override;

  // Copy, cut and paste go through `clipboard` (null: they do nothing),
  // which must outlive the set.
  void AttachClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

  // The user's input to engine window `window`. A left press at a client
  // point: true when it fell on a control, which takes the keyboard; a
  // press beside every control takes the keyboard from the one that had it
  // and is the window's.
  bool Click(int window, ScreenPoint client_point);
  // A key pressed (a Windows virtual-key code) with the modifiers held:
  // true when a control of the window has the keyboard, which takes every
  // key. It edits with Backspace, Delete, the arrows, Home and End (Shift
  // selects), Control with C, X, V or A copies, cuts, pastes or selects
  // everything; Tab gives the keyboard back to the window.
  bool PressKey(int window, int virtual_key, bool shift, bool control);
  // Typed or composed text (UTF-8): true when a control took it.
  bool Type(int window, std::string_view utf8);
  // Whether a control of the window has the keyboard.
  bool HasFocus(int window) const;

  // Every open control, the oldest first (drawn first, under the newer).
  const std::vector<Control>& Controls() const { return controls_; }

 protected:
  // What a back end adds: a control of `window` changed how it looks.
  virtual void Changed(int /*window*/) {}
  // Made, about to close.
  virtual void Opened(const Control& /*control*/) {}
  virtual void Closing(const Control& /*control*/) {}

 private:
  Control* Find(EditControlHandle handle);
  Control* FocusedIn(int window);
  // Gives `target` the focus (null: none in `window`); the notifications of
  // every control whose focus changed, as (control, code).
  std::vector<std::pair<const Control*, uint16_t>> MoveFocus(int window, Control* target);
  void Post(const Control& control, uint16_t notification);
  void PostAll(const std::vector<std::pair<const Control*, uint16_t>>& notices);
  // After the user changed the text.
  void PostTextChange(const Control& control);

  MessageQueue& messages_;
  Clipboard* clipboard_ = nullptr;
  std::vector<Control> controls_;
  EditControlHandle next_handle_ = 1;
};

}  // namespace qv::platform
