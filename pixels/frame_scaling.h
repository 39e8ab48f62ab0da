// Scaling a rectangle of a 32-bit B, G, R, A image to a destination of
// another size: nearest neighbour, bilinear (two roundings) and a 2 x 2
// supersampled bilinear. Destination pixels that map outside the source
// become 0 (transparent black).
//
// Positions are computed once per call into tables (64-bit arithmetic); the
// row routines only look them up. Each routine has a scalar reference form,
// computed pixel by pixel from the formulas, that the fast form must match
// byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixels/worker_job.h"
#include "pixels/worker_pool.h"

namespace qv {

// Bilinear horizontal fractions are pushed away from the middle:
// [f] = clamp(trunc(1.25 * (f - 128) + 128), 0, 255).
const std::array<uint8_t, 256>& FractionCurve();

// Sample positions along one destination axis, one entry per sample (two a
// pixel for the supersampled rows).
struct ScaleAxisTable {
  std::vector<int32_t> index;      // source column or row
  std::vector<int32_t> next;       // step to the neighbour: 1, or 0 on the image's last column or row
  std::vector<uint16_t> fraction;  // weight of the neighbour, 0..255
  // Columns only, for the vector routines: per sample its fraction four
  // times, one for each byte of the pixel.
  std::vector<uint16_t> lane_weights;
  // Pixels first_valid..end_valid - 1 map inside the source.
  int32_t first_valid = 0;
  int32_t end_valid = 0;
};

struct ScaleTables {
  ScaleAxisTable columns;
  ScaleAxisTable rows;
};

// One scaling. Nearest takes the rectangle and the destination size in
// pixels; the bilinear scalers and the supersampled resize take them in
// hundredths of a pixel (the destination is then floor(size / 100) pixels).
// The rectangle is inclusive. Only pixels inside the source are read.
struct ScaleRequest {
  uint8_t* destination = nullptr;   // destination width * 4 bytes a row
  const uint8_t* source = nullptr;  // source_width * 4 bytes a row
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t destination_width = 0;
  int32_t destination_height = 0;
};

// A scaling made ready for the row routines: the job parameters and the
// destination rows whose source rows lie inside the source.
struct ScalePlan {
  ScaleRowsParams job;
  int32_t destination_height = 0;
  int32_t first_row = 0;
  int32_t end_row = 0;
};

// The plans fill `tables`, which must outlive the rows that use them.
ScalePlan PlanNearest(const ScaleRequest& request, ScaleTables& tables);
ScalePlan PlanBilinear(const ScaleRequest& request, ScaleTables& tables);
ScalePlan PlanSupersampled(const ScaleRequest& request, ScaleTables& tables);

// Row routines over destination rows first_row..end_row - 1 of a plan; the
// *Job ones are what the pool runs for jobs 11, 21 and 41.
// Nearest (11): the source pixel. Bilinear, per byte, fx after the curve:
//   ScaleRowsBilinearFloor (ScaleBilinear, on the calling thread):
//     top = (p00 (256 - fx) + p01 fx) / 256, bottom likewise,
//     result = (top (256 - fy) + bottom fy) / 256;
//   ScaleRowsBilinearJob (21): top' and bottom' undivided,
//     result = min(bottom' fy / 65536 + top' (256 - fy) / 65536, 255),
//     which can lose one level against the floor form.
// Supersampled (41): four floor-rounded samples without the curve, averaged
// rounding up, first down the two sub-rows, then across the two columns.
void ScaleRowsNearestJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsBilinearJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsBilinearFloor(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsSupersampledJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);

// The bilinear and supersampled rows take AVX2 steps where the processor
// has AVX2; false makes them take only SSE2 steps (true again restores
// the AVX2 ones where there are any). For tests of both forms.
void SetScaleRowsAvx2(bool enabled);

// The routines of jobs 11, 21 and 41 into the pool's table.
void InstallScaleJobRoutines(WorkerJobRoutines& routines);

namespace reference {
void ScaleRowsNearestJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsBilinearJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsBilinearFloor(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
void ScaleRowsSupersampledJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row);
}  // namespace reference

// The scalers. The threaded ones split the destination rows over the pool
// (jobs 11, 21 and 41) and return false when the pool has been shut down
// (the destination is then incomplete). The destination must have room for
// the whole destination size.
bool ScaleNearestThreaded(WorkerPool& pool, const ScaleRequest& request);
void ScaleBilinear(const ScaleRequest& request);
bool ScaleBilinearThreaded(WorkerPool& pool, const ScaleRequest& request);
// ScaleBilinear with a table set of its own, for presentation from the main
// thread while the frame thread may hold the other set.
void ScaleBilinearForPresent(const ScaleRequest& request);
bool ResizeSupersampledThreaded(WorkerPool& pool, const ScaleRequest& request);

}  // namespace qv
