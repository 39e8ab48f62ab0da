// The scripted answers, the headless dialogs and the transcript they write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/answers.h"
#include "platform/null/null_platform.h"
#include "platform/transcript.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using test::Cp932;
using Kind = ScriptedAnswer::Kind;

// The defaulted comparison covers kind, text and item together, so an expectation that leaves
// `item` out also demands that the parsed id be 0.
struct ParsedAnswer {
  Kind kind;
  std::string text;
  uint32_t item = 0;
  bool operator==(const ParsedAnswer&) const = default;
};

// Calls Next() until it comes back empty, which uses the queue up; the caller can then check that
// it stays empty.
std::vector<ParsedAnswer> Drain(AnswerQueue& queue) {
  std::vector<ParsedAnswer> parsed;
  while (auto answer = queue.Next()) parsed.push_back({answer->kind, answer->text, answer->item});
  return parsed;
}

TEST(AnswerQueueTest, ParsesTheList) {
  struct Case {
    const char* list;
    std::vector<ParsedAnswer> answers;
  };
  // Keywords match in any case and lose the blanks around them, but what follows "text:" keeps its
  // blanks. Only `\,` and `\\` are escapes, so `text:a\,b\\c,no` is one text, `a,b\c`, followed by
  // a no. An empty list holds no answers, yet an empty entry counts as an unknown one:
  // `maybe,,ok,` gives four answers, the last from the trailing comma.
  const Case cases[] = {
      {"", {}},
      {"ok,YES,No,cancel", {{Kind::kOk, ""}, {Kind::kYes, ""}, {Kind::kNo, ""}, {Kind::kCancel, ""}}},
      {" ok ,\tyes ", {{Kind::kOk, ""}, {Kind::kYes, ""}}},
      {"text:hello,ok", {{Kind::kText, "hello"}, {Kind::kOk, ""}}},
      {"TEXT: spaced ,text:", {{Kind::kText, " spaced "}, {Kind::kText, ""}}},
      {"text:a\\,b\\\\c,no", {{Kind::kText, "a,b\\c"}, {Kind::kNo, ""}}},
      {"text:C:\\dir\\x", {{Kind::kText, "C:\\dir\\x"}}},  // other backslashes stay
      {"text:日本語", {{Kind::kText, "日本語"}}},
      {"maybe,,ok,", {{Kind::kUnknown, ""}, {Kind::kUnknown, ""}, {Kind::kOk, ""}, {Kind::kUnknown, ""}}},
      {"oki,texts:x", {{Kind::kUnknown, ""}, {Kind::kUnknown, ""}}},
      // Popup menu items: decimal or hexadecimal ids within 32 bits.
      {"item:12,ITEM:0x1F, item:4294967295 ", {{Kind::kItem, "", 12}, {Kind::kItem, "", 31}, {Kind::kItem, "", 4294967295u}}},
      {"item:,item:-1,item:4294967296,item:1x,item:0x",
       {{Kind::kUnknown, ""}, {Kind::kUnknown, ""}, {Kind::kUnknown, ""}, {Kind::kUnknown, ""}, {Kind::kUnknown, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    AnswerQueue queue(c.list);
    EXPECT_EQ(Drain(queue), c.answers);
    // An exhausted queue goes on returning nothing, which the dialogs rely on to fall back to
    // their defaults.
    EXPECT_FALSE(queue.Next());
  }
}

TEST(JsonQuoteTest, EscapesQuotesBackslashesAndControls) {
  // The row of control characters passes its length, 6, because it ends in a NUL that would
  // otherwise end the string early. DEL, the slash and multi-byte UTF-8 go through unescaped.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\r\n\t\x01\x1f\0", 6), R"("\r\n\t\u0001\u001f\u0000")"},
      {"日本 \x7f/", "\"日本 \x7f/\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(JsonQuote(text), quoted);
}

class NullDialogsTest : public ::testing::Test {
 protected:
  // The dialogs write to the fixture's own transcript, so a test can read back what they recorded;
  // the queue is not kept, and its progress shows only in the answers.
  std::unique_ptr<Dialogs> MakeDialogs(std::string_view answers) {
    return CreateNullDialogs(transcript_, std::make_shared<AnswerQueue>(answers));
  }
  std::shared_ptr<Transcript> transcript_ = std::make_shared<Transcript>();
};

TEST_F(NullDialogsTest, BoxesTakeFittingAnswersElseTheirDefault) {
  using B = MessageBoxButtons;
  using A = DialogAnswer;
  struct Box {
    B buttons;
    // A zero-based position among the box's buttons, not an answer: 1 means No in a yes/no box but
    // Cancel in an OK/cancel box.
    int default_button;
    A expected;
  };
  // The rows must stay in the order of the answer list below. Each box uses up one answer even if
  // it does not fit: the OK box spends "yes", so the next box gets "cancel". Six answers serve
  // eight boxes, which leaves the last two to their defaults.
  const Box boxes[] = {
      {B::kYesNo, 0, A::kNo},            // "no"
      {B::kOk, 0, A::kOk},               // "yes" is no button of an OK box
      {B::kYesNoCancel, 1, A::kCancel},  // "cancel"
      {B::kOkCancel, 1, A::kCancel},     // a text answer: the default
      {B::kRetryCancel, 0, A::kRetry},   // an unknown word: the default
      {B::kYesNo, 1, A::kNo},            // "ok" does not fit: the default
      {B::kYesNo, 0, A::kYes},           // the list has run out
      {B::kYesNoCancel, 7, A::kYes},     // a default past the buttons: the first
  };
  auto dialogs = MakeDialogs("no,yes,cancel,text:x,bogus,ok");
  for (const Box& box : boxes) {
    // No title is given here, and the transcript is expected to show "エラー" in its place.
    EXPECT_EQ(dialogs->ShowMessageBox({std::nullopt, "?", box.buttons, MessageBoxIcon::kNone, box.default_button}),
              box.expected);
  }
  std::vector<std::string> lines = transcript_->Lines();
  ASSERT_EQ(lines.size(), std::size(boxes));
  for (size_t i = 0; i < lines.size(); ++i) {
    // The line names the answer the box returned, not the word in the list, so the box that met
    // "bogus" is recorded as a retry.
    EXPECT_EQ(lines[i], R"({"kind":"box","title":"エラー","text":"?","answer":")" +
                            std::string(AnswerName(boxes[i].expected)) + "\"}");
  }
}

TEST_F(NullDialogsTest, TranscriptLinesAreUtf8Json) {
  auto dialogs = MakeDialogs("yes,cancel");
  const std::string title = Cp932("確認");
  const std::string text = Cp932("セーブしますか？\n\"1\"");
  // The default is the second button, No, so a "yes" can only have come from the list.
  dialogs->ShowMessageBox({title, text, MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion, 1});
  // The error dialog takes its turn in the list but is always closed.
  EXPECT_EQ(dialogs->ShowErrorDialog({Cp932("エラー"), "bad\\path", EditorButton::kEnabled}),
            ErrorDialogResult::kClose);
  // Strings handed over in CP932 are recorded in UTF-8, and the line break in the text is escaped,
  // so each record stays on one line. The error dialog records "ok" although "cancel" was its turn
  // in the list.
  EXPECT_EQ(transcript_->Lines(),
            (std::vector<std::string>{
                R"({"kind":"box","title":"確認","text":"セーブしますか？\n\"1\"","answer":"yes"})",
                R"({"kind":"error","title":"エラー","text":"bad\\path","answer":"ok"})"}));
}

TEST_F(NullDialogsTest, TextInputAnswers) {
  auto dialogs = MakeDialogs("text:名前,cancel,ok,no,text:\xF0\x9F\x98\x80");
  const std::string title = Cp932("名前入力"), prompt = Cp932("名前は？"), initial = Cp932("初期");
  const TextInputRequest request{title, prompt, initial};
  // Six requests meet five answers. "ok" and "no" both accept the initial text, and so does the
  // fifth answer, a four-byte UTF-8 character that CP932 cannot hold. The sixth request finds the
  // list empty.
  const std::optional<std::string> expected[] = {Cp932("名前"), std::nullopt, Cp932("初期"), Cp932("初期"),
                                                 Cp932("初期"), Cp932("初期")};
  for (const auto& answer : expected) EXPECT_EQ(dialogs->AskText(request), answer);
  std::vector<std::string> lines = transcript_->Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], R"({"kind":"text","title":"名前入力","prompt":"名前は？","answer":"text:名前"})");
  EXPECT_EQ(lines[1], R"({"kind":"text","title":"名前入力","prompt":"名前は？","answer":"cancel"})");
  // The scripted word was "ok", but the record holds the text that was returned.
  EXPECT_EQ(lines[2], R"({"kind":"text","title":"名前入力","prompt":"名前は？","answer":"text:初期"})");
}

