// The game appended to the program file. The program's own ELF image ends
// at its section header table or its last section, whichever is later (the
// bare size); bytes past it that start with "QVER" are an appended game:
// its pack, and optionally a preview image that selects screensaver mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv {

struct Engine;

inline constexpr size_t kAppendedHeaderBytes = 16;

inline constexpr size_t kElfHeaderBytes = 64;

// Where the section header table of an ELF64 little-endian image is, from
// its first 64 bytes; nullopt for anything else.
struct ElfSectionTable {
  uint64_t offset = 0;
  uint16_t entry_size = 0;
  uint16_t count = 0;
  uint64_t end() const { return offset + static_cast<uint64_t>(entry_size) * count; }
};
std::optional<ElfSectionTable> ParseElfHeader(std::span<const uint8_t> header);

// The bare size: the later of the table's end and the end of the last
// section that occupies file bytes. `table` holds the section headers.
uint64_t ElfImageEnd(const ElfSectionTable& where, std::span<const uint8_t> table);

// What the 16-byte header at the bare size says: nullopt without "QVER".
struct AppendedHeader {
  uint32_t pack_offset = 0;
  uint32_t preview_size = 0;
};
std::optional<AppendedHeader> ParseAppendedHeader(std::span<const uint8_t> bytes);

// Reads the program file (an engine path: the running executable itself,
// which is not under the program folder when QV_GAME_DIR moves that): -1
// when its bare size cannot be found (after the box "FS"; the program must
// end), 0 when nothing is appended, 1 when a game is: release mode and the
// appended game are switched on, and the file, the pack base and the
// screensaver flag are kept in the pack index.
int DetectAppendedData(Engine& engine, std::string_view program_file);

}  // namespace qv
