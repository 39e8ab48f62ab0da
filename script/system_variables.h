// System variables: numbers below 1000, declared like the game's own
// variables, whose values are computed from engine state when they are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct Engine;

// The value of a system variable element; a number without an entry gives
// 0, 0.0 or an empty text.
int64_t GetSystemInt(Engine& engine, int32_t number, int64_t element);
double GetSystemReal(Engine& engine, int32_t number, int64_t element);
std::string GetSystemString(Engine& engine, int32_t number, int64_t element);

// The effect of assigning to a system variable, with the assignment's
// operator where the variable applies one: 0, or -1 after a report (101150
// for a variable that cannot be written, 108230 for an indirect target of
// the wrong type). Real variables other than 51 ignore assignments.
int AssignSystemInt(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value);
int AssignSystemReal(Engine& engine, int32_t number, int64_t element, uint8_t op, double value);
int AssignSystemString(Engine& engine, int32_t number, int64_t element, std::string_view text);

// Sets a key's counter: an idle key takes only a negative value (else 0),
// a held key only a positive one (else 0). Keys outside the input state
// are ignored.
void SetKeyCounter(Engine& engine, int64_t key, int64_t value);

}  // namespace qv
