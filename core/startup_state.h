// What start-up keeps for the run: the single-instance locks (in place of
// the original's named mutexes) and whether the fixed tables are built.
#pragma once

#include <memory>

#include "platform/instance_locks.h"

namespace qv {

// The start-up lock every copy of the engine takes briefly.
inline constexpr char kStartupLockName[] = "taviro1";

struct StartupState {
  // In the order they are taken: the start-up lock, the lock named by the
  // instance name, the lock named by the folder's instance name.
  std::unique_ptr<platform::InstanceLock> startup_lock;
  std::unique_ptr<platform::InstanceLock> instance_lock;
  std::unique_ptr<platform::InstanceLock> folder_lock;
  bool tables_built = false;
  // QV_DUMP_FRAME was written (when the main window closed).
  bool frame_dumped = false;
  // A command-line switch ("/qvcfg", "/info") ended start-up as asked.
  bool ended_by_switch = false;
};

}  // namespace qv
