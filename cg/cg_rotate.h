// Rotation of a whole CG about its centre by whole degrees (command 2's
// rotate keywords): the result keeps the source's size, and replaces the
// source's pixels, or goes to a destination.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;
struct EditRow;

// Rotation methods: 10 + the rotate keyword's value.
inline constexpr int32_t kRotateMethodNearest = 11;
inline constexpr int32_t kRotateMethodSpan = 12;

// Turns `source` by `angle` degrees (any value, reduced modulo 360) with
// the nearest kernel of `method` (any other method draws nothing) into
// `destination`, or into the source itself when it is null. The receiver
// keeps the source's has-transparency flag at multiples of 180 degrees and
// is marked transparent otherwise. 0, also for a source without pixels (no
// change); -1 after 100010 or 104030 when no buffer could be had.
int CgRotate(Engine& engine, ObjectNode* source, ObjectNode* destination, int32_t angle, int32_t method);
// The same with bilinear sampling.
int CgRotateSmooth(Engine& engine, ObjectNode* source, ObjectNode* destination, int32_t angle);

// Command 2's rotate rows: the method from the row and its keyword's value,
// the angle from p1's low 32 bits.
int PerformRotateRow(Engine& engine, const EditRow& row, ObjectNode* source, ObjectNode* destination, int64_t p1);

}  // namespace qv
