// Declarations, assignment, the message-text appends, the end of the run and
// the variable commands, run through the interpreter in compiled scripts.
#include "script/declare_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/script_state.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

// Run defines 1000 to 1005 as global integers holding 0 before the script starts, so a variable
// whose declaration is never reached can still be read and compared with 0.
constexpr uint16_t kX = 1000;  // the variables the scripts declare
constexpr uint16_t kY = 1001;
constexpr uint16_t kResult = 1002;

// A test adds instructions to script_, calls Run once, then reads variables, message text and the
// report from the engine. A test that loops over cases has to clear script_ and call Reset for
// each one, or the instructions and state of the previous case would carry over.
class DeclareCommandsTest : public test::InterpreterFixture {
 protected:
  // A script: SYSTEM_START, the test's instructions, then an idle loop.
  t::ScriptBuilder& Script() { return script_; }

  // Runs one pass of the script; false when the game did not load.
  bool Run() {
    // The wait gives the endless loop a point where a pass can stop. The label test also looks
    // this name up, so renaming it changes what that test finds.
    script_.Label("IDLE");
    script_.Wait(1);
    script_.Jump("IDLE");
    t::GameData game;
    // The text of each message is just its number behind a "#", so a test can tell which report
    // was raised by comparing the end of the report, whatever precedes it.
    for (int number : {100010, 107010, 101100, 101110, 101140, 101150, 102000, 102030, 101450, 108220}) {
      game.messages.push_back({static_cast<uint32_t>(number), "#" + std::to_string(number)});
    }
    // The script's own declarations may later change the type and shape of these, as when kY
    // becomes a string.
    for (uint16_t v = kX; v <= 1005; ++v) {
      game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, v, t::VariableType::kInt, {}, int64_t{0}});
    }
    game.scripts.push_back({"start.txt", 0, script_.Build()});
    // The result tells only whether the game loaded. A script that stops on a report or ends the
    // run still gives true, so tests check those separately.
    if (!LoadGame(game)) return false;
    Pass();
    return true;
  }

  // A fresh engine for the next case of a table.
  void Reset() {
    // The fixture is rebuilt in the same storage, so the member stays valid, but a reference
    // obtained earlier through Var must not be used afterwards. script_ is untouched, which lets a
    // test build its script before or after this call.
    std::destroy_at(&fixture_);
    std::construct_at(&fixture_);
  }

  // The pointer is dereferenced without a check, so the number must belong to a variable the
  // engine can find.
  const VariableRecord& Var(int number) { return *FindVariable(engine(), number); }
  // The element is a flat index across all dimensions: the last element of a 3x4 array is 11.
  int64_t Int(int number, int64_t element = 0) { return ReadIntElement(engine(), number, element); }
  double Real(int number, int64_t element = 0) { return ReadRealElement(engine(), number, element); }
  std::string Text(int number, int64_t element = 0) {
    // A null result becomes a visible marker, so a missing element fails a comparison instead of
    // crashing the test.
    const std::string* text = ReadStringElement(engine(), number, element);
    return text != nullptr ? *text : "<none>";
  }
  std::string Message() {
    const TextStyle& m = engine().script->text_style;
    // Built from the stored length, not from a terminator; the terminator has its own check in the
    // character class test.
    return std::string(m.text.data(), m.length);
  }
  std::string Classes() {
    const TextStyle& m = engine().script->text_style;
    // The classes have a length of their own, because a double-byte character takes two bytes of
    // text but one class.
    return std::string(m.classes.data(), m.class_length);
  }

  // The name operand carries the shape as well: a plain variable declares a single value, while
  // the subscripts of an element expression are read as dimension sizes.
  void Declare(uint8_t command, const Expr& name, const Expr& value) {
    script_.Cmd(command).Arg("name", name).Arg("value", value);
  }
  void DeclareInt(uint16_t number, std::initializer_list<Expr> dims, int64_t value) {
    // With no dimensions the name must be a plain variable, not an element with an empty subscript
    // list. Dimensions {2, 3} declare six elements, all filled with the value.
    Declare(t::kCmdDeclareInt, dims.size() == 0 ? Expr::Var(number) : Expr::Element(number, dims), Expr::Int(value));
  }
  void DeclareStr(uint16_t number, std::initializer_list<Expr> dims, const std::string& value) {
    Declare(t::kCmdDeclareString, dims.size() == 0 ? Expr::Var(number) : Expr::Element(number, dims), Expr::Str(value));
  }

  t::ScriptBuilder script_;
};

