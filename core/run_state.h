// The run of the engine in its context: the run flags every thread
// polls and what start-up keeps for the run.
#pragma once

#include "core/run_flags.h"
#include "core/startup_state.h"

namespace qv {

struct RunState {
  RunFlags flags;
  StartupState startup;
};

}  // namespace qv
