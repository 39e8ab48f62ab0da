// The folder listing's selection and order, on entries made up in memory:
// the extension filter, folders only when asked, the 8192-name cap, and the
// order of a case-insensitive file system.
#include "shell/system_commands/folder_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using platform::DirectoryEntry;

// Builds entries in the order written, so the expected lists below can rely on it. The bool marks
// a folder, and the third member is 0 in each because the tests that use this helper compare names
// only.
std::vector<DirectoryEntry> Entries(std::initializer_list<std::pair<const char*, bool>> names) {
  std::vector<DirectoryEntry> entries;
  for (const auto& [name, folder] : names) entries.push_back({name, folder, 0});
  return entries;
}

TEST(FolderListingTest, FilesAreTakenByTheirExtensionAndFoldersOnlyWhenAsked) {
  // The expected names keep this order, so the selection filters without sorting. "." and ".." are
  // in no expected list, even when folders are asked for.
  const std::vector<DirectoryEntry> entries = Entries({{".", true},
                                                      {"..", true},
                                                      {"a.png", false},
                                                      {"B.Png", false},
                                                      {"png", false},
                                                      {"xpng", false},
                                                      {"c.png.bak", false},
                                                      {"d.png", true},
                                                      {"e.jpg", false}});
  // The extension is compared without case in both directions and needs its dot: "png" refuses the
  // names "png" and "xpng". Only the last extension counts, so "c.png.bak" belongs to "bak". A
  // folder comes back with a slash at its end.
  const struct {
    const char* extension;
    bool folders;
    std::vector<std::string> names;
  } cases[] = {
      {"png", false, {"a.png", "B.Png"}},
      {"PNG", true, {"a.png", "B.Png", "d.png/"}},
      {"", false, {"a.png", "B.Png", "png", "xpng", "c.png.bak", "e.jpg"}},
      {"", true, {"a.png", "B.Png", "png", "xpng", "c.png.bak", "d.png/", "e.jpg"}},
      {"bak", false, {"c.png.bak"}},
      {"gif", false, {}},
  };
  for (const auto& c : cases) {
    const FolderListing listing = SelectListedNames(entries, c.extension, c.folders);
    EXPECT_EQ(listing.names, c.names) << c.extension << " " << c.folders;
    EXPECT_FALSE(listing.reached_limit);
  }
}

TEST(FolderListingTest, TheListStopsWhenItsLastPlaceIsTaken) {
  // 8191 names fit with a place left over, 8192 take the last place, and 8197 are cut to 8192.
  for (const size_t count : {kMaxListedNames - 1, kMaxListedNames, kMaxListedNames + 5}) {
    std::vector<DirectoryEntry> entries;
    for (size_t i = 0; i < count; ++i) entries.push_back({"f" + std::to_string(i), false, 0});
    const FolderListing listing = SelectListedNames(entries, "", false);
    EXPECT_EQ(listing.names.size(), std::min(count, kMaxListedNames)) << count;
    // The 8192nd name stops the listing even when it was the last one.
    EXPECT_EQ(listing.reached_limit, count >= kMaxListedNames) << count;
  }
}

TEST(FolderListingTest, NamesComeInTheOrderOfACaseInsensitiveFileSystem) {
  std::vector<DirectoryEntry> entries = Entries({{"b", false},
                                                 {"_under", false},
                                                 {"A", false},
                                                 {"a", false},
                                                 {"Z", false},
                                                 {"[x]", false},
                                                 {"10", false},
                                                 {"9", false},
                                                 // Double-byte names by their code points:
                                                 // kana, then full-width letters upper-cased.
                                                 {"\x82\xa0", false},       // あ
                                                 {"\x82\x81", false},       // ａ (full-width)
                                                 {"\x82\x60", false},       // Ａ
                                                 {"\x82\x62", false}});     // Ｃ
  SortAsWindowsLists(entries);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
  // Letters compare upper-cased, so "Z" (0x5A) precedes "[" (0x5B) and "_" (0x5F), and "10"
  // precedes "9" because digits are plain characters. Kana comes first by code point although its
  // second byte is the larger. Ａ and ａ both stand before Ｃ; ａ was entered first yet comes out
  // second, so names that differ only in case do not keep their input order.
  EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A", "a", "b", "Z", "[x]", "_under", "\x82\xa0", "\x82\x60",
                                             "\x82\x81", "\x82\x62"}));
}

}  // namespace
}  // namespace qv
