// The path mapper: engine paths (CP932, "\", any letter case) to host paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/sjis.h"
#include "platform/file_system.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using test::Cp932;

class PathMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Game data as it lands on a case-sensitive disk, names in UTF-8.
    for (const char* file : {"Data/画像/Title_BG.PNG", "ソフト/Readme.txt", "表示/設定.ini", "Case/a.txt",
                             "Case/A.TXT", "Dup/Dir/x.txt", "Dup/dir/y.txt"}) {
      temp_.WriteFile(file, "x");
    }
  }

  // The engine's absolute form of the temporary folder.
  std::string EngineRoot() const { return FileSystem::ToEnginePath(temp_.path()).value(); }

  qv::test::TempFolder temp_;
};

struct MappingCase {
  const char* engine;  // UTF-8 here, CP932 when given to the mapper
  const char* host;    // below the temporary folder
};

constexpr MappingCase kMappingCases[] = {
    {"data\\画像\\title_bg.png", "Data/画像/Title_BG.PNG"},
    {"DATA/画像/TITLE_BG.png", "Data/画像/Title_BG.PNG"},
    // ソ and 表 end in the byte 0x5C: it must not split the name.
    {"ソフト\\readme.TXT", "ソフト/Readme.txt"},
    {"表示\\設定.INI", "表示/設定.ini"},
    {"ソフト", "ソフト"},
    // Empty components and "." vanish, ".." goes up.
    {"data\\.\\\\画像\\..\\画像\\\\title_bg.png", "Data/画像/Title_BG.PNG"},
    {"data\\画像\\..\\..\\ソフト\\readme.txt", "ソフト/Readme.txt"},
    // Names that do not exist yet are kept as written.
    {"data\\画像\\New File.txt", "Data/画像/New File.txt"},
    {"data\\Missing\\Sub\\title_bg.png", "Data/Missing/Sub/title_bg.png"},
    // An exact match wins; else the first name in sorted order.
    {"case\\a.txt", "Case/a.txt"},
    {"case\\A.TXT", "Case/A.TXT"},
    {"case\\A.txt", "Case/A.TXT"},
    {"dup\\dir\\y.txt", "Dup/dir/y.txt"},
};

TEST_F(PathMapperTest, FindsLooseFilesRelativeAndAbsolute) {
  FileSystem relative(temp_.path());
  FileSystem elsewhere("/nonexistent-current-folder");
  for (const MappingCase& c : kMappingCases) {
    SCOPED_TRACE(c.engine);
    const std::string expected = temp_.Join(c.host);
    const std::string engine = Cp932(c.engine);
    EXPECT_EQ(relative.ToHostPath(engine), expected);
    EXPECT_EQ(elsewhere.ToHostPath(EngineRoot() + "\\" + engine), expected);
    // The folders above the game resolve without regard to case as well.
    EXPECT_EQ(elsewhere.ToHostPath(ToUpperSjis(EngineRoot()) + "\\" + engine), expected);
  }
}

TEST_F(PathMapperTest, FileQueriesGoThroughTheMapper) {
  FileSystem files(temp_.path());
  EXPECT_TRUE(files.IsFile(Cp932("data\\画像\\title_bg.png")));
  EXPECT_TRUE(files.IsDirectory(Cp932("DATA\\画像")));
  EXPECT_EQ(files.FileSize(Cp932("ソフト\\README.TXT")), 1u);
  EXPECT_FALSE(files.Exists(Cp932("data\\画像\\missing.png")));
  EXPECT_FALSE(files.FileSize("data").has_value());
}

TEST_F(PathMapperTest, DotsAndSeparatorsAtTheEdges) {
  FileSystem files(temp_.Join("Data"));
  auto resolves_to = [&](std::string_view engine, const std::string& host) {
    std::optional<std::string> mapped = files.ToHostPath(Cp932(engine));
    return mapped && std::filesystem::equivalent(*mapped, host);
  };
  EXPECT_TRUE(resolves_to("..\\ソフト\\readme.txt", temp_.Join("ソフト/Readme.txt")));
  EXPECT_TRUE(resolves_to(".", temp_.Join("Data")));
  EXPECT_TRUE(resolves_to("画像\\", temp_.Join("Data/画像")));
  EXPECT_EQ(files.ToHostPath("\\"), "/");
  EXPECT_EQ(files.ToHostPath("\\..\\..\\"), "/");  // never above the root
  EXPECT_EQ(files.ToHostPath("/../TMP/.."), "/");
  EXPECT_EQ(FileSystem(".").ToHostPath("a\\b"), "a/b");
}

