// The utility commands run as compiled scripts on the headless desktop: the
// CSV read and count tables, the clipboard's paste filter, the message-box
// answers and the input dialog, registry reads with their prefix rules,
// the screen command's timers under the virtual clock, its sizes and
// options, and the script list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "core/message_pump.h"
#include "engine/frame_loop.h"
#include "platform/null/null_platform.h"
#include "script/pause.h"
#include "shell/registry/registry_store.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using test::kIntVar;
using test::kRealVar;
using test::kTextVar;
using Expr = tools::Expr;
using B = tools::ScriptBuilder;

// The conversion result is dereferenced without a check, so the text passed here must be one that
// CP932 can hold.
std::string Cp932(const char* utf8) { return *Utf8ToCp932(utf8); }

// The CSV tests' string arrays and count results; a string and an integer
// array for the tables of the other commands.
constexpr uint16_t kFirstArray = 1010;
// String arrays start at 1010 and counts at 1040, so at most 30 CSV cases fit before the two
// number ranges meet; the counts in turn end before 1070. The 13 cases of the table take 1010 to
// 1022 and 1040 to 1052.
constexpr uint16_t kFirstCount = 1040;
constexpr uint16_t kTexts = 1070;
constexpr uint16_t kNumbers = 1071;
// The table tests give case i the element i of a result array, so none of them can hold more than
// 16 rows. The CSV table also uses the bound itself: a line of 20 values must fill 16 elements and
// no more.
constexpr uint32_t kArrayElements = 16;
// Initial value of every string element. It has to differ from the empty string, because several
// commands really store an empty text and the tests must tell that from an element left alone.
constexpr const char* kUnwritten = "~";

// Both Add...Variables methods only prepare the adjust_game hook, so they must be called before
// Run or Load builds the game. AddCsvVariables replaces an earlier hook and AddResultArrays wraps
// it, which means AddResultArrays has to come last when a test needs both. Run leaves the script
// after its first pass; after Load the test drives the passes itself and can change the platform
// in between.
class UtilityCommandsTest : public test::WindowFixture {
 protected:
  // Gives the game `arrays` string arrays and as many integer results.
  void AddCsvVariables(size_t arrays) {
    // The hook captures the fixture and reads files_ when it is called, so files may be added
    // before or after AddCsvVariables as long as the game has not been built.
    adjust_game = [arrays, this](tools::GameData& game) {
      for (size_t i = 0; i < arrays; ++i) {
        game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, static_cast<uint16_t>(kFirstArray + i),
                                    tools::VariableType::kString, {kArrayElements}, Expr::Str(kUnwritten).bytes()});
        // A count starts at -1, which no case expects from CSVCOUNT, so a result that was not
        // written shows up even where the right answer is 0.
        game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, static_cast<uint16_t>(kFirstCount + i),
                                    tools::VariableType::kInt, {}, int64_t{-1}});
      }
      for (const auto& [path, bytes] : files_) game.extra_files[path] = bytes;
    };
  }
  // The arrays kTexts ("~" each) and kNumbers (99 each).
  void AddResultArrays() {
    // The old hook is copied into the lambda before adjust_game is assigned; a lambda that called
    // adjust_game itself would call itself without end. The copy may be empty, hence the test
    // before the call.
    adjust_game = [previous = adjust_game](tools::GameData& game) {
      if (previous) previous(game);
      game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, kTexts, tools::VariableType::kString,
                                  {kArrayElements}, Expr::Str(kUnwritten).bytes()});
      // The start value 99 lies outside the results 0, 1, 2, 3, 7 and 42 that the commands write
      // here, so 99 afterwards means the element was left alone.
      game.definitions.push_back(
          {tools::VariableScope::kGlobal, 1, 0, kNumbers, tools::VariableType::kInt, {kArrayElements}, int64_t{99}});
    };
  }
  // A failed element read gives a visible text in place of a null dereference, so the comparison
  // fails with a readable message.
  std::string TextAt(int64_t i) {
    const std::string* text = ReadStringElement(engine(), kTexts, i);
    return text != nullptr ? *text : "<none>";
  }
  int64_t NumberAt(int64_t i) { return ReadIntElement(engine(), kNumbers, i); }
  // Used as a command's result argument: the expression names the element to write, so case i of a
  // table stores its outcome in element i and cannot overwrite that of another case.
  static Expr TextElement(int64_t i) { return Expr::Element(kTexts, {Expr::Int(i)}); }
  static Expr NumberElement(int64_t i) { return Expr::Element(kNumbers, {Expr::Int(i)}); }

  // Passes of the tasks until the mark reaches `mark` (at most 10).
  bool PassUntilMark(int64_t mark) {
    // The loop stops as soon as the mark is reached or passed, and the equality below then rejects
    // a mark that went too far. Scripts that are driven this way end each step with a wait, so
    // that one pass does not run on into the next step.
    for (int i = 0; i < 10 && Mark() < mark; ++i) Pass();
    return Mark() == mark;
  }

  // The bytes are taken by length, so CP932 text and lone lead bytes reach the game unchanged. A
  // second file under the same path replaces the first.
  void AddFile(const std::string& path, std::string_view bytes) { files_[path] = {bytes.begin(), bytes.end()}; }

  // The written elements of an array, up to the first unwritten one.
  std::vector<std::string> Fields(uint16_t array) {
    // An empty text counts as a written field and is kept. For an array without any written
    // element the result is an empty list, which differs from a list with one empty text, the
    // result expected for an empty file.
    std::vector<std::string> fields;
    for (uint32_t i = 0; i < kArrayElements; ++i) {
      const std::string* text = ReadStringElement(engine(), array, i);
      if (text == nullptr || *text == kUnwritten) break;
      fields.push_back(*text);
    }
    return fields;
  }

  // The cases' answers in QV_ANSWERS' form; an empty one (the list has run
  // out by then) is left out.
  template <typename Cases>
  static std::string AnswerList(const Cases& cases) {
    // The queue is read in order and a skipped case leaves no gap, so cases with an empty answer
    // must stand at the end of their table; one in the middle would shift every later answer to
    // the wrong dialog. For example "ok", "cancel", "" gives "ok,cancel", and the third box finds
    // the queue empty.
    std::string answers;
    for (const auto& c : cases) {
      if (*c.answer != '\0') answers += std::string(answers.empty() ? "" : ",") + c.answer;
    }
    return answers;
  }

  // The headless dialogs answer with `answers` (QV_ANSWERS' form).
  void AnswerWith(std::string_view answers) {
    // The whole dialog object is replaced, but the new one writes to the same transcript, so
    // Transcript still finds its boxes. The tests call this after Load and before the first pass,
    // so that the script's first dialog already takes the first answer.
    platform().dialogs =
        platform::CreateNullDialogs(platform().transcript, std::make_shared<platform::AnswerQueue>(answers));
  }

  // A line belongs to a kind if it contains the exact text "kind":"..." with its quotes. Each
  // match keeps its order and gets a line break; without a match the result is empty.
  std::string Transcript(std::string_view kind) {
    std::string lines;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find("\"kind\":\"" + std::string(kind) + "\"") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }

  // One turn of the main loop: the host's events and messages, then a frame.
  void Turn() {
    // The order matters: events the host has pending become messages first, the messages are
    // handled next, and only then does the frame run the script tasks, which so see the state the
    // messages left.
    platform().windows->PumpEvents();
    DrainMessages(engine());
    RunFrame(engine());
  }

  std::map<std::string, std::vector<uint8_t>> files_;
};

