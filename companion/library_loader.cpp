/*
 * Linked-in functions are exposed here through tables shaped like a dynamic library's export list.
 * BuiltinLibraryLoader gives a loader that picks a table by library name, and the two Find
 * functions then scan the rows of the table it returned. Tables and rows have static storage, so
 * nothing handed out is owned by the caller or has to be released.
 */
#include "companion/library_loader.h"

#include <cerrno>
#include <cstring>

#include "base/sjis.h"
#include "companion/png_companion.h"
#include "companion/snappy_companion.h"
#include "companion/theora_companion.h"
#include "companion/webp_companion.h"
#include "companion/zlib_companion.h"

namespace qv::companion {
namespace {

// Converting a function pointer to void* is only conditionally supported in C++. The signature is
// lost here, so a caller has to cast the address back to the function's exact type before calling
// it.
void* Entry(auto function) { return reinterpret_cast<void*>(function); }

// Ordinals are stored values, not row positions: asking for 2 finds ZlibCompress wherever its row
// stands.
const LibraryEntry kZlibEntries[] = {
    {1, "", Entry(&ZlibDecompress)},
    {2, "", Entry(&ZlibCompress)},
};

// Ordinal 0 leaves the name as the only way to reach these rows.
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

// The video library, by name; the entries the engine does not call are
// there too, save the comment readers.
const LibraryEntry kTheoraEntries[] = {
    {0, "theoralib_m_create", Entry(&TheoraMCreate)},
    {0, "theoralib_m_free", Entry(&TheoraMFree)},
    {0, "theoralib_m_init", Entry(&TheoraMInit)},
    {0, "theoralib_m_load", Entry(&TheoraMLoad)},
    {0, "theoralib_m_exists", Entry(&TheoraMExists)},
    {0, "theoralib_m_decodeframe", Entry(&TheoraMDecodeFrame)},
    {0, "theoralib_m_setvrevers", Entry(&TheoraMSetVRevers)},
    {0, "theoralib_m_nowframe", Entry(&TheoraMNowFrame)},
    {0, "theoralib_m_totalframe", Entry(&TheoraMTotalFrame)},
    {0, "theoralib_m_totaltime", Entry(&TheoraMTotalTime)},
    {0, "theoralib_m_info", Entry(&TheoraMInfo)},
    {0, "theoralib_w_create", Entry(&TheoraWCreate)},
    {0, "theoralib_w_free", Entry(&TheoraWFree)},
    {0, "theoralib_w_init", Entry(&TheoraWInit)},
    {0, "theoralib_w_load", Entry(&TheoraWLoad)},
    {0, "theoralib_w_exists", Entry(&TheoraWExists)},
    {0, "theoralib_w_decodesample", Entry(&TheoraWDecodeSample)},
    {0, "theoralib_w_nowsample", Entry(&TheoraWNowSample)},
    {0, "theoralib_w_totalsample", Entry(&TheoraWTotalSample)},
    {0, "theoralib_w_totaltime", Entry(&TheoraWTotalTime)},
    {0, "theoralib_w_info", Entry(&TheoraWInfo)},
};

// Each span takes its length from the array it views, so a row added to a table is found without
// changing a count here.
const CompanionLibrary kBuiltinLibraries[] = {
    {"VUDOZ.DLL", kZlibEntries},
    {"VUROD.DLL", kSnappyEntries},
    {"ZIDEV.DLL", kPngEntries},
    {"REVAV.DLL", kWebpEntries},
    {"TheoraLib.dll", kTheoraEntries},
};

}  // namespace

LibraryLoader BuiltinLibraryLoader() {
  return [](std::string_view name, LoadError* error) -> const CompanionLibrary* {
    for (const CompanionLibrary& library : kBuiltinLibraries) {
      // Case is ignored, so "vudoz.dll" also finds the zlib table.
      if (SjisEqualsIgnoreCase(library.name, name)) return &library;
    }
    // The caller may pass null when it doesn't want the reason. On success the error is left as it
    // was.
    if (error != nullptr) {
      error->code = ENOENT;
      error->text = std::strerror(ENOENT);
    }
    return nullptr;
  };
}

void* FindEntryByOrdinal(const CompanionLibrary& library, int ordinal) {
  for (const LibraryEntry& entry : library.entries) {
    // Without the test for 0, asking the Snappy table for ordinal 0 would return its first row,
    // SnappyCompressedLength.
    if (entry.ordinal != 0 && entry.ordinal == ordinal) return entry.function;
  }
  return nullptr;
}

void* FindEntryByName(const CompanionLibrary& library, std::string_view name) {
  for (const LibraryEntry& entry : library.entries) {
    // Unlike library names, entry names must match in case too.
    if (!entry.name.empty() && entry.name == name) return entry.function;
  }
  return nullptr;
}

}  // namespace qv::companion
