// The variable definitions "qvbin\qvv.qbn": type, dimensions and initial
// value of every declared global and script-local variable, applied to the
// variable table when the globals are set up and when a script file loads.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/message_numbers.h"
#include "script/variables.h"

namespace qv {

struct Engine;

enum class VariableScope : uint8_t { kGlobal = 1, kLocal = 2, kGlobalLate = 3 };

struct VariableDefinition {
  uint8_t scope = 0;  // VariableScope; other values never apply
  uint8_t group = 0;
  uint16_t script_file = 0;  // for local variables
  uint16_t number = 0;
  VariableType type = VariableType::kNone;
  uint8_t dimension_count = 0;
  std::array<uint32_t, kMaxDimensions> dims{};
  int64_t int_value = 0;
  double real_value = 0.0;
  std::vector<uint8_t> string_expression;  // compiled string expression
};

// False when a record does not fit the file or names an unknown type or
// more than eight dimensions.
bool ParseVariableDefinitions(std::span<const uint8_t> file, std::vector<VariableDefinition>& definitions);

// 0, or non-zero after a report.
int LoadVariableDefinitions(Engine& engine);

// Applies the definitions of the globals (key -1) or of one script file's
// locals. 0, or -1 after a reported failure.
[[nodiscard]] int InitScriptVariables(Engine& engine, int32_t key);

// Applies the definitions of the plain global variables again (file
// selector -1): a definition of group g (1 to 4) when bit g - 1 of its
// type's group bits is set, one without a group always. 0, or -1 after a
// report (900070 for a number beyond the table, or a typing failure).
[[nodiscard]] int ReinitVariableGroups(Engine& engine, int32_t file_selector, uint8_t int_groups, uint8_t real_groups,
                         uint8_t string_groups);

}  // namespace qv
