#include "core/error_dialog.h"

#include <array>

#include "base/sjis.h"
#include "core/engine.h"

namespace qv {

namespace {

// One editor's arguments: "#P" stands for the script path, "#L" for the
// line. Each element is one argument; joined elements ("#P+#L") are one
// argument because the editor reads them as one.
struct EditorRule {
  std::string_view program;
  std::array<std::string_view, 3> arguments;
};

constexpr EditorRule kEditorRules[] = {
    {"apsaly.exe", {"/j#L", "#P"}},
    {"EmEditor.exe", {"#P", "/l", "#L"}},
    {"Ginnie.exe", {"#P", "/r#L"}},
    {"GinnieFE.exe", {"#P", "/r#L"}},
    {"Jcref.exe", {"#P", "/r#L"}},
    {"JmEdit2.exe", {"#P/#L"}},
    {"K2Editor.exe", {"#P", "/j#L"}},
    {"MIW.exe", {"#P+#L"}},
    {"oseditor2.exe", {"/j#L", "#P"}},
    {"otbedit.exe", {"#P", "/r#L"}},
    {"QXW32.exe", {"-J#L", "#P"}},
    {"tepa.exe", {"/j#L", "#P"}},
    {"TeraPad.exe", {"/jl=#L", "#P"}},
    {"whinny.exe", {"#P/#L"}},
    {"WZEDITOR.exe", {"#P", "/j#L"}},
    {"sakura.exe", {"#P", "-Y=#L"}},
    {"hidemaru.exe", {"/j#L", "#P"}},
};

constexpr EditorRule kAnyOtherEditor = {"", {"#P"}};

// The editor's file name matches a rule's with or without ".exe", in any
// letter case: on this host the same editor may run natively or emulated.
bool EditorNameMatches(std::string_view file_name, std::string_view rule_program) {
  if (SjisEqualsIgnoreCase(file_name, rule_program)) return true;
  const std::string_view bare = rule_program.substr(0, rule_program.size() - 4);
  return SjisEqualsIgnoreCase(file_name, bare);
}

const EditorRule& RuleFor(std::string_view editor) {
  const size_t slash = editor.find_last_of("/\\");
  const std::string_view file_name = slash == std::string_view::npos ? editor : editor.substr(slash + 1);
  for (const EditorRule& rule : kEditorRules) {
    if (EditorNameMatches(file_name, rule.program)) return rule;
  }
  return kAnyOtherEditor;
}

// Fills one argument template; the template is read once, so a path that
// itself holds "#L" stays as it is.
std::string FillArgument(std::string_view pattern, std::string_view path, std::string_view line) {
  std::string argument;
  for (size_t pos = 0; pos < pattern.size(); ++pos) {
    if (pattern[pos] == '#' && pos + 1 < pattern.size() && (pattern[pos + 1] == 'P' || pattern[pos + 1] == 'L')) {
      argument += pattern[pos + 1] == 'P' ? path : line;
      ++pos;
    } else {
      argument += pattern[pos];
    }
  }
  return argument;
}

}  // namespace

platform::EditorButton ErrorDialogEditorButton(const ErrorState& errors) {
  if (!errors.debug_mode) return platform::EditorButton::kHidden;
  return errors.remembered_file ? platform::EditorButton::kEnabled : platform::EditorButton::kDisabled;
}

std::vector<std::string> EditorArguments(std::string_view editor, std::string_view script_path, int32_t line) {
  const std::string line_text = std::to_string(line);
  std::vector<std::string> arguments;
  for (std::string_view pattern : RuleFor(editor).arguments) {
    if (!pattern.empty()) arguments.push_back(FillArgument(pattern, script_path, line_text));
  }
  return arguments;
}

bool OpenScriptInEditor(Engine& engine) {
  const ErrorState& errors = engine.core.errors;
  if (!errors.remembered_file) return false;
  const std::optional<std::string> script_path =
      engine.platform.files->ToHostPath(engine.core.paths.program_folder + *errors.remembered_file);
  if (!script_path) return false;
  const std::optional<std::string> editor = engine.platform.processes->TextEditorFor(*script_path);
  if (!editor || editor->empty()) return false;

  std::vector<std::string> argv{*editor};
  for (std::string& argument : EditorArguments(*editor, *script_path, errors.remembered_line)) {
    argv.push_back(std::move(argument));
  }
  return engine.platform.processes->LaunchProgram(argv);
}

void ShowErrorDialog(Engine& engine, std::string_view text) {
  ErrorState& errors = engine.core.errors;
  // Only the first report of a run is shown; later ones still apply their
  // stop value, which the caller has done.
  if (errors.dialog_shown) return;
  errors.dialog_shown = true;

  platform::ErrorDialogRequest request;
  request.title = errors.dialog_title.empty() ? kDefaultErrorDialogTitle : std::string_view(errors.dialog_title);
  request.text = text;
  request.editor_button = ErrorDialogEditorButton(errors);
  // The editor button leaves the dialog open: it comes back until closed.
  while (engine.platform.dialogs->ShowErrorDialog(request) == platform::ErrorDialogResult::kOpenEditor) {
    OpenScriptInEditor(engine);
  }
}

}  // namespace qv
