// The engine's own dialogs as plain data: a form of controls laid out in
// client pixels, with the keyboard and mouse behaviour of a modal dialog
// (Tab order, default and cancel buttons, arrow keys between buttons,
// mnemonics, an edit line that never splits a double-byte character). A
// back end draws a form and feeds it the user's input; nothing here knows
// of a window system, so the behaviour is tested headless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::platform {

enum class ControlKind : uint8_t {
  kLabel,     // static text, wrapped at its width
  kIcon,      // a message-box icon; `icon` says which
  kButton,    // a push button
  kEditLine,  // one line of editable text
  kEditArea,  // several lines; Enter inserts a line break
  kTextView,  // read-only text with line breaks (the error dialog's report)
  kList,      // a list of `items`; `selected` is the highlighted row
};

// The height of a list row in pixels, as drawn and as clicked.
inline constexpr int kFormListRowHeight = 18;

enum class FormIcon : uint8_t { kNone, kInformation, kWarning, kError, kQuestion };

struct FormRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

inline constexpr size_t kNoSelection = static_cast<size_t>(-1);

struct FormControl {
  ControlKind kind = ControlKind::kLabel;
  int id = 0;  // the result a button closes the form with
  FormRect rect;
  // Shown text in UTF-8, except for the edit kinds, which hold CP932 bytes
  // (the engine's text) so that limits and character boundaries are exact.
  std::string text;
  bool enabled = true;
  bool centred = false;                // labels
  FormIcon icon = FormIcon::kNone;     // kIcon
  size_t caret = 0;                    // edit kinds: a byte offset on a character boundary
  // Edit kinds: the other end of the selection (the caret is one end); no
  // selection when it is kNoSelection or equals the caret.
  size_t anchor = kNoSelection;
  size_t limit = 0;                    // edit kinds: most bytes, 0 for the form's buffer size
  // Edit kinds: a static edge (shadow above and left, light below and
  // right) in place of the outline, as a child control of a window has.
  bool static_edge = false;
  std::vector<std::string> items;      // kList, UTF-8
  int selected = 0;                    // kList
};

struct DialogForm {
  std::string title;  // UTF-8
  int width = 0, height = 0;  // client size in pixels
  std::vector<FormControl> controls;
  int focus = -1;            // index of the control with the keyboard
  int default_id = 0;        // the button Enter presses when no button has the focus; 0 none
  int cancel_id = 0;         // the button Escape presses; 0 none
  int close_id = 0;          // the button the close box presses; 0: as Escape
  size_t buffer_bytes = 4095;  // the edit kinds never grow past this
};

// What the user did to a form.
enum class FormKey : uint8_t {
  kTab, kBackTab, kEnter, kEscape, kLeft, kRight, kUp, kDown, kHome, kEnd, kBackspace, kDelete, kSpace,
};

struct FormOutcome {
  bool closed = false;
  int id = 0;  // the button that closed it
  // A list row was chosen (Enter or a double click): the back end may
  // refill the form, as a folder chooser descends into the folder.
  bool list_chosen = false;
};

// With `shift` the arrows, Home and End of an edit control extend its
// selection from where the caret was.
FormOutcome PressFormKey(DialogForm& form, FormKey key, bool shift = false);
// A letter with Alt (or alone while no edit control has the keyboard)
// presses the button whose caption marks it: "(&E)" or "(E)".
FormOutcome PressFormMnemonic(DialogForm& form, char letter, bool alt);
// Typed or composed text (UTF-8) into the edit control with the keyboard;
// characters without a CP932 form are left out, and the text is cut on a
// character boundary at the control's limit.
void TypeFormText(DialogForm& form, std::string_view utf8);
// The selected text (CP932) of the edit control with the keyboard; empty
// without a selection.
std::string SelectedFormText(const DialogForm& form);
// Puts CP932 text in place of the selection (or at the caret), as a paste
// does: a one-line control takes the text up to its first line break, and
// the control's limit cuts it on a character boundary.
void ReplaceFormSelection(DialogForm& form, std::string_view cp932);
// Selects the whole text of the edit control with the keyboard.
void SelectAllFormText(DialogForm& form);
// The selection of an edit control as [first, second) byte offsets; equal
// when nothing is selected.
std::pair<size_t, size_t> FormSelection(const FormControl& edit);

// A left click in client pixels.
FormOutcome ClickForm(DialogForm& form, int x, int y, bool double_click);
// The close box: its own button, else the cancel button.
FormOutcome CloseForm(const DialogForm& form);

int FindControl(const DialogForm& form, int id);
bool Focusable(const FormControl& control);
// The letter a caption marks for its mnemonic, or 0.
char MnemonicOf(std::string_view caption);

}  // namespace qv::platform