// The text-entry dialog, the save prompt and the folder chooser answer
// from the list like the input dialog, and their defaults are the text,
// name or folder they opened with; a name is never cut inside a character.
TEST_F(NullDialogsTest, EditSaveAndFolderDialogsAnswerFromTheList) {
  // Five answers for nine calls: two edits, two saves and one folder use them up, and the last
  // four calls take their defaults.
  auto dialogs = MakeDialogs("text:二行目,cancel,text:/tmp/a.png,cancel,text:/tmp");
  // "本文" takes four bytes in CP932, so the limit of 2 further down leaves just "本".
  const std::string initial = Cp932("本文"), title = Cp932("保存する場所を指定してください。");
  EXPECT_EQ(dialogs->EditText({initial, 256}), Cp932("二行目"));
  EXPECT_EQ(dialogs->EditText({initial, 256}), std::nullopt);
  const SaveFileRequest save{title, "PNG File(*.png)", "*.png", "shot.png"};
  EXPECT_EQ(dialogs->AskSaveFile(save), "/tmp/a.png");
  EXPECT_EQ(dialogs->AskSaveFile(save), std::nullopt);
  EXPECT_EQ(dialogs->ChooseFolder({"", "c:\\data"}), "/tmp");
  // The list has run out: the defaults.
  EXPECT_EQ(dialogs->EditText({initial, 2}), Cp932("本"));
  EXPECT_EQ(dialogs->AskSaveFile(save), "shot.png");
  // With no name to open with there is no default to return, so the prompt counts as cancelled and
  // is recorded that way.
  EXPECT_EQ(dialogs->AskSaveFile({title, "BMP File(*.bmp)", "*.bmp", ""}), std::nullopt);
  EXPECT_EQ(dialogs->ChooseFolder({"", "c:\\data"}), "c:\\data");
  const std::vector<std::string> lines = transcript_->Lines();
  ASSERT_EQ(lines.size(), 9u);
  // The raw string needs the delimiter `j` because the filter text contains `)"`, which would end
  // a plain one. The "*.png" pattern itself is not recorded.
  EXPECT_EQ(lines[2], R"j({"kind":"save","title":"保存する場所を指定してください。","filter":"PNG File(*.png)",)j"
                      R"("name":"shot.png","answer":"text:/tmp/a.png"})");
  EXPECT_EQ(lines[4], R"({"kind":"folder","title":"","folder":"c:\\data","answer":"text:/tmp"})");
  EXPECT_EQ(lines[7], R"j({"kind":"save","title":"保存する場所を指定してください。","filter":"BMP File(*.bmp)",)j"
                      R"("name":"","answer":"cancel"})");
}

