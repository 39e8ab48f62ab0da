#include "core/pack_index.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <unordered_map>

#include "base/bytes.h"
#include "base/hash.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/messages.h"
#include "core/pack_file.h"

namespace qv {

namespace {

constexpr size_t kMaxSearchFolders = 1000;
constexpr int kMaxFolderDepth = 32;
constexpr std::string_view kPackFolderName = "pac";
constexpr std::string_view kPackExtension = ".qpf";
constexpr std::string_view kProjectConfigName = "qvbin\\qvcfg.qbn";
// The appended pack is registered under this one-byte name.
constexpr std::string_view kAppendedPackName = "\x01";
// Deflate cannot expand more than 1032 to 1: a larger file size than that
// is a damaged directory, not an allocation to attempt.
constexpr uint64_t kMaxInflateRatio = 1032;
// The largest file a game can use, as the largest pixel buffer: a larger
// size in a directory is damage, not an allocation to attempt.
constexpr uint64_t kMaxPackEntryBytes = uint64_t{1} << 30;
// The first buffer an entry inflates into; a larger claimed size is only
// reached by doubling as the stream proves it holds that much, so a damaged
// size never makes the engine take the memory it names.
constexpr uint32_t kFirstInflateBytes = 64u << 20;

// "update1.qpf" .. "update9.qpf" (any case): the slot 0..8, else -1.
int UpdateSlotOf(std::string_view file_name) {
  const std::string lower = ToLowerSjis(file_name);
  if (lower.size() != 11 || lower.compare(0, 6, "update") != 0 || lower.compare(7, 4, kPackExtension) != 0) return -1;
  const char digit = lower[6];
  return digit >= '1' && digit <= '9' ? digit - '1' : -1;
}

// Whether the pack's file name without folder and extension is "update1" to
// "update9".
bool IsUpdatePack(std::string_view pack_path) {
  const size_t slash = FindLastSjisChar(pack_path, '\\');
  const std::string_view file = slash == std::string_view::npos ? pack_path : pack_path.substr(slash + 1);
  return UpdateSlotOf(file) >= 0;
}

// The path a lookup or read opens: in release mode the name as registered,
// else under the program folder.
std::string PackPath(const Engine& engine, int32_t pack_number) {
  const std::string& name = engine.core.files.packs.pack_names[static_cast<size_t>(pack_number)];
  if (engine.core.files.search.release_mode) return name;
  return engine.core.paths.program_folder + name;
}

bool ValidPackNumber(const Engine& engine, int32_t number) {
  return number >= 0 && static_cast<size_t>(number) < engine.core.files.packs.pack_names.size();
}

// The record after the stored bytes, as far as the file holds it.
std::vector<uint8_t> ReadRepairRecord(SubFile& sub, uint64_t position, uint32_t stored_size) {
  if (position >= sub.length) return {};
  const uint64_t wanted = std::min<uint64_t>(PackRepairRecordBytes(stored_size), sub.length - position);
  std::vector<uint8_t> record(static_cast<size_t>(wanted));
  if (!SubFileRead(sub, position, record.data(), record.size())) return {};
  return record;
}

// Reads one pack's directory into the index from position `first`.
// 0, or -1 after a message.
struct DirectoryBuild {
  PackIndex& index;
  std::vector<std::string>& names;  // unscrambled, per index position
  std::unordered_multimap<uint32_t, uint32_t>& by_hash;
  size_t filled = 0;
};

int ReadPackDirectory(Engine& engine, DirectoryBuild& build, int32_t pack_number) {
  PackIndex& index = build.index;
  const std::string& pack_name = index.pack_names[static_cast<size_t>(pack_number)];
  SubFile sub = OpenSubFile(engine, PackPath(engine, pack_number));
  if (!sub.open()) {
    ShowErrorF(engine, kPackOpenFailedMessage, StopRun::kYes, pack_name);
    return -1;
  }
  uint8_t head[16];
  PackHeader header;
  std::vector<uint8_t> directory;
  // The file must still be the pack that was registered, and its directory
  // must fit in the file and in the room the registration reserved.
  bool fits = SubFileRead(sub, 0, head, sizeof head) && ParsePackHeader(head, header) && header.magic_ok &&
              header.version >= kPackMinVersion && header.entry_count <= index.hashes.size() - build.filled &&
              header.directory_size <= sub.length - std::min<uint64_t>(sub.length, kPackHeaderBytes) &&
              header.directory_size <= UINT32_MAX - kPackHeaderBytes;
  if (fits) {
    directory.resize(header.directory_size);
    fits = SubFileRead(sub, kPackHeaderBytes, directory.data(), directory.size());
  }
  if (!fits) {
    ShowErrorF(engine, kPackVersionMessage, StopRun::kYes, pack_name);
    return -1;
  }
  const bool update_pack = IsUpdatePack(pack_name);
  size_t position = 0;
  PackEntryRecord entry;
  for (uint32_t i = 0; i < header.entry_count; ++i) {
    size_t next = 0;
    if (!ParsePackEntry(directory, position, entry, next)) {
      ShowErrorF(engine, kPackVersionMessage, StopRun::kYes, pack_name);
      return -1;
    }
    const uint32_t j = static_cast<uint32_t>(build.filled++);
    index.hashes[j] = entry.name_hash;
    index.pack_numbers[j] = pack_number;
    index.directory_positions[j] = static_cast<uint32_t>(kPackHeaderBytes + position);
    if (SjisEqualsIgnoreCase(entry.name, kProjectConfigName)) engine.core.files.search.release_mode = true;

    auto [first, last] = build.by_hash.equal_range(entry.name_hash);
    for (auto it = first; it != last; ++it) {
      if (!SjisEqualsIgnoreCase(build.names[it->second], entry.name)) continue;
      if (!update_pack) {
        ShowErrorF(engine, kDuplicatePackEntryMessage, StopRun::kNo, entry.name);
        return -1;
      }
      // The update pack hides the earlier entry from every lookup.
      uint32_t& hidden = index.hashes[it->second];
      hidden = hidden == 0 ? 1 : 0;
      build.by_hash.erase(it);
      break;
    }
    build.by_hash.emplace(entry.name_hash, j);
    build.names[j] = std::move(entry.name);
    position = next;
  }
  return 0;
}

// Orders the three arrays by hash; equal hashes keep directory order.
void SortPackIndex(PackIndex& index) {
  const size_t count = index.hashes.size();
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return index.hashes[a] != index.hashes[b] ? index.hashes[a] < index.hashes[b] : a < b;
  });
  auto permute = [&](auto& values) {
    std::remove_reference_t<decltype(values)> sorted(count);
    for (size_t i = 0; i < count; ++i) sorted[i] = values[order[i]];
    values = std::move(sorted);
  };
  permute(index.hashes);
  permute(index.pack_numbers);
  permute(index.directory_positions);
}

