#include "companion/library_loader.h"

#include <cerrno>
#include <cstring>

#include "base/sjis.h"
#include "companion/png_companion.h"
#include "companion/snappy_companion.h"
#include "companion/webp_companion.h"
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

// The decoder by ordinal; the encoder, which start-up does not bind, by name.
const LibraryEntry kPngEntries[] = {
    {1, "", Entry(&PngPreload)},
    {2, "", Entry(&PngLoad)},
    {3, "", Entry(&PngEnd)},
    {0, "ZIDEV_SAVE", Entry(&PngEncode)},
};

const LibraryEntry kWebpEntries[] = {
    {1, "", Entry(&WebpVersion)},
    {2, "", Entry(&WebpInfo)},
    {3, "", Entry(&WebpDecode)},
    {4, "", Entry(&WebpEncode)},
};

const CompanionLibrary kBuiltinLibraries[] = {
    {"VUDOZ.DLL", kZlibEntries},
    {"VUROD.DLL", kSnappyEntries},
    {"ZIDEV.DLL", kPngEntries},
    {"REVAV.DLL", kWebpEntries},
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
