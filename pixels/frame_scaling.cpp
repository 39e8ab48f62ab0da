#include "pixels/frame_scaling.h"

#include <algorithm>
#include <cstring>

#include "base/wrap_int.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// Absolute sample positions in 1/256 source pixel. Hostile rectangles may
// wrap; every position is checked against the source before it is used.
int64_t NearestPosition(int64_t origin, int64_t step, int64_t j) {
  return WrapAdd(origin * 256, WrapMul(WrapMul(j, step) >> 16, 256));
}

// Bilinear positions: the first and last destination pixels fall on the
// rectangle's first and last positions. `offset` is 128 for the second
// supersampled sample, which lies half a destination pixel on.
struct BilinearAxis {
  int64_t base;      // whole source pixels of the rectangle's start
  int64_t fraction;  // its fraction in 1/256, 0 for the supersampled rows
  int64_t delta;     // rectangle extent in hundredths
  int64_t divisor;   // destination extent in hundredths less one pixel
  bool narrower;     // the destination is narrower than the rectangle

  int64_t Position(int64_t j, int64_t offset) const {
    const int64_t step = WrapAdd(256 * j, offset);
    const int64_t relative = narrower ? WrapDiv(WrapMul(WrapAdd(fraction, step), delta), divisor)
                                      : WrapAdd(fraction, WrapDiv(WrapMul(step, delta), divisor));
    return WrapAdd(base * 256, relative);
  }
};

BilinearAxis MakeBilinearAxis(int32_t low100, int32_t high100, int32_t size100, bool with_fraction) {
  BilinearAxis axis{};
  axis.base = low100 / 100;
  axis.fraction = with_fraction ? (low100 % 100) * 256 / 100 : 0;
  axis.delta = int64_t{high100} - low100;
  axis.divisor = int64_t{size100} == 100 ? 100 : int64_t{size100} - 100;
  axis.narrower = with_fraction && size100 < axis.delta;
  return axis;
}

// One sample at an absolute position: the pixel, its neighbour and the
// neighbour's weight. A sample on the last column or row takes that pixel
// alone, so nothing past the image is ever read.
void SetSample(ScaleAxisTable& axis, size_t s, int64_t position, int32_t size, const uint8_t* curve) {
  const int64_t index = position >> 8;
  if (index < 0 || index >= size) {
    axis.index[s] = 0;
    axis.next[s] = 0;
    axis.fraction[s] = 0;
    return;
  }
  uint16_t fraction = static_cast<uint16_t>(position & 255);
  if (curve) fraction = curve[fraction];
  const bool last = index == size - 1;
  axis.index[s] = static_cast<int32_t>(index);
  axis.next[s] = last ? 0 : 1;
  axis.fraction[s] = last ? 0 : fraction;
}

bool Inside(int64_t position, int32_t size) { return position >= 0 && (position >> 8) < size; }

// Pixels first_valid..end_valid - 1: past the leading pixels that fall
// before the source, up to the first that falls outside it again. A
// reversed rectangle can thus never reach outside the source.
template <typename PositionOf>
void FindValidRange(ScaleAxisTable& axis, int32_t pixels, int32_t size, PositionOf position_of) {
  int32_t first = 0;
  while (first < pixels && position_of(first) < 0) ++first;
  int32_t end = first;
  while (end < pixels && Inside(position_of(end), size)) ++end;
  axis.first_valid = first;
  axis.end_valid = end;
}

void ResizeAxis(ScaleAxisTable& axis, size_t samples) {
  axis.index.assign(samples, 0);
  axis.next.assign(samples, 0);
  axis.fraction.assign(samples, 0);
}

void FillLaneWeights(ScaleAxisTable& axis) {
  axis.lane_weights.resize(axis.fraction.size() * 4);
  for (size_t s = 0; s < axis.fraction.size(); ++s) {
    for (int lane = 0; lane < 4; ++lane) axis.lane_weights[s * 4 + lane] = axis.fraction[s];
  }
}

void BuildNearestAxis(ScaleAxisTable& axis, int32_t low, int32_t high, int32_t size, int32_t pixels) {
  // 16.16 step; 64-bit so that wide rectangles cannot overflow.
  const int64_t step = WrapMul(WrapAdd(int64_t{high} - low, 1), 65536) / pixels;
  auto position_of = [&](int32_t j) { return NearestPosition(low, step, j); };
  ResizeAxis(axis, pixels);
  for (int32_t j = 0; j < pixels; ++j) SetSample(axis, j, position_of(j), size, nullptr);
  FindValidRange(axis, pixels, size, position_of);
}

