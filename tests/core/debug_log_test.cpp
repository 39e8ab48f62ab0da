// The debug log: the dated header of a run's first entry, the delete-first
// flag, and the warning once the run's byte budget is used up.
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// Log files hold code page 932 text. The value() call throws if the bytes do not convert, which
// fails the test.
std::string Utf8(const std::vector<uint8_t>& bytes) {
  return Cp932ToUtf8(std::string(bytes.begin(), bytes.end())).value();
}

// Has to stand before kHeader: objects at namespace scope are initialised in order within a file,
// and kHeader is built from this one.
const std::string kRule = "//" + std::string(76, '-');
// The virtual clock's local time.
const std::string kHeader = kRule + "\n//■00/01/01 time=00:00:00\n" + kRule + "\n";

TEST(DebugLogTest, TheFirstEntryReplacesTheOldFileAndStartsWithTheHeader) {
  test::EngineFixture fixture;
  fixture.root.WriteFile("Game Folder/DebugLog.txt", "old run\n");
  Engine& engine = fixture.engine();
  const int64_t first = WriteLogEntryF(engine, kDebugLogName, true, kDebugLogWarningBytes, "%s", "one");
  // The delete flag is set again, but it acts only on the run's first entry, so "one" survives.
  const int64_t second = WriteLogEntryF(engine, kDebugLogName, true, kDebugLogWarningBytes, "%s=%d", "two", 2);
  const std::string expected = kHeader + "one\ntwo=2\n";
  // The old file, named in another letter case, is the one replaced.
  EXPECT_FALSE(fixture.root.Exists("Game Folder/DebugLog.txt"));
  EXPECT_EQ(Utf8(fixture.root.ReadFile("Game Folder/debuglog.txt")), expected);
  // Return values count bytes as stored. The black square in the header takes two bytes in code
  // page 932 and three in UTF-8, so the expected text is converted before measuring.
  EXPECT_EQ(first + second, static_cast<int64_t>(Utf8ToCp932(expected)->size()));
  // "two=2" and its newline; only the first entry's count includes the header.
  EXPECT_EQ(second, 6);
  EXPECT_TRUE(fixture.transcript().empty());
}

TEST(DebugLogTest, WithoutTheDeleteFlagTheOldFileIsKept) {
  test::EngineFixture fixture;
  fixture.root.WriteFile("Game Folder/debuglog.txt", "old run\n");
  WriteLogEntryF(fixture.engine(), kDebugLogName, false, kDebugLogWarningBytes, "new");
  EXPECT_EQ(Utf8(fixture.root.ReadFile("Game Folder/debuglog.txt")), "old run\n" + kHeader + "new\n");
}

TEST(DebugLogTest, EveryEntryPastTheBudgetWarns) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  // The caller passes the bytes left of the run's 10 MB.
  int64_t written = 0;
  const std::string big(kLogEntryLimit + 500, 'x');
  while (written < kDebugLogWarningBytes) {
    // Adding up the returned counts, not the length of the string, keeps the total right if an
    // entry is cut at the limit. The entry that crosses the budget does not warn, because some
    // budget was left when it was passed in.
    written += WriteLogEntryF(engine, kDebugLogName, true, kDebugLogWarningBytes - written, "%s", big);
  }
  EXPECT_TRUE(fixture.transcript().empty());

  for (int i = 0; i < 2; ++i) {
    // The remaining budget is now zero or less, which is what brings up the warning, once per
    // entry.
    written += WriteLogEntryF(engine, kDebugLogName, true, kDebugLogWarningBytes - written, "late %d", i);
  }
  const std::vector<std::string> lines = fixture.transcript();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("log が 10MB を超えました。"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("debuglog.txt を削除していただくか"), std::string::npos);
  EXPECT_NE(lines[0].find("\"title\":\"\""), std::string::npos);
  const std::string log = Utf8(fixture.root.ReadFile("Game Folder/debuglog.txt"));
  EXPECT_TRUE(log.ends_with("late 1\nlog が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
                            "\t\t\t\t\t\t\t\t\tdebuglog.txt を削除していただくか、\n別の場所に待避させてください。\n"));
  // The warning text goes into the log too and is part of the returned counts, so the total still
  // matches the file.
  EXPECT_EQ(static_cast<int64_t>(Utf8ToCp932(log)->size()), written);
}

TEST(DebugLogTest, AnUnopenableLogIsSkippedAndDeleteRemovesIt) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  // The folder does not exist and is not created; a return of 0 leaves the caller's running total
  // unchanged.
  EXPECT_EQ(WriteLogEntryF(engine, "no folder\\log.txt", true, 1, "x"), 0);
  WriteLogEntryF(engine, kDebugLogName, true, 1, "x");
  EXPECT_TRUE(fixture.root.Exists("Game Folder/debuglog.txt"));
  DeleteDebugLog(engine);
  EXPECT_FALSE(fixture.root.Exists("Game Folder/debuglog.txt"));
}

}  // namespace
}  // namespace qv