// --- CSV -------------------------------------------------------------------------------

struct CsvCase {
  const char* name;
  std::string file;
  std::vector<std::string> fields;  // what CSVREAD stores
  // Not simply the number of stored fields: ",,x" stores three fields and counts 2, while
  // "a,b\rc,d\ne" stores four and counts 4. Each case therefore states both.
  int64_t count;                    // what CSVCOUNT answers
};

const std::vector<CsvCase>& CsvCases() {
  // The table is static so that the returned reference stays valid and the script builder and the
  // checks see the same rows. In the long field case 4094 letters and a two-byte character would
  // need 4096 bytes, one more than the 4095 a field keeps; the character is dropped whole, and the
  // B after it does not move up into the free byte.
  static const std::vector<CsvCase> cases = {
      // A line with commas gives its fields, one without nothing, an empty one "".
      {"lines", "a,b\r\nc\r\n\r\nd,e", {"a", "b", "", "d", "e"}, 4},
      {"final break", "a,b\r\nc\r\n\r\nd,e\r\n", {"a", "b", "", "d", "e", ""}, 5},
      {"lone CR and LF", "a,b\rc,d\ne", {"a", "b", "c", "d"}, 4},
      // Leading blanks go, trailing ones stay.
      {"blanks", " x , \ty", {"x ", "y"}, 1},
      {"double quotes keep commas", "\"a,b\",c", {"\"a,b\"", "c"}, 1},
      // An apostrophe protects commas over line ends until the next one.
      {"apostrophes", "'a,b\r\nc,d'\r\ne,f", {"e", "f"}, 3},
      {"leading commas", ",,x", {"", "", "x"}, 2},
      {"quotes only", "\"\"\r\nx,y", {"", "x", "y"}, 1},
      {"empty file", "", {""}, 0},
      // A trail byte can be a comma's neighbour but never a comma; a lead
      // byte at the very end stands alone and the last line still ends.
      {"double-byte", Cp932("表,日本") + "\r\n" + Cp932("ア") + ",\x82", {Cp932("表"), Cp932("日本"), Cp932("ア"), "\x82"}, 3},
      {"lead byte before the end", "a,b\x81", {"a", "b\x81"}, 1},
      // A field keeps 4095 bytes, never half a character.
      {"long field", std::string(4094, 'A') + Cp932("亜") + "B,c", {std::string(4094, 'A'), "c"}, 1},
      // Fields beyond the array are not stored.
      {"more than the array", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, 19},
  };
  return cases;
}

