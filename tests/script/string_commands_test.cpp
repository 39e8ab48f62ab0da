// Commands 102 and 98, with the arguments of our reference command table.
#include "script/string_commands.h"

#include <fstream>
#include <string>
#include <vector>

#include "base/cp932_forms.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "script/command_table.h"
#include "script/declare_commands.h"
#include "script/script_state.h"
#include "script/text_lines.h"
#include "script/variable_definitions.h"
#include "tests/script/script_fixture.h"
#include "tests/script/test_instruction.h"
#include "tests/support/peak_memory.h"
#include "tools/command_reference.h"
#include "tools/expr.h"

namespace qv {
namespace {

using test::TestArg;
using test::TestInstruction;
using tools::Expr;

// The conversion result is dereferenced directly, so a literal passed here must have a CP932 form.
std::string Cp932(const char* utf8) { return *Utf8ToCp932(utf8); }

class StringCommandsTest : public test::ScriptFixture {
 protected:
  // Gives each listed message number a text made of "#" and the number, so a test can tell by an
  // exact comparison which message a command raised.
  StringCommandsTest() {
    for (MessageNumber number : {108200, 108220, 120010, 120020, 120110, 120120}) {
      AddCatalogText(engine().core.errors.catalog, number, "#" + std::to_string(number));
    }
    // Fetching arguments depends on the installed command table, so this comes before any Run.
    EXPECT_EQ(InstallCommandTable(engine(), tools::WriteCommandTable(tools::ReferenceCommandTable())), 0);
    // These four variables are shared by the tests: 1000 and 1001 hold strings, 1002 integers,
    // 1003 reals. With three elements each, a test can use an element other than 0 and show that
    // the index is respected.
    Declare(1000, VariableType::kString, {3});
    Declare(1001, VariableType::kString, {3});
    Declare(1002, VariableType::kInt, {3});
    Declare(1003, VariableType::kReal, {3});
  }
  // The handlers take nothing but the engine, so the arguments have to be fetched into it first.
  // Any command number other than kCommandStringArray runs the text line reader.
  int Run(int command, const std::vector<TestArg>& args) {
    const TestInstruction instruction(args);
    EXPECT_EQ(FetchCommandArgs(engine(), command, instruction.view()), 0);
    return command == kCommandStringArray ? RunStringArrayCommand(engine()) : RunReadTextLinesCommand(engine());
  }
  static TestArg Element(uint8_t keyword, uint16_t variable, int64_t element = 0) {
    return {keyword, Expr::Element(variable, {Expr::Int(element)})};
  }
  static TestArg Value(uint8_t keyword, int64_t value) { return {keyword, Expr::Int(value)}; }
  // The element must exist and hold a string, since the returned pointer is dereferenced without a
  // test.
  std::string Text(int variable, int64_t element = 0) { return *ReadStringElement(engine(), variable, element); }
};

TEST_F(StringCommandsTest, ExtractAndRemoveCountCharacters) {
  // A double-byte character, then two single-byte ones.
  const std::string text = Cp932("日") + "ab";
  // Positions count characters from 1, so this text of four bytes has three. A first position of 0
  // acts as 1, and position 4, just past the end, is accepted with a count of 0. Asking for 3
  // characters from 2 would end at 2 + 3 - 1 = 4, which gives 120020; removing 2 from 3 also ends
  // at 4 and gives 120120. Position 5 is refused by itself.
  const struct {
    bool extract;
    int64_t first, count;
    std::string result;
    const char* message;
  } cases[] = {
      {true, 2, 2, "ab", ""},
      {true, 1, 1, Cp932("日"), ""},
      {true, 0, 1, Cp932("日"), ""},
      {true, 2, 0, "", ""},
      {true, 4, 0, "", ""},
      {true, 2, 3, "", "#120020"},
      {true, 5, 1, "", "#120010"},
      {false, 1, 1, "ab", ""},
      {false, 2, 1, Cp932("日") + "b", ""},
      {false, 5, 1, "", "#120110"},
      {false, 3, 2, "", "#120120"},
  };
  for (const auto& c : cases) {
    WriteStringElement(engine(), 1000, 0, text);
    // The marker shows that a refused command leaves its destination alone. It sits in element 1,
    // so a result stored in element 0 by mistake would be noticed too.
    WriteStringElement(engine(), 1001, 1, "untouched");
    // Keyword 0 is the source and 1 the destination; 3 extracts and 2 removes; 4 is the first
    // character and 5 the count.
    const int result = Run(kCommandStringArray, {Element(0, 1000), Element(1, 1001, 1),
                                                 Value(c.extract ? 3 : 2, 1), Value(4, c.first), Value(5, c.count)});
    EXPECT_EQ(result, c.message[0] ? -1 : 0);
    EXPECT_EQ(TakeMessage(), c.message);
    EXPECT_EQ(Text(1001, 1), c.message[0] ? "untouched" : c.result) << c.first << " " << c.count;
  }
  // Without a destination the source changes.
  WriteStringElement(engine(), 1000, 0, "hello");
  // Three characters from position 2 of "hello" are characters 2 to 4.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1000), Value(3, 1), Value(4, 2), Value(5, 3)}), 0);
  EXPECT_EQ(Text(1000), "ell");
  // Only strings can be cut.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(3, 1), Value(5, 1)}), -1);
  EXPECT_EQ(TakeMessage(), "#108220");
}

// Keyword 6 has no direction of its own: the types of source and destination decide it, and
// exactly one of them must be a string.
TEST_F(StringCommandsTest, ConvertsBetweenNumbersAndTexts) {
  WriteNumberElement(engine(), 1002, 0, -42);
  WriteRealElement(engine(), 1003, 0, 1.5);
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Element(1, 1000), Value(6, 1)}), 0);
  EXPECT_EQ(Text(1000), "-42");
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1003), Element(1, 1000), Value(6, 1)}), 0);
  // A real is written with six decimals, as printf does for %f.
  EXPECT_EQ(Text(1000), "1.500000");

  // An integer target drops the fraction, so "12.5" gives 12, and a 0x prefix is read as
  // hexadecimal, so "0x10" gives 16. Trailing letters refuse the whole text: "12a" stores nothing,
  // not 12.
  const struct {
    const char* text;
    int target;
    double expected;
    const char* message;
  } cases[] = {
      {"12.5", 1002, 12, ""}, {"12.5", 1003, 12.5, ""}, {"0x10", 1002, 16, ""}, {"-7", 1003, -7, ""},
      {"12a", 1002, 0, "#108210"},
  };
  for (const auto& c : cases) {
    // Both targets are cleared for each row. Otherwise the refused "12a" would find the 16 left by
    // "0x10" where 0 is expected.
    WriteNumberElement(engine(), 1002, 1, 0);
    WriteRealElement(engine(), 1003, 1, 0.0);
    WriteStringElement(engine(), 1000, 1, c.text);
    Run(kCommandStringArray, {Element(0, 1000, 1), Element(1, static_cast<uint16_t>(c.target), 1), Value(6, 1)});
    EXPECT_EQ(TakeMessage(), c.message);
    // Reading as a real works for the integer variable too, so one comparison serves both target
    // types.
    EXPECT_EQ(ReadRealElement(engine(), c.target, 1), c.expected) << c.text;
  }
  // Two numbers, or two texts, cannot be converted into each other.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Element(1, 1003), Value(6, 1)}), -1);
  EXPECT_EQ(TakeMessage(), "#108200");
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1000), Element(1, 1001), Value(6, 1)}), -1);
  EXPECT_EQ(TakeMessage(), "#108200");
}