// One read of a located entry: the pack it lies in, its directory record,
// and its failures, each of which reports, empties the data and gives the
// read's result.
struct EntryRead {
  Engine& engine;
  FileLocation& location;
  std::string_view name;
  std::string_view pack_name;
  SubFile sub;
  PackEntryRecord entry;

  bool compressed() const { return entry.compression == static_cast<uint8_t>(PackCompression::kZlib); }
  uint32_t stored_size() const { return compressed() ? entry.stored_size : entry.size; }
  uint64_t repair_position() const { return entry.data_offset + stored_size(); }

  template <typename... Args>
  int Fail(int result, MessageNumber number, const Args&... args) {
    location.data = {};
    ShowErrorF(engine, number, StopRun::kYes, args...);
    return result;
  }
  int Damaged() { return Fail(-2, kPackDamagedMessage, pack_name, name); }
  int Unreadable() { return Fail(-3, kPackOpenFailedMessage, pack_name); }
  int OutOfMemory() { return Fail(-3, kFileOutOfMemoryMessage, name); }
};

// A buffer of `size` bytes in place of `buffer`'s contents. False when the
// memory is not there (the buffer is then empty).
bool Allocate(std::vector<uint8_t>& buffer, uint32_t size) {
  try {
    buffer = {};
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    buffer = {};
    return false;
  }
}

