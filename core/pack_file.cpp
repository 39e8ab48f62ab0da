/*
 * Decodes a pack's header and directory records from raw bytes and mends an entry's stored bytes
 * in place. Nothing here opens a file or shows a message: callers pass spans and act on the
 * result. PackBlockCount fixes the block layout that both the repair record's size and the repair
 * itself depend on.
 */
#include "core/pack_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/hash.h"

namespace qv {

// The pair {3, 72} is swapped, so length 72 gets the code 255 - 3 = 252, which reads back through
// table[3] as 72.
static_assert(PackNameLengthFromCode(PackNameLengthCode(72)) == 72);
static_assert(UnscramblePackNameByte(ScramblePackNameByte('q')) == 'q');

// A wrong magic or an old version still gives true; the caller must test those fields.
bool ParsePackHeader(std::span<const uint8_t> bytes, PackHeader& header) {
  if (bytes.size() < 16) return false;
  header.magic_ok = std::equal(kPackMagic.begin(), kPackMagic.end(), bytes.begin());
  header.version = LoadU32Le(bytes.data() + 4);
  header.entry_count = LoadU32Le(bytes.data() + 8);
  header.directory_size = LoadU32Le(bytes.data() + 12);
  return true;
}

std::string UnscramblePackName(std::span<const uint8_t> stored) {
  std::string name(stored.size(), '\0');
  for (size_t i = 0; i < stored.size(); ++i) name[i] = static_cast<char>(UnscramblePackNameByte(stored[i]));
  return name;
}

void ParsePackEntryTail(std::span<const uint8_t, kPackEntryTailBytes> bytes, PackEntryRecord& entry) {
  const uint8_t* p = bytes.data();
  entry.compression = p[0];
  entry.size = LoadU32Le(p + 1);
  entry.stored_size = LoadU32Le(p + 5);
  entry.data_offset = LoadU64Le(p + 9);
  entry.stored_hash = LoadU32Le(p + 17);
}

bool ParsePackEntry(std::span<const uint8_t> directory, size_t position, PackEntryRecord& entry, size_t& next) {
  // Five bytes reach the name length code, needed before the record's full size is known.
  // Subtracting from the directory size cannot wrap, as adding to position could.
  if (position > directory.size() || directory.size() - position < 5) return false;
  const uint8_t* p = directory.data() + position;
  const size_t name_length = PackNameLengthFromCode(p[4]);
  const size_t record_bytes = kPackEntryFixedBytes + name_length;
  if (directory.size() - position < record_bytes) return false;
  entry.name_hash = LoadU32Le(p);
  entry.name = UnscramblePackName({p + 5, name_length});
  entry.type = p[5 + name_length];
  ParsePackEntryTail(std::span<const uint8_t, kPackEntryTailBytes>(p + 6 + name_length, kPackEntryTailBytes), entry);
  next = position + record_bytes;
  return true;
}

// Summed in 64 bits, since a size near UINT32_MAX would wrap. 0 bytes give 0 blocks, 1024 give 1,
// 1025 give 2.
uint32_t PackBlockCount(uint32_t stored_size) {
  return static_cast<uint32_t>((static_cast<uint64_t>(stored_size) + kPackRepairBlockBytes - 1) / kPackRepairBlockBytes);
}

uint64_t PackRepairRecordBytes(uint32_t stored_size) {
  return kPackRepairHeaderBytes + 2ull * PackBlockCount(stored_size) + kPackRepairBlockBytes;
}

int VerifyRepairPackBytes(std::span<uint8_t> bytes, uint32_t expected_hash, std::span<const uint8_t> repair) {
  // Intact bytes return before the repair record is touched, so it may be empty for them.
  if (MurmurHash2(bytes.data(), bytes.size()) == expected_hash) return 0;
  ByteReader reader(repair);
  const uint32_t parity_size = reader.U32();
  const uint32_t block_count = reader.U32();
  // Only the layout the writer makes is trusted: 1024 parity bytes and one
  // check per block of exactly these bytes.
  if (!reader.ok() || parity_size != kPackRepairBlockBytes || bytes.size() > UINT32_MAX ||
      block_count != PackBlockCount(static_cast<uint32_t>(bytes.size()))) {
    return -1;
  }
  const std::span<const uint8_t> checks = reader.Bytes(2ull * block_count);
  const std::span<const uint8_t> parity = reader.Bytes(kPackRepairBlockBytes);
  if (!reader.ok()) return -1;

  // A short last block counts as padded with zeros. If bytes 0x0F and 0xF0 have parity 0xFF and
  // the first turns into 0x0D, xor_all is 0xFD, and 0xFF ^ 0xFD = 0x02 turns 0x0D back into 0x0F.
  std::array<uint8_t, kPackRepairBlockBytes> xor_all{};
  for (size_t start = 0; start < bytes.size(); start += kPackRepairBlockBytes) {
    const size_t length = std::min(kPackRepairBlockBytes, bytes.size() - start);
    for (size_t i = 0; i < length; ++i) xor_all[i] ^= bytes[start + i];
  }
  for (uint32_t block = 0; block < block_count; ++block) {
    const size_t start = static_cast<size_t>(block) * kPackRepairBlockBytes;
    const size_t length = std::min(kPackRepairBlockBytes, bytes.size() - start);
    const uint16_t check = LoadU16Le(checks.data() + 2 * block);
    if (static_cast<uint16_t>(Crc32(bytes.data() + start, length)) == check) continue;
    // parity ^ xor_all at i is the damage at i; the other blocks cancel out.
    for (size_t i = 0; i < length; ++i) bytes[start + i] ^= static_cast<uint8_t>(parity[i] ^ xor_all[i]);
    // Keep xor_all in step with the rebuilt block for any further one.
    for (size_t i = 0; i < length; ++i) xor_all[i] = parity[i];
  }
  // The whole hash decides, since one parity block cannot separate two damaged ones. After -1 the
  // bytes may stay altered.
  return MurmurHash2(bytes.data(), bytes.size()) == expected_hash ? 1 : -1;
}

}  // namespace qv
