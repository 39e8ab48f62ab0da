// The engine windows' answers to their messages, installed into the
// message pump's table at start-up.
#pragma once

#include "core/message_pump.h"

namespace qv {

// Fills `table` with the handler of every message kind the engine answers.
void InstallWindowMessageHandlers(WindowMessageTable& table);

}  // namespace qv