// The entry's directory record, then the bytes the pack stores for it.
// Every size and offset comes from the file: the stored bytes must lie
// inside it, and a file size no stream could inflate to is damage.
// 0, or the read's failure.
int ReadStoredBytes(EntryRead& read, std::vector<uint8_t>& stored) {
  uint8_t tail[kPackEntryTailBytes];
  if (!SubFileRead(read.sub, read.location.entry_position, tail, sizeof tail)) return read.Damaged();
  ParsePackEntryTail(tail, read.entry);
  const PackEntryRecord& entry = read.entry;
  if (!read.compressed() && entry.compression != static_cast<uint8_t>(PackCompression::kStored)) {
    return read.Unreadable();
  }
  if (entry.data_offset > read.sub.length || read.stored_size() > read.sub.length - entry.data_offset) {
    return read.Damaged();
  }
  if (read.compressed() && entry.size > uint64_t{entry.stored_size} * kMaxInflateRatio + 64) return read.Damaged();
  if (entry.size > kMaxPackEntryBytes) return read.Damaged();
  if (!Allocate(stored, read.stored_size())) return read.OutOfMemory();
  if (!SubFileRead(read.sub, entry.data_offset, stored.data(), stored.size())) return read.Damaged();
  return 0;
}

// Bytes stored as they are: checked against their hash, one damaged block
// rebuilt from the repair record, then handed over as the entry's data.
int CheckStoredBytes(EntryRead& read, std::vector<uint8_t>& stored) {
  const uint32_t hash = read.entry.stored_hash;
  // The repair record is only read when the bytes need it.
  const std::vector<uint8_t> repair = MurmurHash2(stored.data(), stored.size()) == hash
                                          ? std::vector<uint8_t>{}
                                          : ReadRepairRecord(read.sub, read.repair_position(), read.stored_size());
  if (VerifyRepairPackBytes(stored, hash, repair) < 0) return read.Damaged();
  read.location.data = std::move(stored);
  return 0;
}

// What one inflation gives: the data, a damaged stream that a repair may
// mend, or a failure already reported.
constexpr int kInflated = 0;
constexpr int kStreamDamaged = 1;

// One inflation into the entry's data. A stream that fills the buffer may
// hold more, up to the claimed size: it is inflated again into twice the
// room, so a damaged size never makes the engine take the memory it names.
int InflateOnce(EntryRead& read, companion::ZlibDecompressFn decompress, const std::vector<uint8_t>& stored) {
  std::vector<uint8_t>& data = read.location.data;
  const uint32_t size = read.entry.size;
  uint32_t length = static_cast<uint32_t>(data.size());
  int result = decompress(data.data(), &length, stored.data(), read.entry.stored_size);
  while (result == companion::kZlibBufferError && data.size() < size) {
    if (!Allocate(data, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{data.size()} * 2, size)))) {
      return read.OutOfMemory();
    }
    length = static_cast<uint32_t>(data.size());
    result = decompress(data.data(), &length, stored.data(), read.entry.stored_size);
  }
  // A stream that ends before the size the directory gives is damaged too.
  if (result == companion::kZlibOk) return length == size ? kInflated : kStreamDamaged;
  if (result == companion::kZlibDataError) return kStreamDamaged;
  if (result == companion::kZlibBufferError) return read.Fail(-2, kInflateBufferMessage, read.name);
  return read.Fail(-2, kInflateFailedMessage, read.name);
}