// --- declarations -------------------------------------------------------

struct DeclarationCase {
  // One declaration and the record it must leave. element_count is the product of dims, 3 * 4 = 12
  // for example, and 1 when there are none.
  const char* name;
  uint8_t command;
  std::vector<int64_t> dims;
  Expr value;
  VariableType type;
  uint64_t element_count;
};

TEST_F(DeclareCommandsTest, DeclarationsShapeAndFillTheVariable) {
  // The operands 3 and 2 are both integers, so the division gives 1 before the result is
  // converted, and the real elements hold 1.0 rather than 1.5.
  const DeclarationCase cases[] = {
      {"int without brackets", t::kCmdDeclareInt, {}, Expr::Int(5), VariableType::kInt, 1},
      {"int 3x4", t::kCmdDeclareInt, {3, 4}, Expr::Int(-2), VariableType::kInt, 12},
      {"real from integer arithmetic", t::kCmdDeclareReal, {2}, Expr::Int(3) / Expr::Int(2), VariableType::kReal, 2},
      {"real", t::kCmdDeclareReal, {2, 2, 2}, Expr::Real(1.5), VariableType::kReal, 8},
      {"string", t::kCmdDeclareString, {3}, Expr::Str("ab") + Expr::Str("c"), VariableType::kString, 3},
  };
  for (const DeclarationCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = {};
    script_.Label("SYSTEM_START");
    std::vector<Expr> dims;
    for (int64_t d : c.dims) dims.push_back(Expr::Int(d));
    Declare(c.command, dims.empty() ? Expr::Var(kX) : Expr::Element(kX, dims), c.value);
    // Only the engine is replaced here; the script built just above survives and is loaded by Run.
    Reset();
    ASSERT_TRUE(Run());
    EXPECT_EQ(TakeReport(), "");
    const VariableRecord& x = Var(kX);
    EXPECT_EQ(x.type, c.type);
    ASSERT_EQ(x.dimension_count, static_cast<int8_t>(c.dims.size()));
    for (size_t i = 0; i < c.dims.size(); ++i) EXPECT_EQ(x.dims[i], c.dims[i]);
    EXPECT_EQ(x.element_count, c.element_count);
    // Checking the last element shows that the fill reached the end of the array, for example
    // index 11 of the 3x4 case.
    const int64_t last = static_cast<int64_t>(c.element_count) - 1;
    switch (c.type) {
      // The dimensions tell apart the two cases that share a type: the integer without brackets
      // holds 5 and the 3x4 one -2. The reals are separated the same way.
      case VariableType::kInt: EXPECT_EQ(Int(kX, last), c.dims.empty() ? 5 : -2); break;
      case VariableType::kReal: EXPECT_EQ(Real(kX, last), c.dims.size() == 1 ? 1.0 : 1.5); break;
      default: EXPECT_EQ(Text(kX, last), "abc"); break;
    }
  }
}

TEST_F(DeclareCommandsTest, DimensionsComeFromExpressionsAndSystemVariablesCanBeDeclared) {
  script_.Label("SYSTEM_START");
  DeclareInt(kY, {}, 3);
  // kY already holds 3 when this runs, so the dimensions are 3 + 1 = 4 and 3, giving 12 elements.
  // Declaring kY later would change the shape.
  Declare(t::kCmdDeclareInt, Expr::Element(kX, {Expr::Var(kY) + Expr::Int(1), Expr::Var(kY)}), Expr::Int(7));
  DeclareInt(998, {Expr::Int(4)}, 9);
  ASSERT_TRUE(Run());
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Var(kX).element_count, 12u);
  EXPECT_EQ(Var(kX).dims[0], 4u);
  EXPECT_EQ(Var(998).type, VariableType::kInt);
  EXPECT_EQ(Var(998).element_count, 4u);
}

