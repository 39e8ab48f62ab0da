/*
 * Builds a DialogForm for each kind of dialog request: a list of placed controls, the ids that
 * Enter, Escape and the close box answer with, and the index of the control that starts with the
 * focus. Titles, labels and messages are turned from CP932 into UTF-8 on the way in, while edit
 * fields keep CP932 bytes, because their limits and carets count those bytes. Message boxes are
 * sized from measured, wrapped text; the other forms have fixed sizes. Focus is an index into the
 * control list, so it is set after the controls it refers to are in place or follows their push
 * order.
 */
#include "platform/ui/dialog_layouts.h"

#include <algorithm>

#include "base/sjis.h"
#include "base/text_encoding.h"

namespace qv::platform {

namespace {

// Dialog units to pixels for the dialog font: a unit is a quarter of the
// font's average character width across and an eighth of its height down;
// the fonts the resources name are 12 pixels (9 points) and 13 (10 points)
// high at the usual 96 dots per inch, with characters half as wide.
struct DialogUnits {
  // One factor serves both axes: a quarter of a character half as wide as the font is high equals
  // an eighth of the height.
  int font_pixels;
  FormRect operator()(int x, int y, int width, int height) const {
    // Each value is rounded on its own, so an edge can land a pixel away from the scaled sum. At
    // 13 pixels, x 7 and width 141 give 12 + 230 = 242, while 148 units scale to 241.
    return FormRect{Scale(x), Scale(y), Scale(width), Scale(height)};
  }
  // Adding 7 before dividing by 8 rounds up, so a control is not made smaller than its resource
  // asks: 189 units at 12 pixels are 283.5 and become 284. This holds for units of zero or more.
  int Scale(int units) const { return (units * font_pixels + 7) / 8; }
};
constexpr DialogUnits kNinePoint{12};
constexpr DialogUnits kTenPoint{13};

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;
constexpr int kMessageWidth = 420;  // the widest a box's text runs before it wraps

// Fills the fields the controls here have in common and leaves the rest at their defaults. Callers
// set extras such as the icon, limit, items or enabled state afterwards, on the returned value or
// on the form's last control.
FormControl Control(ControlKind kind, int id, FormRect rect, std::string text) {
  FormControl control;
  control.kind = kind;
  control.id = id;
  control.rect = rect;
  control.text = std::move(text);
  return control;
}

// The labels the Japanese system gives its box buttons.
const char* ButtonCaption(DialogAnswer answer) {
  // The letters in brackets carry no "&", so PaintButton draws these captions without an
  // underline, unlike the "(&E)" captions of the other forms.
  switch (answer) {
    case DialogAnswer::kOk: return "OK";
    case DialogAnswer::kCancel: return "キャンセル";
    case DialogAnswer::kRetry: return "再試行(R)";
    case DialogAnswer::kYes: return "はい(Y)";
    case DialogAnswer::kNo: return "いいえ(N)";
  }
  return "OK";
}

FormIcon IconOf(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kInformation: return FormIcon::kInformation;
    case MessageBoxIcon::kWarning: return FormIcon::kWarning;
    case MessageBoxIcon::kError: return FormIcon::kError;
    case MessageBoxIcon::kQuestion: return FormIcon::kQuestion;
    case MessageBoxIcon::kNone: return FormIcon::kNone;
  }
  // Reached for a value outside the enumerators; the box is then laid out without an icon.
  return FormIcon::kNone;
}

// An edit field's first text goes in through its limit like typed text,
// never cut inside a character; the caret after it.
void PutInitialText(const DialogForm& form, FormControl& edit, std::string_view cp932) {
  // A limit of 0 means the field has none of its own and the form's buffer alone bounds the text;
  // otherwise the smaller wins, so 100 against a buffer of 520 gives 100. Both edit.limit and
  // form.buffer_bytes must be set before this runs.
  const size_t most = edit.limit > 0 ? std::min(edit.limit, form.buffer_bytes) : form.buffer_bytes;
  edit.text = std::string(cp932.substr(0, SjisCutLength(cp932, most)));
  edit.caret = edit.text.size();
}

// Number of bytes in the UTF-8 character that starts with `lead`, so the argument must be the
// first byte of a character: 0x41 gives 1, 0xE3 (kana) gives 3. The caller still has to check that
// so many bytes are left.
size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// A chooser's frame: the folder on top, its entries, and under them the
// buttons; `name_row` adds the file-name line of the save prompt.
DialogForm ChooserForm(std::string_view title, std::string_view folder_utf8, const std::vector<std::string>& entries,
                       bool name_row) {
  DialogForm form;
  form.title = title.empty() ? "フォルダの選択" : std::string(title);
  form.width = 440;
  const int list_top = kMargin + 22;
  const int list_height = 220;
  form.controls.push_back(Control(ControlKind::kLabel, 0, {kMargin, kMargin, form.width - 2 * kMargin, 18},
                                  std::string(folder_utf8)));
  FormControl list = Control(ControlKind::kList, 0, {kMargin, list_top, form.width - 2 * kMargin, list_height}, "");
  list.items = entries;
  form.controls.push_back(std::move(list));
  // `y` is the top of the next row and moves down as rows are added. The list ends at 34 + 220, so
  // the next row starts at 264; with the name row the buttons move to 297 and the form's height
  // grows from 299 to 332.
  int y = list_top + list_height + 10;
  if (name_row) {
    form.controls.push_back(Control(ControlKind::kLabel, 0, {kMargin, y + 3, 90, 18}, "ファイル名(N):"));
    form.controls.push_back(
        Control(ControlKind::kEditLine, 0, {kMargin + 96, y, form.width - 2 * kMargin - 96, kButtonHeight}, ""));
    y += kButtonHeight + 10;
  }
  // OK and Cancel are placed back from the right margin: with right at 428, Cancel starts at 353
  // and OK at 270, leaving the gap of 8 between them.
  const int right = form.width - kMargin;
  form.controls.push_back(Control(ControlKind::kButton, kFolderUpId, {kMargin, y, kButtonWidth, kButtonHeight}, "上へ(&U)"));
  form.controls.push_back(Control(ControlKind::kButton, static_cast<int>(DialogAnswer::kOk),
                                  {right - 2 * kButtonWidth - kButtonGap, y, kButtonWidth, kButtonHeight},
                                  name_row ? "保存(&S)" : "OK"));
  form.controls.push_back(Control(ControlKind::kButton, static_cast<int>(DialogAnswer::kCancel),
                                  {right - kButtonWidth, y, kButtonWidth, kButtonHeight}, "キャンセル"));
  form.height = y + kButtonHeight + kMargin;
  form.default_id = static_cast<int>(DialogAnswer::kOk);
  form.cancel_id = static_cast<int>(DialogAnswer::kCancel);
  form.buffer_bytes = 520;  // a path buffer of 521 bytes with its terminating zero
  // The searches need the finished control list. They find the name field at index 3 in the save
  // prompt, or the list at index 1 in the folder chooser.
  form.focus = name_row ? EditControlOf(form) : ListControlOf(form);
  return form;
}

}  // namespace

