// A game loaded into a fresh engine without windows, threads or
// single-instance locks: what the end-to-end tests of scripts start from.
#pragma once

#include <functional>

namespace qv {

struct Engine;

// Loads the game in the program folder the way start-up does: the fixed
// tables, the project tables, the object trees with their first nodes and
// the "SYSTEM" task at "SYSTEM_START". `before_scripts` runs once every
// command handler is installed and before the first script file is linked
// (tests put their doubles there). 0; non-zero when a step failed.
int StartEngineHeadless(Engine& engine, const std::function<void(Engine&)>& before_scripts = {});

}  // namespace qv