TEST_F(DeclareCommandsTest, RefusedShapesReportAndKeepTheVariable) {
  struct Case {
    std::initializer_list<Expr> dims;
    const char* report;
  };
  // A zero or negative dimension gives one report, even when a valid dimension comes before it.
  // The last case has two positive dimensions but asks for 2001 * 2000 = 4,002,000 elements, and
  // gets a different report.
  const Case cases[] = {
      {{Expr::Int(0)}, "#101110"},
      {{Expr::Int(5), Expr::Int(-1)}, "#101110"},
      {{Expr::Int(2001), Expr::Int(2000)}, "#101100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    // A valid array of two comes first, so there is a shape and a value that the refused
    // declaration could damage.
    DeclareInt(kX, {Expr::Int(2)}, 4);
    DeclareInt(kX, c.dims, 1);
    DeclareInt(kY, {}, 1);  // not reached: the report ends the run
    ASSERT_TRUE(Run());
    EXPECT_TRUE(TakeReport().ends_with(c.report));
    EXPECT_EQ(Var(kX).dimension_count, 1);
    EXPECT_EQ(Var(kX).dims[0], 2u);
    // The second case offers 5 as a valid first dimension; finding 2 and 0 here shows that no part
    // of a refused shape was stored.
    EXPECT_EQ(Var(kX).dims[1], 0u);
    EXPECT_EQ(Int(kX, 1), 4);
    EXPECT_EQ(Int(kY), 0);
  }
}

// --- assignment -----------------------------------------------------------

TEST_F(DeclareCommandsTest, EveryOperatorOnIntegerAndRealElements) {
  struct Case {
    // The operator number is also the index of the element it works on, so every result starts
    // from the declared value and none feeds into the next.
    uint8_t op;
    int64_t int_result;
    double real_result;  // 7.5 op 2.0
  };
  // The integers compute 7 op 3. Division drops the fraction, 7 / 3 = 2, and the last four results
  // match remainder (1), and (3), or (7) and exclusive or (4). The real result is a placeholder
  // for operators above 4, which are not run on reals.
  const Case cases[] = {
      {0, 3, 2.0}, {1, 10, 9.5}, {2, 4, 5.5}, {3, 21, 15.0}, {4, 2, 3.75},
      {5, 1, 0}, {6, 3, 0}, {7, 7, 0}, {8, 4, 0},
  };
  script_.Label("SYSTEM_START");
  DeclareInt(kX, {Expr::Int(9)}, 7);
  Declare(t::kCmdDeclareReal, Expr::Element(kY, {Expr::Int(5)}), Expr::Real(7.5));
  for (const Case& c : cases) {
    script_.Assign(Expr::Element(kX, {Expr::Int(c.op)}), Expr::Int(3), static_cast<t::AssignOp>(c.op));
    if (c.op <= 4) {
      // The element has to be marked as real for the expression, while the integer 2 is converted
      // on assignment. The results, such as 7.5 / 2 = 3.75, are exact in binary, so they can be
      // compared for equality.
      script_.Assign(Expr::Element(kY, {Expr::Int(c.op)}).As(t::ValueKind::kReal), Expr::Int(2),
                     static_cast<t::AssignOp>(c.op));
    }
  }
  ASSERT_TRUE(Run());
  EXPECT_EQ(TakeReport(), "");
  for (const Case& c : cases) {
    EXPECT_EQ(Int(kX, c.op), c.int_result) << int{c.op};
    if (c.op <= 4) {
      EXPECT_EQ(Real(kY, c.op), c.real_result) << int{c.op};
    }
  }
}

TEST_F(DeclareCommandsTest, ElementsOutsideTheVariableAndZeroDivisorsChangeNothing) {
  struct Case {
    int64_t index;
    uint8_t op;
    int64_t value;
    const char* report;  // an index outside the variable is refused when it is evaluated
  };
  // The array has three elements, so 3 is just past the end and -1 just before the start. The
  // other two cases use valid elements but divide by zero, once with operator 4 and once with 5.
  const Case cases[] = {{3, 1, 1, "#107010"}, {-1, 0, 1, "#107010"}, {0, 4, 0, ""}, {1, 5, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    DeclareInt(kX, {Expr::Int(3)}, 5);
    script_.Assign(Expr::Element(kX, {Expr::Int(c.index)}), Expr::Int(c.value), static_cast<t::AssignOp>(c.op));
    ASSERT_TRUE(Run());
    EXPECT_TRUE(TakeReport().ends_with(c.report));
    // Comparing the whole vector also catches a write that landed in a neighbouring element.
    EXPECT_EQ(Var(kX).ints, (std::vector<int64_t>{5, 5, 5}));
  }
}

TEST_F(DeclareCommandsTest, WholeVariablesTakeTheValueInEveryElement) {
  script_.Label("SYSTEM_START");
  DeclareInt(kX, {Expr::Int(2), Expr::Int(2)}, 0);
  Declare(t::kCmdDeclareReal, Expr::Element(kY, {Expr::Int(3)}), Expr::Real(0));
  DeclareStr(kResult, {Expr::Int(2)}, "");
  script_.Assign(Expr::Whole(kX), Expr::Int(9), t::AssignOp::kAdd);  // the operator is not used
  script_.Assign(Expr::Whole(kY), Expr::Real(0.25));
  script_.Assign(Expr::Whole(kResult), Expr::Str("all"));
  script_.Assign(Expr::Whole(15), Expr::Int(0));  // a whole system variable: nothing
  ASSERT_TRUE(Run());
  EXPECT_EQ(TakeReport(), "");
  // The full vectors are compared, so a fill that stopped after the first row or changed the
  // element count would fail.
  EXPECT_EQ(Var(kX).ints, (std::vector<int64_t>{9, 9, 9, 9}));
  EXPECT_EQ(Var(kY).reals, (std::vector<double>{0.25, 0.25, 0.25}));
  EXPECT_EQ(Var(kResult).strings, (std::vector<std::string>{"all", "all"}));
}

TEST_F(DeclareCommandsTest, StringAssignAppendAndTheirLimits) {
  const Expr tail = Expr::Str("xyz");
  // The size comes from the expression, not from its three characters of text. A string of room -
  // 1 bytes brings the sum to one below the slot size and the append is made; at room bytes the
  // sum equals the slot size and it is not.
  const size_t room = kStringSlotBytes - tail.size();  // length + compiled length must stay below this
  script_.Label("SYSTEM_START");
  DeclareStr(kX, {Expr::Int(4)}, "");
  script_.Assign(Expr::Element(kX, {Expr::Int(0)}).As(t::ValueKind::kString), Expr::Str("ab"));
  script_.Assign(Expr::Element(kX, {Expr::Int(0)}).As(t::ValueKind::kString), Expr::Str("cd"), t::AssignOp::kAdd);
  script_.Assign(Expr::Element(kX, {Expr::Int(1)}).As(t::ValueKind::kString), Expr::Str(std::string(room - 1, 'a')));
  script_.Assign(Expr::Element(kX, {Expr::Int(1)}).As(t::ValueKind::kString), tail, t::AssignOp::kAdd);
  script_.Assign(Expr::Element(kX, {Expr::Int(2)}).As(t::ValueKind::kString), Expr::Str(std::string(room, 'a')));
  // The append that does not fit leaves the element as it was and lets the script go on: the
  // assignments to element 3 below still take effect.
  script_.Assign(Expr::Element(kX, {Expr::Int(2)}).As(t::ValueKind::kString), tail, t::AssignOp::kAdd);
  // The element appended to itself.
  script_.Assign(Expr::Element(kX, {Expr::Int(3)}).As(t::ValueKind::kString), Expr::Str("q"));
  // Source and target are the same string here, so the append must not lose its source while it
  // changes the target.
  script_.Assign(Expr::Element(kX, {Expr::Int(3)}).As(t::ValueKind::kString),
                 Expr::Element(kX, {Expr::Int(3)}).As(t::ValueKind::kString), t::AssignOp::kAdd);
  // Strings have no subtraction. This raises the report and ends the run, so it has to follow
  // every assignment whose result is checked.
  script_.Assign(Expr::Element(kX, {Expr::Int(0)}).As(t::ValueKind::kString), Expr::Str("cd"), t::AssignOp::kSubtract);
  script_.Assign(Expr::Element(kX, {Expr::Int(0)}).As(t::ValueKind::kString), Expr::Str("not reached"));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(TakeReport().ends_with("#101140"));
  EXPECT_EQ(Text(kX, 0), "abcd");
  EXPECT_EQ(Text(kX, 1), std::string(room - 1, 'a') + "xyz");
  EXPECT_EQ(Text(kX, 2), std::string(room, 'a'));
  EXPECT_EQ(Text(kX, 3), "qq");
}

TEST_F(DeclareCommandsTest, SystemVariablesApplyTheirWriteEffects) {
  script_.Label("SYSTEM_START");
  DeclareInt(kX, {Expr::Int(2)}, 10);
  // 50 writes the integer element it references, with the operator.
  script_.Assign(Expr::Element(50, {Expr::Element(kX, {Expr::Int(1)}, t::VarPrefix::kRef)}), Expr::Int(7),
                 t::AssignOp::kAdd);
  script_.Assign(Expr::Var(10).As(t::ValueKind::kReal), Expr::Real(1.0));  // a real without effect: ignored
  script_.Assign(Expr::Var(2), Expr::Int(1));  // read-only
  script_.Assign(Expr::Element(kX, {Expr::Int(0)}), Expr::Int(99));  // not reached
  ASSERT_TRUE(Run());
  EXPECT_TRUE(TakeReport().ends_with("#101150"));
  // Element 1 was changed through the reference, 10 + 7 = 17. Element 0 keeps 10 because the
  // report stopped the script before the last assignment.
  EXPECT_EQ(Var(kX).ints, (std::vector<int64_t>{10, 17}));
}

TEST_F(DeclareCommandsTest, SystemVariablesThatRefuseTheAssignment) {
  struct Case {
    const char* name;
    Expr target;
    Expr value;
    const char* report;
  };
  const Case cases[] = {
      {"read-only integer", Expr::Var(13), Expr::Int(1), "#101150"},
      {"read-only string", Expr::Var(103).As(t::ValueKind::kString), Expr::Str("x"), "#101150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    // Run defined kY as an integer, so this declaration changes its type too. The second
    // declaration would overwrite the text if the script carried on after the refused assignment.
    DeclareStr(kY, {}, "kept");
    script_.Assign(c.target, c.value);
    DeclareStr(kY, {}, "not reached");
    ASSERT_TRUE(Run());
    const std::string report = TakeReport();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    EXPECT_EQ(Text(kY), "kept");
  }
}

// --- message text ---------------------------------------------------------

TEST_F(DeclareCommandsTest, AppendedTextKeepsItsCharacterClasses) {
  script_.Label("SYSTEM_START");
  // The literal is split before the b because a hexadecimal escape takes in every hex digit that
  // follows it.
  script_.Cmd(t::kCmdAppendText).Arg("text", Expr::Raw("a\x82\xa0" "b"));
  script_.Cmd(t::kCmdAppendValueText).Arg("value", Expr::Int(-12));
  script_.Cmd(t::kCmdAppendValueText).Arg("value", Expr::Real(1.5));
  // Value text is filtered on the way in: the tab, 0x7f and the single byte 0xb1 each become a
  // space, while the double-byte character and the tilde pass unchanged.
  script_.Cmd(t::kCmdAppendValueText).Arg("value", Expr::Str("\t\x82\xa2~\x7f\xb1"));
  ASSERT_TRUE(Run());
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Message(), "a\x82\xa0" "b-121.500000 \x82\xa2~  ");
  // One digit per character, 1 for a single byte and 2 for a double-byte pair. The groups follow
  // the four appends: 3, 3, 8 and 5 classes, so 19 classes stand for 21 bytes of text.
  EXPECT_EQ(Classes(), "121" "111" "11111111" "1" "2" "1" "11");
  EXPECT_EQ(engine().script->text_style.text[Message().size()], '\0');
}

TEST_F(DeclareCommandsTest, MessageTextLimits) {
  struct Case {
    const char* name;
    size_t first;  // bytes of text already there
    uint8_t command;
    size_t added;
    const char* report;
  };
  // The two commands have limits one byte apart: 190 + 8000 = 8190 is accepted for plain text,
  // while a value may only bring the total to 7165 + 1024 = 8189. A value over 1024 bytes is
  // refused even when the message is empty.
  const Case cases[] = {
      {"text to 8190 fits", 190, t::kCmdAppendText, 8000, ""},
      {"text to 8191 refused", 191, t::kCmdAppendText, 8000, "#102000"},
      {"value to 8189 fits", 7165, t::kCmdAppendValueText, 1024, ""},
      {"value to 8190 refused", 7166, t::kCmdAppendValueText, 1024, "#102000"},
      {"value above 1024 refused", 0, t::kCmdAppendValueText, 1025, "#102030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    script_.Cmd(t::kCmdAppendText).Arg("text", Expr::Raw(std::string(c.first, 'a')));
    if (c.command == t::kCmdAppendText) {
      script_.Cmd(c.command).Arg("text", Expr::Raw(std::string(c.added, 'b')));
    } else {
      script_.Cmd(c.command).Arg("value", Expr::Str(std::string(c.added, 'b')));
    }
    ASSERT_TRUE(Run());
    const std::string report = TakeReport();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    // A refused append adds nothing, not even the part that would have fitted.
    EXPECT_EQ(Message().size(), *c.report == '\0' ? c.first + c.added : c.first);
    // The text is plain ASCII, so there is one class per byte and both lengths must agree.
    EXPECT_EQ(Classes().size(), Message().size());
  }
}

// --- the run, switches, frame rate ---------------------------------------

TEST_F(DeclareCommandsTest, EndStopsTheRunAndSetsTheRestartValue) {
  struct Case {
    bool given;
    int64_t value;
    bool restart;
  };
  // Without the operand no restart is asked for. Otherwise the low byte decides: 0x100 has a low
  // byte of 0 and does not restart, while 1 and 2 both do.
  for (const Case& c : {Case{false, 0, false}, Case{true, 1, true}, Case{true, 0x100, false}, Case{true, 2, true}}) {
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    DeclareInt(kX, {}, 1);
    if (c.given) {
      script_.Cmd(t::kCmdEnd).Arg("restart", Expr::Int(c.value));
    } else {
      script_.Cmd(t::kCmdEnd);
    }
    DeclareInt(kX, {}, 2);
    ASSERT_TRUE(Run());
    // Run adds its idle loop after the end command, but the quit flag is set within the single
    // pass.
    EXPECT_TRUE(engine().run.flags.quit);
    EXPECT_EQ(engine().run.flags.restart, c.restart) << c.value;
    EXPECT_EQ(Int(kX), 1);  // nothing runs after the end
  }
}

TEST_F(DeclareCommandsTest, SwitchesFrameRateAndCommandsThatDoNothing) {
  script_.Label("SYSTEM_START");
  // Switch 2 is left out on purpose: it must keep its value of 1 while its neighbour is changed.
  script_.Cmd(t::kCmdCommandSwitches).Arg("cmd1", Expr::Int(0)).Arg("cmd97", Expr::Int(0x102));
  script_.Cmd(t::kCmdFrameRate).Arg("fps", Expr::Int(30)).Arg("skip", Expr::Int(0));
  for (uint8_t nop : {t::kCmdNop15, t::kCmdNop, t::kCmdNop99, t::kCmdNop101}) script_.Cmd(nop);
  // Reaching this declaration shows that the four commands before it neither stop the script nor
  // upset the reading of what follows.
  DeclareInt(kX, {}, 1);
  ASSERT_TRUE(Run());
  EXPECT_EQ(TakeReport(), "");
  const auto& switches = engine().script->declare.command_switches;
  EXPECT_EQ(switches[1], 0);
  EXPECT_EQ(switches[2], 1);
  EXPECT_EQ(switches[97], 2);  // the low byte
  EXPECT_EQ(engine().frame.rate.frames_per_second, 30);
  EXPECT_EQ(engine().frame.rate.skipping_allowed, 0);
  EXPECT_EQ(Int(kX), 1);
}

// --- label test and variable info -----------------------------------------

TEST_F(DeclareCommandsTest, LabelExistsAnswersIntoIntegerOrRealResults) {
  script_.Label("SYSTEM_START");
  // The elements start at 7, which is neither possible answer, so a written 0 differs from an
  // untouched element.
  DeclareInt(kX, {Expr::Int(3)}, 7);
  Declare(t::kCmdDeclareReal, Expr::Var(kY), Expr::Real(7));
  DeclareStr(kResult, {}, "");
  // The answer is written only when the test keyword is present; run decides whether the command
  // gets it.
  const auto test = [&](const char* label, const Expr& result, bool run) {
    auto cmd = script_.Cmd(t::kCmdLabelExists);
    cmd.Arg("label", Expr::Str(label)).Arg("result", result);
    if (run) cmd.Arg("test", Expr::Int(1));
  };
  test("IDLE", Expr::Element(kX, {Expr::Int(0)}), true);
  test("NOWHERE", Expr::Element(kX, {Expr::Int(1)}), true);
  test("IDLE", Expr::Element(kX, {Expr::Int(2)}), false);  // no test keyword: untouched
  test("IDLE", Expr::Var(kY).As(t::ValueKind::kReal), true);
  // A string cannot take the answer, so this call raises the report and ends the script. It must
  // stay last.
  test("IDLE", Expr::Var(kResult).As(t::ValueKind::kString), true);
  ASSERT_TRUE(Run());
  EXPECT_TRUE(TakeReport().ends_with("#101140"));
  EXPECT_EQ(Var(kX).ints, (std::vector<int64_t>{1, 0, 7}));
  EXPECT_EQ(Real(kY), 1.0);
}

// One question to the variable info command: keyword selects what is asked, and more holds extra
// operands such as the value to find or the start and end of the range.
struct InfoCase {
  const char* name;
  const char* keyword;
  Expr keyword_value;
  Expr source;
  int64_t answer;
  std::vector<std::pair<const char*, Expr>> more = {};
};

// The find cases show that a search covers the first dimension, not all elements. The array is
// int[2][3], so the range is elements 0 and 1: the 5 at element 1 is found, but looking for 0 from
// start 2 answers -1 although element 2 holds 0. A start beyond the end also answers -1.
TEST_F(DeclareCommandsTest, VariableInfoAnswers) {
  const Expr ints = Expr::Var(kX);
  const Expr text0 = Expr::Element(kY, {Expr::Int(0)}).As(t::ValueKind::kString);
  const Expr text1 = Expr::Element(kY, {Expr::Int(1)}).As(t::ValueKind::kString);
  // Lengths count characters, so the four bytes of text1 give 3, and a double-byte code has its
  // lead byte on top, 0x82A0. For the smallest string, "b" at index 2 comes before "c", "z" and
  // the double-byte text. The end index is inclusive, since start 1 and end 1 still answer 1, and
  // an end of 50 is cut to the last index, 3.
  const InfoCase cases[] = {
      {"type int", "type", Expr::Int(1), ints, 1},
      {"type string", "type", Expr::Int(1), text0, 3},
      {"dimension count", "dim_count", Expr::Int(1), ints, 2},
      {"dimension 2", "dim2", Expr::Int(1), ints, 3},
      {"unused dimension", "dim8", Expr::Int(1), ints, 0},
      {"kind single", "char_kind", Expr::Int(1), text0, 1},
      {"kind double", "char_kind", Expr::Int(1), text1, 2},
      {"characters", "length", Expr::Int(1), text1, 3},
      {"code single", "char_code", Expr::Int(1), text0, 'z'},
      {"code double", "char_code", Expr::Int(1), text1, 0x82A0},
      {"find int", "find", Expr::Int(1), ints, 1, {{"int_value", Expr::Int(5)}}},
      {"find int absent", "find", Expr::Int(1), ints, -1, {{"int_value", Expr::Int(6)}}},
      {"find from start", "find", Expr::Int(1), ints, -1, {{"int_value", Expr::Int(5)}, {"start", Expr::Int(2)}}},
      {"find start at the end", "find", Expr::Int(1), ints, -1, {{"int_value", Expr::Int(0)}, {"start", Expr::Int(2)}}},
      {"find start beyond", "find", Expr::Int(1), ints, -1, {{"int_value", Expr::Int(0)}, {"start", Expr::Int(9)}}},
      {"find real", "find", Expr::Int(1), Expr::Var(1003).As(t::ValueKind::kReal), 2, {{"real_value", Expr::Int(4)}}},
      {"find text", "find", Expr::Int(1), text0, 2, {{"text", Expr::Str("b")}}},
      {"smallest", "min_index", Expr::Int(1), text0, 2},
      {"smallest from 3", "min_index", Expr::Int(1), text0, 3, {{"start", Expr::Int(3)}}},
      {"smallest of one", "min_index", Expr::Int(1), text0, 1, {{"start", Expr::Int(1)}, {"end", Expr::Int(1)}}},
      {"smallest, end held to the last", "min_index", Expr::Int(1), text0, 3,
       {{"start", Expr::Int(3)}, {"end", Expr::Int(50)}}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    // kX: int[2][3] = 0 with element 1 = 5; kY: strings "z", "\x82\xa0ab", "b", "c".
    DeclareInt(kX, {Expr::Int(2), Expr::Int(3)}, 0);
    // Subscripts 0 and 1 address flat element 0 * 3 + 1 = 1, the index the find case expects.
    script_.Assign(Expr::Element(kX, {Expr::Int(0), Expr::Int(1)}), Expr::Int(5));
    DeclareStr(kY, {Expr::Int(4)}, "z");
    script_.Assign(Expr::Element(kY, {Expr::Int(1)}).As(t::ValueKind::kString), Expr::Str("\x82\xa0" "ab"));
    script_.Assign(Expr::Element(kY, {Expr::Int(2)}).As(t::ValueKind::kString), Expr::Str("b"));
    script_.Assign(Expr::Element(kY, {Expr::Int(3)}).As(t::ValueKind::kString), Expr::Str("c"));
    Declare(t::kCmdDeclareReal, Expr::Element(1003, {Expr::Int(3)}), Expr::Real(0.5));
    script_.Assign(Expr::Element(1003, {Expr::Int(2)}).As(t::ValueKind::kReal), Expr::Real(4.0));
    // No case expects 99, so a command that failed to write its result cannot pass.
    DeclareInt(kResult, {}, 99);
    auto cmd = script_.Cmd(t::kCmdVariableInfo);
    cmd.Arg("source", c.source).Arg("result", Expr::Var(kResult)).Arg(c.keyword, c.keyword_value);
    for (const auto& [keyword, value] : c.more) cmd.Arg(keyword, value);
    ASSERT_TRUE(Run());
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(Int(kResult), c.answer);
  }
}

TEST_F(DeclareCommandsTest, VariableInfoErrors) {
  struct Case {
    const char* keyword;
    bool on_string;
    const char* report;
  };
  // char_kind is asked of a string and the other two of an integer; both of those give the same
  // report, since they need a string source.
  for (const Case& c : {Case{"char_kind", true, "#101450"}, Case{"length", false, "#108220"},
                        Case{"char_code", false, "#108220"}}) {
    SCOPED_TRACE(c.keyword);
    script_ = {};
    Reset();
    script_.Label("SYSTEM_START");
    DeclareStr(kY, {}, "");
    DeclareInt(kResult, {}, 99);
    script_.Cmd(t::kCmdVariableInfo)
        .Arg("source", c.on_string ? Expr::Var(kY).As(t::ValueKind::kString) : Expr::Var(kResult))
        .Arg("result", Expr::Var(kResult))
        .Arg(c.keyword, Expr::Int(1));
    ASSERT_TRUE(Run());
    EXPECT_TRUE(TakeReport().ends_with(c.report));
    // The result keeps its 99, so a failed question writes no partial or default answer.
    EXPECT_EQ(Int(kResult), 99);
  }
}

}  // namespace
}  // namespace qv
