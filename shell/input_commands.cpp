/*
 * Sets the polling switches of the shell's input state from a script command, changing only those
 * whose keyword is given. Switching the mouse also requests the pointer hidden or shown.
 */
#include "shell/input_commands.h"

#include "core/engine.h"
#include "script/command_args.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

enum InputSwitchKeyword : int { kKeyboard = 0, kJoystick = 1, kMouse = 2 };

}  // namespace

int CmdInputSwitches(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandInputSwitches) != 0) return kFailed;
  InputState& input = engine.shell->input;
  // Only the low byte counts: 256 reads as 0 and 257 as 1.
  const auto switch_value = [&engine](int keyword) { return static_cast<uint8_t>(ArgValue(engine, keyword) & 0xFF); };
  if (HasArg(engine, kKeyboard)) input.poll_keyboard = switch_value(kKeyboard);
  if (HasArg(engine, kJoystick)) input.poll_joysticks = switch_value(kJoystick);
  if (HasArg(engine, kMouse)) {
    // Compared with the old switch before it is overwritten, so repeating a setting leaves the
    // pointer as it is.
    const uint8_t mouse = switch_value(kMouse);
    // Without the mouse the pointer goes too; it comes back with it.
    if (input.poll_mouse == 1 && mouse == 0) RequestCursorHide(engine);
    if (input.poll_mouse == 0 && mouse == 1) {
      engine.shell->cursor.request = CursorRequestKind::kShow;
      engine.shell->cursor.visible = 1;
    }
    input.poll_mouse = mouse;
  }
  return kNextInstruction;
}

void InstallInputCommands(CommandHandlerTable& handlers) { handlers[kCommandInputSwitches] = CmdInputSwitches; }

}  // namespace qv
