#include "render/worker_job.h"

#include "render/frame_scaling.h"

namespace qv {

void RunWorkerJob(const WorkerJob& job) {
  switch (job.code) {
    case kWorkerJobScaleNearest:
      ScaleRowsNearestJob(job.scale, job.first_row, job.end_row);
      return;
    case kWorkerJobScaleBilinear:
      ScaleRowsBilinearJob(job.scale, job.first_row, job.end_row);
      return;
    case kWorkerJobScaleSupersampled:
      ScaleRowsSupersampledJob(job.scale, job.first_row, job.end_row);
      return;
    default:
      return;  // no routine: nothing to do
  }
}

}  // namespace qv
