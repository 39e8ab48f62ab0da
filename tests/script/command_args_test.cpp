// The command table and argument fetching: tables written by our own
// writer, instructions built from our own expressions.
#include "script/command_args.h"
#include "script/command_slots.h"

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"
#include "tests/script/test_instruction.h"
#include "tools/command_reference.h"
#include "tools/expr.h"
#include "tools/project_files.h"

namespace qv {
namespace {

using test::TestArg;
using test::TestInstruction;
using tools::Expr;

// Command 0 of the test table has one number keyword per range check, in
// check order (keyword k has check k); command 1 has a number, a string and
// a raw keyword.
tools::CommandTable TestTable() {
  tools::CommandTable table;
  tools::CommandSpec checks{"checks", {}};
  for (int kind = 0; kind <= 29; ++kind) {
    checks.keywords.push_back({"k" + std::to_string(kind), tools::ArgKind::kNumber, static_cast<uint8_t>(kind)});
  }
  table.commands.push_back(checks);
  table.commands.push_back({"kinds",
                            {{"number", tools::ArgKind::kNumber, 0},
                             {"text", tools::ArgKind::kString, 0},
                             {"raw", tools::ArgKind::kRaw, 0},
                             {"none", tools::ArgKind::kNone, 0}}});
  for (size_t i = 0; i < table.errno_texts.size(); ++i) table.errno_texts[i] = "errno " + std::to_string(i);
  for (size_t i = 0; i < table.key_map.size(); ++i) table.key_map[i] = static_cast<uint8_t>(255 - i);
  return table;
}

class CommandArgsTest : public test::ScriptFixture {
 protected:
  CommandArgsTest() {
    const std::vector<uint8_t> file = tools::WriteCommandTable(TestTable());
    EXPECT_EQ(InstallCommandTable(engine(), file), 0);
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
  }
  int Fetch(int command, const std::vector<TestArg>& args) {
    const TestInstruction instruction(args);
    return FetchCommandArgs(engine(), command, instruction.view());
  }
};

TEST_F(CommandArgsTest, TheTableIsReadWhole) {
  const CommandTable& table = engine().script->commands;
  ASSERT_EQ(table.commands.size(), 2u);
  EXPECT_EQ(CommandName(table, 1), "kinds");
  ASSERT_NE(FindKeyword(table, 0, 29), nullptr);
  EXPECT_EQ(FindKeyword(table, 0, 29)->check, 29);
  EXPECT_EQ(FindKeyword(table, 1, 1)->kind, 1);
  EXPECT_EQ(FindKeyword(table, 1, 4), nullptr);
  EXPECT_EQ(FindKeyword(table, 2, 0), nullptr);
  EXPECT_EQ(table.errno_texts[36], "errno 36");
  EXPECT_EQ(table.key_map[0], 255);
  EXPECT_EQ(table.key_map[255], 0);
  // The handler slots: the empty commands do nothing, the rest are unknown.
  EXPECT_EQ(engine().script->handlers[0], NoOpHandler);
  EXPECT_EQ(engine().script->handlers[84], NoOpHandler);
  for (int unused : kUnusedCommandSlots) {
    EXPECT_EQ(engine().script->handlers[static_cast<size_t>(unused)], UnknownCommand) << unused;
  }
  EXPECT_EQ(UnknownCommand(engine()), -1);
  // 900050 has no catalogue text here: the internal error, with the number.
  EXPECT_EQ(TakeMessage(), std::string(InternalErrorText()) + BuiltinText("\n\n(エラー番号 900050)"));

  // The reference table of our games reads back command for command.
  const tools::CommandTable& reference = tools::ReferenceCommandTable();
  CommandTable parsed;
  ASSERT_TRUE(ParseCommandTable(tools::WriteCommandTable(reference), parsed));
  ASSERT_EQ(parsed.commands.size(), reference.commands.size());
  for (size_t c = 0; c < parsed.commands.size(); ++c) {
    EXPECT_EQ(parsed.commands[c].name, reference.commands[c].name);
    ASSERT_EQ(parsed.commands[c].keywords.size(), reference.commands[c].keywords.size());
  }
}

TEST_F(CommandArgsTest, DamagedTablesAreRefusedWhole) {
  const std::vector<uint8_t> file = tools::WriteCommandTable(TestTable());
  CommandTable table;
  table.commands.resize(7);
  // Every cut of the file is refused and leaves the table as it was.
  for (size_t length = 0; length < file.size(); ++length) {
    ASSERT_FALSE(ParseCommandTable(std::span(file.data(), length), table)) << length;
  }
  EXPECT_EQ(table.commands.size(), 7u);
  // A command count far beyond the file.
  std::vector<uint8_t> huge = file;
  huge[11] = 0x7F;
  EXPECT_FALSE(ParseCommandTable(huge, table));
  // Extra bytes after the key map are harmless.
  std::vector<uint8_t> longer = file;
  longer.resize(file.size() + 100, 0xEE);
  EXPECT_TRUE(ParseCommandTable(longer, table));

  EXPECT_EQ(InstallCommandTable(engine(), std::span(file.data(), file.size() - 1)), -1);
  const auto lines = engine().platform.transcript->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("qvc.qbn]"), std::string::npos) << lines[0];
}

TEST_F(CommandArgsTest, RangeChecks) {
  const struct {
    int check;
    int64_t value;
    const char* message;
  } cases[] = {
      {0, INT64_MIN, ""},
      {29, -5, ""},
      {1, 0, ""},
      {1, -1, "#101010"},
      {2, 0, "#101010"},
      {2, int64_t{1} << 40, ""},
      {3, 2, "#101000"},
      {8, 8, ""},
      {8, 9, "#101000"},
      // Kinds 3 to 27 look at the low 32 bits only.
      {8, 4294967297, ""},
      {8, -1, "#101000"},
      {11, 18, ""},
      {11, 19, "#101000"},
      {17, 127, "#101000"},
      {17, 128, ""},
      {22, 15, "#101000"},
      {23, 8192, ""},
      {24, -1, ""},
      {24, 16777215, ""},
      {24, 16777216, "#101020"},
      {24, -2, "#101020"},
      {25, -1, "#101030"},
      {25, 0, ""},
      {26, 639, ""},
      {26, 640, "#101000"},
      {27, 479, ""},
      {27, 480, "#101000"},
      {27, -1, "#101000"},
      // Kind 28 looks at the whole 64 bits.
      {28, 3, ""},
      {28, -1, "#101220"},
      {28, 4, "#101210"},
      {28, 4294967296, "#101210"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check << " value " << c.value);
    EXPECT_EQ(Fetch(0, {{static_cast<uint8_t>(c.check), Expr::Int(c.value)}}), c.message[0] ? -1 : 0);
    EXPECT_EQ(TakeMessage(), c.message);
  }
}

TEST_F(CommandArgsTest, ARangeErrorNamesTheCommandAndKeyword) {
  engine().core.errors.catalog.entries.clear();
  AddCatalogText(engine().core.errors.catalog, 101000, "%s.%s = %d (%d..%d)");
  EXPECT_EQ(Fetch(0, {{8, Expr::Int(9)}}), -1);
  const auto lines = engine().platform.transcript->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"text\":\"checks.k8 = 9 (0..8)\""), std::string::npos) << lines[0];
  EXPECT_TRUE(engine().run.flags.quit);
}