TEST_F(StringCommandsTest, CaseAndWidth) {
  // Holds ASCII, full-width Latin, Greek, Cyrillic, a kanji and a half-width katakana, so each
  // keyword shows both what it changes and what it must leave alone.
  const std::string mixed = "aZ" + Cp932("ａＢαΔжЯ日ｶ");
  // Keywords 7 and 9 change the case of ASCII letters only, while 8 and 10 also reach full-width
  // Latin, Greek and Cyrillic. Keyword 11 widens and 12 narrows; Greek, Cyrillic and kanji have no
  // half-width form and stay as they are.
  const struct {
    uint8_t keyword;
    std::string expected;
  } cases[] = {
      {7, "AZ" + Cp932("ａＢαΔжЯ日ｶ")},
      {9, "az" + Cp932("ａＢαΔжЯ日ｶ")},
      {8, "AZ" + Cp932("ＡＢΑΔЖЯ日ｶ")},
      {10, "az" + Cp932("ａｂαδжя日ｶ")},
      {11, Cp932("ａＺａＢαΔжЯ日カ")},
      {12, "aZaB" + Cp932("αΔжЯ日") + Cp932("ｶ")},
  };
  for (const auto& c : cases) {
    WriteStringElement(engine(), 1000, 0, mixed);
    EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1000), Element(1, 1001), Value(c.keyword, 1)}), 0);
    EXPECT_EQ(Text(1001), c.expected) << int{c.keyword};
  }
  EXPECT_EQ(TakeMessage(), "");
  // Every printable character and half-width katakana goes to full width and
  // back.
  std::string singles;
  // The two ranges are the printable ASCII bytes and the single-byte katakana of CP932: 95 + 63 =
  // 158 bytes, which become 316 at full width.
  for (int b = 0x20; b <= 0x7E; ++b) singles += static_cast<char>(b);
  for (int b = 0xA1; b <= 0xDF; ++b) singles += static_cast<char>(b);
  const std::string full = ToFullWidthCp932(singles);
  EXPECT_EQ(full.size(), singles.size() * 2);
  EXPECT_EQ(ToHalfWidthCp932(full), singles);
  // A destination is needed.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1000), Value(7, 1)}), -1);
  EXPECT_EQ(TakeMessage(), "#108220");
}

