// Sub-commands 100-120: hiding and showing the main window, and opening a
// page in the web browser (the desktop's opener here).
#include <optional>
#include <string>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {

int HideMainWindow(Engine& engine, SystemCall&) {
  engine.platform.windows->Show(0, platform::ShowCommand::kHide);
  return 0;
}

int ShowMainWindow(Engine& engine, SystemCall&) {
  engine.platform.windows->Show(0, platform::ShowCommand::kShow);
  return 0;
}

// The address goes to the desktop's opener as one argument, never through a
// shell; a failure to start it is silent. An address that starts with "-"
// is refused the same way: the opener would read it as one of its options.
int OpenInBrowser(Engine& engine, SystemCall& call) {
  std::optional<std::string> address = Cp932ToUtf8(call.s1);
  if (!address || address->empty() || address->front() == '-') return 0;
  const std::string argv[] = {"xdg-open", *address};
  engine.platform.processes->LaunchProgram(argv);
  return 0;
}

}  // namespace qv::system_commands
