// The system variables as a table of rows: each row names a range of
// numbers and the functions that read and write them. The script runtime
// brings its own rows; the subsystems above it add theirs at start-up, so
// a subsystem brings its variables as rows of its own. A dense index by
// number keeps the look-up to two array reads.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/variables.h"

namespace qv {

struct Engine;

// Readers take the number (a row serves a whole range) and the element: a
// plain index, or for the indirect variables a `VariableRef`.
using SystemIntReader = int64_t (*)(Engine& engine, int32_t number, int64_t element);
using SystemRealReader = double (*)(Engine& engine, int32_t number, int64_t element);
using SystemStringReader = std::string (*)(Engine& engine, int32_t number, int64_t element);
// Writers take the assignment's operator where the variable applies one:
// 0, or -1 after a report.
using SystemIntWriter = int (*)(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value);
using SystemRealWriter = int (*)(Engine& engine, int32_t number, int64_t element, uint8_t op, double value);
using SystemStringWriter = int (*)(Engine& engine, int32_t number, int64_t element, std::string_view text);

// A missing function leaves the number to the default: integer, real and
// string reads give 0, 0.0 and an empty text; integer and string writes
// report that the variable cannot be written; real writes are ignored.
struct SystemVariableRow {
  int32_t first = 0;
  int32_t last = 0;
  SystemIntReader read_int = nullptr;
  SystemRealReader read_real = nullptr;
  SystemStringReader read_string = nullptr;
  SystemIntWriter write_int = nullptr;
  SystemRealWriter write_real = nullptr;
  SystemStringWriter write_string = nullptr;
};

// A row of variables of one type, the way each system variable has one.
constexpr SystemVariableRow IntVariables(int32_t first, int32_t last, SystemIntReader read,
                                         SystemIntWriter write = nullptr) {
  return {.first = first, .last = last, .read_int = read, .write_int = write};
}
constexpr SystemVariableRow RealVariables(int32_t first, int32_t last, SystemRealReader read,
                                          SystemRealWriter write = nullptr) {
  return {.first = first, .last = last, .read_real = read, .write_real = write};
}
constexpr SystemVariableRow StringVariables(int32_t first, int32_t last, SystemStringReader read,
                                            SystemStringWriter write = nullptr) {
  return {.first = first, .last = last, .read_string = read, .write_string = write};
}

struct SystemVariableTable {
  std::vector<SystemVariableRow> rows;
  // Per number, 1 + the position of its row in `rows`; 0 for none.
  std::array<uint16_t, kFirstUserVariable> row_of_number{};
};

// Adds rows one by one. A row whose range is empty or leaves 0..999, or
// that takes a number another row has, is refused and the table keeps what
// it had; false when any row was refused.
bool AddSystemVariableRows(SystemVariableTable& table, std::span<const SystemVariableRow> rows);

// The row of a number; nullptr for a number without one.
inline const SystemVariableRow* FindSystemVariableRow(const SystemVariableTable& table, int32_t number) {
  if (number < 0 || number >= kFirstUserVariable) return nullptr;
  const uint16_t slot = table.row_of_number[static_cast<size_t>(number)];
  return slot != 0 ? &table.rows[slot - 1u] : nullptr;
}

}  // namespace qv
