// The script's edit control (10102-10105, 20005-20006). This host has no
// child edit control inside the game window, so the control is never made:
// every sub-command then does what it does when the control could not be
// created. Closing, setting the text and the focus change nothing, and
// reading the text answers an empty text.
#include "core/engine.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {

int CreateEditBox(Engine&, SystemCall&) { return 0; }

int CloseEditBox(Engine&, SystemCall&) { return 0; }

int SetEditBoxText(Engine&, SystemCall&) { return 0; }

int GetEditBoxText(Engine& engine, SystemCall& call) {
  WriteTextOutput(engine, call, "");
  return 0;
}

int FocusEditBox(Engine&, SystemCall&) { return 0; }

}  // namespace qv::system_commands
