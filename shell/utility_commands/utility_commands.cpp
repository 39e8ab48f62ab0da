/*
 * Enters the handlers of the utility commands in the caller's table under their command numbers,
 * replacing what those slots held and leaving the other slots alone.
 */
#include "shell/utility_commands/utility_commands.h"

#include "script/command_slots.h"

namespace qv {

void InstallUtilityCommands(CommandHandlerTable& handlers) {
  handlers[kCommandClipboardCopy] = CmdClipboardCopy;
  handlers[kCommandClipboardPaste] = CmdClipboardPaste;
  handlers[kCommandCsvRead] = CmdCsvRead;
  handlers[kCommandCsvCount] = CmdCsvCount;
  handlers[kCommandMessageBox] = CmdMessageBox;
  handlers[kCommandRegRead] = CmdRegRead;
  handlers[kCommandScreen] = CmdScreen;
  handlers[kCommandScriptList] = CmdScriptList;
}

}  // namespace qv