// Inflates the stored bytes; a damaged stream gets one repair of its stored
// bytes from the repair record and one more try.
int InflateWithOneRepair(EntryRead& read, std::vector<uint8_t>& stored) {
  const companion::ZlibDecompressFn decompress = read.engine.core.companions.zlib_decompress;
  if (decompress == nullptr) return read.Fail(-2, kInflateFailedMessage, read.name);
  if (!Allocate(read.location.data, std::min(read.entry.size, kFirstInflateBytes))) return read.OutOfMemory();
  for (int attempt = 0;; ++attempt) {
    const int result = InflateOnce(read, decompress, stored);
    if (result != kStreamDamaged) return result;
    if (attempt > 0) return read.Damaged();
    const std::vector<uint8_t> repair = ReadRepairRecord(read.sub, read.repair_position(), read.stored_size());
    if (VerifyRepairPackBytes(stored, read.entry.stored_hash, repair) < 0) return read.Damaged();
  }
}

}  // namespace

SubFile OpenSubFile(const Engine& engine, std::string_view path) {
  SubFile sub;
  const FileSearchSettings& search = engine.core.files.search;
  const AppendedPack& appended = engine.core.files.packs.appended;
  const std::string_view open_path = search.appended_game ? std::string_view(appended.program_file) : path;
  sub.base = search.appended_game ? appended.base() : 0;
  std::unique_ptr<platform::File> file = engine.platform.files->Open(open_path, platform::OpenMode::kRead);
  const std::optional<uint64_t> size = file ? file->Size() : std::nullopt;
  if (!size || *size < sub.base) return sub;
  sub.length = *size - sub.base;
  sub.file = std::move(file);
  return sub;
}

bool SubFileRead(SubFile& sub, uint64_t position, void* buffer, size_t count) {
  if (!sub.open() || position > sub.length || count > sub.length - position) return false;
  return count == 0 || sub.file->ReadAt(sub.base + position, buffer, count);
}

int RegisterPackFile(Engine& engine, std::string_view path) {
  PackIndex& index = engine.core.files.packs;
  if (index.pack_names.size() >= kMaxPackFiles) {
    ShowErrorF(engine, kTooManyPacksMessage, StopRun::kYes, static_cast<int>(kMaxPackFiles));
    return -1;
  }
  SubFile sub = OpenSubFile(engine, path);
  if (!sub.open()) {
    ShowErrorF(engine, kPackOpenFailedMessage, StopRun::kYes, path);
    return -2;
  }
  uint8_t head[16] = {};
  const bool whole = SubFileRead(sub, 0, head, sizeof head);
  PackHeader header;
  ParsePackHeader(head, header);
  if (!header.magic_ok) {
    // Not a pack: skipped silently, but remembered in case the game then
    // turns out to be missing.
    index.skipped_packs.emplace_back(path);
    return 0;
  }
  if (!whole || header.version < kPackMinVersion) {
    ShowErrorF(engine, kPackVersionMessage, StopRun::kYes, path);
    return -1;
  }
  if (index.entry_count + header.entry_count > kMaxPackEntries) {
    ShowErrorF(engine, kTooManyPackEntriesMessage, StopRun::kYes, static_cast<int>(kMaxPackEntries));
    return -1;
  }
  index.entry_count += header.entry_count;
  index.pack_names.emplace_back(path);
  return 0;
}

int FindPackFiles(Engine& engine, int max_depth, std::string_view start_folder) {
  struct Folder {
    std::string path;
    int depth;
  };
  std::vector<Folder> folders{{std::string(start_folder), 1}};
  PackIndex& index = engine.core.files.packs;
  // The list grows while it is walked: breadth first.
  for (size_t f = 0; f < folders.size(); ++f) {
    const std::string folder = folders[f].path;
    const int depth = folders[f].depth;
    const auto entries = engine.platform.files->ListDirectory(folder);
    if (!entries) continue;
    for (const platform::DirectoryEntry& item : *entries) {
      if (item.is_directory) {
        if (depth > max_depth || !SjisEqualsIgnoreCase(item.name, kPackFolderName)) continue;
        if (folders.size() >= kMaxSearchFolders) {
          ShowError(engine, kTooManyFoldersMessage, StopRun::kYes);
          return -1;
        }
        if (depth >= kMaxFolderDepth) {
          ShowError(engine, kFoldersTooDeepMessage, StopRun::kYes);
          return -1;
        }
        folders.push_back({folder + "\\" + item.name, depth + 1});
        continue;
      }
      if (item.name.size() < kPackExtension.size() || !EndsWithNoCase(item.name, kPackExtension)) continue;
      const std::string path = ToLowerSjis(folder + "\\" + item.name);
      const int slot = UpdateSlotOf(item.name);
      if (slot >= 0) {
        index.update_slots[static_cast<size_t>(slot)] = path;
      } else if (RegisterPackFile(engine, path) != 0) {
        return -1;
      }
    }
  }
  return 0;
}

