// The filtered resize of command 2 (method 51): the whole source resized
// by two one-dimensional passes (across, then down) with Lanczos-2 weights
// in 16.16 fixed point, mirrored at the source's edges.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// sin(pi x) / (pi x), 1 at 0, with pi = 3.1415927410125732 (the value of pi
// in single precision).
double Sinc(double x);
// Sinc(|x|) * Sinc(|x| / 2) inside |x| < 2, else 0.
double Lanczos2(double x);

// The scale of one axis: (target - 1) / (source - 1), or the target size
// for a one-pixel source. The support is 2 / scale source pixels.
double ResizeScale(int32_t source_size, int32_t target_size);

// The taps of every target position of one axis: the source pixels read
// (already mirrored into the source) and their 16.16 weights.
struct ResizeWeightTable {
  std::vector<int32_t> first;   // per position: its first tap
  std::vector<int32_t> count;   // per position: how many taps
  std::vector<int32_t> index;   // per tap: the source pixel, 0 .. source size - 1
  std::vector<int32_t> weight;  // per tap: 16.16
  std::vector<int64_t> weight_sum;  // per position
};

// A position's weight is trunc(Lanczos2((c - j) / inverse) / inverse * 65536)
// for source pixels j = floor(c - support) .. ceil(c + support), c = i /
// scale. A source index below 0 is read at -j and one at or past the end at
// 2 size - j - 1, as often as it takes to land inside.
//
// Where these weights carry less than half a pixel's weight (an
// enlargement by 2 or more puts positions between source pixels on the
// kernel's zeros), the position takes the unscaled kernel instead,
// trunc(Lanczos2(c - j) * 65536) over floor(c - 2) .. ceil(c + 2), so that
// it shows the source's colour there and not black. A target of one pixel
// from a larger source (scale 0) is the source's mean: every pixel with
// weight 65536 / size.
//
// False when the table would pass the size limit of a pixel buffer (the
// caller reports the shortage).
bool BuildResizeWeights(int32_t source_size, int32_t target_size, ResizeWeightTable& table);

struct FilteredResizeRequest {
  uint8_t* output = nullptr;        // target_width x target_height
  uint8_t* intermediate = nullptr;  // target_width x source_height, scratch
  const uint8_t* source = nullptr;  // source_width x source_height
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t target_width = 0;
  int32_t target_height = 0;
};

// One pass of the filtered resize through `table`: `lines` lines of
// `line_pixels` target pixels each, reading the source line of the same
// number. Across (rows): target pixel x of line y is the weighted sum of
// source pixels index[] of row y. Down (columns): the same with the roles
// of rows and columns exchanged. Each channel's sum is divided by 1 + the
// sum of the weights, truncating; colours are clamped to 0 .. 255, alpha
// above 252 becomes 255 and below 0 becomes 0. The vector form runs where
// the table's weights keep the sums inside 32 bits, the reference's 64-bit
// sums elsewhere.
void FilteredPassAcross(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                        uint8_t* target, int32_t target_width, int32_t lines);
void FilteredPassDown(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                      int32_t target_height);

// Both passes with the tables of both axes. False when a table would pass
// the size limit (nothing of the output is written then).
bool ResizeFiltered(const FilteredResizeRequest& request);

namespace reference {
// The passes with 64-bit sums throughout, which every faster form matches.
void FilteredPassAcross(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                        uint8_t* target, int32_t target_width, int32_t lines);
void FilteredPassDown(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                      int32_t target_height);
bool ResizeFiltered(const FilteredResizeRequest& request);
}  // namespace reference

}  // namespace qv
