/*
 * Thin wrappers give snappy's raw format 32-bit lengths and integer results, 0 for success and 1
 * for failure. In the two calls that fill a buffer, dest_length carries the capacity in and the
 * byte count out. It becomes 0 when the data is refused but stays unchanged when the arguments
 * are.
 */
#include "companion/snappy_companion.h"

#include <snappy.h>

#include <cstring>
#include <limits>
#include <string>

namespace qv::companion {

uint32_t SnappyCompressedLength(uint32_t source_length) {
  size_t bound = snappy::MaxCompressedLength(source_length);
  // Capped, since a plain cast would wrap a bound past 4 GiB to a small number and the caller
  // would reserve far too little.
  return bound > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(bound);
}

int SnappyCompress(const uint8_t* source, uint32_t source_length, uint8_t* dest, uint32_t* dest_length) {
  if (dest_length == nullptr || (source == nullptr && source_length != 0) || dest == nullptr) return 1;
  const char* input = reinterpret_cast<const char*>(source);
  // RawCompress doesn't know the capacity, so it may write straight into the buffer only when the
  // worst case fits. For 1,000 bytes the bound is 32 + 1000 + 166 = 1198; a buffer of 1,197 takes
  // the slower path below.
  if (*dest_length >= snappy::MaxCompressedLength(source_length)) {
    size_t written = 0;
    snappy::RawCompress(input, source_length, reinterpret_cast<char*>(dest), &written);
    *dest_length = static_cast<uint32_t>(written);
    return 0;
  }
  // A caller that reserved less than the bound still gets a result when the
  // data compresses into its buffer.
  std::string compressed;
  snappy::Compress(input, source_length, &compressed);
  if (compressed.size() > *dest_length) {
    *dest_length = 0;
    return 1;
  }
  std::memcpy(dest, compressed.data(), compressed.size());
  *dest_length = static_cast<uint32_t>(compressed.size());
  return 0;
}

int SnappyUncompress(const uint8_t* source, uint32_t source_length, uint8_t* dest, uint32_t* dest_length) {
  if (dest_length == nullptr || (source == nullptr && source_length != 0)) return 1;
  const char* input = reinterpret_cast<const char*>(source);
  size_t declared = 0;
  // The declared length is a bound to check, not a promise: it must fit the
  // caller's buffer before anything is written.
  if (!snappy::GetUncompressedLength(input, source_length, &declared) || declared > *dest_length ||
      (dest == nullptr && declared != 0)) {
    *dest_length = 0;
    return 1;
  }
  // Damage may show only partway through, so dest can hold some output even though the length is
  // reported as 0.
  if (!snappy::RawUncompress(input, source_length, reinterpret_cast<char*>(dest))) {
    *dest_length = 0;
    return 1;
  }
  *dest_length = static_cast<uint32_t>(declared);
  return 0;
}

int SnappyUncompressedLength(const uint8_t* source, uint32_t source_length, uint32_t* result) {
  if (result == nullptr || (source == nullptr && source_length != 0)) return 1;
  size_t declared = 0;
  // Only the length at the front is read, so success doesn't prove that the rest will decompress.
  if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(source), source_length, &declared) ||
      declared > std::numeric_limits<uint32_t>::max()) {
    *result = 0;
    return 1;
  }
  *result = static_cast<uint32_t>(declared);
  return 0;
}

}  // namespace qv::companion
