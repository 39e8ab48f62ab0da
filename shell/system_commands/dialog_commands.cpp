// The dialogs of command 116: the save-file prompt for a BMP or PNG name,
// the text-entry dialog ("編集"), the folder chooser, and the system folder.
#include <optional>
#include <string>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "platform/system_info.h"
#include "shell/shell_state.h"
#include "shell/system_commands/sub_commands.h"
#include "shell/system_commands/system_command_state.h"

namespace qv::system_commands {
namespace {

// The proposed name's buffer holds 521 bytes.
constexpr size_t kProposedNameBytes = 520;
// The text-entry dialog's edit control takes 256 characters; the accepted
// text is kept in 4096 bytes.
constexpr size_t kTextEntryLimit = 256;
constexpr size_t kAcceptedTextBytes = 4095;

std::string_view Cut(std::string_view text, size_t bytes) { return text.substr(0, SjisCutLength(text, bytes)); }

int AskImageFileName(Engine& engine, SystemCall& call, std::string_view filter_name, std::string_view pattern) {
  static const std::string title = BuiltinText("保存する場所を指定してください。");
  platform::SaveFileRequest request;
  request.title = title;
  request.filter_name = filter_name;
  request.pattern = pattern;
  request.proposed_name = Cut(call.s1, kProposedNameBytes);
  // The name comes back as typed: no extension is added. Cancel answers nothing.
  if (std::optional<std::string> chosen = engine.platform.dialogs->AskSaveFile(request)) {
    WriteTextOutput(engine, call, *chosen);
  }
  return 0;
}

// Lines come back separated by CR LF, whatever the dialog ended them with.
std::string WithCrLfLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines;
}

}  // namespace

int AskBmpFileName(Engine& engine, SystemCall& call) {
  return AskImageFileName(engine, call, "BMP File(*.bmp)", "*.bmp");
}

int AskPngFileName(Engine& engine, SystemCall& call) {
  return AskImageFileName(engine, call, "PNG File(*.png)", "*.png");
}

// OK keeps the edited text as the accepted text and answers 1; Cancel
// answers 0 and the accepted text stays the one of the last OK.
int OpenTextEntry(Engine& engine, SystemCall& call) {
  TextEntryState& entry = engine.shell->system_commands.text_entry;
  entry.initial_text = call.s1;
  platform::TextEntryRequest request;
  request.initial_text = entry.initial_text;
  request.limit = kTextEntryLimit;
  std::optional<std::string> edited = engine.platform.dialogs->EditText(request);
  entry.result = edited ? 1 : 0;
  if (edited) entry.accepted_text = Cut(WithCrLfLines(*edited), kAcceptedTextBytes);
  WriteNumberOutput(engine, call, entry.result);
  return 0;
}

int AcceptedText(Engine& engine, SystemCall& call) {
  WriteTextOutput(engine, call, engine.shell->system_commands.text_entry.accepted_text);
  return 0;
}

// The chosen folder, or an empty text when the chooser was cancelled.
int BrowseFolder(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  platform::FolderRequest request;
  request.title = call.s2;
  request.start_folder = call.s1;
  const std::optional<std::string> chosen = engine.platform.dialogs->ChooseFolder(request);
  WriteTextOutput(engine, call, chosen.value_or(std::string()));
  return 0;
}

// The system's own folder, where old games keep their settings files: the
// user's configuration folder here, in the engine's form (through a drive
// letter when its path has no form in the engine's encoding).
int WindowsFolder(Engine& engine, SystemCall& call) {
  std::optional<std::string> folder = engine.platform.files->NameHostFolder(platform::HostConfigFolder());
  WriteTextOutput(engine, call, folder.value_or(std::string()));
  return 0;
}

}  // namespace qv::system_commands
