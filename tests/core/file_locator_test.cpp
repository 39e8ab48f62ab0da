/*
 * Checks how a game file's name becomes bytes: extension types, name completion, the choice
 * between cache, compiler files and loose files, the cache banks and folder creation. Most tests
 * share a fixture that writes real files under "Game Folder" and then asks the engine for them
 * under differently spelled names. A FileLocation carries the result of a search into the read
 * that follows, so a test can search once, change the sources and read later. The searches depend
 * on the extension orders that the fixture sets in its constructor, and some tests overwrite them.
 */
#include "core/file_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// A game folder with loose files; the engine's current folder is its root.
class FileLayerTest : public ::testing::Test {
 protected:
  // Each list is tried from the front. In the image list code 1 is ".png" and code 2 is ".bmp",
  // which is why "both" resolves to the png further down. The zeros at the end add no extension.
  FileLayerTest() {
    engine().core.files.search.image_extension_order = {1, 2, 3, 4, 5, 6, 0, 0};
    engine().core.files.search.sound_extension_order = {1, 2, 0, 0};
  }

  Engine& engine() { return fixture_.engine(); }
  void WriteGameFile(const std::string& relative, std::string_view bytes) {
    fixture_.root.WriteFile("Game Folder/" + relative, bytes);
  }
  // Puts the bytes straight into the engine's list and writes nothing to disk, so the same name
  // can exist as a loose file with other contents. The name is stored as given; a search for
  // "a.png" still finds "A.PNG".
  void AddCompilerFile(std::string name, std::string_view bytes) {
    engine().core.files.compiler_files.push_back({std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  // Every call starts with a new location and searches again, so the result shows which source
  // wins at that moment. Reporting is on: a failed read also composes an error message and sets
  // the quit flag.
  std::string ReadAll(std::string_view name) {
    FileLocation location;
    if (ReadWholeFile(engine(), location, name, true, true) != 0) return "<failed>";
    return std::string(location.data.begin(), location.data.end());
  }
  // The resolved name, or "<result N>" when not found.
  std::string Resolve(std::string name, int kind) {
    FileLocation location;
    std::string resolved;
    // The call rewrites the name it is given, which is why this helper takes its name by value.
    const int result = ResolveResourcePath(engine(), location, resolved, name, kind);
    return result == 0 ? resolved : "<result " + std::to_string(result) + ">";
  }

  test::EngineFixture fixture_;
};

// The dot belongs to the match: ".png" alone is a png, while "png" is not.
TEST(FileTypeTest, ExtensionsInTestOrder) {
  struct Case {
    const char* name;
    uint8_t type;
  };
  const Case cases[] = {
      {"a.bmp", kFileTypeBmp}, {"A.PNG", kFileTypePng}, {"x\\y.Jpg", kFileTypeJpg}, {"g.gif", kFileTypeGif},
      {"p.psd", kFileTypePsd}, {"q.qcg", kFileTypeQcg}, {"p.psb", kFileTypePsb},    {"w.WEBP", kFileTypeWebp},
      {"s.wav", kFileTypeWav}, {"s.ogg", kFileTypeOgg}, {"t.txt", kFileTypeOther},  {"png", kFileTypeOther},
      {".png", kFileTypePng},  {"", kFileTypeOther},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypeFromExtension(c.name), c.type) << c.name;
  // A name shorter than the extension has to fail on its length before any characters are compared
  // from the end.
  EXPECT_FALSE(EndsWithNoCase("ng", ".png"));
  EXPECT_TRUE(EndsWithNoCase("A.PnG", ".png"));
}

// The mode picks which of the two options counts, and an appended game turns loose-first off
// whatever they say. In row three, release mode reads the release option 0 and ignores the
// development option 1, so the answer is false.
TEST(FileSearchOrderTest, LooseFilesFirstFollowsTheModeAndTheAppendedGame) {
  struct Case {
    bool release, appended;
    uint8_t development_option, release_option;
    bool loose_first;
  };
  const Case cases[] = {
      {false, false, 0, 1, false}, {false, false, 1, 0, true}, {true, false, 1, 0, false},
      {true, false, 0, 1, true},   {true, true, 1, 1, false},  {false, true, 1, 1, false},
  };
  for (const Case& c : cases) {
    FileSearchSettings search;
    search.release_mode = c.release;
    search.appended_game = c.appended;
    search.development_search_option = c.development_option;
    search.release_search_option = c.release_option;
    // The options are uint8_t, which a stream prints as characters, so they are cast to int for a
    // readable failure text.
    EXPECT_EQ(LooseFilesFirst(search), c.loose_first)
        << c.release << c.appended << int(c.development_option) << int(c.release_option);
  }
}

// Kind 0 completes a name with the image extensions, kind 1 with the sound extensions, and kind 9
// takes it as it stands; 5 is no kind and gives -1, unlike the 1 of a file not found. "Img\Title"
// first fails as ".png", then matches ".bmp", and comes back in lower case with backslashes.
TEST_F(FileLayerTest, ResolvesNamesAndTriesTheConfiguredExtensions) {
  WriteGameFile("Img/Title.BMP", "bmp");
  WriteGameFile("Img/both.png", "png");
  WriteGameFile("Img/Both.bmp", "bmp");
  WriteGameFile("SE/x.bmp.wav", "wav");
  WriteGameFile("b/c.jpg", "jpg");
  WriteGameFile("cg/Sky.QCG", "qcg");
  WriteGameFile("cg/Sea.qcg.png", "png");
  struct Case {
    const char* name;
    int kind;
    const char* expected;
  };
  const Case cases[] = {
      {"Img\\Title", 0, "img\\title.bmp"},      // png missing: the second code
      {"img/title", 0, "img\\title.bmp"},       // both separators, any case
      {":/IMG/Title", 0, "img\\title.bmp"},     // absolute form
      {"img\\both", 0, "img\\both.png"},        // first configured code wins
      {"IMG/TITLE.BMP", 0, "img\\title.bmp"},   // has an extension: located as is
      {"img/title.png", 0, "<result 1>"},       // an extension is never replaced
      {"cg/sky.qcg", 0, "<result 1>"},          // ".qcg" is no image extension: completed,
      {"cg/sea.qcg", 0, "cg\\sea.qcg.png"},     // as any name without one
      {"cg/sky", 0, "<result 1>"},              // and no completion adds ".qcg"
      {"./a/../b/c", 0, "b\\c.jpg"},            // "." and ".." segments
      {"se/x.bmp", 1, "se\\x.bmp.wav"},         // ".bmp" is no sound extension
      {"se/x.bmp", 0, "<result 1>"},
      {"img/title.bmp", 9, "img\\title.bmp"},   // as given
      {"img/title", 9, "<result 1>"},
      {"img/title", 5, "<result -1>"},          // unknown kind
      {"missing", 0, "<result 1>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.name, c.kind), c.expected) << c.name << " kind " << c.kind;

  // Resolve works on its own copy of the name and drops the location, so this call is made
  // directly to see both.
  std::string name = "Img\\Title";
  FileLocation location;
  std::string resolved;
  ASSERT_EQ(ResolveResourcePath(engine(), location, resolved, name, 0), 0);
  EXPECT_EQ(name, "Img/Title");  // the caller's name is changed in place
  EXPECT_EQ(location.source, FileSource::kLoose);
  EXPECT_EQ(location.type, kFileTypeBmp);
}

// The outside path already begins with a slash, so each prefix yields a name with at least two
// leading separators. Such a name must be read relative to the game folder and never as a host
// path.
TEST_F(FileLayerTest, NamesStartingWithTwoSlashesStayInsideTheGame) {
  // A picture outside the game, and the one the same name gives inside it.
  fixture_.root.WriteFile("outside/pic.bmp", "outside");
  const std::string outside = fixture_.root.Join("outside/pic");  // "/tmp/.../outside/pic"
  for (const char* prefix : {"/", "\\", "//", "/\\/"}) {
    SCOPED_TRACE(prefix);
    // The picture does exist at that host path with ".bmp" added, so a search that reached the
    // host's root would find it and fail this check.
    EXPECT_EQ(Resolve(prefix + outside, 0), "<result 1>");
  }
  WriteGameFile(outside.substr(1) + ".bmp", "inside");
  // Builds the form in which a resolved name is returned: lower case, with backslashes. Dropping
  // the first character takes off the leading slash and makes the path relative to the game
  // folder.
  std::string inside = ToLowerSjis(outside.substr(1)) + ".bmp";
  ReplaceSjisChar(inside, '/', '\\');
  EXPECT_EQ(Resolve("/" + outside, 0), inside);
  FileLocation location;
  ASSERT_EQ(ReadWholeFile(engine(), location, inside, true, true), 0);
  EXPECT_EQ(std::string(location.data.begin(), location.data.end()), "inside");
}

TEST_F(FileLayerTest, ExtensionOrderOfZerosFindsNothing) {
  WriteGameFile("a.png", "png");
  engine().core.files.search.image_extension_order = {};
  EXPECT_EQ(Resolve("a", 0), "<result 1>");
  // Codes outside the table are skipped, and only the first seven count.
  engine().core.files.search.image_extension_order = {9, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(Resolve("a", 0), "<result 1>");
  // The unknown code 9 is passed over without ending the search, so code 1 behind it still finds
  // the png.
  engine().core.files.search.image_extension_order = {9, 1};
  EXPECT_EQ(Resolve("a", 0), "a.png");
}

TEST_F(FileLayerTest, JapaneseMixedCaseNamesReachTheirLooseFiles) {
  // "表" ends in the byte of "\": the separator change must step over it.
  WriteGameFile("表/画像/Title.PNG", "hyou");
  // The resolved name has a lower-case "title.png" while the file on disk is "Title.PNG". Reading
  // it back by that name shows that a resolved name can be used for a later search.
  EXPECT_EQ(Resolve(BuiltinText("表\\画像\\TITLE"), 0), BuiltinText("表\\画像\\title.png"));
  EXPECT_EQ(ReadAll(BuiltinText("表\\画像\\title.png")), "hyou");
}

// The sources are added one at a time, from the least to the most preferred, so each new one has
// to displace the one before. LocateFile returns 1 for a loose file, 3 for a compiler file, 4 for
// the cache and 0 for none.
TEST_F(FileLayerTest, SourcesArePreferredCacheThenCompilerThenLooseFiles) {
  WriteGameFile("a.png", "loose");
  FileLocation location;
  EXPECT_EQ(LocateFile(engine(), location, "a.png", true), 1);
  EXPECT_EQ(location.type, kFileTypePng);
  EXPECT_EQ(ReadAll("a.png"), "loose");

  AddCompilerFile("A.PNG", "compiled");
  EXPECT_EQ(LocateFile(engine(), location, "a.png", true), 3);
  EXPECT_EQ(location.type, kFileTypeOther);  // compiler files carry no type
  EXPECT_EQ(ReadAll("a.png"), "compiled");

  // The insert has to come after AddCompilerFile: the cache keeps the bytes that win at that
  // moment, here "compiled" and not "loose".
  ASSERT_EQ(FileCacheInsert(engine(), 2, "a.png", 0), 0);
  EXPECT_EQ(LocateFile(engine(), location, "A.png", true), 4);
  EXPECT_EQ(location.cache_bank, 2);
  EXPECT_EQ(ReadAll("a.png"), "compiled");  // the cache took the compiler's copy
  // The location still describes the cache hit from above, so kNone shows that a failed search
  // clears the old source.
  EXPECT_EQ(LocateFile(engine(), location, "nowhere.png", true), 0);
  EXPECT_EQ(location.source, FileSource::kNone);
}

TEST_F(FileLayerTest, ReadsZeroByteFilesAndReportsMissingOnes) {
  WriteGameFile("empty.dat", "");
  FileLocation location;
  // Old bytes are left in the location so that an empty result proves they were replaced; reading
  // a file of zero bytes is a success.
  location.data = {1, 2, 3};
  ASSERT_EQ(ReadWholeFile(engine(), location, "EMPTY.DAT", true, true), 0);
  EXPECT_TRUE(location.data.empty());
  EXPECT_TRUE(engine().core.errors.composed.empty());

  // The quiet call must come before the reporting one. It returns the same -1 but may leave
  // neither a message nor the quit flag, and both stay set once the reporting call has run.
  EXPECT_EQ(ReadWholeFile(engine(), location, "missing.dat", false, true), -1);
  EXPECT_TRUE(engine().core.errors.composed.empty());
  EXPECT_FALSE(engine().run.flags.quit);

  EXPECT_EQ(ReadWholeFile(engine(), location, "missing.dat", true, true), -1);
  EXPECT_EQ(engine().core.errors.composed, *BuiltinMessageText(kFileMissingMessage));
  EXPECT_TRUE(engine().run.flags.quit);

  // The last argument is false, so the call does not search but relies on the location. One that
  // was never filled gives -2, although the file exists.
  FileLocation unset;
  EXPECT_EQ(ReadWholeFile(engine(), unset, "empty.dat", true, false), -2);
}

// Without a search the reader has to check the location itself. Index 7 points past the empty
// compiler list, the cache location holds no cached bytes, and the loose name does not exist; all
// three give -3.
TEST_F(FileLayerTest, ReadersRefuseLocationsThatNameNothing) {
  FileLocation location;
  location.source = FileSource::kCompiler;
  location.compiler_file = 7;
  EXPECT_EQ(ReadWholeFile(engine(), location, "x", true, false), -3);
  location.source = FileSource::kCache;
  EXPECT_EQ(ReadWholeFile(engine(), location, "x", true, false), -3);
  location.source = FileSource::kLoose;
  EXPECT_EQ(ReadWholeFile(engine(), location, "not-there", true, false), -3);
  EXPECT_EQ(engine().core.errors.composed, *BuiltinMessageText(kFileUnreadableMessage));
}

// A bank holds 512 entries in order of insertion, with the oldest in front. Inserting a name
// again, in any case, moves its entry to the end and adds no second one, so f0 outlives f1.
TEST_F(FileLayerTest, CacheMovesRepeatsToTheEndAndEvictsTheOldest) {
  for (int i = 0; i < 520; ++i) WriteGameFile("f" + std::to_string(i) + ".png", std::to_string(i));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(FileCacheInsert(engine(), 0, "f" + std::to_string(i), 0), 0);
  ASSERT_EQ(FileCacheInsert(engine(), 0, "F0.PNG", 0), 0);
  const auto names = [&] {
    std::vector<std::string> out;
    for (const FileCacheEntry& entry : engine().core.files.cache.banks[0].entries) out.push_back(entry.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"f1.png", "f2.png", "f0.png"}));

  // Fill the bank; the 513th name pushes out the oldest.
  for (int i = 3; i < 512; ++i) ASSERT_EQ(FileCacheInsert(engine(), 0, "f" + std::to_string(i), 0), 0);
  ASSERT_EQ(FileCacheCount(engine(), 0), 512u);
  FileLocation held;
  // f1 is now the oldest entry and the next one to go. Its location is taken while it is still
  // cached, so the read after the eviction depends on what the location itself kept.
  ASSERT_EQ(LocateFile(engine(), held, "f1.png", false), 4);
  ASSERT_EQ(FileCacheInsert(engine(), 0, "f512", 0), 0);
  EXPECT_EQ(FileCacheCount(engine(), 0), 512u);
  EXPECT_EQ(names().front(), "f2.png");
  EXPECT_EQ(names().back(), "f512.png");
  // A location found before the eviction still reads its bytes.
  ASSERT_EQ(ReadWholeFile(engine(), held, "f1.png", true, false), 0);
  EXPECT_EQ(std::string(held.data.begin(), held.data.end()), "1");

  // Nothing found: nothing cached, no failure. A bad bank is refused.
  EXPECT_EQ(FileCacheInsert(engine(), 1, "missing", 0), 0);
  EXPECT_EQ(FileCacheCount(engine(), 1), 0u);
  EXPECT_EQ(FileCacheInsert(engine(), 4, "f1", 0), -1);
  EXPECT_EQ(FileCacheInsert(engine(), -1, "f1", 0), -1);
  // Valid indexes run from 0 to 511, so 512 is refused. Removing index 0 then takes out f2, which
  // leaves f0 in front.
  EXPECT_FALSE(FileCacheRemove(engine(), 0, 512));
  EXPECT_TRUE(FileCacheRemove(engine(), 0, 0));
  EXPECT_EQ(names().front(), "f0.png");
}

// The part after the last separator counts as a file name and is not created, so a name without
// any separator succeeds and creates nothing.
TEST_F(FileLayerTest, CreatesEveryFolderBeforeTheLastSeparator) {
  // "表" ends in the byte of "\": it must not split the name.
  EXPECT_EQ(CreateDirectories(engine(), BuiltinText("Save\\表\\sub\\file.dat")), 0);
  EXPECT_TRUE(fixture_.root.Exists("Game Folder/Save/表/sub"));
  EXPECT_FALSE(fixture_.root.Exists("Game Folder/Save/表/sub/file.dat"));
  EXPECT_EQ(CreateDirectories(engine(), "no-separator"), 0);
  EXPECT_FALSE(fixture_.root.Exists("Game Folder/no-separator"));
}

}  // namespace
}  // namespace qv
