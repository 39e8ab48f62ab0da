#include "companion/library_loader.h"

#include <cerrno>
#include <cstring>

#include "base/sjis.h"
#include "companion/snappy_companion.h"
#include "companion/zlib_companion.h"

namespace qv::companion {
namespace {

void* Entry(auto function) { return reinterpret_cast<void*>(function); }

const LibraryEntry kZlibEntries[] = {
    {1, "", Entry(&ZlibDecompress)},
    {2, "", Entry(&ZlibCompress)},
};

const LibraryEntry kSnappyEntries[] = {
    {0, "VURod_CompressedLength", Entry(&SnappyCompressedLength)},
    {0, "VURod_Compress", Entry(&SnappyCompress)},
    {0, "VURod_UncompressedLength", Entry(&SnappyUncompressedLength)},
    {0, "VURod_Uncompress", Entry(&SnappyUncompress)},
};

const CompanionLibrary kBuiltinLibraries[] = {
    {"VUDOZ.DLL", kZlibEntries},
    {"VUROD.DLL", kSnappyEntries},
};

}  // namespace

LibraryLoader BuiltinLibraryLoader() {
  return [](std::string_view name, LoadError* error) -> const CompanionLibrary* {
    for (const CompanionLibrary& library : kBuiltinLibraries) {
      if (SjisEqualsIgnoreCase(library.name, name)) return &library;
    }
    if (error != nullptr) {
      error->code = ENOENT;
      error->text = std::strerror(ENOENT);
    }
    return nullptr;
  };
}

void* FindEntryByOrdinal(const CompanionLibrary& library, int ordinal) {
  for (const LibraryEntry& entry : library.entries) {
    if (entry.ordinal != 0 && entry.ordinal == ordinal) return entry.function;
  }
  return nullptr;
}

void* FindEntryByName(const CompanionLibrary& library, std::string_view name) {
  for (const LibraryEntry& entry : library.entries) {
    if (!entry.name.empty() && entry.name == name) return entry.function;
  }
  return nullptr;
}

}  // namespace qv::companion
