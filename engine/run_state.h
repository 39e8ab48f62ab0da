// The top layer's part of the engine context: the run flags every thread
// polls and what start-up keeps for the run.
#pragma once

#include "engine/run_flags.h"
#include "engine/startup_state.h"

namespace qv {

struct RunState {
  RunFlags flags;
  StartupState startup;
};

}  // namespace qv
