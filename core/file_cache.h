// The memory file cache: four banks of preloaded files that every search
// tries first. Scripts fill and evict it with the preload command while the
// sound thread searches it, so every access holds the cache's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct Engine;
struct FileLocation;

inline constexpr int kFileCacheBankCount = 4;
inline constexpr size_t kFileCacheBankCapacity = 512;
// A cached name is a resolved name: at most 260 bytes.
inline constexpr size_t kMaxResolvedNameBytes = 260;

struct FileCacheEntry {
  std::string name;  // the resolved name
  uint8_t type = 0;  // FileTypeCode
  // Shared with any location that found it, so an eviction never frees
  // bytes a reader is copying.
  std::shared_ptr<const std::vector<uint8_t>> data;
};

struct FileCacheBank {
  // Entry 0 is the oldest; new and re-used entries go to the end.
  std::vector<FileCacheEntry> entries;
};

struct FileCache {
  std::mutex lock;
  std::array<FileCacheBank, kFileCacheBankCount> banks;
};

// 4 with bank, entry, type and the bytes set in the location, or 0. Banks
// 0 to 3 in turn, oldest entry first; names compare ignoring ASCII case.
int FindInFileCache(Engine& engine, FileLocation& location, std::string_view name);

// Preloads an image (kind 0) or sound (kind 1) into `bank` (0 to 3). A
// name the bank holds already moves to its end; a new one goes to the end,
// the oldest entry leaving a full bank. 0, also when the file is found
// nowhere (nothing is cached); -1 on a bad bank, a resolution or a read
// failure (the bank is left as it was).
int FileCacheInsert(Engine& engine, int bank, std::string_view name, int kind);

// Drops one entry; later entries move one place down. False when there is
// no such entry.
bool FileCacheRemove(Engine& engine, int bank, int entry);

// The number of entries of a bank (0 for a bad bank).
size_t FileCacheCount(Engine& engine, int bank);

}  // namespace qv
