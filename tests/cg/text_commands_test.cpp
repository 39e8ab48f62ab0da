// TEXTSTYLE, TEXTSTYLEINFO and TEXTEND run as compiled scripts on a headless
// engine whose host fonts are a small fake list, with the message text they
// close and the style they mirror.
#include "cg/text/text_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/text/font_state.h"
#include "engine/layers.h"
#include "script/script_state.h"
#include "script/text_style.h"
#include "script/variables.h"
#include "tests/cg/fake_fonts.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::AssignOp;
using t::Expr;

constexpr uint16_t kResult = 1000;  // integer[4] results
constexpr uint16_t kName = 1001;    // string result
constexpr uint16_t kSeen = 1002;    // string[4]: what the reader task saw
constexpr uint16_t kTurns = 1003;   // integer: turns of the writing task

// The fake fonts' faces: "ＭＳ ゴシック" (fixed pitch, the slots' default),
// "Variable Sans" and "Odd Pitch".
constexpr int32_t kFaceCount = 3;

std::string Cp932(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

class TextCommandsTest : public test::InterpreterFixture {
 protected:
  TextCommandsTest() { script_.Label("SYSTEM_START"); }

  // Loads the game with the script so far, then an idle loop, on the fake
  // fonts; false when it did not load.
  bool Load(const t::GameData& base = {}) {
    script_.Label("IDLE");
    script_.Wait(1);
    script_.Jump("IDLE");
    t::GameData game = base;
    for (int number : {101000, 101010, 101140, 101240, 102000}) {
      game.messages.push_back({static_cast<uint32_t>(number), "#" + std::to_string(number)});
    }
    game.definitions = {
        {t::VariableScope::kGlobal, 1, 0, kResult, t::VariableType::kInt, {4}, int64_t{-99}},
        {t::VariableScope::kGlobal, 1, 0, kName, t::VariableType::kString, {}, Expr::Str("unset").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kSeen, t::VariableType::kString, {4}, Expr::Str("").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kTurns, t::VariableType::kInt, {}, int64_t{0}},
    };
    game.scripts.push_back({"start.txt", 0, script_.Build()});
    InstallEngineLayers(engine());
    test::FakeFonts* fonts = nullptr;
    engine().cg->fonts.host = test::FakeFonts::Make(&fonts);
    return LoadGame(game);
  }

  // A fresh engine for the next case of a table.
  void Reset() {
    std::destroy_at(&fixture_);
    std::construct_at(&fixture_);
    script_ = {};
    script_.Label("SYSTEM_START");
  }

  t::InstructionBuilder Style() { return script_.Cmd(t::kCmdTextStyleSet); }
  t::InstructionBuilder Query(const Expr& result = Expr::Element(kResult, {Expr::Int(0)})) {
    return script_.Cmd(t::kCmdTextStyleQuery).Arg("result", result);
  }

  int64_t Result(int64_t i = 0) { return ReadIntElement(engine(), kResult, i); }
  std::string Text(uint16_t variable, int64_t element = 0) {
    const std::string* text = ReadStringElement(engine(), variable, element);
    return text != nullptr ? *text : "<none>";
  }
  const FontSlot& Slot(int n) { return engine().cg->fonts.slots.slots.at(static_cast<size_t>(n)); }
  const TextStyle& Style0() { return engine().script->text_style; }

  t::ScriptBuilder script_;
};

// --- TEXTSTYLE ------------------------------------------------------------

TEST_F(TextCommandsTest, StyleSetChangesTheNamedSlotAndMirrorsSlotZeroOnly) {
  Style().Arg("slot", Expr::Int(3)).Arg("colour", Expr::Int(0xFF0000)).Arg("size", Expr::Int(32));
  Style().Arg("colour2", Expr::Int(0x123456)).Arg("gradient", Expr::Int(5)).Arg("antialias", Expr::Int(0));
  ASSERT_TRUE(Load());
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Slot(3).colour1, 0xFF0000);
  EXPECT_EQ(Slot(3).size, 32);
  EXPECT_EQ(engine().cg->fonts.slots.current, 0);
  // Slot 3 left the style alone; slot 0 copied only what it was given.
  const TextStyle& style = Style0();
  EXPECT_EQ(style.colour, 0xFFFFFF);
  EXPECT_EQ(style.size, 20);
  EXPECT_EQ(style.second_colour, 0x123456);
  EXPECT_EQ(style.gradient, 5);
  EXPECT_EQ(style.anti_alias, 0);
  EXPECT_EQ(Slot(0).anti_alias, 0);
}

