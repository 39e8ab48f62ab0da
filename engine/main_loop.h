// The program from start to end: the single-instance guard, start-up, the
// main loop that runs frames and takes window messages, shutdown and the
// optional restart.
#pragma once

#include "engine/startup.h"

namespace qv {

struct Engine;

// Runs frames (in normal mode) and takes window messages until the quit
// message arrives.
void RunMainLoop(Engine& engine);

// The whole run of an engine whose program paths are set. Returns the exit
// code: the quit message's, or 0 when the program ends before its loop.
int RunEngineProgram(Engine& engine, const StartupOptions& options);

}  // namespace qv
