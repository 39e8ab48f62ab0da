// The texts of every message number the engine raises, as the script
// compiler writes them into a game's message catalogue ("qvbin\qve.qbn").
// Without them a report shows only the engine's "unknown text" error.
#pragma once

#include <vector>

#include "tools/project_files.h"

namespace qv::tools {

// Every number with its text (CP932), in number order. A text holds the
// conversions of the arguments the engine passes with that number, in the
// engine's order.
const std::vector<CatalogMessage>& EngineMessages();

// The game's own texts, then the engine's for every number the game does
// not give (the engine takes the first text of a number).
std::vector<CatalogMessage> WithEngineMessages(const std::vector<CatalogMessage>& own);

}  // namespace qv::tools
