#include "tools/command_reference.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/command_numbers.h"

namespace qv::tools {
namespace {

TEST(CommandReferenceTest, EverySlotNamedOnceWithValidKeywords) {
  const CommandTable& table = ReferenceCommandTable();
  ASSERT_EQ(table.commands.size(), static_cast<size_t>(kCommandSlotCount));
  std::set<std::string> names;
  for (size_t n = 0; n < table.commands.size(); ++n) {
    const CommandSpec& command = table.commands[n];
    EXPECT_FALSE(command.name.empty()) << n;
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    // Keyword ids run 0 to 99 in the compiled arguments.
    EXPECT_LE(command.keywords.size(), 100u) << command.name;
    std::set<std::string> keywords;
    for (const KeywordSpec& k : command.keywords) {
      EXPECT_TRUE(keywords.insert(k.name).second) << command.name << " " << k.name;
      EXPECT_LE(k.check, 28) << command.name << " " << k.name;
      EXPECT_LE(static_cast<int>(k.kind), 3) << command.name << " " << k.name;
    }
  }
  for (const std::string& text : table.errno_texts) EXPECT_FALSE(text.empty());
  EXPECT_EQ(table.key_map[65], 65);
}

// Arguments that argument fetching must not evaluate: jump targets (their
// length field is an instruction index, not an expression), declared names
// (the variable may not exist yet) and text whose bytes are the text. And
// values that index fixed tables in the engine, range-checked when fetched.
TEST(CommandReferenceTest, KeywordKindsAndChecks) {
  const CommandTable& t = ReferenceCommandTable();
  constexpr ArgKind N = ArgKind::kNumber, S = ArgKind::kString, R = ArgKind::kRaw, X = ArgKind::kNone;
  struct Case {
    int command;
    const char* keyword;
    ArgKind kind;
    uint8_t check;
  };
  const Case cases[] = {
      {kCmdLoop, "count", N, 0},          {kCmdLoop, "end", X, 0},
      {kCmdIf, "else", X, 0},             {kCmdIf, "end", X, 0},
      {kCmdElseIf, "next", X, 0},         {kCmdDeclareInt, "name", R, 0},
      {kCmdDeclareReal, "name", R, 0},    {kCmdDeclareString, "name", R, 0},
      {kCmdAppendText, "text", R, 0},     {kCmdCall, "label", S, 0},
      {kCmdCall, "i16", N, 0},            {kCmdCall, "r1", R, 0},
      {kCmdCall, "s16", S, 0},            {kCmdReturn, "r16", R, 0},
      {kCmdCg, "blend", N, kCheck0To18},  {kCmdWindow, "window", N, kCheck0To3},
      {kCmdWindowInfo, "window", N, kCheck0To3}, {kCmdWindowHide, "window", N, kCheck0To3},
      {kCmdFile, "cache_image", N, kCheck0To4},  {kCmdFile, "cache_sound", N, kCheck0To4},
      {kCmdSound, "volume", N, kCheck0To256},    {kCmdSound, "pan", N, kCheck0To512},
      {kCmdTextStyleSet, "colour", N, kCheckColour}, {kCmdTextStyleSet, "gradient", N, kCheck0To8},
      {kCmdSaveData, "record", N, kCheck1To1024},    {kCmdLoadData, "record", N, kCheck1To1024},
  };
  for (const Case& c : cases) {
    int id = FindKeyword(t, c.command, c.keyword);
    ASSERT_GE(id, 0) << c.command << " " << c.keyword;
    EXPECT_EQ(t.commands[c.command].keywords[id].kind, c.kind) << c.command << " " << c.keyword;
    EXPECT_EQ(t.commands[c.command].keywords[id].check, c.check) << c.command << " " << c.keyword;
  }
  // The keyword ids that the handlers use.
  EXPECT_EQ(FindKeyword(t, kCmdCall, "r1"), 17);
  EXPECT_EQ(FindKeyword(t, kCmdCall, "s1"), 33);
  EXPECT_EQ(FindKeyword(t, kCmdReturn, "s1"), 32);
  EXPECT_EQ(FindKeyword(t, kCmdTask, "label"), 34);
  EXPECT_EQ(FindKeyword(t, kCmdCommandSwitches, "cmd1"), 3);
}

}  // namespace
}  // namespace qv::tools
