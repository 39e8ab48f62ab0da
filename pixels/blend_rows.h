// The routines of the blend jobs: a band of a layer's clipped rectangle
// blended row by row into its target through the span kernel of the job's
// weighting, the layer's blend mode and its opacity (101 to 104), and the
// same for several layers at once, row by row (100).
#pragma once

#include <cstdint>

#include "pixels/worker_job.h"

namespace qv {

// Rows first_row..end_row - 1 of the clipped rectangle. An unknown blend
// mode has no kernel: the rows are left as they are.
void BlendRowsJob(WorkerJobCode code, const BlendRowsParams& params, int32_t first_row, int32_t end_row);

// Target rows first_target_row + first_row up to first_target_row +
// end_row - 1 of job 100: per row, each layer that covers it, in order.
// The bytes are those of the layers' jobs run one after another.
void BlendLayersJob(const BlendLayersParams& params, int32_t first_row, int32_t end_row);

// The routines of jobs 100 to 104 into the pool's table.
void InstallBlendJobRoutines(WorkerJobRoutines& routines);

}  // namespace qv
