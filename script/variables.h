// The variable store: every script variable is an array of 64-bit integers,
// doubles or CP932 strings with up to eight dimensions, addressed by a flat
// element index (the last index varies fastest). Numbers below 1000 are
// system variables: they are declared like the others, but reading one
// computes its value from engine state (system_variables.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct Engine;

enum class VariableType : int8_t { kNone = 0, kInt = 1, kReal = 2, kString = 3 };

inline constexpr int kMaxDimensions = 8;
inline constexpr uint64_t kMaxElementCount = 4'000'000;
inline constexpr int32_t kFirstUserVariable = 1000;
// A string element holds at most this many bytes; its capacity (with the
// terminating zero) is a 16-bit number in saved games.
inline constexpr size_t kMaxStringElementBytes = 65534;

struct VariableRecord {
  uint8_t group = 0;  // 1..4 from the variable's definition, 0 when none
  VariableType type = VariableType::kNone;
  int8_t dimension_count = 0;
  std::array<uint32_t, kMaxDimensions> dims{};
  uint64_t element_count = 0;  // 1..kMaxElementCount once typed
  // Only the arrays of the current type are in use.
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<std::string> strings;
  // Capacity of each string element in bytes, with the terminating zero.
  std::vector<uint16_t> string_capacities;
};

// One record per variable number 0..count-1, made when the global variable
// table is loaded; records live for the whole run.
struct VariableTable {
  std::vector<VariableRecord> records;
};

// The record of a variable number, or nullptr when there is none.
VariableRecord* FindVariable(Engine& engine, int64_t number);
const VariableRecord* FindVariable(const Engine& engine, int64_t number);

// Makes `count` untyped records (the previous ones are dropped).
void ResetVariableTable(Engine& engine, size_t count);

// Recomputes the element count from the dimensions: 0, or -1 after message
// 101100 (more than 4,000,000 elements) or 101110 (0 or fewer).
[[nodiscard]] int ComputeElementCount(Engine& engine, VariableRecord& record);

// Types a variable for its dimensions and fills every element with the
// value: 0, or -1 after a count error or 100010 (no memory).
[[nodiscard]] int SetIntVarType(Engine& engine, VariableRecord& record, int64_t value);
[[nodiscard]] int SetRealVarType(Engine& engine, VariableRecord& record, double value);
[[nodiscard]] int SetStringVarType(Engine& engine, VariableRecord& record, std::string_view text);

// One-dimensional resize: keeps the first elements, adds zeros or empty
// strings. 0, or -1 after a count error or 100010.
[[nodiscard]] int ResizeArray(Engine& engine, VariableRecord& record, int64_t new_count);

// Element access by variable number and flat element index. An element
// outside 0..count-1 reads as 0, 0.0 or no text and is never written
// (writes give -1). Numbers below 1000 read their system value.
int64_t ReadIntElement(Engine& engine, int64_t number, int64_t element);
double ReadRealElement(Engine& engine, int64_t number, int64_t element);
// nullptr when there is no text (out of range, not a string variable).
const std::string* ReadStringElement(Engine& engine, int64_t number, int64_t element);

// Stores into an integer or real element (converting); another type reports
// 101140. 0, or -1.
int WriteNumberElement(Engine& engine, int64_t number, int64_t element, int64_t value);
int WriteRealElement(Engine& engine, int64_t number, int64_t element, double value);
// Stores a text into a string element, growing its capacity to fit; a
// numeric variable reports 101140. 0, or -1.
int WriteStringElement(Engine& engine, int64_t number, int64_t element, std::string_view text);

// Whether `element` names an element of the record.
inline bool HasElement(const VariableRecord& record, int64_t element) {
  return element >= 0 && static_cast<uint64_t>(element) < record.element_count;
}

}  // namespace qv
