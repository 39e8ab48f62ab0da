// The handlers of command 116's sub-commands, grouped by the file that holds
// them; system_command.cpp puts them in its table by number.
#pragma once

#include "shell/system_commands/system_command.h"

namespace qv::system_commands {

// general_services.cpp: version, boxes, file copies, the current folder,
// disk space, the administrator question.
int Version(Engine& engine, SystemCall& call);
int ShowValueBox(Engine& engine, SystemCall& call);
int ShowDeletedBox(Engine& engine, SystemCall& call);
int ExtractFile(Engine& engine, SystemCall& call);
int WriteOneLineFile(Engine& engine, SystemCall& call);
int SetCurrentFolder(Engine& engine, SystemCall& call);
int FreeDiskBytes(Engine& engine, SystemCall& call);
int UserIsAdmin(Engine& engine, SystemCall& call);

// folder_listing.cpp
int ListFolderIntoDropList(Engine& engine, SystemCall& call);

// script_text_commands.cpp: the tokenizer and the string-length table.
int TokenizeLine(Engine& engine, SystemCall& call);
int StringLengths(Engine& engine, SystemCall& call);

// dialog_commands.cpp: save-file, text-entry and folder dialogs.
int AskBmpFileName(Engine& engine, SystemCall& call);
int AskPngFileName(Engine& engine, SystemCall& call);
int OpenTextEntry(Engine& engine, SystemCall& call);
int AcceptedText(Engine& engine, SystemCall& call);
int BrowseFolder(Engine& engine, SystemCall& call);
int WindowsFolder(Engine& engine, SystemCall& call);

// edit_box_commands.cpp: the script's edit control.
int CreateEditBox(Engine& engine, SystemCall& call);
int CloseEditBox(Engine& engine, SystemCall& call);
int SetEditBoxText(Engine& engine, SystemCall& call);
int GetEditBoxText(Engine& engine, SystemCall& call);
int FocusEditBox(Engine& engine, SystemCall& call);

// switch_commands.cpp: flags other parts read, the user pause, the debug log.
int ForceDrawOn(Engine& engine, SystemCall& call);
int ForceDrawOff(Engine& engine, SystemCall& call);
int GpuOnlyOn(Engine& engine, SystemCall& call);
int GpuOnlyOff(Engine& engine, SystemCall& call);
int CaptionDragPauseOn(Engine& engine, SystemCall& call);
int CaptionDragPauseOff(Engine& engine, SystemCall& call);
int BeginUserPause(Engine& engine, SystemCall& call);
int EndUserPause(Engine& engine, SystemCall& call);
int AnswerZero(Engine& engine, SystemCall& call);
int DeleteDebugLog(Engine& engine, SystemCall& call);
int AppendDebugLog(Engine& engine, SystemCall& call);

// registry_commands.cpp: deletions in the engine's registry.
int DeleteUserKey(Engine& engine, SystemCall& call);
int DeleteMachineValue(Engine& engine, SystemCall& call);
int DeleteMachineKey(Engine& engine, SystemCall& call);

// shell_commands.cpp: the main window's visibility and the web browser.
int HideMainWindow(Engine& engine, SystemCall& call);
int ShowMainWindow(Engine& engine, SystemCall& call);
int OpenInBrowser(Engine& engine, SystemCall& call);

}  // namespace qv::system_commands
