// The message-text commands: TEXTSTYLE (26) sets the style of a font slot
// (and of the TextStyle when the slot is 0), TEXTSTYLEINFO (27) reads the
// style, the font list and the extent of a character into a variable, and
// TEXTEND (81) closes the current message and ends the task's turn.
#pragma once

#include "script/command_table.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdTextStyleSet(Engine& engine);
[[nodiscard]] int CmdTextStyleQuery(Engine& engine);
[[nodiscard]] int CmdTextEnd(Engine& engine);

// Puts the three handlers into their slots.
void InstallTextCommands(CommandHandlerTable& handlers);

}  // namespace qv
