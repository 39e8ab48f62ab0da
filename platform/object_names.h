// Host names for the engine's named objects (instance locks, shared memory
// blocks). Engine names are CP932 and may hold any character; host names must
// be short and free of separators, yet two engine names must never share one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a64(std::string_view bytes);

// The name with every byte outside [A-Za-z0-9._-] made '_', cut at 80 bytes,
// then "-" and the 16 hexadecimal digits of the full name's FNV-1a hash.
std::string SafeObjectName(std::string_view name);

}  // namespace qv::platform