void BuildBilinearAxis(ScaleAxisTable& axis, int32_t low100, int32_t high100, int32_t size, int32_t size100,
                       const uint8_t* curve) {
  const int32_t pixels = size100 / 100;
  const BilinearAxis line = MakeBilinearAxis(low100, high100, size100, true);
  auto position_of = [&](int32_t j) { return line.Position(j, 0); };
  ResizeAxis(axis, pixels);
  for (int32_t j = 0; j < pixels; ++j) SetSample(axis, j, position_of(j), size, curve);
  FindValidRange(axis, pixels, size, position_of);
}

// Where the rows' second sub-row is checked: the rectangle's first column
// and the source width (its row length).
struct SubRowStart {
  int64_t first_column;
  int32_t width;
};

// Whether the second sub-row's first sample lies past the start of the
// source's last row (by its offset in the buffer): then the sub-row takes
// the first one's place. A sub-row on the last row at column 0 or left of
// it is sampled there, held on that row.
bool SecondSubRowFallsBack(int64_t position, const SubRowStart& start, int32_t height) {
  const int64_t row = position >> 8;
  if (position < 0 || row >= height) return true;
  return row * start.width + start.first_column > int64_t{height - 1} * start.width;
}

// Two samples a pixel: at the pixel and half a destination pixel on. The
// second column sample is held inside the image; the second sub-row falls
// back as SecondSubRowFallsBack says (`rows` null: the columns).
void BuildSupersampledAxis(ScaleAxisTable& axis, int32_t low100, int32_t high100, int32_t size, int32_t size100,
                           const SubRowStart* rows) {
  const int32_t pixels = size100 / 100;
  const BilinearAxis line = MakeBilinearAxis(low100, high100, size100, false);
  auto position_of = [&](int32_t j) { return line.Position(j, 0); };
  ResizeAxis(axis, size_t{2} * pixels);
  const int64_t last_position = int64_t{size - 1} * 256;
  for (int32_t j = 0; j < pixels; ++j) {
    const size_t s = size_t{2} * j;
    SetSample(axis, s, position_of(j), size, nullptr);
    const int64_t second = line.Position(j, 128);
    if (rows == nullptr) {
      SetSample(axis, s + 1, std::clamp<int64_t>(second, 0, last_position), size, nullptr);
    } else if (SecondSubRowFallsBack(second, *rows, size)) {
      axis.index[s + 1] = axis.index[s];
      axis.next[s + 1] = axis.next[s];
      axis.fraction[s + 1] = axis.fraction[s];
    } else {
      SetSample(axis, s + 1, second, size, nullptr);
    }
  }
  FindValidRange(axis, pixels, size, position_of);
}

ScalePlan MakePlan(const ScaleRequest& request, ScaleTables& tables, int32_t width, int32_t height) {
  ScalePlan plan;
  plan.job.destination = request.destination;
  plan.job.source = request.source;
  plan.job.source_width = request.source_width;
  plan.job.source_height = request.source_height;
  plan.job.destination_width = width;
  plan.job.first_column = tables.columns.first_valid;
  plan.job.end_column = tables.columns.end_valid;
  plan.job.columns = &tables.columns;
  plan.job.rows = &tables.rows;
  plan.destination_height = height;
  plan.first_row = tables.rows.first_valid;
  plan.end_row = tables.rows.end_valid;
  return plan;
}

bool HasPixels(const ScaleRequest& request, int32_t width, int32_t height) {
  return width > 0 && height > 0 && request.source_width > 0 && request.source_height > 0;
}

// No pixel maps inside the source: the whole destination (if any) becomes 0.
ScalePlan EmptyPlan(const ScaleRequest& request, int32_t width, int32_t height) {
  ScalePlan plan;
  if (width <= 0 || height <= 0) return plan;
  plan.job.destination = request.destination;
  plan.job.destination_width = width;
  plan.destination_height = height;
  return plan;
}

uint8_t* DestinationRow(const ScalePlan& plan, int32_t row) {
  return plan.job.destination + size_t(row) * size_t(plan.job.destination_width) * kBytesPerPixel;
}

void ClearRows(const ScalePlan& plan, int32_t first, int32_t end) {
  if (end > first) {
    std::memset(DestinationRow(plan, first), 0, size_t(end - first) * plan.job.destination_width * kBytesPerPixel);
  }
}

void ClearRowsOutside(const ScalePlan& plan) {
  ClearRows(plan, 0, plan.first_row);
  ClearRows(plan, plan.end_row, plan.destination_height);
}

bool PostRows(WorkerPool& pool, WorkerJobCode code, const ScalePlan& plan) {
  WorkerJob job;
  job.code = code;
  job.scale = plan.job;
  return pool.Post(job, plan.first_row, plan.end_row - plan.first_row);
}

