/*
 * Looks up functions in the built-in companion libraries without calling them. Each library is
 * fetched by file name from the loader, then searched by ordinal or by entry name, and most
 * results are compared with the address of the function compiled into this program. A missing
 * entry gives a null pointer, and a missing library gives null plus a filled LoadError.
 */
#include "companion/library_loader.h"

#include <gtest/gtest.h>

#include "companion/png_companion.h"
#include "companion/snappy_companion.h"
#include "companion/webp_companion.h"
#include "companion/zlib_companion.h"

namespace qv::companion {
namespace {

TEST(LibraryLoaderTest, BuiltinLibrariesExportTheEntriesTheEngineBinds) {
  LibraryLoader load = BuiltinLibraryLoader();
  const CompanionLibrary* zlib = load("vudoz.dll", nullptr);  // names ignore case
  ASSERT_NE(zlib, nullptr);
  EXPECT_EQ(FindEntryByOrdinal(*zlib, 1), reinterpret_cast<void*>(&ZlibDecompress));
  EXPECT_EQ(FindEntryByOrdinal(*zlib, 2), reinterpret_cast<void*>(&ZlibCompress));
  // Ordinals count from 1, so both 0 and the first number after the last entry must give null
  // rather than a neighbouring function.
  EXPECT_EQ(FindEntryByOrdinal(*zlib, 3), nullptr);
  EXPECT_EQ(FindEntryByOrdinal(*zlib, 0), nullptr);

  const CompanionLibrary* snappy = load("VUROD.DLL", nullptr);
  ASSERT_NE(snappy, nullptr);
  // This loop asks only that the four names resolve, not which function each one leads to.
  for (const char* name : {"VURod_CompressedLength", "VURod_Compress", "VURod_UncompressedLength",
                           "VURod_Uncompress"}) {
    EXPECT_NE(FindEntryByName(*snappy, name), nullptr) << name;
  }
  EXPECT_EQ(FindEntryByName(*snappy, "VURod_compress"), nullptr);  // entry names keep their case
  EXPECT_EQ(FindEntryByName(*snappy, ""), nullptr);

  // The PNG decoder by ordinal and its encoder by name only.
  const CompanionLibrary* png = load("Zidev.dll", nullptr);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(FindEntryByOrdinal(*png, 1), reinterpret_cast<void*>(&PngPreload));
  EXPECT_EQ(FindEntryByOrdinal(*png, 2), reinterpret_cast<void*>(&PngLoad));
  EXPECT_EQ(FindEntryByOrdinal(*png, 3), reinterpret_cast<void*>(&PngEnd));
  EXPECT_EQ(FindEntryByOrdinal(*png, 4), nullptr);
  EXPECT_EQ(FindEntryByName(*png, "ZIDEV_SAVE"), reinterpret_cast<void*>(&PngEncode));

  const CompanionLibrary* webp = load("REVAV.DLL", nullptr);
  ASSERT_NE(webp, nullptr);
  EXPECT_EQ(FindEntryByOrdinal(*webp, 1), reinterpret_cast<void*>(&WebpVersion));
  EXPECT_EQ(FindEntryByOrdinal(*webp, 2), reinterpret_cast<void*>(&WebpInfo));
  EXPECT_EQ(FindEntryByOrdinal(*webp, 3), reinterpret_cast<void*>(&WebpDecode));
  EXPECT_EQ(FindEntryByOrdinal(*webp, 4), reinterpret_cast<void*>(&WebpEncode));
}

TEST(LibraryLoaderTest, AnUnknownLibraryReportsWhy) {
  LoadError error;
  EXPECT_EQ(BuiltinLibraryLoader()("NOSUCH.DLL", &error), nullptr);
  // Neither the code's value nor the wording is fixed here, only that both are set when the
  // library is null.
  EXPECT_NE(error.code, 0);
  EXPECT_FALSE(error.text.empty());
}

}  // namespace
}  // namespace qv::companion
