/*
 * Checks how library entries are bound into the engine's table and which messages appear when a
 * library or an entry is missing. DamagedLoader stands between the binder and the built-in loader,
 * refusing chosen libraries and filtering chosen entries out of the rest. Each test makes its own
 * engine, binds, and then reads both core.companions and the transcript, where the headless
 * dialogs record what they showed. WebP has a binding call of its own, whose failures stay silent.
 */
#include "core/companion_binding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// A loader over the built-in libraries that hides some libraries and some
// entries, as a machine without them would.
struct DamagedLoader {
  // Compared letter for letter with the name the binder asks for, including its case and
  // extension.
  std::set<std::string> missing_libraries;
  std::set<std::string> missing_entries;  // names, or "#<ordinal>"
  std::vector<companion::LibraryEntry> kept;
  // Handed out by address and reused for each load, so a library returned earlier changes when the
  // next is loaded. The binder has to finish with one before asking for another.
  companion::CompanionLibrary library{};

  companion::LibraryLoader loader() {
    // The lambda holds a pointer to this object, which must therefore outlive the loader and stay
    // where it is.
    return [this](std::string_view name, companion::LoadError* error) -> const companion::CompanionLibrary* {
      if (missing_libraries.count(std::string(name))) {
        // The code and the text both turn up in the message box that the tests compare.
        error->code = 2;
        error->text = "No such file or directory";
        return nullptr;
      }
      const auto* real = companion::BuiltinLibraryLoader()(name, error);
      kept.clear();
      for (const auto& entry : real->entries) {
        // Entries without a name are keyed by ordinal. The key does not say which library is
        // meant, so "#1" hides ordinal 1 in each library loaded through this object.
        std::string key = entry.name.empty() ? "#" + std::to_string(entry.ordinal) : std::string(entry.name);
        if (!missing_entries.count(key)) kept.push_back(entry);
      }
      library = {real->name, kept};
      return &library;
    };
  }
};

TEST(CompanionBindingTest, BindsEveryEntryWithoutAWord) {
  test::EngineFixture fixture;
  BindCompanionLibraries(fixture.engine(), companion::BuiltinLibraryLoader());
  // A reference rather than a copy, so the WebP fields filled by the later call can be seen
  // through it.
  const CompanionEntries& entries = fixture.engine().core.companions;
  EXPECT_TRUE(entries.zlib_loaded);
  EXPECT_TRUE(entries.snappy_loaded);
  EXPECT_NE(entries.zlib_decompress, nullptr);
  EXPECT_NE(entries.zlib_compress, nullptr);
  EXPECT_NE(entries.snappy_compressed_length, nullptr);
  EXPECT_NE(entries.snappy_compress, nullptr);
  EXPECT_NE(entries.snappy_uncompressed_length, nullptr);
  EXPECT_NE(entries.snappy_uncompress, nullptr);
  EXPECT_TRUE(entries.png_loaded);
  // Comparing addresses, not just testing for null, catches two entries bound the wrong way round.
  EXPECT_EQ(entries.png_preload, &companion::PngPreload);
  EXPECT_EQ(entries.png_load, &companion::PngLoad);
  EXPECT_EQ(entries.png_end, &companion::PngEnd);
  EXPECT_EQ(entries.png_encode, &companion::PngEncode);
  EXPECT_FALSE(entries.webp_available) << "bound later in start-up";
  BindWebpDll(fixture.engine(), companion::BuiltinLibraryLoader());
  EXPECT_TRUE(entries.webp_available);
  EXPECT_EQ(entries.webp_version, &companion::WebpVersion);
  EXPECT_EQ(entries.webp_info, &companion::WebpInfo);
  EXPECT_EQ(entries.webp_decode, &companion::WebpDecode);
  EXPECT_EQ(entries.webp_encode, &companion::WebpEncode);
  EXPECT_TRUE(fixture.transcript().empty());

  // The bound entries work.
  const uint8_t text[] = "bound entries bound entries bound entries";
  uint8_t packed[128], unpacked[64];
  uint32_t packed_length = sizeof packed, unpacked_length = sizeof unpacked;
  // The size includes the closing NUL, so 42 bytes go in and 42 must come out; the comparison
  // below uses explicit lengths to cover that byte too. Both length variables start as capacities
  // and are overwritten with results.
  ASSERT_EQ(entries.zlib_compress(packed, &packed_length, text, sizeof text, 9), 0);
  ASSERT_EQ(entries.zlib_decompress(unpacked, &unpacked_length, packed, packed_length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked), unpacked_length), std::string(text, text + sizeof text));
}

