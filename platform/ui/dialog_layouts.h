// The engine's dialogs laid out as forms: the message boxes, the error
// dialog, the one-line input dialog, the text-entry dialog, the save-file
// prompt and the folder chooser. Sizes follow the dialog resources (dialog
// units turned into pixels for the dialog font); the message box grows
// with its text, measured by the back end's font.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/ui/dialog_form.h"

namespace qv::platform {

// Button ids beyond the box answers.
inline constexpr int kErrorEditorId = 1033;
inline constexpr int kErrorCloseId = 1034;
inline constexpr int kFolderUpId = 3;

// The back end's measure of a line of UTF-8 text in pixels.
struct FormTextMetrics {
  std::function<int(std::string_view)> width;
  int line_height = 16;
};

// Lines of `utf8` as they fit in `width` pixels, as a desktop message box
// wraps them: broken at line breaks; where a line is too long, after its
// last space or next to a double-byte character (Japanese has no spaces),
// and inside a word only when the line has no such place.
std::vector<std::string> WrapFormText(std::string_view utf8, int width, const FormTextMetrics& metrics);

DialogForm MessageBoxForm(const MessageBoxRequest& request, const FormTextMetrics& metrics);
DialogForm ErrorDialogForm(const ErrorDialogRequest& request);
DialogForm TextInputForm(const TextInputRequest& request);
DialogForm TextEntryForm(const TextEntryRequest& request);
// The save prompt and the folder chooser show a folder's entries in a list
// and the path being chosen in an edit line (host path, UTF-8 made CP932).
DialogForm SaveFileForm(const SaveFileRequest& request, std::string_view folder_utf8,
                        const std::vector<std::string>& entries);
DialogForm FolderForm(const FolderRequest& request, std::string_view folder_utf8,
                      const std::vector<std::string>& entries);

// The edit line of a form (-1 when it has none).
int EditControlOf(const DialogForm& form);
// The list of a form (-1 when it has none).
int ListControlOf(const DialogForm& form);

}  // namespace qv::platform
