/*
 * Finds where the running program's own ELF image ends and looks there for an appended game.
 * DetectAppendedData reads the file in two steps: the fixed-size header gives the place of the
 * section table, and the table gives the end of the image. The parsing functions work on bytes
 * already read and do no file access. Engine state changes only once a valid appended header is
 * found, so the other results leave the pack index and the release flags as they were.
 */
#include "core/appended_data.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {

namespace {

constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: occupies no file bytes
constexpr size_t kSectionHeaderMinBytes = 40;
// A section table larger than this is no real program's.
constexpr uint64_t kMaxSectionTableBytes = 16u << 20;

// The bare size of the program file; nullopt when it is no ELF image.
std::optional<uint64_t> BareSize(platform::File& file, uint64_t file_length) {
  uint8_t header[kElfHeaderBytes];
  if (!file.ReadAt(0, header, sizeof header)) return std::nullopt;
  const std::optional<ElfSectionTable> where = ParseElfHeader(header);
  // The table must lie wholly inside the file and under the size cap before its length is used for
  // an allocation, since both numbers come from the file.
  if (!where || where->end() > file_length || where->end() - where->offset > kMaxSectionTableBytes) {
    return std::nullopt;
  }
  std::vector<uint8_t> table(static_cast<size_t>(where->end() - where->offset));
  if (!file.ReadAt(where->offset, table.data(), table.size())) return std::nullopt;
  return ElfImageEnd(*where, table);
}

}  // namespace

std::optional<ElfSectionTable> ParseElfHeader(std::span<const uint8_t> header) {
  static constexpr uint8_t kMagic[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */};
  if (header.size() < kElfHeaderBytes || !std::equal(std::begin(kMagic), std::end(kMagic), header.begin())) {
    return std::nullopt;
  }
  ElfSectionTable table;
  table.offset = LoadU64Le(header.data() + 0x28);
  table.entry_size = LoadU16Le(header.data() + 0x3A);
  table.count = LoadU16Le(header.data() + 0x3C);
  if (table.count > 0 && table.entry_size < kSectionHeaderMinBytes) return std::nullopt;
  // Entry size times count stays below 2^32, so an offset in the lower half of the range keeps
  // end() from wrapping.
  if (table.offset > UINT64_MAX / 2) return std::nullopt;
  return table;
}

uint64_t ElfImageEnd(const ElfSectionTable& where, std::span<const uint8_t> table) {
  // Starts from the table's end: a table at 1000 with 3 entries of 64 bytes gives 1192, and a
  // section at 1100 of 200 bytes raises that to 1300.
  uint64_t end = where.end();
  for (size_t i = 0; i < where.count; ++i) {
    const size_t at = i * where.entry_size;
    if (at + kSectionHeaderMinBytes > table.size()) break;
    const uint8_t* section = table.data() + at;
    if (LoadU32Le(section + 4) == kSectionNoBits) continue;
    const uint64_t offset = LoadU64Le(section + 0x18);
    const uint64_t size = LoadU64Le(section + 0x20);
    // A section whose end would wrap past 64 bits is ignored.
    if (offset <= UINT64_MAX - size) end = std::max(end, offset + size);
  }
  return end;
}

std::optional<AppendedHeader> ParseAppendedHeader(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kMagic[] = {'Q', 'V', 'E', 'R'};
  if (bytes.size() < kAppendedHeaderBytes || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    return std::nullopt;
  }
  return AppendedHeader{LoadU32Le(bytes.data() + 4), LoadU32Le(bytes.data() + 8)};
}

int DetectAppendedData(Engine& engine, std::string_view program_file) {
  std::unique_ptr<platform::File> file = engine.platform.files->Open(program_file, platform::OpenMode::kRead);
  const std::optional<uint64_t> length = file ? file->Size() : std::nullopt;
  // An empty program file has nothing appended.
  if (length && *length == 0) return 0;
  const std::optional<uint64_t> bare_size = length ? BareSize(*file, *length) : std::nullopt;
  // Zero comes from a header with no section table and offset 0, and counts as a failure like an
  // unreadable image.
  if (!bare_size || *bare_size == 0) {
    ShowMessageText(engine, std::nullopt, "FS");
    return -1;
  }
  uint8_t head[kAppendedHeaderBytes];
  if (*bare_size >= *length || !file->ReadAt(*bare_size, head, sizeof head)) return 0;
  const std::optional<AppendedHeader> header = ParseAppendedHeader(head);
  if (!header) return 0;

  AppendedPack& appended = engine.core.files.packs.appended;
  appended.program_file = program_file;
  appended.bare_size = *bare_size;
  appended.pack_offset = header->pack_offset;
  appended.preview_size = header->preview_size;
  appended.screensaver = header->preview_size != 0;
  engine.core.files.search.release_mode = true;
  engine.core.files.search.appended_game = true;
  return 1;
}

}  // namespace qv