// Adds one character at a time to `line` and remembers the latest place it could be broken. When
// the next character would make it too wide, the line is cut there and the remainder starts the
// next one. The result has at least one entry: empty text gives one empty line, and "a\n" gives
// "a" and an empty line.
std::vector<std::string> WrapFormText(std::string_view utf8, int width, const FormTextMetrics& metrics) {
  std::vector<std::string> lines;
  std::string line;
  // Where the line may end (bytes kept) and where the next line then
  // starts: after a space, or before and after a double-byte character.
  // 0 when the line has no such place yet.
  size_t keep = 0;
  size_t resume = 0;
  bool last_wide = false;
  // The loop takes one extra step at utf8.size(), where the end of the text is handled like a line
  // break; without it the last line would not be stored.
  for (size_t at = 0; at <= utf8.size();) {
    if (at == utf8.size() || utf8[at] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      line.clear();
      keep = resume = 0;
      last_wide = false;
      ++at;
      continue;
    }
    // Clamped for a character cut off at the end of the text. Otherwise `at` could jump past
    // utf8.size() and the loop would stop before storing the last line.
    const size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    const std::string_view character = utf8.substr(at, length);
    const bool space = character == " ";
    const bool wide = length > 1;
    at += length;
    // A space starting a wrapped line is the break itself.
    if (space && line.empty() && !lines.empty()) continue;
    // Set before the width test, so that a line can be broken right in front of the current
    // character. Nothing is dropped at such a place, hence both offsets are equal.
    if ((wide || last_wide) && !line.empty()) keep = resume = line.size();
    std::string wider = line;
    wider.append(character);
    // The whole candidate line is measured, not the character alone. An empty line takes its first
    // character whatever its width, so a very small `width` still makes progress.
    if (!line.empty() && metrics.width(wider) > width) {
      if (space) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
        keep = resume = 0;
        last_wide = false;
        continue;
      }
      // With room for ten equal characters, "hello world" overflows at "d" with keep 5 and resume
      // 6: "hello" is stored, and "worl" is carried over to become "world".
      if (keep > 0) {
        std::string rest = line.substr(resume);
        line.resize(keep);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        line = std::move(rest);
      } else {
        lines.push_back(std::move(line));
        line.clear();
      }
      // The offsets belonged to the stored line. The carried text has no break place of its own,
      // since `resume` was the latest one, so starting from 0 loses nothing.
      keep = resume = 0;
      wider = line;
      wider.append(character);
    }
    line = std::move(wider);
    if (space) {
      // The space itself is left out at a break: after "ab " keep is 2 and resume is 3.
      keep = line.size() - 1;
      resume = line.size();
    }
    last_wide = wide;
  }
  return lines;
}