TEST_F(TextCommandsTest, StyleSetOperatorsAndTheCellSizesTheGlyphsCanHold) {
  struct Step {
    const char* keyword;
    int64_t value;
    AssignOp op;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t colour, size, height;
  };
  const Case cases[] = {
      {"add stops at white", {{"colour", 0xFFFF00, AssignOp::kSet}, {"colour", 0x100, AssignOp::kAdd}}, 0xFFFFFF, 20,
       20},
      {"subtract stops at black", {{"colour", 5, AssignOp::kSubtract}}, 0xFFFFFA, 20, 20},
      {"division by zero keeps the size", {{"size", 0, AssignOp::kDivide}}, 0xFFFFFF, 20, 20},
      {"multiplied height stops at 256", {{"height", 100, AssignOp::kMultiply}}, 0xFFFFFF, 20, 256},
      // Sizes the canvas table and the blits cannot take are brought
      // inside: nothing divides by zero, no table is read past its end.
      {"size 0 becomes 2", {{"size", 0, AssignOp::kSet}}, 0xFFFFFF, 2, 20},
      {"size 1 becomes 2", {{"size", 1, AssignOp::kSet}}, 0xFFFFFF, 2, 20},
      {"height 1 becomes 2", {{"height", 1, AssignOp::kSet}}, 0xFFFFFF, 20, 2},
      {"subtracted below 0 becomes 2", {{"size", 50, AssignOp::kSubtract}}, 0xFFFFFF, 2, 20},
      {"a wide cell raises a flat height", {{"height", 2, AssignOp::kSet}, {"size", 256, AssignOp::kSet}}, 0xFFFFFF,
       256, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const Step& step : c.steps) Style().Arg(step.keyword, Expr::Int(step.value), step.op);
    ASSERT_TRUE(Load());
    Pass();
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(Slot(0).colour1, c.colour);
    EXPECT_EQ(Slot(0).size, c.size);
    EXPECT_EQ(Slot(0).height, c.height);
    EXPECT_EQ(Style0().size, c.size);
    EXPECT_EQ(Style0().height, c.height);
  }
}

TEST_F(TextCommandsTest, StyleSetHoldsSizesEvenWithoutTheTablesRangeChecks) {
  t::GameData game;
  for (int keyword : {9, 10}) game.commands.commands.at(t::kCmdTextStyleSet).keywords.at(keyword).check = 0;
  Style().Arg("size", Expr::Int(100000)).Arg("height", Expr::Int(-7));
  Style().Arg("slot", Expr::Int(1)).Arg("size", Expr::Int(-1)).Arg("height", Expr::Int(1LL << 40));
  ASSERT_TRUE(Load(game));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Slot(0).size, 256);
  EXPECT_EQ(Slot(0).height, 3);
  EXPECT_EQ(Slot(1).size, 2);
  EXPECT_EQ(Slot(1).height, 256);
}

