// Little-endian loads and stores, and a bounds-checked reader for parsing
// files that may be damaged or hostile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qv {

inline uint16_t LoadU16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadI32Le(const uint8_t* p) { return static_cast<int32_t>(LoadU32Le(p)); }
inline uint64_t LoadU64Le(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32Le(p)) | (static_cast<uint64_t>(LoadU32Le(p + 4)) << 32);
}
inline int64_t LoadI64Le(const uint8_t* p) { return static_cast<int64_t>(LoadU64Le(p)); }
inline double LoadF64Le(const uint8_t* p) {
  uint64_t bits = LoadU64Le(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void StoreU16Le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32Le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU64Le(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreF64Le(uint8_t* p, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  StoreU64Le(p, bits);
}

// Reads fields in order from a byte range. Any read past the end fails,
// leaves the output zero and marks the reader failed, so a parser can read
// a whole header and test `ok()` once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  bool Seek(size_t position) {
    if (position > bytes_.size()) return ok_ = false;
    position_ = position;
    return true;
  }
  bool Skip(size_t count) {
    if (count > remaining()) return ok_ = false;
    position_ += count;
    return true;
  }
  uint8_t U8() { return Has(1) ? bytes_[position_++] : 0; }
  uint16_t U16() { return Take<uint16_t>(2, LoadU16Le); }
  uint32_t U32() { return Take<uint32_t>(4, LoadU32Le); }
  int32_t I32() { return Take<int32_t>(4, LoadI32Le); }
  uint64_t U64() { return Take<uint64_t>(8, LoadU64Le); }
  int64_t I64() { return Take<int64_t>(8, LoadI64Le); }
  double F64() { return Take<double>(8, LoadF64Le); }
  // `count` bytes as a view into the range; empty on failure.
  std::span<const uint8_t> Bytes(size_t count) {
    if (!Has(count)) return {};
    auto view = bytes_.subspan(position_, count);
    position_ += count;
    return view;
  }

 private:
  bool Has(size_t count) {
    if (ok_ && count <= remaining()) return true;
    ok_ = false;
    return false;
  }
  template <typename T, typename Load>
  T Take(size_t size, Load load) {
    if (!Has(size)) return T{};
    T value = load(bytes_.data() + position_);
    position_ += size;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace qv