DialogForm MessageBoxForm(const MessageBoxRequest& request, const FormTextMetrics& metrics) {
  DialogForm form;
  // A missing title gets the default one, while a title that is present but empty stays empty.
  form.title = request.title ? Cp932ToUtf8Lossy(*request.title) : std::string(kDefaultBoxTitleUtf8);
  const FormIcon icon = IconOf(request.icon);
  const int text_x = icon == FormIcon::kNone ? kMargin + 8 : kMargin * 2 + kIconSize;
  const std::vector<std::string> lines = WrapFormText(Cp932ToUtf8Lossy(request.text), kMessageWidth, metrics);
  int text_width = 0;
  std::string text;
  // The wrapped lines are joined again with newlines, and PaintForm splits the label at those same
  // newlines without wrapping it anew. The widest line decides the width of the text.
  for (const std::string& line : lines) {
    text_width = std::max(text_width, metrics.width(line));
    // Compares addresses, not contents, because two lines may hold the same text.
    if (&line != &lines.front()) text += '\n';
    text += line;
  }
  const int text_height = static_cast<int>(lines.size()) * metrics.line_height;
  int top = kMargin + 8;
  if (icon != FormIcon::kNone) {
    form.controls.push_back(Control(ControlKind::kIcon, 0, {kMargin + 4, kMargin + 4, kIconSize, kIconSize}, ""));
    form.controls.back().icon = icon;
    // A short text is centred on the icon.
    if (text_height < kIconSize) top = kMargin + 4 + (kIconSize - text_height) / 2;
  }
  form.controls.push_back(Control(ControlKind::kLabel, 0, {text_x, top, text_width + 1, text_height}, text));

  std::vector<DialogAnswer> answers;
  // This order is the buttons' order from left to right, so Yes comes before No and Cancel is
  // last.
  for (DialogAnswer answer : {DialogAnswer::kOk, DialogAnswer::kYes, DialogAnswer::kNo, DialogAnswer::kRetry,
                              DialogAnswer::kCancel}) {
    if (BoxHasAnswer(request.buttons, answer)) answers.push_back(answer);
  }
  const int count = static_cast<int>(answers.size());
  const int buttons_width = count * kButtonWidth + (count - 1) * kButtonGap;
  // The buttons go below whichever reaches lower, text or icon; the icon ends at 48, so a single
  // short line beside it does not pull them up.
  const int content_bottom = std::max(top + text_height, icon == FormIcon::kNone ? 0 : kMargin + 4 + kIconSize);
  // Wide enough for the text with its margins and for the button row, and at least 200. A
  // 100-pixel text beside an icon needs 176, so 200 applies and a lone OK button starts at (200 -
  // 75) / 2 = 62.
  form.width = std::max({text_x + text_width + kMargin + 8, buttons_width + 2 * kMargin, 200});
  const int button_y = content_bottom + 18;
  int x = (form.width - buttons_width) / 2;
  for (DialogAnswer answer : answers) {
    form.controls.push_back(Control(ControlKind::kButton, static_cast<int>(answer),
                                    {x, button_y, kButtonWidth, kButtonHeight}, ButtonCaption(answer)));
    x += kButtonWidth + kButtonGap;
  }
  form.height = button_y + kButtonHeight + kMargin;
  const DialogAnswer fallback = DefaultAnswer(request.buttons, request.default_button);
  form.default_id = static_cast<int>(fallback);
  // Escape and the close box answer Cancel, or OK in a box with OK alone.
  // Escape leaves a Yes/No question open; its close box answers No, never
  // yes (a question such as "quit?" is not answered by dismissing it).
  if (BoxHasAnswer(request.buttons, DialogAnswer::kCancel)) {
    form.cancel_id = static_cast<int>(DialogAnswer::kCancel);
  } else if (request.buttons == MessageBoxButtons::kOk) {
    form.cancel_id = static_cast<int>(DialogAnswer::kOk);
  } else if (request.buttons == MessageBoxButtons::kYesNo) {
    form.close_id = static_cast<int>(DialogAnswer::kNo);
  }
  form.focus = FindControl(form, form.default_id);
  return form;
}

