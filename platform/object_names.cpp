/*
 * Turns any byte string into a bounded host name: a readable prefix and a hash of the whole input,
 * at most 97 bytes together.
 */
#include "platform/object_names.h"

#include <algorithm>

namespace qv::platform {

namespace {

constexpr size_t kReadablePartLimit = 80;

bool IsSafeNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    // Without the cast, a byte above 0x7F would sign-extend where char is signed and disturb the
    // upper 56 bits of the hash too.
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string SafeObjectName(std::string_view name) {
  std::string safe(name.substr(0, std::min(name.size(), kReadablePartLimit)));
  for (char& c : safe) {
    if (!IsSafeNameByte(c)) c = '_';
  }
  // The hash keeps names apart that the readable part would merge.
  static constexpr char kHexDigits[] = "0123456789abcdef";
  uint64_t hash = Fnv1a64(name);
  safe += '-';
  for (int shift = 60; shift >= 0; shift -= 4) safe += kHexDigits[(hash >> shift) & 0xF];
  return safe;
}

}  // namespace qv::platform
