// System variables: numbers below 1000, declared like the game's own
// variables, whose values are computed from engine state when they are read.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct Engine;

// The value of a system variable element; a number without an entry gives
// 0, 0.0 or an empty text.
int64_t GetSystemInt(Engine& engine, int32_t number, int64_t element);
double GetSystemReal(Engine& engine, int32_t number, int64_t element);
std::string GetSystemString(Engine& engine, int32_t number, int64_t element);

}  // namespace qv