DialogForm ErrorDialogForm(const ErrorDialogRequest& request) {
  DialogForm form;
  form.title = Cp932ToUtf8Lossy(request.title);
  form.width = kNinePoint.Scale(198);
  form.height = kNinePoint.Scale(185);
  form.controls.push_back(Control(ControlKind::kTextView, 0, kNinePoint(4, 4, 189, 151), Cp932ToUtf8Lossy(request.text)));
  // A hidden editor button is left out altogether, whereas a disabled one keeps its place and is
  // drawn grey. The close button is added in either case, so there is a control for the focus
  // below.
  if (request.editor_button != EditorButton::kHidden) {
    form.controls.push_back(Control(ControlKind::kButton, kErrorEditorId, kNinePoint(90, 162, 50, 16), "編集(&E)"));
    form.controls.back().enabled = request.editor_button == EditorButton::kEnabled;
  }
  form.controls.push_back(Control(ControlKind::kButton, kErrorCloseId, kNinePoint(144, 162, 50, 16), "終了(&X)"));
  // The editor button is the default when it can be used; the dialog has
  // no close box, so Escape does nothing.
  form.default_id = request.editor_button == EditorButton::kEnabled ? kErrorEditorId : kErrorCloseId;
  form.focus = FindControl(form, form.default_id);
  return form;
}

DialogForm TextInputForm(const TextInputRequest& request) {
  DialogForm form;
  form.title = Cp932ToUtf8Lossy(request.title);
  form.width = kTenPoint.Scale(155);
  form.height = kTenPoint.Scale(84);
  form.controls.push_back(Control(ControlKind::kLabel, 0, kTenPoint(7, 7, 141, 24), Cp932ToUtf8Lossy(request.prompt)));
  form.controls.back().centred = true;
  FormControl edit = Control(ControlKind::kEditLine, 0, kTenPoint(7, 41, 141, 14), "");
  edit.limit = request.limit;
  form.controls.push_back(std::move(edit));
  form.controls.push_back(Control(ControlKind::kButton, static_cast<int>(DialogAnswer::kOk), kTenPoint(51, 63, 50, 14), "OK"));
  form.default_id = static_cast<int>(DialogAnswer::kOk);
  // Index of the edit field, pushed second after the prompt. This and controls[1] below must
  // change together with the order of the pushes.
  form.focus = 1;
  // Comes last because it reads the limit stored in the control and the form's buffer size.
  PutInitialText(form, form.controls[1], request.initial_text);
  return form;
}

DialogForm TextEntryForm(const TextEntryRequest& request) {
  DialogForm form;
  form.title = "編集";
  form.width = kNinePoint.Scale(261);
  form.height = kNinePoint.Scale(108);
  FormControl edit = Control(ControlKind::kEditArea, 0, kNinePoint(7, 7, 247, 72), "");
  edit.limit = request.limit;
  form.controls.push_back(std::move(edit));
  form.controls.push_back(Control(ControlKind::kButton, static_cast<int>(DialogAnswer::kOk), kNinePoint(75, 87, 50, 14), "OK"));
  form.controls.push_back(
      Control(ControlKind::kButton, static_cast<int>(DialogAnswer::kCancel), kNinePoint(135, 87, 50, 14), "ｷｬﾝｾﾙ"));
  form.default_id = static_cast<int>(DialogAnswer::kOk);
  form.cancel_id = static_cast<int>(DialogAnswer::kCancel);
  // The edit area is pushed first here, so it is control 0 for both the focus and the initial
  // text.
  form.focus = 0;
  PutInitialText(form, form.controls[0], request.initial_text);
  return form;
}

DialogForm SaveFileForm(const SaveFileRequest& request, std::string_view folder_utf8,
                        const std::vector<std::string>& entries) {
  // The converted title is a temporary passed as a view; it lives until the call returns, and
  // ChooserForm has copied it by then.
  DialogForm form = ChooserForm(Cp932ToUtf8Lossy(request.title), folder_utf8, entries, true);
  // Passing true above guarantees an edit line, so the index is not -1 and the cast is valid. The
  // proposed name stays in CP932 and is held to the 520-byte buffer.
  PutInitialText(form, form.controls[static_cast<size_t>(EditControlOf(form))], request.proposed_name);
  return form;
}

DialogForm FolderForm(const FolderRequest& request, std::string_view folder_utf8,
                      const std::vector<std::string>& entries) {
  return ChooserForm(Cp932ToUtf8Lossy(request.title), folder_utf8, entries, false);
}

// Returns the first match and accepts one-line and multi-line fields alike; a read-only text view
// does not count.
int EditControlOf(const DialogForm& form) {
  for (size_t i = 0; i < form.controls.size(); ++i) {
    const ControlKind kind = form.controls[i].kind;
    if (kind == ControlKind::kEditLine || kind == ControlKind::kEditArea) return static_cast<int>(i);
  }
  return -1;
}

int ListControlOf(const DialogForm& form) {
  for (size_t i = 0; i < form.controls.size(); ++i) {
    if (form.controls[i].kind == ControlKind::kList) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qv::platform