TEST_F(TextCommandsTest, StyleSetChoosesFacesByNumberAndName) {
  struct Case {
    const char* name;
    std::optional<int64_t> font;  // keyword 1
    const char* face;             // keyword 2, or null
    int32_t expected_face;
    const char* report;
  };
  // Slot 2 starts each case on "Variable Sans" (face 1).
  const Case cases[] = {
      {"number 1 is the first face", 1, nullptr, 0, ""},
      {"the face count is the last face", kFaceCount, nullptr, kFaceCount - 1, ""},
      {"number 0 is refused", 0, nullptr, 1, "#101010"},
      {"a number above the count is refused", kFaceCount + 1, nullptr, 1, "#101240"},
      {"a name selects its face", std::nullopt, "Odd Pitch", 2, ""},
      {"an unknown name changes nothing", std::nullopt, "Missing Face", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Style().Arg("slot", Expr::Int(2)).Arg("face", Expr::Str("Variable Sans"));
    t::InstructionBuilder style = Style().Arg("slot", Expr::Int(2));
    if (c.font) style.Arg("font", Expr::Int(*c.font));
    if (c.face != nullptr) style.Arg("face", Expr::Str(c.face));
    ASSERT_TRUE(Load());
    Pass();
    const std::string report = TakeReport();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    EXPECT_EQ(Slot(2).face, c.expected_face);
    EXPECT_EQ(Slot(0).face, 0);
  }
}

TEST_F(TextCommandsTest, StyleSetRefusesASlotThatDoesNotExist) {
  for (int64_t slot : {int64_t{8}, int64_t{-1}, int64_t{1} << 32}) {
    SCOPED_TRACE(slot);
    Reset();
    Style().Arg("slot", Expr::Int(slot)).Arg("colour", Expr::Int(0x000080));
    ASSERT_TRUE(Load());
    Pass();
    EXPECT_TRUE(TakeReport().ends_with("#101000"));
    for (int n = 0; n < kFontSlotCount; ++n) EXPECT_EQ(Slot(n).colour1, 0xFFFFFF) << n;
    EXPECT_EQ(Style0().colour, 0xFFFFFF);
  }
}

// --- TEXTSTYLEINFO ----------------------------------------------------------

TEST_F(TextCommandsTest, StyleQueryAnswersTheFirstKeywordInItsOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Expr>> keywords;
    int64_t expected;
  };
  const Expr one = Expr::Int(1);
  const std::vector<Case> cases = {
      {"anti-alias", {{"antialias", one}}, 1},
      {"colour", {{"colour", one}}, 0xFFFFFF},
      {"second colour starts as none", {{"colour2", one}}, -1},
      {"gradient", {{"gradient", one}}, 1},
      {"rotation", {{"rotation", one}}, 0},
      {"write mode", {{"write_mode", one}}, 0},
      {"size", {{"size", one}}, 20},
      {"height", {{"height", one}}, 20},
      {"bold", {{"bold", one}}, 0},
      {"anti-alias comes before size", {{"size", one}, {"antialias", one}}, 1},
      {"face count", {{"face_count", one}}, kFaceCount},
      {"face count asked with 2 falls through", {{"face_count", Expr::Int(2)}, {"zero", one}}, 0},
      {"face count with 2 falls through to the advance",
       {{"face_count", Expr::Int(2)}, {"advance", one}, {"text", Expr::Str("A")}},
       10},
      // The fake's default face has fixed pitch: half a cell for a byte,
      // a whole cell for a double-byte character.
      {"advance of a byte", {{"advance", one}, {"text", Expr::Str("AB")}}, 10},
      {"advance of a double-byte character", {{"advance", one}, {"text", Expr::Str(Cp932("あA"))}}, 20},
      {"height of a glyph", {{"glyph_height", one}, {"text", Expr::Str("A")}}, 20},
      {"advance without a text", {{"advance", one}}, 0},
      {"script flag of face 3", {{"face_script", one}, {"font", Expr::Int(3)}}, 1},
      {"script flag of the current face", {{"face_script", one}}, 0},
      {"nothing asked", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    t::InstructionBuilder query = Query();
    for (const auto& [keyword, value] : c.keywords) query.Arg(keyword, value);
    ASSERT_TRUE(Load());
    Pass();
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(Result(), c.expected);
  }
}

TEST_F(TextCommandsTest, StyleQueryMeasuresWithTheStyleOfSlotZero) {
  // Slot 0's new cell reaches the style; slot 4's does not.
  Style().Arg("size", Expr::Int(30)).Arg("height", Expr::Int(24));
  Style().Arg("slot", Expr::Int(4)).Arg("size", Expr::Int(60));
  const auto result = [](int i) { return Expr::Element(kResult, {Expr::Int(i)}); };
  Query(result(0)).Arg("advance", Expr::Int(1)).Arg("text", Expr::Str("A"));
  Query(result(1)).Arg("advance", Expr::Int(1)).Arg("text", Expr::Str(Cp932("漢")));
  Query(result(2)).Arg("glyph_height", Expr::Int(1)).Arg("text", Expr::Str(Cp932("漢")));
  ASSERT_TRUE(Load());
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Result(0), 15);
  EXPECT_EQ(Result(1), 30);
  EXPECT_EQ(Result(2), 24);
}

TEST_F(TextCommandsTest, StyleQueryNamesFaces) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Expr>> keywords;
    std::string expected;
    const char* report;
  };
  const Expr one = Expr::Int(1);
  const std::vector<Case> cases = {
      {"face 2", {{"face_name", one}, {"font", Expr::Int(2)}}, "Variable Sans", ""},
      {"the current slot's face", {{"face_name", one}}, Cp932("ＭＳ ゴシック"), ""},
      {"face 0 is refused", {{"face_name", one}, {"font", Expr::Int(0)}}, "unset", "#101010"},
      {"a face above the count is refused",
       {{"face_name", one}, {"font", Expr::Int(kFaceCount + 1)}},
       "unset",
       "#101240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    t::InstructionBuilder query = Query(Expr::Var(kName).As(t::ValueKind::kString));
    for (const auto& [keyword, value] : c.keywords) query.Arg(keyword, value);
    ASSERT_TRUE(Load());
    Pass();
    const std::string report = TakeReport();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    EXPECT_EQ(Text(kName), c.expected);
  }
}

// --- TEXTEND ------------------------------------------------------------