TEST_F(UtilityCommandsTest, CsvReadAndCountTables) {
  const std::vector<CsvCase>& cases = CsvCases();
  // The index ties everything together: case i has file csv<i>.csv, array kFirstArray + i and
  // count kFirstCount + i. The files must be added before Run, which builds the game from them.
  for (size_t i = 0; i < cases.size(); ++i) AddFile("data\\csv" + std::to_string(i) + ".csv", cases[i].file);
  AddCsvVariables(cases.size());
  ASSERT_TRUE(Run([&](B& s) {
    for (size_t i = 0; i < cases.size(); ++i) {
      // Upper case and "/" find the lower-cased "\" name.
      const std::string name = "DATA/CSV" + std::to_string(i) + ".CSV";
      // Both commands read the same file under the same name, so a difference between fields and
      // count comes from the commands and not from the lookup.
      s.Cmd(tools::kCmdCsvRead).Arg("file", Expr::Str(name)).Arg("array", Expr::Var(kFirstArray + i));
      s.Cmd(tools::kCmdCsvCount)
          .Arg("file", Expr::Str(name))
          .Arg("count", Expr::Int(1))
          .Arg("result", Expr::Var(kFirstCount + i));
    }
    test::SetMark(s, 1);
  }));
  // A command that fails ends the turn before the mark is set, so the composed error text is
  // printed here before the tables are compared.
  EXPECT_EQ(Mark(), 1) << engine().core.errors.composed;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Fields(static_cast<uint16_t>(kFirstArray + i)), cases[i].fields) << cases[i].name;
    EXPECT_EQ(ReadIntElement(engine(), kFirstCount + i, 0), cases[i].count) << cases[i].name;
  }
}

// The order of the commands separates two behaviours. The second count names a missing file but
// lacks its keyword, so the script must get past it to mark 1; the read that follows has all it
// needs, fails on its missing file and keeps mark 2 from being set.
TEST_F(UtilityCommandsTest, CsvCountNeedsItsKeywordAndAMissingFileEndsTheRun) {
  AddFile("here.csv", "a,b\r\n");
  AddCsvVariables(2);
  ASSERT_TRUE(Run([](B& s) {
    s.Cmd(tools::kCmdCsvCount).Arg("file", Expr::Str("here.csv")).Arg("result", Expr::Var(kFirstCount));
    s.Cmd(tools::kCmdCsvCount).Arg("file", Expr::Str("missing.csv")).Arg("result", Expr::Var(kFirstCount + 1));
    test::SetMark(s, 1);
    // The name is given with a capital, while the error is expected with the lower-cased
    // "[missing.csv]": the report shows the name used for the lookup.
    s.Cmd(tools::kCmdCsvRead).Arg("file", Expr::Str("Missing.csv")).Arg("array", Expr::Var(kFirstArray));
    test::SetMark(s, 2);
  }));
  // Without keyword 1 neither count nor lookup happens.
  EXPECT_EQ(ReadIntElement(engine(), kFirstCount, 0), -1);
  // Still -1 and not 0, so a missing file is not counted as an empty one, for which the table
  // expects 0.
  EXPECT_EQ(ReadIntElement(engine(), kFirstCount + 1, 0), -1);
  EXPECT_EQ(Mark(), 1);
  EXPECT_NE(Transcript("error").find("[missing.csv]"), std::string::npos);
  EXPECT_TRUE(engine().run.flags.quit.load());
  EXPECT_EQ(Fields(kFirstArray), std::vector<std::string>{});
}

// --- Clipboard ---------------------------------------------------------------------------