int BuildPackIndex(Engine& engine) {
  PackIndex& index = engine.core.files.packs;
  const AppendedPack appended = index.appended;
  index = PackIndex{};
  index.appended = appended;

  if (engine.core.files.search.appended_game) {
    if (RegisterPackFile(engine, kAppendedPackName) != 0) return -1;
  } else {
    if (FindPackFiles(engine, 1, ".") != 0) return -1;
    for (const std::string& update : index.update_slots) {
      if (!update.empty() && RegisterPackFile(engine, update) != 0) return -1;
    }
  }

  const size_t count = static_cast<size_t>(index.entry_count);
  index.hashes.assign(count, 0);
  index.pack_numbers.assign(count, 0);
  index.directory_positions.assign(count, 0);
  std::vector<std::string> names(count);
  std::unordered_multimap<uint32_t, uint32_t> by_hash;
  by_hash.reserve(count);
  DirectoryBuild build{index, names, by_hash};
  for (size_t pack = 0; pack < index.pack_names.size(); ++pack) {
    if (ReadPackDirectory(engine, build, static_cast<int32_t>(pack)) != 0) return -1;
  }
  // A pack that shrank since it was registered leaves unused room.
  index.hashes.resize(build.filled);
  index.pack_numbers.resize(build.filled);
  index.directory_positions.resize(build.filled);
  SortPackIndex(index);
  return 0;
}

int FindInPackIndex(Engine& engine, FileLocation& location, std::string_view name) {
  const PackIndex& index = engine.core.files.packs;
  const uint32_t hash = MurmurHash2(name);
  auto first = std::lower_bound(index.hashes.begin(), index.hashes.end(), hash);
  for (auto it = first; it != index.hashes.end() && *it == hash; ++it) {
    const size_t position = static_cast<size_t>(it - index.hashes.begin());
    const int32_t pack_number = index.pack_numbers[position];
    SubFile sub = OpenSubFile(engine, PackPath(engine, pack_number));
    if (!sub.open()) return -2;
    const uint64_t at = index.directory_positions[position];
    uint8_t code = 0;
    if (!SubFileRead(sub, at + 4, &code, 1)) continue;
    const size_t length = PackNameLengthFromCode(code);
    std::vector<uint8_t> stored(length + 1);
    if (!SubFileRead(sub, at + 5, stored.data(), stored.size())) continue;
    if (!SjisEqualsIgnoreCase(UnscramblePackName({stored.data(), length}), name)) continue;
    location.type = stored[length];
    location.pack_number = pack_number;
    location.entry_position = at + 5 + length + 1;
    location.pack_entry = static_cast<int32_t>(position);
    location.source = FileSource::kPack;
    return static_cast<int>(FileSource::kPack);
  }
  return 0;
}

int ReadPackEntry(Engine& engine, FileLocation& location, std::string_view name) {
  location.data = {};
  if (!ValidPackNumber(engine, location.pack_number)) {
    ShowErrorF(engine, kPackOpenFailedMessage, StopRun::kYes, name);
    return -3;
  }
  const std::string& pack_name = engine.core.files.packs.pack_names[static_cast<size_t>(location.pack_number)];
  EntryRead read{engine, location, name, pack_name, OpenSubFile(engine, PackPath(engine, location.pack_number)), {}};
  if (!read.sub.open()) return read.Unreadable();
  std::vector<uint8_t> stored;
  if (const int result = ReadStoredBytes(read, stored); result != 0) return result;
  return read.compressed() ? InflateWithOneRepair(read, stored) : CheckStoredBytes(read, stored);
}

}  // namespace qv
