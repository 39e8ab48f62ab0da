// The work item of one pool worker: a job code and the typed parameters of
// that job. Every worker of a job gets the same code and parameters, with
// its own band of rows.
#pragma once

#include <cstdint>

namespace qv {

// What a worker runs. Codes without a routine complete at once and change
// nothing.
enum WorkerJobCode : int32_t {
  kWorkerJobNone = 0,
  kWorkerJobScaleNearest = 11,       // nearest-neighbour rows
  kWorkerJobScaleBilinear = 21,      // bilinear rows, rounded the vector way
  kWorkerJobScaleSupersampled = 41,  // 2 x 2 supersampled bilinear rows
  // Blend rows (101 to 104) and the QCG halves (1000 to 1003) join here,
  // each with its parameter structure in WorkerJob and a case in
  // RunWorkerJob.
};

struct ScaleAxisTable;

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

struct WorkerJob {
  int32_t worker_index = 0;  // fixed when the worker starts
  WorkerJobCode code = kWorkerJobNone;
  // This worker's band of destination rows: first_row..end_row - 1.
  int32_t first_row = 0;
  int32_t end_row = 0;
  ScaleRowsParams scale;
};

// Runs one job on the calling thread: the routine of its code over its band.
void RunWorkerJob(const WorkerJob& job);

}  // namespace qv