TEST_F(UtilityCommandsTest, CopyPutsTheTextOnTheClipboardOnlyWithBothKeywords) {
  const std::string text = Cp932("日本語") + "abc";
  ASSERT_TRUE(Run([&](B& s) {
    s.Cmd(tools::kCmdClipboardCopy).Arg("text", Expr::Str("without keyword 0"));
    // The keyword counts by being present; its value 0 does not switch the copy off.
    s.Cmd(tools::kCmdClipboardCopy).Arg("copy", Expr::Int(0)).Arg("text", Expr::Str(text));
  }));
  // The clipboard holds the script's CP932 bytes as they are, while the transcript below shows the
  // same text as UTF-8.
  EXPECT_EQ(platform().clipboard->GetText(), text);
  // The comparison covers the whole list of clipboard entries, so it also proves that the first
  // command, which lacks its keyword, wrote nothing.
  EXPECT_EQ(Transcript("clipboard"), "{\"kind\":\"clipboard\",\"text\":\"日本語abc\"}\n");
}

TEST_F(UtilityCommandsTest, PasteFiltersControlBytesAndNeverSplitsACharacter) {
  // In the row cut by the bound, 1023 letters and a two-byte character would end at byte 1025,
  // past the 1024 that a paste takes, so the character goes whole and 1023 bytes remain. A lead
  // byte at the end has no second byte and is dropped too.
  const struct {
    const char* name;
    std::string clipboard;
    std::string pasted;
  } cases[] = {
      {"controls dropped", "a\tb\r\nc\x1f" "d", "abcd"},
      {"double-byte kept whole", Cp932("表示") + "\x01x", Cp932("表示") + "x"},
      // A lead byte takes its next byte, whatever it is.
      {"lead byte with a control byte", "x\x81\x09y", "x\x81\x09y"},
      {"first 1024 bytes", std::string(1030, 'a'), std::string(1024, 'a')},
      {"character cut by the bound", std::string(1023, 'a') + Cp932("亜"), std::string(1023, 'a')},
      {"lead byte at the end", "ab\x82", "ab"},
      {"empty", "", ""},
  };
  const int64_t count = static_cast<int64_t>(std::size(cases));
  AddResultArrays();
  // Load rather than Run, because the first paste must not happen before the first clipboard text
  // has been set.
  ASSERT_TRUE(Load([&](B& s) {
    for (int64_t i = 0; i < count; ++i) {
      s.Cmd(tools::kCmdClipboardPaste).Arg("paste", Expr::Int(1)).Arg("result", TextElement(i));
      test::SetMark(s, i + 1);
      // The wait ends the turn after each paste, which gives the test the chance to change the
      // clipboard for the next one.
      s.Wait(1);
    }
  }));
  for (int64_t i = 0; i < count; ++i) {
    // The last row sets an empty text, and its paste writes "" over the "~". That is not the same
    // as a clipboard on which no text was ever set, where the paste fails and the element stays.
    platform().clipboard->SetText(cases[i].clipboard);
    ASSERT_TRUE(PassUntilMark(i + 1)) << cases[i].name;
    EXPECT_EQ(TextAt(i), cases[i].pasted) << cases[i].name;
  }
}

TEST_F(UtilityCommandsTest, PasteWithoutTextOrKeywordLeavesTheElement) {
  ASSERT_TRUE(Run([](B& s) {
    s.Cmd(tools::kCmdClipboardPaste).Arg("result", Expr::Var(kTextVar));  // no keyword 0
    test::SetMark(s, 1);
    s.Cmd(tools::kCmdClipboardPaste).Arg("paste", Expr::Int(1)).Arg("result", Expr::Var(kTextVar));
    test::SetMark(s, 2);  // the empty clipboard failed the command: not reached this turn
  }));
  // "old" is the variable's start value; neither the command without its keyword nor the failed
  // paste may clear it.
  EXPECT_EQ(TextResult(), "old");
  EXPECT_EQ(Mark(), 1);
}

// --- Message boxes ----------------------------------------------------------------------