TEST_F(CommandArgsTest, SlotsByKindAndKeyword) {
  Declare(1200, VariableType::kInt, {8});
  EXPECT_EQ(Fetch(1, {}), 0);
  EXPECT_EQ(engine().script->args.count, 0);
  for (uint8_t slot : engine().script->args.slot_of_keyword) EXPECT_EQ(slot, 0);

  const Expr raw = Expr::Int(3) + Expr::Int(4);
  // A raw argument points into the script's data area, which lives as long
  // as the script.
  const TestInstruction instruction({{0, Expr::Element(1200, {Expr::Int(6)}, tools::VarPrefix::kRef)},
                                     {1, Expr::Str("\x93\xFA\x96\x7B\x8C\xEA") + Expr::Str("!")},
                                     {2, raw},
                                     {3, Expr::Int(99)}});
  ASSERT_EQ(FetchCommandArgs(engine(), 1, instruction.view()), 0);
  EXPECT_EQ(ArgValue(engine(), 0), (int64_t{1200} << 32) + 6);
  EXPECT_EQ(FindArg(engine(), 0)->variable.variable, 1200);
  EXPECT_EQ(FindArg(engine(), 0)->variable.element, 6);
  EXPECT_EQ(ArgText(engine(), 1), "\x93\xFA\x96\x7B\x8C\xEA!");
  const ExprBytes raw_bytes = FindArg(engine(), 2)->raw;
  EXPECT_EQ(std::vector<uint8_t>(raw_bytes.begin(), raw_bytes.end()), raw.bytes());
  EXPECT_EQ(ArgValue(engine(), 3, -7), 0);  // a keyword of no kind is not evaluated
  EXPECT_FALSE(HasArg(engine(), 4));
  EXPECT_EQ(ArgValue(engine(), 4, -7), -7);
  EXPECT_EQ(ArgText(engine(), 4), "");

  // A string keyword whose expression is a number gives an empty text.
  ASSERT_EQ(Fetch(1, {{1, Expr::Int(5), 3}}), 0);
  EXPECT_EQ(ArgText(engine(), 1), "");

  // The later of two arguments with one keyword wins.
  ASSERT_EQ(Fetch(1, {{0, Expr::Int(1)}, {0, Expr::Int(2)}}), 0);
  EXPECT_EQ(ArgValue(engine(), 0), 2);
  EXPECT_EQ(engine().script->args.count, 2);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(CommandArgsTest, AFailedCheckStopsBeforeLaterArguments) {
  ASSERT_EQ(Fetch(0, {{3, Expr::Int(0)}, {4, Expr::Int(2)}}), 0);
  EXPECT_EQ(Fetch(0, {{3, Expr::Int(5)}, {4, Expr::Int(1)}}), -1);
  EXPECT_EQ(TakeMessage(), "#101000");
  EXPECT_EQ(ArgValue(engine(), 3), 5);
  // The second argument was neither evaluated nor entered.
  EXPECT_FALSE(HasArg(engine(), 4));
  EXPECT_EQ(engine().script->args.slots[2].value, 2);
}

TEST_F(CommandArgsTest, DamagedDescriptorsStayHarmless) {
  TestInstruction instruction({{0, Expr::Int(5)}, {200, Expr::Int(6)}, {1, Expr::Int(7)}});
  // Keyword 200 has no slot-map entry; the third descriptor points past the
  // data area.
  instruction.descriptors[2 * 12 + 8] = 0xFF;
  EXPECT_EQ(FetchCommandArgs(engine(), 1, instruction.view()), 0);
  EXPECT_EQ(ArgValue(engine(), 0), 5);
  EXPECT_EQ(engine().script->args.count, 3);
  EXPECT_EQ(ArgText(engine(), 1), "");
  // Commands beyond the table and descriptors cut short.
  EXPECT_EQ(FetchCommandArgs(engine(), 250, instruction.view()), 0);
  instruction.descriptors.resize(17);
  EXPECT_EQ(FetchCommandArgs(engine(), 1, instruction.view()), 0);
  EXPECT_EQ(engine().script->args.count, 1);
  // An unknown evaluation type is reported.
  EXPECT_EQ(Fetch(1, {{0, Expr::Int(5), 9}}), 0);
  EXPECT_EQ(TakeMessage(), "#900030");
}

TEST(AssignOpTest, PlainClampedAndFloored) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  const struct {
    uint8_t op;
    int64_t current, operand, expected;
  } plain[] = {{0, 5, 9, 9}, {1, 5, 9, 14}, {2, 5, 9, -4}, {3, 5, 9, 45}, {4, 9, 2, 4}, {4, -9, 2, -4},
               {4, 9, 0, 9}, {5, 9, 2, 9}, {1, kMax, 1, kMin}};
  for (const auto& c : plain) EXPECT_EQ(ApplyAssignOp(c.op, c.current, c.operand), c.expected);

  const struct {
    uint8_t op;
    int64_t current, operand, min, max, expected;
  } clamped[] = {
      {0, 0, 300, 0, 256, 300},  // a set is never clamped
      {1, 250, 10, 0, 256, 256},  {2, 5, 10, 0, 256, 0},     {3, 100, 3, 0, 256, 256},
      {3, 100, -3, 0, 256, 0},    {4, 100, 0, 0, 256, 100},  {4, 100, -1, 0, 256, 0},
      {1, kMax, kMax, 0, kMax, kMax},  // held at the bound, never wrapped
      {2, kMin, kMax, kMin, 0, kMin},  {9, 7, 1, 0, 256, 7},
  };
  for (const auto& c : clamped) {
    EXPECT_EQ(ApplyAssignOpClamped(c.op, c.current, c.operand, c.min, c.max), c.expected) << int{c.op};
  }

  const struct {
    uint8_t op;
    int64_t current, operand, min, expected;
  } floored[] = {
      {1, 5, -10, 0, -5},  // adding may go below the floor
      {2, 5, 10, 0, 0},   {3, 5, -1, 0, 0}, {4, 5, 0, 1, 5}, {4, 5, -1, 1, 1}, {0, 5, -9, 0, -9},
  };
  for (const auto& c : floored) {
    EXPECT_EQ(ApplyAssignOpFloor(c.op, c.current, c.operand, c.min), c.expected) << int{c.op};
  }
}

}  // namespace
}  // namespace qv
