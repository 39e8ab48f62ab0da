/*
 * Fills a table of routines indexed by job code and runs a job through its entry, returning false
 * when the code is out of range or has no routine.
 */
#include "pixels/worker_job.h"

#include "pixels/blend_rows.h"
#include "pixels/frame_scaling.h"

namespace qv {

WorkerJobRoutines PixelJobRoutines() {
  WorkerJobRoutines routines;
  InstallScaleJobRoutines(routines);
  InstallBlendJobRoutines(routines);
  return routines;
}

bool SetWorkerJobRoutine(WorkerJobRoutines& routines, WorkerJobCode code, WorkerJobRoutine routine) {
  if (code < 0 || code >= kWorkerJobCodeLimit || routine == nullptr) return false;
  WorkerJobRoutine& slot = routines.by_code[static_cast<size_t>(code)];
  // A code keeps its first routine; registering it again fails and leaves the table unchanged.
  if (slot != nullptr) return false;
  slot = routine;
  return true;
}

bool RunWorkerJob(const WorkerJobRoutines& routines, const WorkerJob& job) {
  if (job.code < 0 || job.code >= kWorkerJobCodeLimit) return false;
  const WorkerJobRoutine routine = routines.by_code[static_cast<size_t>(job.code)];
  if (routine == nullptr) return false;
  routine(job);
  return true;
}

}  // namespace qv