TEST_F(UtilityCommandsTest, MessageBoxAnswersMapToTheScriptsNumbers) {
  // The expected number is the button's place in its box: OK 1 and Cancel 2, Yes 1 and No 2, Yes
  // 1, No 2 and Cancel 3. In the row with both "yesno" and "okcancel" the answer "no" gives 2 only
  // because the yes/no box was chosen; in an OK/Cancel box it would be no button and fall back to
  // the default, 1.
  const struct {
    std::vector<const char*> keywords;  // button keywords given
    // 0 means that the keyword is left out of the command, not that it is given as 0.
    int64_t default_button;
    const char* answer;  // "" (the answers have run out): the default button
    int64_t expected;
  } cases[] = {
      {{}, 0, "ok", 1},
      {{}, 0, "cancel", 1},  // not a button of the box: its default
      {{"okcancel"}, 0, "cancel", 2},
      {{"okcancel"}, 0, "ok", 1},
      {{"yesno"}, 0, "yes", 1},
      {{"yesno"}, 0, "no", 2},
      {{"okcancel", "yesnocancel"}, 0, "cancel", 3},  // the biggest box wins
      {{"yesno", "okcancel"}, 0, "no", 2},
      {{"yesnocancel"}, 2, "", 2},
      {{"yesnocancel"}, 3, "", 3},
      {{"yesno"}, 3, "", 1},  // no third button: the first
      {{"okcancel"}, 2, "", 2},
      {{"okcancel"}, 7, "", 1},
  };
  const int64_t count = static_cast<int64_t>(std::size(cases));
  AddResultArrays();
  // All the boxes run in a single pass, so the answers are used up in the order of the rows and
  // the last five boxes find none left.
  ASSERT_TRUE(Load([&](B& s) {
    for (int64_t i = 0; i < count; ++i) {
      auto box = s.Cmd(tools::kCmdMessageBox);
      box.Arg("caption", Expr::Str(Cp932("確認"))).Arg("text", Expr::Str("Save?")).Arg("answer", NumberElement(i));
      // The button keywords are passed with the value 0 and still choose the box: only their
      // presence counts.
      for (const char* keyword : cases[i].keywords) box.Arg(keyword, Expr::Int(0));
      if (cases[i].default_button != 0) box.Arg("default_button", Expr::Int(cases[i].default_button));
    }
    test::SetMark(s, 1);
  }));
  AnswerWith(AnswerList(cases));
  Pass();
  ASSERT_EQ(Mark(), 1);
  for (int64_t i = 0; i < count; ++i) {
    EXPECT_EQ(NumberAt(i), cases[i].expected) << i << ": " << cases[i].answer;
  }
  // The caption went into the script as CP932 and appears in the transcript as UTF-8, so this also
  // checks the conversion of the title.
  EXPECT_NE(Transcript("box").find("{\"kind\":\"box\",\"title\":\"確認\",\"text\":\"Save?\""), std::string::npos);
}

TEST_F(UtilityCommandsTest, MessageBoxAnswerElementTypesAndTheSkipKeyword) {
  ASSERT_TRUE(Run([](B& s) {
    // The skip keyword works although its value is 0. The box is never shown and the answer
    // element keeps its start value 99.
    s.Cmd(tools::kCmdMessageBox).Arg("text", Expr::Str("skipped")).Arg("skip", Expr::Int(0)).Arg("answer",
                                                                                                  Expr::Var(kIntVar));
    s.Cmd(tools::kCmdMessageBox).Arg("yesno", Expr::Int(1)).Arg("answer", Expr::Var(kRealVar));
    test::SetMark(s, 1);
    // A text element cannot take the answer: the command reports #101140 and the text stays "old".
    s.Cmd(tools::kCmdMessageBox).Arg("answer", Expr::Var(kTextVar));
    test::SetMark(s, 2);
  }));
  EXPECT_EQ(IntResult(), 99);
  EXPECT_EQ(RealResult(), 1.0);
  EXPECT_EQ(Transcript("box").find("skipped"), std::string::npos);
  EXPECT_NE(engine().core.errors.composed.find("#101140"), std::string::npos);
  EXPECT_EQ(TextResult(), "old");
}

TEST_F(UtilityCommandsTest, InputDialogReturnsTheTextOnlyAfterOk) {
  // The limit counts bytes. The two characters of the third row take four bytes; with a limit of 3
  // the second would end at byte 4, so only the first, two bytes long, is kept. A limit of 0 means
  // that the keyword is left out.
  const struct {
    const char* answer;
    int64_t limit;
    std::string text;  // the input element afterwards
    int64_t result;    // the answer element afterwards
  } cases[] = {
      {"text:こんにちは", 0, Cp932("こんにちは"), 1},
      {"text:abcdef", 3, "abc", 1},
      {"text:日本", 3, Cp932("日"), 1},  // the limit never splits a character
      {"cancel", 0, kUnwritten, 99},      // only OK closes it: no dialog, -1
      {"", 0, "start", 1},                // the answers have run out: OK with the default text
  };
  const int64_t count = static_cast<int64_t>(std::size(cases));
  AddResultArrays();
  ASSERT_TRUE(Load([&](B& s) {
    for (int64_t i = 0; i < count; ++i) {
      auto box = s.Cmd(tools::kCmdMessageBox);
      box.Arg("caption", Expr::Str("Name")).Arg("text", Expr::Str("Your name?")).Arg("inputbox", Expr::Int(1));
      // The default text differs from every answer and from "~", so the last row can tell an
      // accepted default from an element that was not written.
      box.Arg("default", Expr::Str("start")).Arg("input", TextElement(i)).Arg("answer", NumberElement(i));
      if (cases[i].limit != 0) box.Arg("limit", Expr::Int(cases[i].limit));
      test::SetMark(s, i + 1);
      s.Wait(1);
    }
  }));
  AnswerWith(AnswerList(cases));
  for (int64_t i = 0; i < count; ++i) {
    // One dialog runs for each mark, so the elements are checked before the next dialog opens.
    ASSERT_TRUE(PassUntilMark(i + 1));
    EXPECT_EQ(TextAt(i), cases[i].text) << cases[i].answer;
    EXPECT_EQ(NumberAt(i), cases[i].result) << cases[i].answer;
  }
  EXPECT_NE(Transcript("text").find("\"title\":\"Name\",\"prompt\":\"Your name?\""), std::string::npos);
}