TEST_F(PathMapperTest, RefusesPathsWithoutAHostForm) {
  FileSystem files(temp_.path());
  EXPECT_EQ(files.ToHostPath(""), std::nullopt);
  EXPECT_EQ(files.ToHostPath(std::string("a\0b", 3)), std::nullopt);
  EXPECT_EQ(files.ToHostPath("data\\\x85\x40.txt"), std::nullopt);  // no character at 0x8540
}

TEST(EnginePathTest, ConvertsHostPaths) {
  EXPECT_EQ(FileSystem::ToEnginePath("/tmp/Data/画像.PNG"), Cp932("\\tmp\\Data\\画像.PNG"));
  EXPECT_EQ(FileSystem::ToEnginePath("ソフト/表示"), Cp932("ソフト\\表示"));
  EXPECT_EQ(FileSystem::ToEnginePath("/tmp/\xF0\x9F\x98\x80"), std::nullopt);  // no CP932 form
}

TEST_F(PathMapperTest, DriveLettersNameFoldersWithoutACp932Form) {
  temp_.WriteFile("Café/Data/画像/Pic.PNG", "x");
  temp_.WriteFile("Outside.txt", "x");
  FileSystem files(temp_.path());
  const std::string cafe = temp_.Join("Café");
  EXPECT_EQ(FileSystem::ToEnginePath(cafe), std::nullopt);
  ASSERT_EQ(files.NameHostFolder(cafe + "/"), "z:");
  EXPECT_EQ(files.NameHostFolder(cafe), "z:");  // the same folder, the same letter
  EXPECT_EQ(files.NameHostFolder(temp_.path()), EngineRoot());  // a CP932 form needs no letter
  const MappingCase cases[] = {
      {"z:\\data\\画像\\pic.png", "Café/Data/画像/Pic.PNG"},
      {"Z:/DATA/画像/PIC.png", "Café/Data/画像/Pic.PNG"},
      {"z:data\\画像\\pic.png", "Café/Data/画像/Pic.PNG"},
      {"z:", "Café"},
      {"z:\\new\\file.txt", "Café/new/file.txt"},
      // ".." stops at the drive's folder.
      {"z:\\..\\..\\outside.txt", "Café/outside.txt"},
      {"z:\\data\\..\\..\\data\\画像\\pic.png", "Café/Data/画像/Pic.PNG"},
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(files.ToHostPath(Cp932(c.engine)), temp_.Join(c.host)) << c.engine;
  }
  // A letter without a folder is a name like any other.
  EXPECT_EQ(files.ToHostPath("y:\\x"), temp_.Join("y:/x"));
  // Host paths in the folder come back with its letter.
  EXPECT_EQ(files.EnginePathOf(cafe + "/Data/画像"), Cp932("z:\\Data\\画像"));
  EXPECT_EQ(files.EnginePathOf(cafe + "x/a"), std::nullopt);  // "Caféx" is another folder
  EXPECT_EQ(files.EnginePathOf(temp_.Join("Outside.txt")), EngineRoot() + "\\Outside.txt");
  // Files are found, read and written through the letter.
  EXPECT_TRUE(files.IsFile("z:\\data\\" + Cp932("画像") + "\\pic.png"));
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(files.WriteWholeFile("z:\\saved.bin", bytes));
  EXPECT_TRUE(std::filesystem::is_regular_file(cafe + "/saved.bin"));

  // Letters run from z down to d; then folders can no longer be named.
  FileSystem many(temp_.path());
  for (char letter = 'z'; letter >= 'd'; --letter) {
    EXPECT_EQ(many.NameHostFolder("/é/" + std::string(1, letter)), std::string(1, letter) + ":");
  }
  EXPECT_EQ(many.NameHostFolder("/é/full"), std::nullopt);
  EXPECT_EQ(many.NameHostFolder("relative/é"), std::nullopt);
}

}  // namespace
}  // namespace qv::platform