TEST(CompanionBindingTest, AMissingLibraryIsShownWithItsErrorUnderAnEmptyTitle) {
  test::EngineFixture fixture;
  DamagedLoader damaged;
  damaged.missing_libraries = {"VUDOZ.DLL"};
  BindCompanionLibraries(fixture.engine(), damaged.loader());
  EXPECT_FALSE(fixture.engine().core.companions.zlib_loaded);
  EXPECT_EQ(fixture.engine().core.companions.zlib_decompress, nullptr);
  EXPECT_TRUE(fixture.engine().core.companions.snappy_loaded);
  const auto lines = fixture.transcript();
  // A library that fails to load costs one message, not a further one for each of its entries.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"kind\":\"box\",\"title\":\"\",\"text\":\"VUDOZ.DLL エラーです。\\r\\n\\r\\nエラー番号 = 2\\r\\n\\r\\n"
            "No such file or directory\",\"answer\":\"ok\"}");
}

TEST(CompanionBindingTest, MissingEntriesAreEachShownWithoutATitle) {
  test::EngineFixture fixture;
  DamagedLoader damaged;
  // The two ordinals are hidden in both the zlib and the PNG library, which makes four missing
  // entries; the two snappy names make six.
  damaged.missing_entries = {"#1", "#2", "VURod_Uncompress", "VURod_CompressedLength"};
  BindCompanionLibraries(fixture.engine(), damaged.loader());
  const CompanionEntries& entries = fixture.engine().core.companions;
  // The loaded flags speak for the library as a whole and stay true when entries are missing, so
  // each pointer needs its own check.
  EXPECT_TRUE(entries.zlib_loaded);
  EXPECT_TRUE(entries.snappy_loaded);
  EXPECT_EQ(entries.snappy_uncompress, nullptr);
  EXPECT_NE(entries.snappy_compress, nullptr);
  EXPECT_TRUE(entries.png_loaded);
  EXPECT_EQ(entries.png_preload, nullptr);
  // One missing entry does not stop the search for those after it.
  EXPECT_NE(entries.png_end, nullptr);
  const auto lines = fixture.transcript();
  ASSERT_EQ(lines.size(), 6u);
  // Both zlib ordinals go by one name.
  EXPECT_NE(lines[0].find("\"text\":\"VUDOZ_PRELOAD が見つかりません。\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"text\":\"VUDOZ_PRELOAD が見つかりません。\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"text\":\"ZIDEV_PRELOAD が見つかりません。\""), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("\"text\":\"ZIDEV_LOAD が見つかりません。\""), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("VURod_CompressedLength が見つかりません。"), std::string::npos) << lines[4];
  // The order is the binder's: zlib, PNG, then snappy, with the compressed length before the
  // decompressor although the set above was written the other way round.
  EXPECT_NE(lines[5].find("VURod_Uncompress が見つかりません。"), std::string::npos) << lines[5];
  // No title: the system's default one.
  for (const auto& line : lines) EXPECT_NE(line.find("\"title\":\"エラー\""), std::string::npos) << line;
}

TEST(CompanionBindingTest, AMissingPngLibraryIsShownAndBindingGoesOn) {
  test::EngineFixture fixture;
  DamagedLoader damaged;
  damaged.missing_libraries = {"ZIDEV.DLL"};
  // Hidden as well, yet one line is expected in all: after a failed load, no entries are looked
  // up.
  damaged.missing_entries = {"#3"};
  BindCompanionLibraries(fixture.engine(), damaged.loader());
  const CompanionEntries& entries = fixture.engine().core.companions;
  EXPECT_FALSE(entries.png_loaded);
  EXPECT_EQ(entries.png_preload, nullptr);
  EXPECT_EQ(entries.png_encode, nullptr);
  EXPECT_TRUE(entries.snappy_loaded);
  const auto lines = fixture.transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"kind\":\"box\",\"title\":\"\",\"text\":\"ZIDEV.DLL エラーです。\\r\\n\\r\\nエラー番号 = 2\\r\\n\\r\\n"
            "No such file or directory\",\"answer\":\"ok\"}");
}

TEST(CompanionBindingTest, WebpIsAvailableWhenItsLibraryLoadsAndNothingIsShown) {
  {
    test::EngineFixture fixture;
    DamagedLoader damaged;
    damaged.missing_libraries = {"REVAV.DLL"};
    BindWebpDll(fixture.engine(), damaged.loader());
    // With nothing shown to the user, this flag is the only sign that the library is absent.
    EXPECT_FALSE(fixture.engine().core.companions.webp_available);
    EXPECT_TRUE(fixture.transcript().empty());
  }
  {
    // A missing entry is left empty for its caller to check.
    test::EngineFixture fixture;
    DamagedLoader damaged;
    damaged.missing_entries = {"#3"};
    BindWebpDll(fixture.engine(), damaged.loader());
    const CompanionEntries& entries = fixture.engine().core.companions;
    // The flag tells that the library loaded, not that its entries are complete.
    EXPECT_TRUE(entries.webp_available);
    EXPECT_EQ(entries.webp_decode, nullptr);
    EXPECT_EQ(entries.webp_info, &companion::WebpInfo);
    EXPECT_TRUE(fixture.transcript().empty());
  }
}

}  // namespace
}  // namespace qv
