/*
 * Builds short scripts through ScriptBuilder's chained calls and inspects the instructions and
 * labels that Build returns. IF and LOOP name places further on that are unknown when they are
 * added, so the tests look at the finished script, where jump targets are instruction indices kept
 * in the arguments' length_field. The numbers beside the calls are those indices. Other tests
 * cover misuse, the keyword numbers of calls and returns, and source lines.
 */
#include "tools/script_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/command_numbers.h"

namespace qv::tools {
namespace {

// Uses at() and value(), so a missing instruction, argument or target throws and fails the test
// instead of reading past the end.
uint32_t Target(const BuiltScript& s, size_t instruction, size_t descriptor) {
  return s.image.instructions.at(instruction).args.at(descriptor).length_field.value();
}

std::vector<int> Commands(const BuiltScript& s) {
  std::vector<int> out;
  for (const auto& i : s.image.instructions) out.push_back(i.command);
  return out;
}

// ElseIf and Else each add two instructions: 45, which ends the branch before by jumping to the
// block's end, and 11, the next test. A failed test must therefore go to the 11 and not to the 45
// before it, which is why the IF's target is 3 and not 2.
TEST(ScriptBuilderTest, IfElseIfElseTargets) {
  ScriptBuilder s;
  s.If(Expr::Var(1000) == Expr::Int(1));  // 0
  s.Wait(1);                              // 1
  s.ElseIf(Expr::Var(1000) == Expr::Int(2));  // 2: jump to end, 3: test
  s.Wait(2);                                  // 4
  s.Else();                                   // 5: jump to end, 6: empty test
  s.Wait(3);                                  // 7
  s.EndIf();                                  // 8
  BuiltScript b = s.Build();
  EXPECT_EQ(Commands(b), (std::vector<int>{44, 104, 45, 11, 104, 45, 11, 104, 48}));
  EXPECT_EQ(Target(b, 0, 1), 3u);  // IF's else: the ELSE-IF test
  EXPECT_EQ(Target(b, 0, 2), 8u);  // IF's block end
  EXPECT_EQ(Target(b, 3, 1), 6u);  // ELSE-IF's next test: the ELSE
  EXPECT_TRUE(b.image.instructions[6].args.empty());
  // Targets carry no expression, and their keywords are not the condition's.
  EXPECT_TRUE(b.image.instructions[0].args[1].expression.empty());
  EXPECT_EQ(b.image.instructions[0].args[1].keyword, 1);
  EXPECT_EQ(b.image.instructions[0].args[2].keyword, 2);
}

TEST(ScriptBuilderTest, IfWithoutElseLeavesElseZero) {
  ScriptBuilder s;
  s.If(Expr::Int(0)).Wait(1).EndIf();
  s.If(Expr::Int(0)).ElseIf(Expr::Int(1)).EndIf();
  BuiltScript b = s.Build();
  // There is no further branch, so the else target is 0 and the block end at 2 is still given.
  EXPECT_EQ(Target(b, 0, 1), 0u);
  EXPECT_EQ(Target(b, 0, 2), 2u);
  // The second IF is instruction 3, its closing jump 4, the ELSE-IF test 5 and END-IF 6.
  EXPECT_EQ(Target(b, 3, 1), 5u);  // second IF: else is the ELSE-IF test at 5
  EXPECT_EQ(Target(b, 5, 1), 0u);  // last test: no further branch
  EXPECT_EQ(Target(b, 3, 2), 6u);
}

TEST(ScriptBuilderTest, NestedLoopsAndLabelDepths) {
  ScriptBuilder s;
  // A label adds no instruction. It takes the index of the next one and the number of IFs and
  // LOOPs open at that point.
  s.Label("TOP");                  // depths 0, 0 at 0
  s.Loop(Expr::Int(3));            // 0
  s.If(Expr::Int(1));              // 1
  s.Loop(Expr::Int(-1));           // 2
  s.Label("INNER");                // at 3, IF 1, loop 2
  s.Break(2);                      // 3
  s.EndLoop();                     // 4
  s.EndIf();                       // 5
  s.Continue();                    // 6
  s.EndLoop();                     // 7
  s.Label("AFTER");                // at 8
  BuiltScript b = s.Build();
  // The outer LOOP must find its own END-LOOP at 7, not the inner one at 4.
  EXPECT_EQ(Target(b, 0, 1), 7u);
  EXPECT_EQ(Target(b, 2, 1), 4u);
  EXPECT_EQ(Target(b, 1, 2), 5u);
  ASSERT_EQ(b.labels.size(), 3u);
  struct Expected {
    const char* name;
    uint32_t at;
    uint8_t if_depth, loop_depth;
  };
  // AFTER lies at 8, one past the last instruction, and its depths are back at 0 because all
  // blocks are closed.
  const Expected expected[] = {{"TOP", 0, 0, 0}, {"INNER", 3, 1, 2}, {"AFTER", 8, 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.labels[i].name, expected[i].name);
    EXPECT_EQ(b.labels[i].instruction, expected[i].at);
    EXPECT_EQ(b.labels[i].if_depth, expected[i].if_depth);
    EXPECT_EQ(b.labels[i].loop_depth, expected[i].loop_depth);
  }
  // BREAK 2 names its levels; CONTINUE 1 leaves the default.
  EXPECT_EQ(b.image.instructions[3].args.size(), 1u);
  EXPECT_TRUE(b.image.instructions[6].args.empty());
}

TEST(ScriptBuilderTest, MisuseIsRefused) {
  struct Case {
    const char* what;
    void (*build)(ScriptBuilder&);
  };
  // The lambdas capture nothing, so they convert to plain function pointers. An open IF or LOOP is
  // no mistake until Build is called, so those two cases call it.
  const Case cases[] = {
      {"END-IF alone", [](ScriptBuilder& s) { s.EndIf(); }},
      {"END-LOOP alone", [](ScriptBuilder& s) { s.EndLoop(); }},
      {"ELSE outside IF", [](ScriptBuilder& s) { s.Else(); }},
      {"END-IF closing a loop", [](ScriptBuilder& s) { s.Loop(Expr::Int(1)).EndIf(); }},
      {"ELSE after ELSE", [](ScriptBuilder& s) { s.If(Expr::Int(1)).Else().Else(); }},
      {"label twice", [](ScriptBuilder& s) { s.Label("A").Label("A"); }},
      {"unknown keyword", [](ScriptBuilder& s) { s.Cmd(kCmdWait).Arg("nonsense", Expr::Int(1)); }},
      {"open IF", [](ScriptBuilder& s) { s.If(Expr::Int(1)).Build(); }},
      {"open LOOP", [](ScriptBuilder& s) { s.Loop(Expr::Int(1)).Build(); }},
  };
  for (const Case& c : cases) {
    // A fresh builder for each case, so that blocks left open by one do not affect the next.
    ScriptBuilder s;
    EXPECT_THROW(c.build(s), std::invalid_argument) << c.what;
  }
}

TEST(ScriptBuilderTest, CallAndReturnKeywordsAndInfoWord) {
  ScriptBuilder s;
  s.Call("SUB", {{Expr::Int(1), Expr::Int(2)}, {Expr::Real(0.5)}, {Expr::Str("x")}});
  s.Return({{Expr::Int(9)}, {}, {Expr::Str("r")}});
  BuiltScript b = s.Build();
  const auto& call = b.image.instructions[0];
  // The info word is encoded from the numbers of integer, real and string arguments: two, one and
  // one.
  EXPECT_EQ(call.info, EncodeCallInfoWord(2, 1, 1));
  std::vector<int> keywords, eval_types;
  for (const auto& a : call.args) {
    keywords.push_back(a.keyword);
    eval_types.push_back(a.eval_type);
  }
  // Keyword 0 is the label. The integers count from 1, the reals from 17 and the strings from 33,
  // so the second integer gets 2.
  EXPECT_EQ(keywords, (std::vector<int>{0, 1, 2, 17, 33}));
  // The types are 1 for integer, 2 for real and 3 for string. The label's name counts as a string.
  EXPECT_EQ(eval_types, (std::vector<int>{3, 1, 1, 2, 3}));
  const auto& ret = b.image.instructions[1];
  EXPECT_EQ(ret.info, EncodeCallInfoWord(1, 0, 1));
  EXPECT_EQ(ret.args[0].keyword, 0);
  // RETURN has no label in front, so its integers start at 0 and its strings at 32, one lower than
  // in a call.
  EXPECT_EQ(ret.args[1].keyword, 32);
}

TEST(ScriptBuilderTest, LinesNamedKeywordsAndAssignment) {
  ScriptBuilder s;
  s.Line(3).Cmd(kCmdWait).Arg("ms", Expr::Int(500));
  s.Line(7).Assign(Expr::Element(1000, {Expr::Int(2)}), Expr::Int(5), AssignOp::kAdd);
  s.Jump("TOP");
  BuiltScript b = s.Build();
  EXPECT_EQ(b.image.instructions[0].line, 3u);
  // The name "ms" is looked up in the command's keywords and stored as its number.
  EXPECT_EQ(b.image.instructions[0].args[0].keyword, 1);
  const auto& let = b.image.instructions[1];
  EXPECT_EQ(let.line, 7u);
  EXPECT_EQ(let.command, kCmdAssign);
  // The operator sits on the assignment's target, and the value's argument keeps 0.
  EXPECT_EQ(let.args[0].assign_op, static_cast<uint8_t>(AssignOp::kAdd));
  EXPECT_EQ(let.args[1].assign_op, 0);
  EXPECT_EQ(b.image.instructions[2].line, 7u);  // the line is sticky
  EXPECT_EQ(b.image.instructions[2].args[0].eval_type, 3);
  // The jump carries its label as a string expression, not as an instruction index like the
  // targets of IF and LOOP.
  EXPECT_EQ(b.image.instructions[2].args[0].expression, Expr::Str("TOP").bytes());
}

}  // namespace
}  // namespace qv::tools
