/*
 * Finds game data by name and loads it whole. ResolveResourcePath normalises an image or sound
 * name and passes each candidate to LocateFile, which looks in the cache, then the compiler's
 * files, then loose files and packs in the order the search settings give. The search records the
 * source and its position in the FileLocation, and ReadWholeFile picks the reader from that
 * source. A reader relies on those fields, so the location must come from a search for the same
 * name.
 */
#include "core/file_locator.h"

#include <cstdio>
#include <new>
#include <vector>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_paths.h"

namespace qv {

namespace {

struct ExtensionType {
  std::string_view extension;
  uint8_t type;
};

// Tested in this order; the first match wins.
constexpr ExtensionType kExtensionTypes[] = {
    {".bmp", kFileTypeBmp}, {".png", kFileTypePng}, {".jpg", kFileTypeJpg},   {".gif", kFileTypeGif},
    {".psd", kFileTypePsd}, {".qcg", kFileTypeQcg}, {".psb", kFileTypePsb},   {".webp", kFileTypeWebp},
    {".wav", kFileTypeWav}, {".ogg", kFileTypeOgg},
};

// The extensions that make a name complete, per kind. ".qcg" is none: a
// QCG picture is named through a pack entry's own type byte (a "x.png" of
// the QCG type), and "x.qcg" is completed like any name without one.
constexpr std::string_view kImageExtensions[] = {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp"};
constexpr std::string_view kSoundExtensions[] = {".wav", ".ogg"};

// The extension of a configured code (index = code), empty for codes that
// name none.
constexpr std::string_view kImageExtensionByCode[] = {"", ".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
constexpr std::string_view kSoundExtensionByCode[] = {"", ".ogg", ".wav"};

// Both counts go to span::first, so they must not exceed the sizes of the order arrays, 8 and 4.
constexpr size_t kImageCodesUsed = 7;
constexpr size_t kSoundCodesUsed = 2;

bool HasResourceExtension(std::string_view name, ResourceKind kind) {
  std::span<const std::string_view> extensions;
  switch (kind) {
    case ResourceKind::kImage: extensions = kImageExtensions; break;
    case ResourceKind::kSound: extensions = kSoundExtensions; break;
    case ResourceKind::kAsGiven: return true;
  }
  for (std::string_view extension : extensions) {
    if (EndsWithNoCase(name, extension)) return true;
  }
  return false;
}

// Locates `name` as a resource: 0 found, 1 not found, -1 a pack failed.
int LocateResource(Engine& engine, FileLocation& location, std::string_view name) {
  // The limit includes the extension: a 258-byte name with ".png" added has 262 bytes and counts
  // as not found, not as a failure, so the next extension still gets its turn.
  if (name.size() > kMaxResolvedNameBytes) return 1;
  const int found = LocateFile(engine, location, name, true);
  // LocateFile's codes are turned round here: 1 to 4 become 0, 0 becomes 1 and -2 becomes -1.
  if (found < 0) return -1;
  return found > 0 ? 0 : 1;
}

// The bytes into the location, or a failure the caller reports.
bool CopyInto(FileLocation& location, const std::vector<uint8_t>& bytes) {
  try {
    location.data.assign(bytes.begin(), bytes.end());
    return true;
  } catch (const std::bad_alloc&) {
    location.data = {};
    return false;
  }
}

}  // namespace

// Compares bytes and folds only A to Z. With a suffix that starts with "." a match cannot begin
// inside a CP932 character, since "." is never a second byte.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(tail[i]) != lower(suffix[i])) return false;
  }
  return true;
}

uint8_t FileTypeFromExtension(std::string_view name) {
  for (const ExtensionType& entry : kExtensionTypes) {
    if (EndsWithNoCase(name, entry.extension)) return entry.type;
  }
  return kFileTypeOther;
}

// An appended game puts packs first whatever the options say. Otherwise only the option of the
// current mode counts: in release mode a development option of 1 has no effect.
bool LooseFilesFirst(const FileSearchSettings& search) {
  if (search.appended_game) return false;
  const uint8_t option = search.release_mode ? search.release_search_option : search.development_search_option;
  return option != 0;
}

bool FileExists(const Engine& engine, std::string_view path) {
  return !path.empty() && engine.platform.files->IsFile(path);
}

int FindInCompilerFiles(const Engine& engine, FileLocation& location, std::string_view name) {
  const std::vector<CompilerFile>& files = engine.core.files.compiler_files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (SjisEqualsIgnoreCase(files[i].name, name)) {
      location.source = FileSource::kCompiler;
      location.type = kFileTypeOther;
      location.compiler_file = static_cast<int32_t>(i);
      return static_cast<int>(FileSource::kCompiler);
    }
  }
  return 0;
}

