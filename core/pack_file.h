// The pack file format (".qpf"): a header, a directory of scrambled entry
// names with sizes and data offsets, and each entry's stored bytes followed
// by its repair record (per-block checks and one XOR parity block). The
// name scramble constants are shared with our pack writer, so they are
// defined here once and need nothing but the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// Every stored name byte is the name byte XOR the mask, inverted.
inline constexpr uint8_t kPackNameMask = 0xA7;

// The positions exchanged in the identity table that encodes name lengths.
inline constexpr std::array<std::pair<uint8_t, uint8_t>, 12> kPackNameSwaps = {{
    {3, 72}, {6, 53}, {9, 11}, {12, 16}, {13, 19}, {17, 25},
    {21, 27}, {28, 30}, {31, 35}, {37, 40}, {41, 47}, {46, 50},
}};

constexpr std::array<uint8_t, 256> MakePackNamePermutation() {
  std::array<uint8_t, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  for (const auto& [a, b] : kPackNameSwaps) {
    const uint8_t t = table[a];
    table[a] = table[b];
    table[b] = t;
  }
  return table;
}

// Its own inverse: a name of length n is stored with the code
// 255 - table[n], and a code c reads back as table[255 - c].
inline constexpr std::array<uint8_t, 256> kPackNamePermutation = MakePackNamePermutation();

constexpr uint8_t PackNameLengthCode(uint8_t length) { return static_cast<uint8_t>(255 - kPackNamePermutation[length]); }
constexpr uint8_t PackNameLengthFromCode(uint8_t code) { return kPackNamePermutation[255 - code]; }
constexpr uint8_t ScramblePackNameByte(uint8_t byte) { return static_cast<uint8_t>(~(byte ^ kPackNameMask)); }
constexpr uint8_t UnscramblePackNameByte(uint8_t byte) { return static_cast<uint8_t>(~byte ^ kPackNameMask); }

inline constexpr std::array<uint8_t, 4> kPackMagic = {'Q', 'P', 'F', 0};
inline constexpr uint32_t kPackMinVersion = 234;
inline constexpr size_t kPackHeaderBytes = 32;
inline constexpr size_t kPackEntryFixedBytes = 27;  // plus the name
inline constexpr size_t kPackRepairBlockBytes = 1024;
inline constexpr size_t kPackRepairHeaderBytes = 8;

enum class PackCompression : uint8_t { kStored = 0, kZlib = 1 };

// The first 16 bytes of a pack.
struct PackHeader {
  bool magic_ok = false;
  uint32_t version = 0;
  uint32_t entry_count = 0;
  uint32_t directory_size = 0;
};
// False when fewer than 16 bytes are given.
bool ParsePackHeader(std::span<const uint8_t> bytes, PackHeader& header);

// One directory record. `name` is unscrambled.
struct PackEntryRecord {
  uint32_t name_hash = 0;
  std::string name;
  uint8_t type = 0;
  uint8_t compression = 0;
  uint32_t size = 0;
  uint32_t stored_size = 0;
  uint64_t data_offset = 0;
  uint32_t stored_hash = 0;
};
inline constexpr size_t kPackEntryAfterNameBytes = 22;  // type .. stored hash

// Reads the record at `position` of a directory; false when it runs past
// the end. `next` is the position of the following record.
bool ParsePackEntry(std::span<const uint8_t> directory, size_t position, PackEntryRecord& entry, size_t& next);
// The fields after the type byte (compression .. stored hash), 21 bytes.
inline constexpr size_t kPackEntryTailBytes = 21;
void ParsePackEntryTail(std::span<const uint8_t, kPackEntryTailBytes> bytes, PackEntryRecord& entry);

std::string UnscramblePackName(std::span<const uint8_t> stored);

// The size of the repair record after `stored_size` stored bytes when it
// carries repair data: the header, two bytes per block and the parity block.
uint64_t PackRepairRecordBytes(uint32_t stored_size);
// The number of 1024-byte blocks (the last one possibly short).
uint32_t PackBlockCount(uint32_t stored_size);

// Checks `bytes` against `expected_hash` and, when it differs, rebuilds one
// damaged block from `repair` (the repair record as stored, possibly
// truncated or hostile). 0 intact, 1 repaired in place, -1 not repairable.
int VerifyRepairPackBytes(std::span<uint8_t> bytes, uint32_t expected_hash, std::span<const uint8_t> repair);

}  // namespace qv
