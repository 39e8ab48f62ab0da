/*
 * Expands three tables of number ranges, one per value type, into a flat list of variable
 * definitions. Each number in a range becomes its own definition with the range's dimension and a
 * zero or empty initial value. The list is grouped as integers, reals, then strings, so it is not
 * sorted by number.
 */
#include "tools/system_variables.h"

#include <cstdint>
#include <span>

#include "tools/expr.h"

namespace qv::tools {
namespace {

constexpr uint32_t kDateFields = 16;
constexpr uint32_t kTimers = 5;
constexpr uint32_t kCommandLineTexts = 9;
// Index 16 stays in bounds, matching the limit of 16 arguments per type in a call.
constexpr uint32_t kCallSlots = 17;
constexpr uint32_t kKeys = 1024;
constexpr uint32_t kPads = 16;
constexpr uint32_t kPadButtons = 16 * 32;
constexpr uint32_t kByteValues = 256;
constexpr uint32_t kDroppedNames = 65536;

// Both ends are inclusive, and dim applies to each number separately: {276, 279, kPads} yields
// four arrays of 16.
struct Range {
  uint16_t first, last;
  uint32_t dim;  // 0: not indexed
};

// A number belongs in just one of the three tables, since the table decides its type; 10 is
// skipped here because it is a real.
const Range kIntegers[] = {
    {0, 0, kDateFields}, {1, 1, kTimers},   {2, 9, 0},           {11, 11, 0},          {13, 13, 0},
    {15, 15, 0},         {48, 50, 0},       {53, 53, kCallSlots}, {56, 60, kCallSlots}, {63, 67, kCallSlots},
    {70, 70, 0},         {108, 121, 0},     {124, 124, 0},        {126, 126, 0},        {132, 143, 0},
    {144, 144, kKeys},   {145, 275, 0},     {276, 279, kPads},    {280, 280, kPadButtons}, {281, 409, 0},
    {410, 413, kPads},   {414, 414, kPadButtons}, {415, 542, 0},  {543, 546, kPads},    {547, 547, kPadButtons},
};

const Range kReals[] = {
    {10, 10, 0}, {51, 51, 0}, {54, 54, kCallSlots}, {61, 61, kCallSlots}, {68, 68, kCallSlots},
};

const Range kStrings[] = {
    {12, 12, kCommandLineTexts}, {14, 14, kDroppedNames}, {52, 52, 0},         {55, 55, kCallSlots},
    {62, 62, kCallSlots},        {69, 69, kCallSlots},    {103, 107, 0},       {122, 123, 0},
    {125, 125, 0},               {127, 127, kByteValues}, {128, 131, 0},
};

void Add(std::vector<VariableDefinition>& out, std::span<const Range> ranges, VariableType type) {
  for (const Range& r : ranges) {
    for (uint32_t n = r.first; n <= r.last; ++n) {
      VariableDefinition d;
      d.scope = VariableScope::kGlobal;
      d.group = 1;
      d.number = static_cast<uint16_t>(n);
      d.type = type;
      // A dim of 0 must not become a dimension of size zero, so dims keeps its default.
      if (r.dim != 0) d.dims = {r.dim};
      if (type == VariableType::kInt) d.initial = int64_t{0};
      if (type == VariableType::kReal) d.initial = 0.0;
      // Strings start as the bytes of a string expression, while numbers start as plain values.
      if (type == VariableType::kString) d.initial = Expr::Str("").bytes();
      out.push_back(std::move(d));
    }
  }
}

}  // namespace

std::vector<VariableDefinition> ReferenceSystemVariables() {
  std::vector<VariableDefinition> out;
  Add(out, kIntegers, VariableType::kInt);
  Add(out, kReals, VariableType::kReal);
  Add(out, kStrings, VariableType::kString);
  return out;
}

}  // namespace qv::tools
