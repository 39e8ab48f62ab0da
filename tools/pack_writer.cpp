/*
 * Serialises game files into a pack held in memory: a header, a directory of all entries, then
 * each entry's stored bytes followed by its repair record. WritePack makes two passes, because
 * data offsets depend on the finished directory's size: the first stores the data and writes
 * entries with empty offsets, the second appends the data and patches them. Names pass through
 * PackEntryName before they are hashed, scrambled or matched to a type, so all three agree on the
 * spelling. AppendGame joins a finished pack to an executable.
 */
#include "tools/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "base/hash.h"
#include "core/pack_file.h"
#include "tools/byte_writer.h"
#include "tools/expr.h"

namespace qv::tools {

namespace {

constexpr size_t kBlockBytes = 1024;

// compressBound gives the worst-case size, so one call is enough; `length` then holds the real
// size and the buffer is cut to it.
std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  out.resize(length);
  return out;
}

// Checks of every 1024-byte block and their XOR parity block.
void WriteRepairRecord(ByteWriter& out, std::span<const uint8_t> stored, bool repair) {
  if (!repair) {
    out.U32(0).U32(0);
    return;
  }
  // Rounds up: 2500 bytes make three blocks, the last of 452. A short block counts as zero-padded
  // in the parity, which is always 1024 bytes, even for empty data.
  const size_t blocks = (stored.size() + kBlockBytes - 1) / kBlockBytes;
  std::vector<uint8_t> parity(kBlockBytes, 0);
  out.U32(kBlockBytes).U32(static_cast<uint32_t>(blocks));
  for (size_t b = 0; b < blocks; ++b) {
    const auto block = stored.subspan(b * kBlockBytes, std::min(kBlockBytes, stored.size() - b * kBlockBytes));
    // Only the low 16 bits of the CRC are kept.
    out.U16(static_cast<uint16_t>(Crc32(block.data(), block.size())));
    for (size_t i = 0; i < block.size(); ++i) parity[i] ^= block[i];
  }
  out.Bytes(parity);
}

}  // namespace

std::string PackEntryName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<uint8_t>(out[i]);
    // The second byte of a double-byte character can have the value of a capital letter, so it is
    // skipped; lowering it would change the character.
    if (IsSjisLeadByte(byte)) {
      ++i;
    } else if (out[i] == '/') {
      out[i] = '\\';
    } else if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
  return out;
}

uint8_t PackTypeOfName(std::string_view name) {
  struct Extension {
    std::string_view text;
    uint8_t type;
  };
  static constexpr Extension kTypes[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4},  {".psd", 7},
                                         {".qcg", 8}, {".psb", 9}, {".webp", 10}, {".wav", 5}, {".ogg", 6}};
  const std::string lower = PackEntryName(name);
  for (const Extension& e : kTypes) {
    // The length test comes first, as the subtraction would otherwise wrap for names shorter than
    // the extension.
    if (lower.size() >= e.text.size() && lower.compare(lower.size() - e.text.size(), e.text.size(), e.text) == 0) {
      return e.type;
    }
  }
  return 0;
}

WrittenPack WritePack(std::span<const PackInput> files, const PackWriteOptions& options) {
  // The directory first, with data offsets patched once the sizes are known.
  ByteWriter directory;
  std::vector<std::vector<uint8_t>> stored(files.size());
  std::vector<size_t> offset_fields(files.size());
  WrittenPack written;
  written.entries.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const PackInput& file = files[i];
    const std::string name = PackEntryName(file.name);
    // The length is stored in one byte.
    if (name.size() > 255) throw std::invalid_argument("pack entry name longer than 255 bytes: " + name);
    stored[i] = file.compress ? Deflate(file.data) : file.data;
    // Taken before the entry's first field is written, so it points at the name hash. It holds
    // only while the header written below is kPackHeaderBytes long.
    written.entries[i].directory_position = qv::kPackHeaderBytes + directory.size();
    written.entries[i].stored_size = static_cast<uint32_t>(stored[i].size());
    directory.U32(file.hash.value_or(MurmurHash2(name))).U8(PackNameLengthCode(static_cast<uint8_t>(name.size())));
    for (char c : name) directory.U8(ScramblePackNameByte(static_cast<uint8_t>(c)));
    directory.U8(file.type.value_or(PackTypeOfName(name)))
        .U8(file.compress ? 1 : 0)
        .U32(static_cast<uint32_t>(file.data.size()))
        .U32(file.compress ? static_cast<uint32_t>(stored[i].size()) : 0);
    // Remembers where the 64-bit offset sits within the directory; the zero written next holds its
    // place. The hash after it covers the stored bytes, after any compression.
    offset_fields[i] = directory.size();
    directory.U64(0).U32(MurmurHash2(stored[i].data(), stored[i].size()));
  }

  ByteWriter out;
  out.Bytes(qv::kPackMagic).U32(options.version).U32(static_cast<uint32_t>(files.size()));
  out.U32(static_cast<uint32_t>(directory.size())).Zeros(16);
  const size_t directory_start = out.size();
  out.Bytes(directory.bytes());
  for (size_t i = 0; i < files.size(); ++i) {
    const uint64_t offset = out.size();
    written.entries[i].data_offset = offset;
    // The offset is patched as two 32-bit halves, low half first.
    out.PatchU32(directory_start + offset_fields[i], static_cast<uint32_t>(offset));
    out.PatchU32(directory_start + offset_fields[i] + 4, static_cast<uint32_t>(offset >> 32));
    out.Bytes(stored[i]);
    // The repair record follows the data directly and is not counted in stored_size.
    WriteRepairRecord(out, stored[i], files[i].repair);
  }
  written.bytes = out.Take();
  return written;
}

std::vector<uint8_t> AppendGame(std::span<const uint8_t> executable, std::span<const uint8_t> pack,
                                std::span<const uint8_t> preview) {
  ByteWriter out;
  out.Bytes(executable).Text("QVER");
  // The pack offset counts from the "QVER" mark: 16 header bytes plus the preview, so a 100-byte
  // preview gives 116.
  out.U32(static_cast<uint32_t>(16 + preview.size())).U32(static_cast<uint32_t>(preview.size())).U32(0);
  out.Bytes(preview).Bytes(pack);
  return out.Take();
}

}  // namespace qv::tools
