/*
 * Lookups on message-box buttons: one table of buttons per box, in display order, serves both the
 * choice of a default answer and the test whether an answer belongs to a box, while answer names
 * come from a separate switch.
 */
#include "platform/dialogs.h"

#include <span>

namespace qv::platform {

namespace {

// The buttons of each box, from the left.
std::span<const DialogAnswer> BoxButtons(MessageBoxButtons buttons) {
  // Static because the returned span only points at the array, which must outlive the call.
  static constexpr DialogAnswer kOk[] = {DialogAnswer::kOk};
  static constexpr DialogAnswer kOkCancel[] = {DialogAnswer::kOk, DialogAnswer::kCancel};
  static constexpr DialogAnswer kYesNo[] = {DialogAnswer::kYes, DialogAnswer::kNo};
  static constexpr DialogAnswer kYesNoCancel[] = {DialogAnswer::kYes, DialogAnswer::kNo, DialogAnswer::kCancel};
  static constexpr DialogAnswer kRetryCancel[] = {DialogAnswer::kRetry, DialogAnswer::kCancel};
  switch (buttons) {
    case MessageBoxButtons::kOk: return kOk;
    case MessageBoxButtons::kOkCancel: return kOkCancel;
    case MessageBoxButtons::kYesNo: return kYesNo;
    case MessageBoxButtons::kYesNoCancel: return kYesNoCancel;
    case MessageBoxButtons::kRetryCancel: return kRetryCancel;
  }
  // Reached only by a value outside the enumeration; the list is therefore never empty, which
  // DefaultAnswer needs for its list[0].
  return kOk;
}

}  // namespace

DialogAnswer DefaultAnswer(MessageBoxButtons buttons, int default_button) {
  std::span<const DialogAnswer> list = BoxButtons(buttons);
  // A default beyond the last button falls back to the first, as the
  // original platform does.
  if (default_button < 0 || static_cast<size_t>(default_button) >= list.size()) return list[0];
  // The index counts from 0: for kYesNo, 1 gives kNo, while 2 gives kYes through the fallback
  // above.
  return list[static_cast<size_t>(default_button)];
}

bool BoxHasAnswer(MessageBoxButtons buttons, DialogAnswer answer) {
  for (DialogAnswer button : BoxButtons(buttons)) {
    if (button == answer) return true;
  }
  return false;
}

std::string_view AnswerName(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::kOk: return "ok";
    case DialogAnswer::kCancel: return "cancel";
    case DialogAnswer::kRetry: return "retry";
    case DialogAnswer::kYes: return "yes";
    case DialogAnswer::kNo: return "no";
  }
  return "ok";
}

}  // namespace qv::platform
