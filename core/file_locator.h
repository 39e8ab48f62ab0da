// Finding and reading the game's data files by name. A file can live in the
// memory file cache, among the files the script compiler handed over, in a
// pack or loose in the file system; `LocateFile` decides where, and the
// reader of that source returns the whole file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_cache.h"
#include "core/message_numbers.h"
#include "core/pack_index.h"

namespace qv {

struct Engine;

// Where a located file lives.
enum class FileSource : uint8_t { kNone = 0, kLoose = 1, kPack = 2, kCompiler = 3, kCache = 4 };

// The kind of a file by its extension.
enum FileTypeCode : uint8_t {
  kFileTypeOther = 0,
  kFileTypeBmp = 1,
  kFileTypePng = 2,
  kFileTypeJpg = 3,
  kFileTypeGif = 4,
  kFileTypeWav = 5,
  kFileTypeOgg = 6,
  kFileTypePsd = 7,
  kFileTypeQcg = 8,
  kFileTypePsb = 9,
  kFileTypeWebp = 10,
};

// Filled by the search, completed by a reader.
struct FileLocation {
  FileSource source = FileSource::kNone;
  uint8_t type = kFileTypeOther;
  int32_t pack_entry = -1;
  int32_t pack_number = -1;
  uint64_t entry_position = 0;  // of the entry's compression byte in its pack
  int32_t compiler_file = -1;
  int32_t cache_bank = -1;
  int32_t cache_entry = -1;
  // The cache entry's bytes as the search saw them: an eviction after the
  // search cannot pull them from under the reader.
  std::shared_ptr<const std::vector<uint8_t>> cached;
  // The whole file, set by the reader.
  std::vector<uint8_t> data;
};

// A file the script compiler handed over in development mode.
struct CompilerFile {
  std::string name;  // CP932 engine path, e.g. "qvbin\qvcfg.qbn"
  std::vector<uint8_t> data;
};

// What decides the order of the sources and the extensions tried.
struct FileSearchSettings {
  // Set when a pack holds the project configuration or the game is
  // appended to the program file; written once at start-up.
  bool release_mode = false;
  bool appended_game = false;
  // Non-zero: loose files before packs in that mode.
  uint8_t development_search_option = 0;
  uint8_t release_search_option = 0;
  // Codes tried for names without an extension: images 1 png, 2 bmp,
  // 3 jpg, 4 gif, 5 psb, 6 webp (first seven used); sounds 1 ogg, 2 wav
  // (first two used).
  std::array<uint8_t, 8> image_extension_order{};
  std::array<uint8_t, 4> sound_extension_order{};
};

// The file layer's part of the engine context.
struct FileState {
  FileSearchSettings search;
  FileCache cache;
  // Made by the compiler hand-over at start-up, read-only afterwards.
  std::vector<CompilerFile> compiler_files;
  PackIndex packs;
};

// What ResolveResourcePath looks for.
enum class ResourceKind : int { kImage = 0, kSound = 1, kAsGiven = 9 };

// The type of a name by its extension (ASCII case ignored).
uint8_t FileTypeFromExtension(std::string_view name);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// Whether loose files are searched before packs now.
bool LooseFilesFirst(const FileSearchSettings& search);

// The FileSource code found (1 to 4), 0 when nowhere, -2 when a pack could
// not be opened. With `want_type` a loose hit takes its type from the name.
int LocateFile(Engine& engine, FileLocation& location, std::string_view name, bool want_type);

// Normalises an image or sound name ("\" and "/", ".", "..", case) into
// `resolved` and locates it, trying the configured extensions when it has
// none. `name` itself gets "/" for every "\". 0 found, 1 not found, -1 a
// pack could not be opened or the kind is unknown.
int ResolveResourcePath(Engine& engine, FileLocation& location, std::string& resolved, std::string& name,
                        int kind);

// Development mode only: one line on the standard error naming an image or
// sound (`name` as the script gave it) that resolved to nothing, so that a
// misspelt file name is found. The script still gets what a missing file
// gives it (an empty CG, no sound).
void WarnUnresolvedResource(const Engine& engine, std::string_view name, ResourceKind kind);

// The whole file into `location.data`. With `locate` the search runs first;
// nothing found gives -1 (after 104060 or 901040 when `report`). Then the
// reader of the source: its own negative result, or -2 for no source.
int ReadWholeFile(Engine& engine, FileLocation& location, std::string_view name, bool report, bool locate);

// The readers, one per source: 0, or -3 after a message (a short read of a
// loose file gives -3 without one).
int ReadLooseFile(Engine& engine, FileLocation& location, std::string_view name);
int ReadCompilerFile(Engine& engine, FileLocation& location, std::string_view name);
int ReadFromFileCache(Engine& engine, FileLocation& location, std::string_view name);

// 3 and the compiler-file index set (type 0), or 0.
int FindInCompilerFiles(const Engine& engine, FileLocation& location, std::string_view name);

// The path exists and is not a folder (relative to the current folder).
bool FileExists(const Engine& engine, std::string_view path);

// Creates every folder named before the last "\" of `path`; results of the
// single creations are ignored.
int CreateDirectories(const Engine& engine, std::string_view path);

}  // namespace qv