TEST_F(StringCommandsTest, ArrayResizeInsertAndDelete) {
  // Sets the size and lets SetIntVarType rebuild the storage before the values are written, since
  // the previous block may have left another length. A failed ASSERT here leaves only the lambda,
  // not the test.
  const auto set = [&](std::vector<int64_t> values) {
    VariableRecord& record = *FindVariable(engine(), 1002);
    record.dims[0] = static_cast<uint32_t>(values.size());
    ASSERT_EQ(SetIntVarType(engine(), record, 0), 0);
    for (size_t i = 0; i < values.size(); ++i) WriteNumberElement(engine(), 1002, static_cast<int64_t>(i), values[i]);
  };
  // Looks the record up again on each call and returns a copy of its values.
  const auto ints = [&] { return FindVariable(engine(), 1002)->ints; };
  set({10, 20, 30});
  // Indices start at 0. Inserting at 1 moves 20 up and pushes 30 out, because an insert keeps the
  // size at 3.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(14, 1)}), 0);
  EXPECT_EQ(ints(), (std::vector<int64_t>{10, 0, 20}));
  set({10, 20, 30});
  // Deleting moves the later values down and fills the freed last element with 0; the size again
  // stays 3.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(15, 0)}), 0);
  EXPECT_EQ(ints(), (std::vector<int64_t>{20, 30, 0}));
  set({10, 20, 30});
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(14, 7)}), 0);  // past the end: the last clears
  EXPECT_EQ(ints(), (std::vector<int64_t>{10, 20, 0}));
  set({10, 20, 30});
  // Unlike an insert, a delete past the end changes nothing and still succeeds.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(15, 7)}), 0);
  EXPECT_EQ(ints(), (std::vector<int64_t>{10, 20, 30}));
  // Keyword 13 sets the size. Growing from 3 to 5 keeps the old values and adds zeros.
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1002), Value(13, 5)}), 0);
  EXPECT_EQ(ints(), (std::vector<int64_t>{10, 20, 30, 0, 0}));

  // add -10 to a size of 5: the plain size box, which does not end the run.
  TestInstruction shrink({Element(0, 1002), Value(13, -10)});
  // Descriptors are 12 bytes long, so this is byte 3 of the second one, the operator of keyword
  // 13. The requested size becomes 5 + (-10) = -5. Run cannot set an operator, so the instruction
  // is built by hand here.
  shrink.descriptors[12 + 3] = 1;  // operator add
  ASSERT_EQ(FetchCommandArgs(engine(), kCommandStringArray, shrink.view()), 0);
  EXPECT_EQ(RunStringArrayCommand(engine()), -1);
  // This refusal is looked for in the platform's transcript of boxes, not through TakeMessage.
  const auto lines = engine().platform.transcript->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("変更後の配列サイズが不正です。"), std::string::npos) << lines.back();
  EXPECT_FALSE(engine().run.flags.quit);

  // Two dimensions are refused by a box.
  VariableRecord& square = Declare(1500, VariableType::kInt, {2, 2});
  (void)square;
  EXPECT_EQ(Run(kCommandStringArray, {Element(0, 1500), Value(15, 0)}), -1);
  EXPECT_NE(engine().platform.transcript->Lines().back().find("１次元配列ではありません"), std::string::npos);
}

