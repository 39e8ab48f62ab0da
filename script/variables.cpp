/*
 * Keeps the script variables: finds records by number, gives them a type and shape, resizes them
 * and converts values on the way in and out. Typing and resizing both take their size from
 * ComputeElementCount, and the element functions trust that count as the length of the arrays in
 * use, so the two must change together. Numeric reads below 1000 go straight to the system
 * variables, while system strings are first stored in the record and read from there. A variable
 * needs its table record and a type before its elements can hold anything.
 */
#include "script/variables.h"

#include <algorithm>
#include <new>

#include "base/sjis.h"
#include "base/wrap_int.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/script_state.h"
#include "script/system_variables.h"

namespace qv {
namespace {

// A text cut to what a string element can hold, never inside a double-byte
// character.
std::string_view FitStringElement(std::string_view text) {
  if (text.size() <= kMaxStringElementBytes) return text;
  return text.substr(0, SjisCutLength(text, kMaxStringElementBytes));
}

// A fitted text has at most 65534 bytes, so the sum is at most 65535, the largest 16-bit number.
uint16_t CapacityFor(std::string_view text) { return static_cast<uint16_t>(text.size() + 1); }

void ReleaseValues(VariableRecord& record) {
  record.ints = {};
  record.reals = {};
  record.strings = {};
  record.string_capacities = {};
}

// Runs `fill` (which allocates the arrays of the new type); a failed
// allocation leaves the variable untyped and reports 100010.
template <typename Fill>
int TypeVariable(Engine& engine, VariableRecord& record, VariableType type, Fill fill) {
  // A bad dimension fails here, before the old values are dropped, so type, values and element
  // count stay as they were.
  if (ComputeElementCount(engine, record) != 0) return -1;
  ReleaseValues(record);
  try {
    fill(static_cast<size_t>(record.element_count));
  } catch (const std::bad_alloc&) {
    ReleaseValues(record);
    // The element count stays set, so HasElement can still say yes; the element functions look at
    // the type before they index an array, and untyped matches none of them.
    record.type = VariableType::kNone;
    ShowScriptError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  record.type = type;
  return 0;
}

// The range check shared by the element functions. It reports nothing, and it accepts system
// variable numbers too when they have a record with that element.
VariableRecord* UserElement(Engine& engine, int64_t number, int64_t element) {
  VariableRecord* record = FindVariable(engine, number);
  return record != nullptr && HasElement(*record, element) ? record : nullptr;
}

}  // namespace

// The pointer leads into the table's vector, so it must not be kept across ResetVariableTable.
VariableRecord* FindVariable(Engine& engine, int64_t number) {
  auto& records = engine.script->variables.records;
  if (number < 0 || static_cast<uint64_t>(number) >= records.size()) return nullptr;
  return &records[static_cast<size_t>(number)];
}

const VariableRecord* FindVariable(const Engine& engine, int64_t number) {
  const auto& records = engine.script->variables.records;
  if (number < 0 || static_cast<uint64_t>(number) >= records.size()) return nullptr;
  return &records[static_cast<size_t>(number)];
}

void ResetVariableTable(Engine& engine, size_t count) {
  // Without the clear, resize would keep the old records with their types and values.
  engine.script->variables.records.clear();
  engine.script->variables.records.resize(count);
}

int ComputeElementCount(Engine& engine, VariableRecord& record) {
  const int count = std::clamp<int>(record.dimension_count, 0, kMaxDimensions);
  // With no dimensions the product stays 1: a plain variable is an array of one element.
  uint64_t product = 1;
  for (int i = 0; i < count; ++i) {
    // Dimensions are read as signed numbers: a "negative" size is no size.
    const int64_t dimension = static_cast<int32_t>(record.dims[static_cast<size_t>(i)]);
    if (dimension <= 0) {
      ShowScriptError(engine, kNoElementsMessage, StopRun::kYes);
      return -1;
    }
    product *= static_cast<uint64_t>(dimension);
    // Testing after each factor keeps the product from overflowing: it is at most 4,000,000 before
    // the next 31-bit factor. 2000 x 2000 just passes, 2000 x 2001 does not.
    if (product > kMaxElementCount) {
      ShowScriptErrorF(engine, kTooManyElementsMessage, StopRun::kYes, static_cast<int64_t>(kMaxElementCount));
      return -1;
    }
  }
  record.element_count = product;
  return 0;
}

int SetIntVarType(Engine& engine, VariableRecord& record, int64_t value) {
  return TypeVariable(engine, record, VariableType::kInt, [&](size_t n) { record.ints.assign(n, value); });
}

int SetRealVarType(Engine& engine, VariableRecord& record, double value) {
  return TypeVariable(engine, record, VariableType::kReal, [&](size_t n) { record.reals.assign(n, value); });
}

int SetStringVarType(Engine& engine, VariableRecord& record, std::string_view text) {
  // The text is copied only after TypeVariable has emptied the record's arrays, so it must not be
  // a view into this record's own strings.
  const std::string_view fitted = FitStringElement(text);
  return TypeVariable(engine, record, VariableType::kString, [&](size_t n) {
    record.strings.assign(n, std::string(fitted));
    record.string_capacities.assign(n, CapacityFor(fitted));
  });
}

int ResizeArray(Engine& engine, VariableRecord& record, int64_t new_count) {
  if (new_count <= 0) {
    ShowScriptError(engine, kNoElementsMessage, StopRun::kYes);
    return -1;
  }
  // Both range checks come before the cast to 32 bits below, which would turn 4,294,967,297 into
  // 1.
  if (new_count > static_cast<int64_t>(kMaxElementCount)) {
    ShowScriptErrorF(engine, kTooManyElementsMessage, StopRun::kYes, static_cast<int64_t>(kMaxElementCount));
    return -1;
  }
  // The count is checked on a copy of the shape; a failed allocation leaves
  // the arrays as they were (vector growth is all or nothing).
  VariableRecord shape;
  // A plain variable becomes a one-dimensional array. With more dimensions only the first changes:
  // 3 x 4 resized to 5 becomes 5 x 4, and since the last index varies fastest, the 12 old elements
  // keep their places.
  shape.dimension_count = std::max<int8_t>(record.dimension_count, 1);
  shape.dims = record.dims;
  shape.dims[0] = static_cast<uint32_t>(new_count);
  if (ComputeElementCount(engine, shape) != 0) return -1;
  const size_t n = static_cast<size_t>(shape.element_count);
  try {
    switch (record.type) {
      case VariableType::kInt: record.ints.resize(n, 0); break;
      case VariableType::kReal: record.reals.resize(n, 0.0); break;
      case VariableType::kString:
        // Both arrays are made large enough before either changes size.
        record.strings.reserve(n);
        record.string_capacities.reserve(n);
        record.strings.resize(n);
        // The added strings are empty, so a capacity of 1 covers just the terminating zero.
        record.string_capacities.resize(n, 1);
        break;
      // An untyped variable has no arrays to resize and takes only the new shape and count.
      case VariableType::kNone: break;
    }
  } catch (const std::bad_alloc&) {
    ShowScriptError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  // The record gets its new shape only now that the arrays have the matching length.
  record.dimension_count = shape.dimension_count;
  record.dims = shape.dims;
  record.element_count = shape.element_count;
  return 0;
}

int64_t ReadIntElement(Engine& engine, int64_t number, int64_t element) {
  // Answered before the record is looked up, so its type and element count play no part here.
  if (number >= 0 && number < kFirstUserVariable) return GetSystemInt(engine, static_cast<int32_t>(number), element);
  const VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr) return 0;
  const size_t i = static_cast<size_t>(element);
  switch (record->type) {
    case VariableType::kInt: return record->ints[i];
    case VariableType::kReal: return RealToInt64(record->reals[i]);
    default: return 0;
  }
}

double ReadRealElement(Engine& engine, int64_t number, int64_t element) {
  if (number >= 0 && number < kFirstUserVariable) return GetSystemReal(engine, static_cast<int32_t>(number), element);
  const VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr) return 0.0;
  const size_t i = static_cast<size_t>(element);
  switch (record->type) {
    case VariableType::kInt: return static_cast<double>(record->ints[i]);
    case VariableType::kReal: return record->reals[i];
    default: return 0.0;
  }
}

// Unlike the numeric reads, this needs a record of string type with that element even for a system
// variable, because the result points into its storage. The next read of the same system element
// overwrites the text behind an earlier pointer.
const std::string* ReadStringElement(Engine& engine, int64_t number, int64_t element) {
  VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr || record->type != VariableType::kString) return nullptr;
  if (number < kFirstUserVariable) {
    // A string system variable keeps its last value in its element storage.
    std::string value = GetSystemString(engine, static_cast<int32_t>(number), element);
    // Storing through the ordinary write cuts the value to the element limit and updates the
    // capacity.
    if (WriteStringElement(engine, number, element, value) != 0) return nullptr;
  }
  return &record->strings[static_cast<size_t>(element)];
}

