// The pack writer: game files into one ".qpf" pack, each entry compressed
// in the zlib format or stored, with its repair record (per-block checks and
// one XOR parity block) so that the engine can rebuild one damaged block;
// and a pack appended to a copy of the engine executable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

struct PackInput {
  // The engine's name for the file, e.g. "qvbin\qvcfg.qbn"; "/" separators
  // and upper case are turned into the form lookups use.
  std::string name;
  std::vector<uint8_t> data;
  bool compress = true;
  bool repair = true;  // false: the entry carries no repair data
  std::optional<uint8_t> type;  // default: by the name's extension
  std::optional<uint32_t> hash;  // default: MurmurHash2 of the name (tests collide hashes)
};

struct PackWriteOptions {
  uint32_t version = 234;
};

// Where an entry landed, for tests that damage one.
struct PackedEntry {
  uint64_t directory_position = 0;  // of its name hash
  uint64_t data_offset = 0;
  uint32_t stored_size = 0;
};

struct WrittenPack {
  std::vector<uint8_t> bytes;
  std::vector<PackedEntry> entries;  // in input order
};

WrittenPack WritePack(std::span<const PackInput> files, const PackWriteOptions& options = {});

// The name as lookups spell it: lower case (double-byte characters kept),
// "\" separators.
std::string PackEntryName(std::string_view name);

// The engine's type code of a name by its extension.
uint8_t PackTypeOfName(std::string_view name);

// `executable` followed by the appended header ("QVER", pack offset,
// preview size), the preview image (a non-empty one selects screensaver
// mode) and the pack.
std::vector<uint8_t> AppendGame(std::span<const uint8_t> executable, std::span<const uint8_t> pack,
                                std::span<const uint8_t> preview = {});

}  // namespace qv::tools
