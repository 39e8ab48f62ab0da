/*
 * Builds the engine's full command set by passing one handler table through each subsystem's
 * installer in turn.
 */
#include "engine/command_families.h"

#include "cg/cg_commands.h"
#include "cg/jpeg_sequence/jpeg_sequence.h"
#include "cg/text/text_commands.h"
#include "media/flash/flash_commands.h"
#include "media/movie/movie_commands.h"
#include "media/sound/sound_commands.h"
#include "media/theora/theora_commands.h"
#include "script/declare_commands.h"
#include "script/flow_commands.h"
#include "script/math_commands.h"
#include "script/save_commands.h"
#include "script/string_commands.h"
#include "script/task_commands.h"
#include "shell/files/file_commands.h"
#include "shell/input_commands.h"
#include "shell/menus/menu_commands.h"
#include "shell/utility_commands/utility_commands.h"
#include "shell/system_commands/system_command.h"
#include "shell/window_commands.h"

namespace qv {

// InstallEngineLayers stores this function in the script state's install_command_families, where a
// non-null pointer also marks the engine's tables as filled, so the signature must keep matching
// that field. The installers return nothing that is checked here, and they share the caller's
// table by reference. A new family needs its header and its own call here, or its commands keep
// the handler of an unknown command.
void InstallEveryCommandFamily(CommandHandlerTable& handlers) {
  InstallSaveCommands(handlers);
  InstallFlowCommands(handlers);
  InstallTaskCommands(handlers);
  InstallMathCommands(handlers);
  InstallStringCommands(handlers);
  InstallDeclareCommands(handlers);
  InstallCgCommands(handlers);
  InstallTextCommands(handlers);
  InstallWindowCommands(handlers);
  InstallInputCommands(handlers);
  InstallMenuCommands(handlers);
  InstallSoundCommands(handlers);
  InstallTheoraCommands(handlers);
  InstallUtilityCommands(handlers);
  InstallSystemCommands(handlers);
  InstallFileCommands(handlers);
  InstallJpegSequenceCommands(handlers);
  InstallMovieCommands(handlers);
  InstallFlashCommands(handlers);
}

}  // namespace qv
