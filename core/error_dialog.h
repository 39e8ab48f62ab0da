// The error dialog: the first report of a run is shown with the report's
// text, a close button and, in debug mode, a button that opens the script
// at the reported line in the user's text editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace qv {

struct Engine;
struct ErrorState;

// Shows the dialog unless a dialog was already shown in this run.
void ShowErrorDialog(Engine& engine, std::string_view text);

// The arguments that make `editor` (a program path or name, host form) open
// `script_path` at `line`. Seventeen known editors get their line-jump
// option; any other editor gets the path alone.
std::vector<std::string> EditorArguments(std::string_view editor, std::string_view script_path, int32_t line);

// The editor button: only in debug mode, and usable only when the report
// had a script position.
platform::EditorButton ErrorDialogEditorButton(const ErrorState& errors);

// Starts the user's text editor on the script of the last report, at its
// line. False when the report had no script position, the script has no
// host path, no editor is known, or it did not start.
bool OpenScriptInEditor(Engine& engine);

}  // namespace qv
