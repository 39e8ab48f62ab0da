// Decoding and linking compiled script files written by our own writer.
#include "script/script_file.h"

#include <string>
#include <vector>

#include "tests/script/script_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/script_builder.h"
#include "tools/script_file.h"

namespace qv {
namespace {

using tools::Expr;

tools::ScriptFileImage ThreeInstructions() {
  tools::ScriptBuilder builder;
  builder.Line(7).Cmd(tools::kCmdWait).Arg("frames", Expr::Int(2));
  builder.Line(8).Cmd(200).Arg(0, Expr::Int(1)).Arg(3, Expr::Str("odd size"));
  builder.Line(9).Cmd(0);
  return builder.Build().image;
}

// The linked tables are compared with these two by address. Their different return values keep the
// bodies distinct, so a linker that folds identical functions cannot merge them.
int CountingHandler(Engine&) { return 7; }
int Gate(Engine&) { return 8; }

TEST(ScriptFileTest, DecodesTheAreasAndLinksTheHandlers) {
  const std::vector<uint8_t> bytes = tools::EncodeScriptFile(ThreeInstructions());
  ScriptFile script;
  ASSERT_TRUE(DecodeScriptFile(bytes, kDefaultScriptFileKey, script));
  ASSERT_EQ(script.instruction_count, 3u);
  EXPECT_EQ(script.commands, (std::vector<uint8_t>{tools::kCmdWait, 200, 0}));
  EXPECT_EQ(script.argument_counts, (std::vector<uint8_t>{1, 2, 0}));
  EXPECT_EQ(script.lines, (std::vector<uint32_t>{7, 8, 9}));
  // These are byte offsets into the descriptors, at 12 bytes each: one argument ends at 12, two
  // more at 12 + 24 = 36. The last instruction has none, so its offset is the end of the area.
  EXPECT_EQ(script.first_argument, (std::vector<uint32_t>{0, 12, 36}));

  // The second instruction's string expression reads back from the data area.
  const InstructionArgs args = ArgumentsOf(script, 1);
  ASSERT_EQ(args.descriptors.size(), 24u);
  // Skipping 12 bytes passes over the descriptor of keyword 0 and lands on that of keyword 3.
  const ArgDescriptor text = ReadArgDescriptor(args.descriptors.subspan(12).first<12>());
  EXPECT_EQ(text.keyword, 3);
  const Expr expected = Expr::Str("odd size");
  // Must hold before the iterators below are formed, or they would run past the data area.
  ASSERT_LE(text.offset + text.length, args.data_area.size());
  EXPECT_EQ(std::vector<uint8_t>(args.data_area.begin() + text.offset,
                                 args.data_area.begin() + text.offset + text.length),
            expected.bytes());

  CommandHandlerTable handlers{};
  handlers[tools::kCmdWait] = CountingHandler;
  LinkScriptFile(script, handlers, Gate);
  // Row 0 holds the gate for each instruction, whatever its command; row 1 holds the handlers
  // looked up by command number.
  EXPECT_EQ(script.handlers[0], (std::vector<CommandHandler>{Gate, Gate, Gate}));
  // Command 200 lies beyond the table; command 0 has no handler here.
  EXPECT_EQ(script.handlers[1], (std::vector<CommandHandler>{CountingHandler, UnknownCommand, UnknownCommand}));
}

TEST(ScriptFileTest, AnotherKeyIsTakenOffTheSameWay) {
  const tools::ScriptKey key = {0x01, 0x80, 0xFE, 0x33};
  const std::vector<uint8_t> bytes = tools::EncodeScriptFile(ThreeInstructions(), key);
  ScriptFileKey parsed{};
  ASSERT_TRUE(ParseScriptFileKey("0180fE33", parsed));
  ScriptFile script;
  ASSERT_TRUE(DecodeScriptFile(bytes, parsed, script));
  EXPECT_EQ(script.lines[2], 9u);
  // The first three have the wrong length. The last two have eight characters, so a length check
  // alone would accept them; the leading spaces matter because number parsers such as strtoul skip
  // them.
  for (const char* bad : {"", "0180fE3", "0180fE333", "0180fE3g", "  80fE33"}) {
    EXPECT_FALSE(ParseScriptFileKey(bad, parsed)) << bad;
  }
}

TEST(ScriptFileTest, DamagedFilesAreRefusedWhole) {
  const tools::ScriptFileImage image = ThreeInstructions();
  const std::vector<uint8_t> good = tools::EncodeScriptFile(image);
  ScriptFile script;
  // A marker value: it must survive each refused prefix, which shows that a failed decode leaves
  // the count alone.
  script.instruction_count = 99;
  for (size_t length = 0; length < good.size(); ++length) {
    ASSERT_FALSE(DecodeScriptFile(std::span(good.data(), length), kDefaultScriptFileKey, script)) << length;
  }
  EXPECT_EQ(script.instruction_count, 99u);

  using Overrides = tools::ScriptHeaderOverrides;
  // Changes one header field and leaves the rest at their defaults, so each case below tests a
  // single lie.
  const auto with = [](auto field, uint32_t value) {
    Overrides overrides;
    overrides.*field = value;
    return overrides;
  };
  const struct {
    const char* what;
    Overrides overrides;
  } headers[] = {
      {"more instructions than the area holds", with(&Overrides::instruction_count, 4)},
      {"a huge instruction count", with(&Overrides::instruction_count, 0xFFFFFFFFu)},
      {"an instruction area of another size", with(&Overrides::instruction_area_size, 16)},
      {"an argument area past the end", with(&Overrides::argument_area_size, 0xFFFFFFF0u)},
      {"a data area past the end", with(&Overrides::data_area_size, 0x7FFFFFFFu)},
      {"too few line numbers", with(&Overrides::line_area_size, 8)},
  };
  for (const auto& header : headers) {
    EXPECT_FALSE(DecodeScriptFile(tools::EncodeScriptFile(image, tools::kDefaultScriptKey, header.overrides),
                                  kDefaultScriptFileKey, script))
        << header.what;
  }

  // An argument count that claims more descriptors than the area holds.
  tools::ScriptFileImage lying = image;
  // 255 descriptors would need 3060 bytes, while the image holds three, 36 bytes.
  lying.instructions[2].arg_count_field = 255;
  EXPECT_FALSE(DecodeScriptFile(tools::EncodeScriptFile(lying), kDefaultScriptFileKey, script));

  // An empty script is a valid one.
  ASSERT_TRUE(DecodeScriptFile(tools::EncodeScriptFile({}), kDefaultScriptFileKey, script));
  EXPECT_EQ(script.instruction_count, 0u);
}

}  // namespace
}  // namespace qv
