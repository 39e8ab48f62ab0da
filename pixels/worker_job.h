// The work item of one pool worker: a job code and the typed parameters of
// that job. Every worker of a job gets the same code and parameters, with
// its own band of rows. What a worker runs for a code comes from a table of
// routines indexed by the code: the pixel layer fills its own, and the
// subsystems above it register theirs at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// What a worker runs. Codes without a routine complete at once and change
// nothing.
enum WorkerJobCode : int32_t {
  kWorkerJobNone = 0,
  kWorkerJobScaleNearest = 11,       // nearest-neighbour rows
  kWorkerJobScaleBilinear = 21,      // bilinear rows, rounded the vector way
  kWorkerJobScaleSupersampled = 41,  // 2 x 2 supersampled bilinear rows
  // Blend rows of several layers into one target (BlendLayersParams): their
  // jobs 101 to 104 taken row by row, every layer of a row before the next
  // row, so that the target's rows stay in the cache.
  kWorkerJobBlendLayers = 100,
  // Blend rows of a layer into its target (BlendRowsParams), through the
  // kernel table of the weighting.
  kWorkerJobBlendOpaque = 101,
  kWorkerJobBlendMask = 102,
  kWorkerJobBlendSourceAlpha = 103,
  kWorkerJobBlendMaskAndSourceAlpha = 104,
  // Decoding one half of a QCG image, one code per compression method. The
  // CG layer registers their routines; their parameters come through
  // WorkerJob::registered_params.
  kWorkerJobQcgHalfFirst = 1000,
  kWorkerJobQcgHalfLast = 1003,
};
// Job codes run 0 .. kWorkerJobCodeLimit - 1.
inline constexpr int32_t kWorkerJobCodeLimit = kWorkerJobQcgHalfLast + 1;

struct ScaleAxisTable;
struct BlendInputs;

// Parameters of the scale jobs 11, 21 and 41. The producer computes the
// sample positions once into tables; workers only read them.
struct ScaleRowsParams {
  uint8_t* destination = nullptr;      // destination_width * 4 bytes a row
  const uint8_t* source = nullptr;     // source_width * 4 bytes a row
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t destination_width = 0;
  // Destination columns first_column..end_column - 1 map inside the source;
  // the others of every row become 0.
  int32_t first_column = 0;
  int32_t end_column = 0;
  const ScaleAxisTable* columns = nullptr;
  const ScaleAxisTable* rows = nullptr;
};

// Parameters of the blend jobs 101 to 104. Rows count from 0 within the
// clipped rectangle; each buffer is addressed with its own row width.
struct BlendRowsParams {
  uint8_t* target = nullptr;
  int32_t target_width = 0;
  const uint8_t* source = nullptr;
  int32_t source_width = 0;
  const uint8_t* mask = nullptr;  // jobs 102 and 104; read at the source's position
  int32_t mask_width = 0;
  int32_t width = 0;  // pixels of each row
  int64_t source_x = 0, source_y = 0;
  int64_t destination_x = 0, destination_y = 0;
  uint8_t mode = 0;  // BlendMode
  int32_t opacity = 256;
  int32_t rule_progress = 256;
  int32_t rule_softness = 0;
  const BlendInputs* inputs = nullptr;  // tables, primitives and rule weights
};

// One layer's blend job (101 to 104) inside job 100.
struct BlendLayerJob {
  WorkerJobCode code = kWorkerJobNone;
  BlendRowsParams rows;
  int32_t height = 0;  // rows of the clipped rectangle
};

// A rectangle of the target set to 0 before any layer blends into it:
// columns left..right - 1 of rows top..bottom - 1, in a target `width`
// pixels wide. Cleared by the workers, each over its own rows, so that the
// clear costs no more than its share of the frame.
struct ClearRowsParams {
  uint8_t* target = nullptr;  // null: nothing to clear
  int32_t width = 0;
  int64_t left = 0, right = 0;
  int64_t top = 0, bottom = 0;
};

// Parameters of job 100. The job's rows are target rows counted from
// first_target_row; each is cleared where `clear` covers it, then each
// layer blends the ones its rectangle covers, the layers in order.
struct BlendLayersParams {
  const BlendLayerJob* layers = nullptr;
  int32_t count = 0;
  int64_t first_target_row = 0;
  ClearRowsParams clear;
};

struct WorkerJob {
  int32_t worker_index = 0;  // fixed when the worker starts
  WorkerJobCode code = kWorkerJobNone;
  // This worker's band of destination rows: first_row..end_row - 1.
  int32_t first_row = 0;
  int32_t end_row = 0;
  ScaleRowsParams scale;
  BlendRowsParams blend;
  BlendLayersParams blend_layers;
  // The parameters of a routine registered from above the pixel layer,
  // whose types this layer does not know: the producer and its routine
  // agree on what it points at.
  const void* registered_params = nullptr;
};

// A job code's routine: runs the job over its band, rows first_row ..
// end_row - 1.
using WorkerJobRoutine = void (*)(const WorkerJob& job);

// The routine of every job code; a code without one completes at once and
// changes nothing.
struct WorkerJobRoutines {
  std::array<WorkerJobRoutine, kWorkerJobCodeLimit> by_code{};
};

// The table with the pixel layer's own routines: the scalers' rows (11, 21,
// 41) and the blend rows (100 to 104).
WorkerJobRoutines PixelJobRoutines();

// Gives `code` its routine. False, and nothing changes, for a code outside
// the table, a null routine, or a code that has a routine already: each
// code belongs to one subsystem.
bool SetWorkerJobRoutine(WorkerJobRoutines& routines, WorkerJobCode code, WorkerJobRoutine routine);

// Runs one job on the calling thread: the routine of its code over its band.
// False when the code has no routine (any code outside the table included):
// nothing ran.
bool RunWorkerJob(const WorkerJobRoutines& routines, const WorkerJob& job);

}  // namespace qv