int LocateFile(Engine& engine, FileLocation& location, std::string_view name, bool want_type) {
  // Only the source and type are reset. Position fields may still hold values from an earlier
  // search, so read just those that belong to the source returned.
  location.source = FileSource::kNone;
  location.type = kFileTypeOther;
  if (FindInFileCache(engine, location, name) > 0) return static_cast<int>(FileSource::kCache);
  if (FindInCompilerFiles(engine, location, name) > 0) return static_cast<int>(FileSource::kCompiler);

  const bool loose_first = LooseFilesFirst(engine.core.files.search);
  for (int pass = 0; pass < 2; ++pass) {
    // With `loose_first` true, pass 0 takes loose files and pass 1 packs; with false it is the
    // other way round.
    const bool loose = (pass == 0) == loose_first;
    if (loose) {
      if (FileExists(engine, name)) {
        location.source = FileSource::kLoose;
        if (want_type) location.type = FileTypeFromExtension(name);
        return static_cast<int>(FileSource::kLoose);
      }
    } else {
      const int found = FindInPackIndex(engine, location, name);
      // A pack failure ends the search at once, so when packs come first a loose file of that name
      // is not tried.
      if (found < 0) return -2;
      if (found > 0) return static_cast<int>(FileSource::kPack);
    }
  }
  return 0;
}

// The extensions tried, in order, for an image or sound name without one.
std::vector<std::string_view> ConfiguredExtensions(const FileSearchSettings& search, ResourceKind kind) {
  // Any kind but kImage gets the sound table. kAsGiven does not come this far, because
  // HasResourceExtension answers true for it.
  std::span<const uint8_t> codes;
  std::span<const std::string_view> by_code;
  if (kind == ResourceKind::kImage) {
    codes = std::span<const uint8_t>(search.image_extension_order).first(kImageCodesUsed);
    by_code = kImageExtensionByCode;
  } else {
    codes = std::span<const uint8_t>(search.sound_extension_order).first(kSoundCodesUsed);
    by_code = kSoundExtensionByCode;
  }
  std::vector<std::string_view> extensions;
  for (uint8_t code : codes) {
    // Code 0 and codes past the table are skipped, so sound codes 2 and 0 give ".wav" alone.
    if (code < by_code.size() && !by_code[code].empty()) extensions.push_back(by_code[code]);
  }
  return extensions;
}

int ResolveResourcePath(Engine& engine, FileLocation& location, std::string& resolved, std::string& name,
                        int kind_code) {
  resolved.clear();
  if (kind_code != 0 && kind_code != 1 && kind_code != 9) return -1;
  const auto kind = static_cast<ResourceKind>(kind_code);

  // The replacement must respect character boundaries: 0x5C, the code of "\", is also the second
  // byte of some CP932 characters. The separators are turned back to "\" after the path has been
  // normalised.
  ReplaceSjisChar(name, '\\', '/');
  std::string normalised;
  ResolveObjectPath(engine, normalised, name, "", true);
  LowerCaseSjis(normalised);
  ReplaceSjisChar(normalised, '/', '\\');
  // "//x" keeps a leading separator through the normalising; game data is
  // named inside the game, never from the host's root.
  normalised.erase(0, normalised.find_first_not_of('\\'));

  // A name with an extension of its kind is tried once, as it stands: a missing "x.png" does not
  // fall back to "x.bmp". An image request for "x.ogg" is not complete and goes on to "x.ogg.png"
  // and the like.
  if (HasResourceExtension(normalised, kind)) {
    const int result = LocateResource(engine, location, normalised);
    if (result == 0) resolved = normalised;
    return result;
  }

  // The first hit wins: with codes 1 and 2, "bg" is tried as "bg.png" and then as "bg.bmp". A pack
  // failure stops the loop, and `resolved` stays empty unless something was found.
  for (std::string_view extension : ConfiguredExtensions(engine.core.files.search, kind)) {
    std::string candidate = normalised + std::string(extension);
    const int result = LocateResource(engine, location, candidate);
    if (result < 0) return -1;
    if (result == 0) {
      resolved = std::move(candidate);
      return 0;
    }
  }
  return 1;
}

