// The index of every entry of the game's pack files, built once at start-up
// and only read afterwards. The locator searches it by name hash; a hit
// names the pack and the entry's directory position, and the pack reader
// returns the entry's bytes. No pack stays open between operations: every
// lookup and read opens its own handle, so the script and sound threads can
// read at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_numbers.h"

namespace qv {

struct Engine;
struct FileLocation;

namespace platform {
class File;
}

inline constexpr size_t kMaxPackFiles = 100;
inline constexpr uint32_t kMaxPackEntries = 200000;
inline constexpr int kUpdatePackCount = 9;

// The game appended to the program file: where its pack starts and whether
// it runs as a screensaver. Set once by DetectAppendedData.
struct AppendedPack {
  std::string program_file;  // engine path of the program file read
  uint64_t bare_size = 0;    // the program without appended data
  uint32_t pack_offset = 0;  // from the appended header
  uint32_t preview_size = 0;
  bool screensaver = false;
  uint64_t base() const { return bare_size + pack_offset; }
};

struct PackIndex {
  std::vector<std::string> pack_names;  // lower case, "\" separators
  uint64_t entry_count = 0;             // sum of the registered packs' counts
  // Parallel arrays, one position per entry, sorted by hash.
  std::vector<uint32_t> hashes;
  std::vector<int32_t> pack_numbers;
  std::vector<uint32_t> directory_positions;
  std::array<std::string, kUpdatePackCount> update_slots;  // "update1.qpf" .. "update9.qpf"
  // ".qpf" files skipped for another magic (a damaged or empty pack, or
  // not a pack at all), as registered names would be.
  std::vector<std::string> skipped_packs;
  AppendedPack appended;
};

// A read handle on a pack: positions are relative to its base. With the
// game appended, every pack is the program file at the appended base.
struct SubFile {
  std::unique_ptr<platform::File> file;
  uint64_t base = 0;
  uint64_t length = 0;  // bytes from the base to the end of the file
  bool open() const { return file != nullptr; }
};
SubFile OpenSubFile(const Engine& engine, std::string_view path);
// Exactly `count` bytes at `position`; false past the end or on an error.
bool SubFileRead(SubFile& sub, uint64_t position, void* buffer, size_t count);

// Searches "." and its "pac" folder (depth 1), registers the packs found,
// then the update packs, and reads every directory into the index; sets
// release mode when a pack holds "qvbin\qvcfg.qbn". 0, or -1 after a
// message (start-up stops).
int BuildPackIndex(Engine& engine);

// Breadth-first search for ".qpf" files from `start_folder`, entering
// folders named "pac" down to `max_depth`. 0, or -1 after a message.
int FindPackFiles(Engine& engine, int max_depth, std::string_view start_folder);
// 0 registered or skipped (another magic), -1 or -2 after a message.
int RegisterPackFile(Engine& engine, std::string_view path);

// 2 found (source, type, pack entry, pack number and entry position of the
// location are set), 0 not found, -2 a pack could not be opened.
int FindInPackIndex(Engine& engine, FileLocation& location, std::string_view name);

// Reads the located entry whole: 0, -2 damaged or undecodable, -3 pack not
// opened, unknown compression or no memory (all after a message).
int ReadPackEntry(Engine& engine, FileLocation& location, std::string_view name);

}  // namespace qv
