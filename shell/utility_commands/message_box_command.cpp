// MSGBOX (10): a message box with the buttons, default button and icon the
// keywords choose, or the one-line input dialog; the answer goes into a
// number element and the entered text into a string element.
#include <optional>
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "core/engine.h"
#include "platform/dialogs.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/cursor_requests.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

enum MessageBoxKeyword : int {
  kCaption = 0,
  kText = 1,
  kDefaultText = 9,
  kInputResult = 10,
  kAnswer = 11,
  kOkCancel = 13,
  kYesNo = 14,
  kYesNoCancel = 15,
  kInputDialog = 16,
  kInputLimit = 17,
  kDefaultButton = 18,
  kIcon = 19,
  kSkip = 20,
};

// The input dialog's result buffer holds this many bytes and a NUL.
constexpr size_t kInputResultBytes = 4095;

using platform::DialogAnswer;
using platform::MessageBoxButtons;
using platform::MessageBoxIcon;

MessageBoxButtons ChosenButtons(const Engine& engine) {
  // Only whether a keyword is given counts, the biggest box first.
  if (HasArg(engine, kYesNoCancel)) return MessageBoxButtons::kYesNoCancel;
  if (HasArg(engine, kYesNo)) return MessageBoxButtons::kYesNo;
  if (HasArg(engine, kOkCancel)) return MessageBoxButtons::kOkCancel;
  return MessageBoxButtons::kOk;
}

MessageBoxIcon ChosenIcon(int64_t code) {
  switch (code) {
    case 1: return MessageBoxIcon::kInformation;
    case 2: return MessageBoxIcon::kWarning;
    case 3: return MessageBoxIcon::kQuestion;
    case 4: return MessageBoxIcon::kError;
    default: return MessageBoxIcon::kNone;
  }
}

// What the script receives: OK 1 and Cancel 2 for the OK boxes; Yes 1, No 2
// and Cancel 3 for the Yes/No boxes.
int64_t ScriptAnswer(MessageBoxButtons buttons, DialogAnswer answer) {
  const bool yes_no = buttons == MessageBoxButtons::kYesNo || buttons == MessageBoxButtons::kYesNoCancel;
  switch (answer) {
    case DialogAnswer::kOk:
    case DialogAnswer::kYes: return 1;
    case DialogAnswer::kNo: return 2;
    case DialogAnswer::kCancel: return yes_no ? 3 : 2;
    case DialogAnswer::kRetry: break;
  }
  return 0;
}

std::string_view Text(const Engine& engine, int keyword) {
  std::string_view text = ArgText(engine, keyword);
  return text.substr(0, text.find('\0'));
}

void WriteAnswer(Engine& engine, int64_t answer) {
  if (const ArgSlot* output = FindArg(engine, kAnswer)) {
    WriteNumberElement(engine, output->variable.variable, output->variable.element, answer);
  }
}

void ShowCursorForDialog(Engine& engine) {
  RequestCursorShow(engine);
  ApplyCursorRequest(engine);
}

int RunInputDialog(Engine& engine) {
  ShowCursorForDialog(engine);
  const int64_t limit = ArgValue(engine, kInputLimit);
  platform::TextInputRequest request;
  request.title = Text(engine, kCaption);
  request.prompt = Text(engine, kText);
  request.initial_text = Text(engine, kDefaultText);
  request.limit = limit > 0 && static_cast<uint64_t>(limit) < kInputResultBytes ? static_cast<size_t>(limit)
                                                                                : kInputResultBytes;
  std::optional<std::string> entered = engine.platform.dialogs->AskText(request);
  // Only OK closes the dialog: anything else means it was never shown.
  if (!entered) return kFailed;
  entered->resize(SjisCutLength(*entered, kInputResultBytes));
  if (SjisEndsWithLoneLeadByte(*entered)) entered->pop_back();
  WriteAnswer(engine, 1);
  if (const ArgSlot* output = FindArg(engine, kInputResult)) {
    WriteStringElement(engine, output->variable.variable, output->variable.element, *entered);
  }
  return kNextInstruction;
}

}  // namespace

int CmdMessageBox(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMessageBox) != 0) return kFailed;
  if (HasArg(engine, kSkip)) return kNextInstruction;
  if (HasArg(engine, kInputDialog)) return RunInputDialog(engine);

  platform::MessageBoxRequest request;
  request.title = Text(engine, kCaption);
  request.text = Text(engine, kText);
  request.buttons = ChosenButtons(engine);
  request.icon = ChosenIcon(ArgValue(engine, kIcon));
  const int64_t default_button = ArgValue(engine, kDefaultButton);
  request.default_button = default_button == 2 ? 1 : default_button == 3 ? 2 : 0;
  ShowCursorForDialog(engine);
  const DialogAnswer answer = engine.platform.dialogs->ShowMessageBox(request);
  WriteAnswer(engine, ScriptAnswer(request.buttons, answer));
  return kNextInstruction;
}

}  // namespace qv
