// Numbered messages: which text a number shows, the script-position prefix,
// the stop values, the once-per-run dialog and hostile catalogue texts.
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/library_notices.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// Expected texts are written in UTF-8 in this source but compared in code page 932, the form in
// which the engine keeps its messages.
std::string Cp932(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

// The position the test's "interpreter" reports.
std::optional<ScriptPosition> g_position;
// The hook is given nothing but the engine, so a test passes its position through the global. An
// empty optional means that no script is running.
std::optional<ScriptPosition> TestPosition(const Engine&) { return g_position; }

class MessagesTest : public ::testing::Test {
 protected:
  // The global outlives each fixture, so it is cleared here; otherwise a position set by one test
  // would add a prefix to the messages of the next.
  MessagesTest() {
    g_position.reset();
    engine().core.errors.script_position = TestPosition;
  }
  Engine& engine() { return fixture_.engine(); }
  // A failed ASSERT leaves only this helper and not the test that called it, so the test runs on
  // with the entry missing.
  void AddToCatalog(MessageNumber number, std::string_view utf8) {
    ASSERT_TRUE(AddCatalogText(engine().core.errors.catalog, number, Cp932(utf8)));
  }
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find("\"kind\":\"error\"") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The one dialog's text as the transcript holds it (JSON-quoted UTF-8).
  std::string ShownText() {
    std::vector<std::string> lines = ErrorLines();
    // ASSERT cannot be used in a function that returns a value, so a wrong count is recorded as a
    // failure and an empty list gives an empty text.
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::string() : lines[0];
  }

  test::EngineFixture fixture_;
};

// 100010 is built in and in the catalogue, and the built-in text wins. 100500 was added twice and
// the first entry counts. 123456 is in neither, so the internal error text takes its place.
TEST_F(MessagesTest, BuiltInTextsWinThenTheCatalogueThenTheInternalError) {
  AddToCatalog(100010, "catalogue memory text");
  AddToCatalog(100500, "first entry");
  AddToCatalog(100500, "second entry");
  struct Case {
    MessageNumber number;
    const char* text;  // UTF-8
  };
  const Case cases[] = {
      {100010, "メモリ不足です。"},
      {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
      {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
      {100500, "first entry"},
      {123456, "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(LookupMessage(engine(), c.number), Cp932(c.text));
  }
  EXPECT_TRUE(LookupMessage(engine(), kLibraryNoticesMessage).starts_with(Cp932("■ライセンスについて")));
}

// The number is added to the internal error text so that an unknown message can still be
// identified. The two known numbers show that a text which was found gets no such ending.
TEST_F(MessagesTest, ANumberMissingFromTheCatalogueIsShownWithTheInternalError) {
  AddToCatalog(100500, "catalogued %d");
  struct Case {
    MessageNumber number;
    bool script;
    const char* shown;  // UTF-8, the end of the dialog's text
  };
  const Case cases[] = {
      {123456, false, "お問い合わせください。\n\n(エラー番号 123456)"},
      {108999, true, "お問い合わせください。\n\n(エラー番号 108999)"},
      {100500, false, "catalogued 5"},
      {100010, false, "メモリ不足です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    g_position = ScriptPosition{"start.txt", 3};
    if (c.script) {
      ShowScriptErrorF(engine(), c.number, StopRun::kNo, 5);
    } else {
      ShowErrorF(engine(), c.number, StopRun::kNo, 5);
    }
    // The dialog appears once per run, so the transcript cannot show the later rows. The composed
    // text is updated by every report and still holds its conversions, so it is formatted here
    // with the same argument.
    const std::string shown = FormatF(kMessageTextLimit, engine().core.errors.composed, 5);
    EXPECT_TRUE(shown.ends_with(Cp932(c.shown))) << shown;
  }
}

// Numbers 200000 to 200255 fill the catalogue. The next one is refused with false, and a lookup
// does not find it.
TEST_F(MessagesTest, TheCatalogueHoldsAtMost256Entries) {
  MessageCatalog catalog;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(AddCatalogText(catalog, 200000 + i, "t"));
  EXPECT_FALSE(AddCatalogText(catalog, 300000, "dropped"));
  EXPECT_EQ(catalog.entries.size(), 256u);
  EXPECT_FALSE(FindCatalogText(catalog, 300000));
}

TEST_F(MessagesTest, ScriptReportsStartWithTheScriptPosition) {
  AddToCatalog(100300, "bad value %d");
  g_position = ScriptPosition{"start.txt", 12};
  ShowScriptErrorF(engine(), 100300, StopRun::kNo, 7);
  // JsonQuote adds the surrounding quotes, so the match covers the dialog's whole text: file,
  // line, then the formatted message.
  EXPECT_NE(ShownText().find(platform::JsonQuote(
                "[対象ファイル]\nstart.txt\n\n[場所]\n12 行目\n\n[内容]\n\nbad value 7")),
            std::string::npos)
      << ShownText();
  ASSERT_TRUE(engine().core.errors.remembered_file);
  EXPECT_EQ(*engine().core.errors.remembered_file, "start.txt");
  EXPECT_EQ(engine().core.errors.remembered_line, 12);

  // A report without position forgets the one before.
  ShowErrorF(engine(), 100300, StopRun::kNo, 8);
  EXPECT_FALSE(engine().core.errors.remembered_file);
  EXPECT_EQ(engine().core.errors.remembered_line, 1);
  // No second dialog is shown, yet the composed text is the new one, without a prefix and with its
  // %d not yet filled in.
  EXPECT_EQ(engine().core.errors.composed, Cp932("bad value %d"));
}

// The prefix is left out in two cases: the hook is set but reports no position, or there is no
// hook at all. A null hook must not be called.
TEST_F(MessagesTest, NoPrefixOutsideScriptsOrWithoutAnInterpreter) {
  AddToCatalog(100300, "plain");
  ShowScriptError(engine(), 100300, StopRun::kNo);
  EXPECT_EQ(engine().core.errors.composed, "plain");
  engine().core.errors.script_position = nullptr;
  ComposeScriptMessage(engine(), 100300, StopRun::kNo);
  EXPECT_EQ(engine().core.errors.composed, "plain");
  EXPECT_FALSE(engine().core.errors.remembered_file);
}

// If the signs in the file name were read as conversions, the first %s would take the 5 and "value
// 5" would not appear.
TEST_F(MessagesTest, AScriptNameWithPercentSignsIsShownAsItIs) {
  AddToCatalog(100300, "value %d");
  g_position = ScriptPosition{"100%s%n.txt", 3};
  ShowScriptErrorF(engine(), 100300, StopRun::kNo, 5);
  EXPECT_NE(ShownText().find("100%s%n.txt"), std::string::npos) << ShownText();
  EXPECT_NE(ShownText().find("value 5"), std::string::npos);
}

TEST_F(MessagesTest, StopValueOneEndsTheRunAndZeroLeavesTheFlag) {
  ShowError(engine(), 100010, StopRun::kNo);
  EXPECT_FALSE(engine().run.flags.quit);
  ShowError(engine(), 100010, StopRun::kYes);
  EXPECT_TRUE(engine().run.flags.quit);
  ShowError(engine(), 100010, StopRun::kNo);  // 0 does not clear it
  EXPECT_TRUE(engine().run.flags.quit);
}

// ShownText itself requires exactly one error line, so the second report may add no dialog. Its
// stop value must still set the quit flag.
TEST_F(MessagesTest, OnlyTheFirstDialogOfARunIsShownButLaterStopsApply) {
  AddToCatalog(100300, "first");
  AddToCatalog(100301, "second");
  ShowError(engine(), 100300, StopRun::kNo);
  ShowError(engine(), 100301, StopRun::kYes);
  const std::string shown = ShownText();
  EXPECT_NE(shown.find("first"), std::string::npos);
  EXPECT_NE(shown.find("TAVIRO Debug Info."), std::string::npos);
  EXPECT_TRUE(engine().run.flags.quit);

  // A fresh engine is a fresh run.
  test::EngineFixture next;
  // The once-only state belongs to the engine and not to the process, so a second engine shows its
  // own dialog while the first one still exists.
  ShowError(next.engine(), 100010, StopRun::kNo);
  EXPECT_EQ(next.transcript().size(), 1u);
}

TEST_F(MessagesTest, HostileCatalogueTextsAreFormattedSafely) {
  AddToCatalog(100300, "%s%s%n%999999d");
  AddToCatalog(100301, "%");
  AddToCatalog(100302, "100%% %*.*f %c %p %ls");
  g_position = ScriptPosition{"a.txt", 1};
  // The one argument fills the first %s; the second %s and the conversions behind it have none
  // left.
  ShowScriptErrorF(engine(), 100300, StopRun::kYes, "only one");
  const std::string shown = ShownText();
  EXPECT_NE(shown.find("only one"), std::string::npos);
  // The extra 200 leaves room for the JSON around the text, which itself is cut at the limit.
  EXPECT_LE(shown.size(), kMessageTextLimit + 200);

  // Each number needs its own fixture because an engine shows only one dialog. The first call
  // passes no arguments at all, the second passes some whose types do not match the conversions.
  for (MessageNumber number : {100300, 100301, 100302}) {
    test::EngineFixture fixture;
    fixture.engine().core.errors.catalog = engine().core.errors.catalog;
    ShowError(fixture.engine(), number, StopRun::kNo);
    ShowErrorF(fixture.engine(), number, StopRun::kNo, 1, 2.5, "x");
    EXPECT_EQ(fixture.transcript().size(), 1u);
  }
}

TEST_F(MessagesTest, TheLibraryNoticesAreOneUnformattedText) {
  // Must be set before the report, which takes its title from here; the earlier test shows the
  // title used otherwise.
  engine().core.errors.dialog_title = std::string(kLicenseDialogTitle);
  ShowError(engine(), kLibraryNoticesMessage, StopRun::kYes);
  const std::string shown = ShownText();
  EXPECT_NE(shown.find("\"title\":\"License Information\""), std::string::npos);
  for (const LibraryNotice& library : LibraryNotices()) {
    EXPECT_NE(shown.find(library.heading), std::string::npos) << library.heading;
  }
  // The engine decodes GIF images itself.
  EXPECT_EQ(shown.find("giflib"), std::string::npos);
  // Nothing was cut or taken for a conversion.
  EXPECT_EQ(LibraryNoticesText().find('%'), std::string::npos);
  EXPECT_LT(LibraryNoticesText().size(), kMessageTextLimit);
}

}  // namespace
}  // namespace qv