// A missing element gives -1 silently, while a wrong type also shows an error. A system variable's
// number is not turned away: the value goes into its record, where ReadIntElement itself does not
// look.
int WriteNumberElement(Engine& engine, int64_t number, int64_t element, int64_t value) {
  VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr) return -1;
  const size_t i = static_cast<size_t>(element);
  switch (record->type) {
    case VariableType::kInt: record->ints[i] = value; return 0;
    case VariableType::kReal: record->reals[i] = static_cast<double>(value); return 0;
    default: ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes); return -1;
  }
}

int WriteRealElement(Engine& engine, int64_t number, int64_t element, double value) {
  VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr) return -1;
  const size_t i = static_cast<size_t>(element);
  switch (record->type) {
    case VariableType::kInt: record->ints[i] = RealToInt64(value); return 0;
    case VariableType::kReal: record->reals[i] = value; return 0;
    default: ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes); return -1;
  }
}

// The type is checked before the string arrays are indexed, since only a string variable has them.
// A capacity of 1 becomes 11 after a text of 10 bytes and stays 11 after one of 3.
int WriteStringElement(Engine& engine, int64_t number, int64_t element, std::string_view text) {
  VariableRecord* record = UserElement(engine, number, element);
  if (record == nullptr) return -1;
  if (record->type != VariableType::kString) {
    ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes);
    return -1;
  }
  const size_t i = static_cast<size_t>(element);
  const std::string_view fitted = FitStringElement(text);
  try {
    record->strings[i].assign(fitted);
  } catch (const std::bad_alloc&) {
    ShowScriptError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return -1;
  }
  // The capacity only grows, to exactly what the text needs.
  if (record->string_capacities[i] < fitted.size() + 1) record->string_capacities[i] = CapacityFor(fitted);
  return 0;
}

}  // namespace qv