// The writing task (SYSTEM) builds a message and ends it; a reader task of
// lower priority copies the text and its classes every frame.
TEST_F(TextCommandsTest, TextEndKeepsTheMessageReadableUntilTheWritersNextTurn) {
  script_.Cmd(t::kCmdAppendText).Arg("text", Expr::Raw(Cp932("あ") + "A"));
  script_.Line(42);
  const uint32_t end_index = script_.next_index();
  script_.Cmd(t::kCmdTextEnd);
  // Runs only in the writer's next turn.
  script_.Assign(Expr::Var(kTurns), Expr::Var(kTurns) + Expr::Int(1));
  script_.Jump("IDLE");
  script_.Label("READER");
  script_.Assign(Expr::Element(kSeen, {Expr::Int(0)}).As(t::ValueKind::kString), Expr::Var(122).As(t::ValueKind::kString));
  script_.Assign(Expr::Element(kSeen, {Expr::Int(1)}).As(t::ValueKind::kString), Expr::Var(123).As(t::ValueKind::kString));
  script_.Wait(1);
  script_.Jump("READER");
  ASSERT_TRUE(Load());
  AddTask("reader", 1, "READER");

  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(ReadIntElement(engine(), kTurns, 0), 0);
  EXPECT_EQ(Text(kSeen, 0), Cp932("あ") + "A");
  EXPECT_EQ(Text(kSeen, 1), "21E");
  const TaskContext& writer = SystemTask();
  EXPECT_TRUE(writer.pending_text_end);
  EXPECT_EQ(writer.text_end_values[0], static_cast<int32_t>(end_index));
  EXPECT_EQ(writer.text_end_values[1], 42);

  Pass();
  EXPECT_EQ(ReadIntElement(engine(), kTurns, 0), 1);
  EXPECT_EQ(Text(kSeen, 0), "");
  EXPECT_EQ(Text(kSeen, 1), "");
  EXPECT_FALSE(SystemTask().pending_text_end);
}

// Ends of messages with no reset between them, and appends beside a class
// buffer that is fuller than the text: the buffers never run past their
// 8192 bytes, and what does not fit is refused.
TEST_F(TextCommandsTest, MessageBuffersHoldTheirLimits) {
  struct Case {
    const char* name;
    size_t text_bytes;   // one-byte characters appended first
    size_t class_bytes;  // then the class text replaced by this many '1's (0: kept)
    int ending_tasks;    // tasks that end the message in the same frame
    size_t filler;       // then one-byte characters appended to both buffers
    size_t appended;     // then appended by this command
    uint8_t append_command;
    size_t expected_text, expected_classes;
    const char* report;
  };
  const Case cases[] = {
      {"one end after a full text", 8190, 0, 1, 0, 0, 0, 8190, 8191, ""},
      {"further ends find no room", 8190, 0, 3, 0, 0, 0, 8190, 8191, ""},
      {"ends after a replaced class text", 0, 4000, 2, 0, 0, 0, 0, 4002, ""},
      {"an append needs room for its classes", 0, 4000, 0, 0, 4192, t::kCmdAppendText, 0, 4000, "#102000"},
      {"an append that fits both", 0, 4000, 0, 0, 4191, t::kCmdAppendText, 4191, 8191, ""},
      // A value text holds at most 1024 bytes: the buffers are filled
      // nearer their ends first.
      {"a value needs room for its classes", 3000, 4000, 0, 3192, 1000, t::kCmdAppendValueText, 6192, 7192,
       "#102000"},
      {"a value that fits both", 3000, 4000, 0, 3192, 999, t::kCmdAppendValueText, 7191, 8191, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.text_bytes != 0) script_.Cmd(t::kCmdAppendText).Arg("text", Expr::Raw(std::string(c.text_bytes, 'a')));
    if (c.class_bytes != 0) {
      script_.Assign(Expr::Var(123).As(t::ValueKind::kString), Expr::Str(std::string(c.class_bytes, '1')));
    }
    if (c.filler != 0) script_.Cmd(t::kCmdAppendText).Arg("text", Expr::Raw(std::string(c.filler, 'c')));
    if (c.append_command == t::kCmdAppendText) {
      script_.Cmd(c.append_command).Arg("text", Expr::Raw(std::string(c.appended, 'b')));
    } else if (c.append_command == t::kCmdAppendValueText) {
      script_.Cmd(c.append_command).Arg("value", Expr::Str(std::string(c.appended, 'b')));
    }
    if (c.ending_tasks == 0) script_.Jump("IDLE");
    script_.Label("ENDER");
    script_.Cmd(t::kCmdTextEnd);
    script_.Jump("IDLE");
    ASSERT_TRUE(Load());
    // SYSTEM ends the message first, then the other enders.
    for (int k = 1; k < c.ending_tasks; ++k) AddTask("ender" + std::to_string(k), 10 - k, "ENDER");
    Pass();
    const std::string report = TakeReport();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    const TextStyle& style = Style0();
    EXPECT_EQ(style.length, c.expected_text);
    EXPECT_EQ(style.class_length, c.expected_classes);
    EXPECT_EQ(style.text[style.length], '\0');
    EXPECT_EQ(style.classes[style.class_length], '\0');
    if (c.ending_tasks != 0) {
      EXPECT_EQ(style.classes[style.class_length - 1], 'E');
    }
  }
}

}  // namespace
}  // namespace qv