TEST_F(StringCommandsTest, ReinitialisesTheChosenGroupsOfGlobals) {
  // The arguments are scope, group, variable number and start value; the other fields keep their
  // defaults.
  const auto definition = [](uint8_t scope, uint8_t group, uint16_t number, int64_t value) {
    VariableDefinition d;
    d.scope = scope;
    d.group = group;
    d.number = number;
    d.type = VariableType::kInt;
    d.int_value = value;
    return d;
  };
  engine().script->project.definitions = {
      definition(1, 1, 1200, 11),  // group 1: chosen
      definition(1, 2, 1201, 22),  // group 2: not chosen
      definition(1, 0, 1202, 33),  // no group: always
      definition(3, 1, 1203, 44),  // set late at start-up: never again
      definition(2, 1, 1204, 55),  // file-local: never
  };
  for (int number = 1200; number <= 1204; ++number) WriteNumberElement(engine(), number, 0, -1);
  for (int number = 1200; number <= 1204; ++number) Declare(number, VariableType::kInt);
  EXPECT_EQ(Run(kCommandStringArray, {Value(16, 1), Value(17, 1), Value(22, 1)}), 0);
  // A 0 means that the definition was not applied, since the variables hold 0 once declared.
  const int64_t expected[] = {11, 0, 33, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadIntElement(engine(), 1200 + i, 0), expected[i]) << i;
  // A definition beyond the variable table stops with 900070.
  engine().script->project.definitions.push_back(definition(1, 0, 5000, 1));
  AddCatalogText(engine().core.errors.catalog, 900070, "#900070");
  // The added definition has group 0, so keyword 16 without any group choice already reaches it.
  EXPECT_EQ(Run(kCommandStringArray, {Value(16, 1)}), -1);
  EXPECT_EQ(TakeMessage(), "#900070");
}

