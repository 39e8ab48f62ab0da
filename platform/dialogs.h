// Message boxes and the engine's modal dialogs. Texts are CP932, as
// everywhere inside the engine; the back end converts them for display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

enum class MessageBoxButtons : uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };
enum class MessageBoxIcon : uint8_t { kNone, kInformation, kWarning, kError, kQuestion };

// The button a box was closed with; the numbers are those of the original
// platform, which scripts receive unchanged.
enum class DialogAnswer : int { kOk = 1, kCancel = 2, kRetry = 4, kYes = 6, kNo = 7 };

// The title a box without one shows, as the Japanese system names it.
inline constexpr std::string_view kDefaultBoxTitleUtf8 = "エラー";

struct MessageBoxRequest {
  std::optional<std::string_view> title;  // nullopt: kDefaultBoxTitleUtf8
  std::string_view text;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  int default_button = 0;  // index of the default button, from the left
};

// The engine's error dialog: a read-only text, an editor button and a close
// button.
enum class EditorButton : uint8_t { kHidden, kDisabled, kEnabled };
enum class ErrorDialogResult : uint8_t { kClose, kOpenEditor };

struct ErrorDialogRequest {
  std::string_view title;
  std::string_view text;
  EditorButton editor_button = EditorButton::kHidden;
};

// A one-line text input dialog.
struct TextInputRequest {
  std::string_view title;
  std::string_view prompt;
  std::string_view initial_text;
  size_t limit = 0;  // most bytes entered; 0 for the dialog's buffer
};

// The multi-line text-entry dialog ("編集", OK and Cancel).
struct TextEntryRequest {
  std::string_view initial_text;
  size_t limit = 256;
};

// A prompt for the name of a file to save. Paths are the engine's form
// (CP932, "\\" separators).
struct SaveFileRequest {
  std::string_view title;
  std::string_view filter_name;  // "PNG File(*.png)"
  std::string_view pattern;      // "*.png"
  std::string_view proposed_name;
};

// A chooser of an existing folder.
struct FolderRequest {
  std::string_view title;
  std::string_view start_folder;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
  virtual ErrorDialogResult ShowErrorDialog(const ErrorDialogRequest& request) = 0;
  // The entered text (CP932), or nullopt when the dialog was cancelled.
  virtual std::optional<std::string> AskText(const TextInputRequest& request) = 0;
  // The edited text (CP932), or nullopt after Cancel.
  virtual std::optional<std::string> EditText(const TextEntryRequest& request) = 0;
  // The chosen path in the engine's form, or nullopt when cancelled.
  virtual std::optional<std::string> AskSaveFile(const SaveFileRequest& request) = 0;
  virtual std::optional<std::string> ChooseFolder(const FolderRequest& request) = 0;
};

// The answer a box with `buttons` gives when closed by its default button.
DialogAnswer DefaultAnswer(MessageBoxButtons buttons, int default_button);
// Whether `answer` is one of the buttons of a box.
bool BoxHasAnswer(MessageBoxButtons buttons, DialogAnswer answer);
// "ok", "cancel", "retry", "yes", "no".
std::string_view AnswerName(DialogAnswer answer);

}  // namespace qv::platform