void WarnUnresolvedResource(const Engine& engine, std::string_view name, ResourceKind kind) {
  const FileSearchSettings& search = engine.core.files.search;
  if (search.release_mode || kind == ResourceKind::kAsGiven) return;
  std::string tried;
  if (!HasResourceExtension(name, kind)) {
    for (std::string_view extension : ConfiguredExtensions(search, kind)) tried.append(" ").append(extension);
    // `tried` begins with a space when it is not empty, so two extensions read " (tried .png
    // .bmp)".
    tried = tried.empty() ? " (no extension is configured for names without one)" : " (tried" + tried + ")";
  }
  const bool image = kind == ResourceKind::kImage;
  std::fprintf(stderr, "qvengine: %s \"%s\" is not among the game's files%s; %s\n", image ? "image" : "sound",
               Cp932ToUtf8Lossy(name).c_str(), tried.c_str(), image ? "the CG is left empty" : "nothing is loaded");
}

int ReadLooseFile(Engine& engine, FileLocation& location, std::string_view name) {
  location.data = {};
  std::unique_ptr<platform::File> file = engine.platform.files->Open(name, platform::OpenMode::kRead);
  // A file that did not open and one whose size is unknown both leave `length` empty, so past the
  // next test `file` is not null.
  const std::optional<uint64_t> length = file ? file->Size() : std::nullopt;
  if (!length) {
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
    return -3;
  }
  // Sizes are 32-bit throughout the engine; a larger file cannot be held.
  bool allocated = *length <= UINT32_MAX;
  // The limit is tested before the cast to size_t, so the cast cannot cut off high bits even where
  // size_t has 32 bits.
  if (allocated) {
    try {
      location.data.resize(static_cast<size_t>(*length));
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    ShowErrorF(engine, kFileOutOfMemoryMessage, StopRun::kYes, name);
    return -3;
  }
  // A short read empties the buffer, so the caller does not see part of a file as the whole.
  if (file->Read(location.data.data(), location.data.size()) != location.data.size()) {
    location.data = {};
    return -3;
  }
  return 0;
}

int ReadCompilerFile(Engine& engine, FileLocation& location, std::string_view name) {
  const std::vector<CompilerFile>& files = engine.core.files.compiler_files;
  // The index is -1 until a search sets it, and that value ends here too.
  if (location.compiler_file < 0 || static_cast<size_t>(location.compiler_file) >= files.size()) {
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
    return -3;
  }
  if (!CopyInto(location, files[static_cast<size_t>(location.compiler_file)].data)) {
    ShowErrorF(engine, kFileOutOfMemoryMessage, StopRun::kYes, name);
    return -3;
  }
  return 0;
}

int ReadFromFileCache(Engine& engine, FileLocation& location, std::string_view name) {
  // The bank and entry numbers are not consulted, since the bank may have changed after the
  // search.
  if (!location.cached) {
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, name);
    return -3;
  }
  if (!CopyInto(location, *location.cached)) {
    ShowErrorF(engine, kFileOutOfMemoryMessage, StopRun::kYes, name);
    return -3;
  }
  return 0;
}

int ReadWholeFile(Engine& engine, FileLocation& location, std::string_view name, bool report, bool locate) {
  // The type is not asked for, so a loose file found here keeps kFileTypeOther. A caller that
  // needs the type resolves the name first and passes `locate` as false.
  if (locate) {
    const int found = LocateFile(engine, location, name, false);
    if (found <= 0) {
      if (report) {
        ShowErrorF(engine, found == -2 ? kPackOpenFailedMessage : kFileMissingMessage, StopRun::kYes, name);
      }
      return -1;
    }
  }
  switch (location.source) {
    case FileSource::kLoose: return ReadLooseFile(engine, location, name);
    case FileSource::kPack: return ReadPackEntry(engine, location, name);
    case FileSource::kCompiler: return ReadCompilerFile(engine, location, name);
    case FileSource::kCache: return ReadFromFileCache(engine, location, name);
    case FileSource::kNone: break;
  }
  // Reached when `locate` is false and the location names no source.
  return -2;
}

int CreateDirectories(const Engine& engine, std::string_view path) {
  const size_t last = FindLastSjisChar(path, '\\');
  // "save\a\b.dat" creates "save\a". A path with no "\", or with its only one at the start,
  // creates nothing.
  if (last != std::string_view::npos && last > 0) engine.platform.files->CreateDirectoryChain(path.substr(0, last));
  return 0;
}

}  // namespace qv