// --- Registry -----------------------------------------------------------------------------

class RegistryCommandTest : public UtilityCommandsTest {
 protected:
  // The registry store lives under XDG_CONFIG_HOME, so pointing it at the temporary folder keeps
  // the tests away from the user's own store and from one another. It has to happen before the
  // first import or read.
  void SetUp() override {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. An unset
    // variable is remembered as no value, which TearDown must tell from an empty one.
    saved_config_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_config_) {
      setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // A failed assertion ends only this helper and not the calling test, which then goes on with a
  // store that lacks the values.
  static void Import(std::string_view text) {
    const registry::ImportResult result = registry::ImportRegistryValues({}, text);
    ASSERT_EQ(result.status, 0) << result.error;
  }

  test::TempFolder config_;
  std::optional<std::string> saved_config_;
};

TEST_F(RegistryCommandTest, ReadsByRootPrefixIntoStringsAndClearsOnFailure) {
  const std::string long_value = std::string(1022, 'v') + Cp932("値");  // 1024 bytes
  // The text is in the format of a .reg file, with its strings in CP932. "Level" is 0x2a, stored
  // as the bytes 2a 00 00 00; read as text these are "*" and an ending zero, which is what the
  // DWORD row expects.
  Import("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n\"Name\"=\"" + Cp932("勇者") +
         "\"\n\"Level\"=dword:0000002a\n\"Long\"=\"" + long_value +
         "\"\n[HKEY_LOCAL_MACHINE\\Software\\Maker\\Game]\n\"Name\"=\"machine\"\n");
  // Two kinds of failure are kept apart. With a known root but no such key or value the element is
  // cleared, to "" or 0. Without a known root nothing is written and "~" stays. Only the root's
  // own spelling is case-sensitive: the machine row finds its key and the slash row its value in
  // another case.
  const struct {
    const char* name;
    std::string key;
    const char* value;
    bool text_result;  // a string element, else an integer one
    std::string text;
    int64_t number;
  } cases[] = {
      {"user value", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Name", true, Cp932("勇者"), 0},
      {"slashes become backslashes", "HKEY_CURRENT_USER/Software/Maker/Game", "name", true, Cp932("勇者"), 0},
      {"machine root", "HKEY_LOCAL_MACHINE\\SOFTWARE\\maker\\game", "Name", true, "machine", 0},
      {"a DWORD as its bytes", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Level", true, "*", 0},
      {"1023 bytes, whole characters", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Long", true,
       std::string(1022, 'v'), 0},
      {"no such value clears", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Nope", true, "", 0},
      {"no such root value", "HKEY_USERS\\Software\\Maker\\Game", "Name", true, "", 0},
      {"lower-case root: nothing", "hkey_current_user\\Software\\Maker\\Game", "Name", true, kUnwritten, 0},
      {"no root: nothing", "Software\\Maker\\Game", "Name", true, kUnwritten, 0},
      {"a number element keeps its value", "HKEY_CURRENT_USER\\Software\\Maker\\Game", "Level", false, "", 99},
      {"a failed read zeroes a number", "HKEY_CURRENT_USER\\Software\\Nope", "Level", false, "", 0},
  };
  const int64_t count = static_cast<int64_t>(std::size(cases));
  AddResultArrays();
  ASSERT_TRUE(Run([&](B& s) {
    // Row i writes to element i of either the text or the number array, so a row that writes
    // nothing leaves a start value that can be recognised.
    for (int64_t i = 0; i < count; ++i) {
      s.Cmd(tools::kCmdRegRead)
          .Arg("key", Expr::Str(cases[i].key))
          .Arg("value", Expr::Str(cases[i].value))
          .Arg("result", cases[i].text_result ? TextElement(i) : NumberElement(i));
    }
  }));
  for (int64_t i = 0; i < count; ++i) {
    if (cases[i].text_result) {
      EXPECT_EQ(TextAt(i), cases[i].text) << cases[i].name;
    } else {
      EXPECT_EQ(NumberAt(i), cases[i].number) << cases[i].name;
    }
  }
  // The doubled backslashes are the escapes of the JSON line; the key itself has single ones.
  EXPECT_NE(Transcript("registry").find("{\"kind\":\"registry\",\"request\":\"read\",\"key\":"
                                        "\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\",\"value\":\"Name\","
                                        "\"found\":\"yes\"}"),
            std::string::npos);
}

TEST_F(RegistryCommandTest, ReadingCreatesNoStore) {
  ASSERT_TRUE(Run([](B& s) {
    s.Cmd(tools::kCmdRegRead)
        .Arg("key", Expr::Str("HKEY_CURRENT_USER\\Software"))
        .Arg("value", Expr::Str("x"))
        .Arg("result", Expr::Var(kTextVar));
  }));
  // The variable started as "old", so the empty text proves that the read ran and failed, and that
  // the missing file below is not merely the result of a command that did nothing.
  EXPECT_EQ(TextResult(), "");
  EXPECT_FALSE(config_.Exists("qvengine/registry.sqlite"));
}

// --- Screen and timers -------------------------------------------------------------------

TEST_F(UtilityCommandsTest, TimerSwitchesLeaveOutOnlyTheStoppedTime) {
  ASSERT_TRUE(Load([](B& s) {
    // The two timers are handled apart: timer 2 stops here while timer 1 is switched on with the
    // value 2.
    s.Cmd(tools::kCmdScreen).Arg("timer2", Expr::Int(0)).Arg("timer1", Expr::Int(2));
    test::SetMark(s, 1);
    s.Wait(30);
    // 2 runs too, and going off from it stops the timer.
    s.Cmd(tools::kCmdScreen).Arg("timer2", Expr::Int(1)).Arg("timer1", Expr::Int(0));
    test::SetMark(s, 2);
    s.Wait(12);
    s.Cmd(tools::kCmdScreen).Arg("timer1", Expr::Int(0x101));  // the low byte: on
    test::SetMark(s, 3);
  }));
  PauseState& pause = engine().script->pause;
  // The bases get one known value after Load and before the first turn, so any later difference
  // from 1000 is the shift made by a switch.
  pause.timer_base = {1000, 1000, 1000, 1000};
  uint32_t off = 0;
  uint32_t on = 0;
  uint32_t second_on = 0;
  // The script waits 30 and 12 frames, so 100 turns leave enough room, and a script that gets
  // stuck ends the loop and fails at the mark check instead of running for ever.
  for (int turn = 0; turn < 100 && Mark() != 3; ++turn) {
    // The tasks run before the frame's wait: at the time the turn starts.
    const int64_t before = Mark();
    // The clock must be read before the turn, since the frame's wait moves it on. Read afterwards,
    // it would be a frame later than the time at which the switch command ran.
    const uint32_t now = platform().clock->Milliseconds();
    Turn();
    if (before == 0 && Mark() == 1) off = now;
    if (before == 1 && Mark() == 2) on = now;
    if (before == 2 && Mark() == 3) second_on = now;
  }
  ASSERT_EQ(Mark(), 3);
  // Proves that the virtual clock moved; with equal times the sums below would hold even if no
  // base had been shifted.
  ASSERT_GT(on - off, 400u);  // 30 frames
  EXPECT_EQ(pause.timer_base[0], 1000u);
  // A timer's base moves forward by just the time it stood still. If timer 1 is stopped at 500 and
  // started at 700, its base goes from 1000 to 1200, so time measured from the base leaves out
  // those 200 milliseconds. Timers 0 and 3 were never switched and keep 1000.
  EXPECT_EQ(pause.timer_base[1], 1000u + (second_on - on));
  EXPECT_EQ(pause.timer_base[2], 1000u + (on - off));
  EXPECT_EQ(pause.timer_base[3], 1000u);
  EXPECT_EQ(pause.timer_running, (std::array<uint8_t, 4>{1, 1, 1, 1}));
}

TEST_F(UtilityCommandsTest, ScreenSizesAndOptions) {
  ASSERT_TRUE(Load([](B& s) {
    // One side of 0 makes the whole size invalid: the height of 300 is not taken either, and the
    // window stays 640 x 480.
    s.Cmd(tools::kCmdScreen).Arg("width", Expr::Int(0)).Arg("height", Expr::Int(300));
    s.Cmd(tools::kCmdScreen).Arg("never_pause", Expr::Int(0));
    test::SetMark(s, 1);
    s.Wait(1);
    s.Cmd(tools::kCmdScreen).Arg("width", Expr::Int(800)).Arg("height", Expr::Int(600));
    // 0x100 has a low byte of 0, so both options are switched off although the value itself is not
    // zero.
    s.Cmd(tools::kCmdScreen).Arg("no_screensaver", Expr::Int(0x100)).Arg("never_pause", Expr::Int(0x100));
    test::SetMark(s, 2);
    s.Wait(1);
    s.Cmd(tools::kCmdScreen).Arg("width", Expr::Int(320)).Arg("height", Expr::Int(240));
    test::SetMark(s, 3);
  }));
  WindowRecord& main_window = record(0);
  // The main window is made inactive before the first pass, so the first never_pause command finds
  // it so and leaves the option on.
  main_window.active = 0;
  ASSERT_TRUE(PassUntilMark(1));
  EXPECT_EQ(main_window.width, 640);
  EXPECT_EQ(main_window.height, 480);
  // Only an active main window takes the never-pause option.
  EXPECT_TRUE(engine().script->pause.never_pause.load());
  main_window.active = 1;
  ASSERT_TRUE(PassUntilMark(2));
  EXPECT_EQ(main_window.width, 800);
  EXPECT_EQ(main_window.height, 600);
  EXPECT_EQ(engine().shell->screen.client.width, 800);
  EXPECT_EQ(engine().shell->screen.client.height, 600);
  EXPECT_EQ(engine().shell->procedure.screensaver_suppress, 0);  // the low byte
  EXPECT_FALSE(engine().script->pause.never_pause.load());
  EXPECT_EQ(main_window.bitmap_header.width, 640);  // windowed: the client is not cleared

  // In the scaled window the output is fitted to the client again, which
  // keeps its size, and the client is cleared black.
  engine().shell->screen.scaled = 1;
  ASSERT_TRUE(PassUntilMark(3));
  EXPECT_EQ(main_window.width, 320);
  EXPECT_EQ(engine().shell->screen.client.width, 800);
  // A client cleared black leaves a 1 x 1 bitmap header, which is how the test sees the clear;
  // after the windowed size change above the header still had its 640.
  EXPECT_EQ(main_window.bitmap_header.width, 1);
  EXPECT_EQ(main_window.bitmap_header.height, 1);
}

// --- Script list ---------------------------------------------------------------------------

TEST_F(UtilityCommandsTest, ScriptListEntriesByNumber) {
  // The hook is set before AddResultArrays, which wraps it. The other way round, this assignment
  // would drop the result arrays.
  adjust_game = [](tools::GameData& game) {
    // The game's own script gets the value 7 and the added one 42, so the answers show which entry
    // was read.
    game.scripts[0].value = 7;
    tools::ScriptBuilder other;
    other.Label("OTHER").Wait(1);
    game.scripts.push_back({"sub/other.txt", 42, other.Build()});
  };
  // Entries count from 1: entry 1 is the first script and entry 2 the added one. Numbers outside 1
  // to 2, here 0, 3 and -1, give 0 or an empty text rather than an error. The elements start as 99
  // and "~", so these results were really written.
  const struct {
    const char* keyword;
    int64_t entry;
    // Only chooses between the number and the text array; the variable itself is not written.
    uint16_t variable;
    int64_t number;
    std::string text;
  } cases[] = {
      {"count", 0, kIntVar, 2, ""},     {"value", 1, kIntVar, 7, ""},      {"value", 2, kIntVar, 42, ""},
      {"value", 0, kIntVar, 0, ""},     {"value", 3, kIntVar, 0, ""},      {"name", 2, kTextVar, 0, "sub/other.txt"},
      {"name", 0, kTextVar, 0, ""},     {"name", -1, kTextVar, 0, ""},     {"emote", 0, kIntVar, 0, ""},
  };
  const int64_t count = static_cast<int64_t>(std::size(cases));
  AddResultArrays();
  ASSERT_TRUE(Run([&](B& s) {
    for (int64_t i = 0; i < count; ++i) {
      s.Cmd(tools::kCmdScriptList)
          .Arg(cases[i].keyword, Expr::Int(1))
          .Arg("entry", Expr::Int(cases[i].entry))
          .Arg("result", cases[i].variable == kTextVar ? TextElement(i) : NumberElement(i));
    }
  }));
  for (int64_t i = 0; i < count; ++i) {
    if (cases[i].variable == kIntVar) {
      EXPECT_EQ(NumberAt(i), cases[i].number) << cases[i].keyword << " " << cases[i].entry;
    } else {
      EXPECT_EQ(TextAt(i), cases[i].text) << cases[i].keyword << " " << cases[i].entry;
    }
  }
}

}  // namespace
}  // namespace qv