TEST_F(StringCommandsTest, ReadsTheLinesOfATextFile) {
  // The test writes its files under relative names, and the command opens them the same way, so
  // both need the same current folder.
  engine().platform.files->SetCurrentFolder(engine().core.paths.host_program_folder);
  const auto write = [&](const char* name, const std::string& bytes) {
    engine().platform.files->WriteWholeFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  Declare(1600, VariableType::kString, {10});
  write("lines.txt", "A\r\nB");
  // The name differs in case from the file written above and must still find it.
  EXPECT_EQ(Run(kCommandReadTextLines, {{0, Expr::Str("LINES.TXT")}, {1, Expr::Whole(1600)}}), 0);
  // A stored line ends in a single CR whatever ended it in the file, and the last line gets one
  // even though the file has none there.
  EXPECT_EQ(Text(1600, 0), "A\r");
  EXPECT_EQ(Text(1600, 1), "B\r");
  EXPECT_EQ(Text(1600, 2), "");
  EXPECT_EQ(Text(1600, 3), "");

  // Lone CR and LF end lines too.
  write("mixed.txt", "x\ry\nz\r\n" + Cp932("表") + "!");
  Declare(1601, VariableType::kString, {3});
  // The file has four lines and the variable three elements. Running out of room ends the reading
  // but is not an error.
  EXPECT_EQ(Run(kCommandReadTextLines, {{0, Expr::Str("mixed.txt")}, {1, Expr::Whole(1601)}}), 0);
  EXPECT_EQ(Text(1601, 0), "x\r");
  EXPECT_EQ(Text(1601, 1), "y\r");
  EXPECT_EQ(Text(1601, 2), "z\r");  // the rest does not fit

  // A file the compiler handed over is read the same way.
  const std::string handed = Cp932("一行目") + "\n" + Cp932("二行目");
  engine().core.files.compiler_files.push_back({"data\\handed.txt", std::vector<uint8_t>(handed.begin(), handed.end())});
  Declare(1602, VariableType::kString, {4});
  // The lookup ignores case and accepts a slash where the stored name has a backslash.
  EXPECT_EQ(Run(kCommandReadTextLines, {{0, Expr::Str("DATA/Handed.txt")}, {1, Expr::Whole(1602)}}), 0);
  EXPECT_EQ(Text(1602, 0), Cp932("一行目") + "\r");
  EXPECT_EQ(Text(1602, 1), Cp932("二行目") + "\r");
  EXPECT_EQ(Text(1602, 2), "");

  // Keyword 2 with 1, also without a file, empties the message text.
  TextStyle& message = engine().script->text_style;
  // Both lengths and the first character start out non-zero, so the zeros checked below can only
  // come from the command.
  message.length = 3;
  message.text[0] = 'a';
  message.class_length = 1;
  EXPECT_EQ(Run(kCommandReadTextLines, {{2, Expr::Int(1)}}), 0);
  EXPECT_EQ(message.length, 0u);
  EXPECT_EQ(message.class_length, 0u);
  EXPECT_EQ(message.text[0], 0);

  EXPECT_EQ(Run(kCommandReadTextLines, {{0, Expr::Str("missing.txt")}, {1, Expr::Whole(1601)}}), -1);
  // The text is compared with its %s still unfilled.
  EXPECT_EQ(TakeMessage(), BuiltinText("[%s]ファイルが\n存在しません。"));
}

// The lines as the command stored them from a whole copy of the file with
// CR LF added, character by character: the reference for the walk in place.
std::vector<std::string> ReferenceLines(std::string_view file) {
  std::string bytes(file);
  // The added end closes an unfinished last line, and it also gives a file that already ends in a
  // line end one more, empty line: "a\n" yields "a\r" and "\r". An empty file yields one line.
  bytes += "\r\n";
  std::vector<std::string> lines;
  std::string line;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t length = SjisCharLength(bytes, pos);
    const char c = bytes[pos];
    if (length == 1 && (c == '\r' || c == '\n')) {
      // CR LF counts as one end, but LF CR as two.
      pos += (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
      lines.push_back(line + '\r');
      line.clear();
      continue;
    }
    line.append(bytes, pos, length);
    pos += length;
  }
  return lines;
}

TEST(TextLinesTest, TheWalkInPlaceSplitsAsTheCopyDid) {
  // The texts ending in a lead byte matter most: in the reference copy such a byte is followed by
  // the added CR, while in place there is nothing after it.
  const std::vector<std::string> fixed = {"", "a", "\r", "\n", "\r\n", "\n\r", "a\r\r\nb", "\x81", "a\x81",
                                          "\x81\r", "\x81\n", "\x81\r\n", "ab\xE0", "\x81\x40\r\n\x81"};
  // Random texts over the bytes that matter: line ends, lead bytes, others.
  std::vector<std::string> texts = fixed;
  uint32_t seed = 7;
  const char alphabet[] = {'\r', '\n', 'a', '\x81', '\xE0', '\x40', '\xFC'};
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    for (int length = n % 17; length > 0; --length) {
      // A fixed seed and wrapping unsigned arithmetic give the same texts on every run. The next
      // line uses the upper bits because the low bits of such a generator repeat after a few
      // steps.
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::vector<std::string> lines;
    SplitTextLines(text, [&](std::string_view body, std::string_view end) {
      lines.push_back(std::string(body) + std::string(end));
      return true;
    });
    EXPECT_EQ(lines, ReferenceLines(text)) << testing::PrintToString(text);
  }
  // Storing stops at the first refusal.
  int calls = 0;
  // The callback returns true for "a" and false for "b", so "c" is never delivered.
  SplitTextLines("a\nb\nc", [&](std::string_view, std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

// A large file is walked where it was read: no copy of it, whatever its
// lines.
TEST_F(StringCommandsTest, ReadingALargeTextFileTakesLittleMoreThanTheFile) {
  engine().platform.files->SetCurrentFolder(engine().core.paths.host_program_folder);
  constexpr size_t kFileBytes = size_t{96} << 20;
  {
    // Written a line at a time, so that writing it raises no peak.
    std::ofstream out(engine().core.paths.host_program_folder + "/big.txt", std::ios::binary);
    std::string line(100000, 'x');
    line[1000] = '\n';
    // The file ends up slightly over 96 MiB, as whole pieces of 100000 bytes are written. The
    // enclosing block closes the stream before the command reads the file.
    for (size_t written = 0; written < kFileBytes; written += line.size()) out << line;
  }
  Declare(1603, VariableType::kString, {4});
  const int64_t growth = test::PeakGrowthMiB(
      [&] { EXPECT_EQ(Run(kCommandReadTextLines, {{0, Expr::Str("big.txt")}, {1, Expr::Whole(1603)}}), 0); });
  // A second copy of the file would bring the growth to about 192 MiB, well over this limit of
  // 144.
  EXPECT_LT(growth, 96 + 48);
  EXPECT_EQ(Text(1603, 0), std::string(1000, 'x') + "\r");
  // The second line runs from one LF to the next, 99999 characters. It is cut at the element
  // limit, so it has no closing CR.
  EXPECT_EQ(Text(1603, 1), std::string(kMaxStringElementBytes, 'x'));  // cut before its end
}

}  // namespace
}  // namespace qv
