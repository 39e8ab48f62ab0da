/*
 * Picks the row routine for a job code and runs it on the calling thread over rows first_row up to
 * but not including end_row, so bands that meet end to start share no row.
 */
#include "render/worker_job.h"

#include "render/blend_rows.h"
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
    case kWorkerJobBlendLayers:
      BlendLayersJob(job.blend_layers, job.first_row, job.end_row);
      return;
    // One routine serves these four codes, so it also needs the code itself.
    case kWorkerJobBlendOpaque:
    case kWorkerJobBlendMask:
    case kWorkerJobBlendSourceAlpha:
    case kWorkerJobBlendMaskAndSourceAlpha:
      BlendRowsJob(job.code, job.blend, job.first_row, job.end_row);
      return;
    default:
      return;  // no routine: nothing to do
  }
}

}  // namespace qv