// One table set for each thread that scales: the frame thread and the main
// thread can never share positions.
thread_local ScaleTables frame_tables;
thread_local ScaleTables present_tables;

void ScaleBilinearWith(ScaleTables& tables, const ScaleRequest& request) {
  const ScalePlan plan = PlanBilinear(request, tables);
  ClearRowsOutside(plan);
  ScaleRowsBilinearFloor(plan.job, plan.first_row, plan.end_row);
}

}  // namespace

void InstallScaleJobRoutines(WorkerJobRoutines& routines) {
  SetWorkerJobRoutine(routines, kWorkerJobScaleNearest,
                      [](const WorkerJob& job) { ScaleRowsNearestJob(job.scale, job.first_row, job.end_row); });
  SetWorkerJobRoutine(routines, kWorkerJobScaleBilinear,
                      [](const WorkerJob& job) { ScaleRowsBilinearJob(job.scale, job.first_row, job.end_row); });
  SetWorkerJobRoutine(routines, kWorkerJobScaleSupersampled,
                      [](const WorkerJob& job) { ScaleRowsSupersampledJob(job.scale, job.first_row, job.end_row); });
}

const std::array<uint8_t, 256>& FractionCurve() {
  static const std::array<uint8_t, 256> curve = [] {
    std::array<uint8_t, 256> table{};
    for (int f = 0; f < 256; ++f) {
      const double pushed = 1.25 * (f - 128) + 128;
      table[f] = static_cast<uint8_t>(std::clamp(static_cast<int>(pushed), 0, 255));  // truncates toward 0
    }
    return table;
  }();
  return curve;
}

ScalePlan PlanNearest(const ScaleRequest& request, ScaleTables& tables) {
  const int32_t width = request.destination_width;
  const int32_t height = request.destination_height;
  if (!HasPixels(request, width, height)) return EmptyPlan(request, width, height);
  BuildNearestAxis(tables.columns, request.left, request.right, request.source_width, width);
  BuildNearestAxis(tables.rows, request.top, request.bottom, request.source_height, height);
  return MakePlan(request, tables, width, height);
}

ScalePlan PlanBilinear(const ScaleRequest& request, ScaleTables& tables) {
  const int32_t width = request.destination_width / 100;
  const int32_t height = request.destination_height / 100;
  if (!HasPixels(request, width, height)) return EmptyPlan(request, width, height);
  BuildBilinearAxis(tables.columns, request.left, request.right, request.source_width, request.destination_width,
                    FractionCurve().data());
  FillLaneWeights(tables.columns);
  BuildBilinearAxis(tables.rows, request.top, request.bottom, request.source_height, request.destination_height,
                    nullptr);
  return MakePlan(request, tables, width, height);
}

ScalePlan PlanSupersampled(const ScaleRequest& request, ScaleTables& tables) {
  const int32_t width = request.destination_width / 100;
  const int32_t height = request.destination_height / 100;
  if (!HasPixels(request, width, height)) return EmptyPlan(request, width, height);
  BuildSupersampledAxis(tables.columns, request.left, request.right, request.source_width,
                        request.destination_width, nullptr);
  FillLaneWeights(tables.columns);
  const SubRowStart rows{request.left / 100, request.source_width};
  BuildSupersampledAxis(tables.rows, request.top, request.bottom, request.source_height,
                        request.destination_height, &rows);
  return MakePlan(request, tables, width, height);
}

bool ScaleNearestThreaded(WorkerPool& pool, const ScaleRequest& request) {
  const ScalePlan plan = PlanNearest(request, frame_tables);
  ClearRowsOutside(plan);
  if (plan.end_row <= plan.first_row) return true;
  return PostRows(pool, kWorkerJobScaleNearest, plan);
}

void ScaleBilinear(const ScaleRequest& request) { ScaleBilinearWith(frame_tables, request); }

void ScaleBilinearForPresent(const ScaleRequest& request) { ScaleBilinearWith(present_tables, request); }

bool ScaleBilinearThreaded(WorkerPool& pool, const ScaleRequest& request) {
  const ScalePlan plan = PlanBilinear(request, frame_tables);
  if (plan.end_row <= plan.first_row || plan.job.end_column <= plan.job.first_column) {
    ClearRows(plan, 0, plan.destination_height);
    return true;
  }
  ClearRowsOutside(plan);
  return PostRows(pool, kWorkerJobScaleBilinear, plan);
}

bool ResizeSupersampledThreaded(WorkerPool& pool, const ScaleRequest& request) {
  const ScalePlan plan = PlanSupersampled(request, frame_tables);
  ClearRowsOutside(plan);
  if (plan.end_row <= plan.first_row) return true;
  return PostRows(pool, kWorkerJobScaleSupersampled, plan);
}

}  // namespace qv