// A limited input line takes at most `limit` bytes of an answer, cut
// before a double-byte character that would not fit whole.
TEST_F(NullDialogsTest, TextInputLimitCutsOnCharacterBoundaries) {
  auto dialogs = MakeDialogs("text:あいう,text:aあ,text:abc");
  const std::string title = Cp932("t"), prompt = Cp932("p");
  // The limit counts CP932 bytes, not UTF-8 ones. "あいう" is six bytes, so a limit of 5 keeps two
  // whole characters, four bytes. In "aあ" the second byte would split "あ", so only "a" remains,
  // while "abc" fills both bytes.
  const std::pair<size_t, std::string> cases[] = {{5, Cp932("あい")}, {2, "a"}, {2, "ab"}};
  for (const auto& [limit, expected] : cases) {
    TextInputRequest request{title, prompt, ""};
    request.limit = limit;
    EXPECT_EQ(dialogs->AskText(request), expected) << limit;
  }
}

TEST(NullPlatformTest, ProcessesAreRecordedNotStarted) {
  auto transcript = std::make_shared<Transcript>();
  auto processes = CreateNullProcesses(transcript);
  // In CP932 the second byte of "ソ" is 0x5C, the code of a backslash. The command must therefore
  // be converted to UTF-8 before it is quoted; escaping the raw bytes would break that character.
  EXPECT_TRUE(processes->Launch(Cp932("\"C:\\ソフト\\tool.exe\" /x")));
  EXPECT_EQ(transcript->Lines(),
            std::vector<std::string>{R"({"kind":"process","command":"\"C:\\ソフト\\tool.exe\" /x"})"});
  DesktopInfo desktop = CreateNullDisplay()->Desktop();
  EXPECT_EQ(std::tie(desktop.width, desktop.height, desktop.bits_per_pixel, desktop.refresh_rate),
            std::make_tuple(1920, 1080, 32, 60));
}

TEST(TranscriptTest, AppendsEachLineToTheFile) {
  qv::test::TempFolder temp;
  const std::string path = temp.Join("transcript.jsonl");
  {
    // The inner scope destroys this transcript before the second one opens the same path.
    Transcript first(path);
    first.Record("shell", {{"verb", "open"}, {"file", "a b"}});
    first.Record("registry", {});
    // Lines stay readable in memory even when they also go to a file.
    EXPECT_EQ(first.Lines().size(), 2u);
  }
  Transcript second(path);  // a later run appends
  second.Record("process", {{"command", "x"}});
  // `second` is still alive here, so a record must have reached the file by the time Record
  // returns, not only when the transcript is destroyed.
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  // The kind comes first and the fields follow in the order they were passed; a record without
  // fields holds the kind alone.
  EXPECT_EQ(content.str(),
            "{\"kind\":\"shell\",\"verb\":\"open\",\"file\":\"a b\"}\n"
            "{\"kind\":\"registry\"}\n"
            "{\"kind\":\"process\",\"command\":\"x\"}\n");
}

}  // namespace
}  // namespace qv::platform
