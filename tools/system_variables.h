// The declarations of the engine's system variables (numbers below 1000) as
// a game's variable definitions carry them: the type picks the engine's
// getter, and the dimensions bound the indices the evaluator accepts.
#pragma once

#include <vector>

#include "tools/project_files.h"

namespace qv::tools {

// Every system variable the engine reads, scope global, group 1. Indexed
// ones get the size of what they index: 16 date fields, 5 timers, 9
// command-line texts, 17 call slots (arguments count from 1), 1024 keys,
// 16 pads, 512 pad buttons, 256 byte values, 65536 dropped names. The
// indirect ones (50, 51, 52, 70) take a variable reference instead of an
// index and are declared without dimensions.
std::vector<VariableDefinition> ReferenceSystemVariables();

}  // namespace qv::tools
