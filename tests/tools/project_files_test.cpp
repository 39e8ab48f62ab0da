/*
 * Writes small project files and compiler blocks from hand-made tables and compares the bytes with
 * layouts spelled out in the tests. Single fields are read little-endian at fixed offsets through
 * U16At and U32At, while record areas are compared as whole byte lists, so that a field of the
 * wrong width shifts all that follows and shows. The tests share no state, and each builds its own
 * input. Several also give a writer input that its format cannot hold and expect
 * std::invalid_argument.
 */
#include "tools/project_files.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/bytes_at.h"
#include "tools/compiler_blocks.h"
#include "tools/expr.h"

namespace qv::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using test_bytes::U32At;
using test_bytes::U16At;


TEST(ProjectConfigTest, FieldsSitAtTheirOffsets) {
  ProjectConfig config;
  config.width = 800;
  config.height = 600;
  config.window_visible = 1;
  config.game_thread_mode = 1;
  config.debug_mode = 1;
  config.sound_mode = 2;
  config.resizable = 3;
  config.frame_style = 4;
  config.unused_60 = 5;
  config.development_search_option = 6;
  config.release_search_option = 7;
  config.title = "Demo";
  Bytes file = WriteProjectConfig(config);
  // The fixed part ends with the 16-bit title length at 76, so the title starts at 78. It has no
  // terminating zero.
  ASSERT_EQ(file.size(), 78u + 4);
  struct Field {
    size_t offset;
    uint32_t value;
  };
  const Field fields[] = {{0, 0}, {12, 0}, {16, 800}, {20, 600}, {24, 1}, {40, 1}, {44, 1}, {48, 2},
                          {52, 3}, {56, 4}, {60, 5},  {64, 6},   {68, 7},  {72, 0}};
  for (const Field& f : fields) EXPECT_EQ(U32At(file, f.offset), f.value) << f.offset;
  // These twelve bytes belong to fields the test did not set, so they show the defaults.
  EXPECT_EQ((Bytes(file.begin() + 28, file.begin() + 40)), (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 0, 0}));
  EXPECT_EQ(U16At(file, 76), 4);
  EXPECT_EQ(std::string(file.begin() + 78, file.end()), "Demo");

  // Once set, this field is written in place of the title's real length of 4.
  config.title_length_field = 300;  // damaged: longer than the file
  EXPECT_EQ(U16At(WriteProjectConfig(config), 76), 300);
}

TEST(MessageCatalogTest, RecordsFollowTheCount) {
  Bytes file = WriteMessageCatalog({{101000, "range"}, {7, ""}});
  EXPECT_EQ(U32At(file, 8), 2u);
  Bytes records(file.begin() + 16, file.end());
  // A record is a 32-bit number and a zero-terminated text: 101000 is 0x18A88, stored as 88 8A 01
  // 00. The records keep the order given, and an empty text still takes its zero byte.
  EXPECT_EQ(records, (Bytes{0x88, 0x8A, 0x01, 0x00, 'r', 'a', 'n', 'g', 'e', 0, 7, 0, 0, 0, 0}));
}

TEST(CommandTableTest, CommandsThenErrnoTextsThenKeyMap) {
  CommandTable table;
  table.commands = {{"A", {}}, {"BB", {{"x", ArgKind::kString, 25}, {"yz", ArgKind::kRaw, 0}}}};
  for (int e = 0; e < kErrnoTextCount; ++e) table.errno_texts[e] = e == 2 ? "two" : "";
  // A falling map makes its first byte 255 and its last 0, so the two checks at the end of the
  // file tell its direction.
  for (int s = 0; s < 256; ++s) table.key_map[s] = static_cast<uint8_t>(255 - s);
  Bytes file = WriteCommandTable(table);
  EXPECT_EQ(U32At(file, 8), 2u);
  Bytes body(file.begin() + 16, file.end() - 256);
  // After a command's name comes its number of keywords, then for each the name, the kind and one
  // more byte: x gives 'x', 0, 1, 25. The two zeros before "two" are the empty texts of errno 0
  // and 1.
  Bytes expected = {'A', 0, 0, 'B', 'B', 0, 2, 'x', 0, 1, 25, 'y', 'z', 0, 2, 0, 0, 0, 't', 'w', 'o', 0};
  expected.insert(expected.end(), 34, 0);  // errno texts 3 to 36, empty
  EXPECT_EQ(body, expected);
  EXPECT_EQ(file[file.size() - 256], 255);
  EXPECT_EQ(file.back(), 0);

  EXPECT_EQ(FindKeyword(table, 1, "yz"), 1);
  EXPECT_EQ(FindKeyword(table, 1, "q"), -1);
  // The table has two commands, so index 5 is past its end and must give -1 like an unknown
  // keyword.
  EXPECT_EQ(FindKeyword(table, 5, "x"), -1);
  EXPECT_EQ(FindCommand(table, "BB"), 1);
}

TEST(VariableFilesTest, CountsAndScriptList) {
  Bytes counts = WriteVariableCounts({555, 1200, 42});
  // Four zero bytes come first, then the counts as 32-bit values: 555 is 0x22B and 1200 is 0x4B0.
  EXPECT_EQ(counts, (Bytes{0, 0, 0, 0, 0x2B, 0x02, 0, 0, 0xB0, 0x04, 0, 0, 42, 0, 0, 0}));

  Bytes list = WriteScriptList({{0, "start.txt", 9}, {1, "b", 0}});
  EXPECT_EQ(U32At(list, 8), 2u);
  // A record takes n + 28 bytes: index, length, name, 16 unread bytes, value.
  ASSERT_EQ(list.size(), 12u + (9 + 28) + (1 + 28));
  EXPECT_EQ(U32At(list, 12), 0u);
  EXPECT_EQ(U32At(list, 16), 9u);
  EXPECT_EQ(std::string(list.begin() + 20, list.begin() + 29), "start.txt");
  // The first name ends at 29, and the 16 unread bytes put the value at 45. The next record then
  // starts at 49, which is 12 + 37.
  EXPECT_EQ(U32At(list, 29 + 16), 9u);
  EXPECT_EQ(U32At(list, 12 + 37), 1u);
}

TEST(VariableFilesTest, DefinitionsOfEveryType) {
  VariableDefinition integer{VariableScope::kGlobal, 1, 0, 1000, VariableType::kInt, {3, 4}, int64_t{-2}};
  VariableDefinition real{VariableScope::kLocal, 2, 5, 1001, VariableType::kReal, {}, 1.5};
  VariableDefinition text{VariableScope::kGlobalLate, 4, 0, 1002, VariableType::kString, {}, Expr::Str("hi").bytes()};
  Bytes file = WriteVariableDefinitions({integer, real, text});
  EXPECT_EQ(U16At(file, 8), 3);
  // The integer array writes its two dimensions but a single initial value, -2 in eight bytes. The
  // real 1.5 is stored as a 64-bit double. The string's length 7 covers its whole expression: 'M',
  // a 16-bit length of 4 and the quoted text.
  Bytes expected = {1, 1, 0, 0, 0xE8, 0x03, 1, 2, 3, 0, 0, 0, 4, 0, 0, 0,
                    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                    2, 2, 5, 0, 0xE9, 0x03, 2, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F,
                    3, 4, 0, 0, 0xEA, 0x03, 3, 0, 7, 0, 'M', 4, 0, '"', 'h', 'i', '"'};
  EXPECT_EQ(Bytes(file.begin() + 10, file.end()), expected);

  VariableDefinition wrong = integer;
  // A double in a variable of integer type: the held value must match the declared type.
  wrong.initial = 1.0;
  EXPECT_THROW(WriteVariableDefinitions({wrong}), std::invalid_argument);
  VariableDefinition too_deep = integer;
  too_deep.dims.assign(9, 1);
  EXPECT_THROW(WriteVariableDefinitions({too_deep}), std::invalid_argument);
}

// MurmurHash2 (seed 0): MAIN 0x49981857, SYSTEM_START 0x674E0092,
// SUB 0xF7FCDE4D, computed apart from the engine's implementation.
TEST(LabelTableTest, SortedByHashWithBucketIndex) {
  Bytes file = WriteLabelTable({{"SUB", 9, 2, 1, 0}, {"SYSTEM_START", 0, 0, 0, 0}, {"MAIN", 5, 1, 0, 2}});
  EXPECT_EQ(U32At(file, 8), 3u);
  // Bucket b: the first label whose top hash byte is b or more.
  for (uint32_t b = 0; b < 256; ++b) {
    // Top bytes are 0x49, 0x67 and 0xF7. Bucket 0x4A therefore starts at label 1, and buckets
    // above 0xF7 hold 3, the number of labels, meaning none is left.
    uint32_t expected = b <= 0x49 ? 0 : b <= 0x67 ? 1 : b <= 0xF7 ? 2 : 3;
    EXPECT_EQ(U32At(file, 12 + 4 * b), expected) << b;
  }
  Bytes records(file.begin() + 12 + 1024, file.end());
  Bytes expected = {4, 'M', 'A', 'I', 'N', 0x57, 0x18, 0x98, 0x49, 5, 0, 0, 0, 1, 0, 0, 2,
                    12, 'S', 'Y', 'S', 'T', 'E', 'M', '_', 'S', 'T', 'A', 'R', 'T', 0x92, 0x00, 0x4E, 0x67,
                    0, 0, 0, 0, 0, 0, 0, 0,
                    3, 'S', 'U', 'B', 0x4D, 0xDE, 0xFC, 0xF7, 9, 0, 0, 0, 2, 0, 1, 0};
  EXPECT_EQ(records, expected);
}

TEST(LabelTableTest, EmptyTableAndLongNames) {
  Bytes file = WriteLabelTable({});
  ASSERT_EQ(file.size(), 12u + 1024);
  // The index is written even without labels, and 0 is again the label count.
  for (uint32_t b = 0; b < 256; ++b) EXPECT_EQ(U32At(file, 12 + 4 * b), 0u);
  // The name's length is stored in one byte, which ends at 255.
  EXPECT_THROW(WriteLabelTable({{std::string(256, 'x'), 0, 0, 0, 0}}), std::invalid_argument);
}

TEST(CompilerBlocksTest, FileBlockOfTwoFiles) {
  // a with 3 data bytes and bb with none: 24 bytes in all.
  Bytes block = WriteCompilerFileBlock({{"a", {7, 8, 9}}, {"bb", {}}});
  // Each record starts with the length of its name including the zero, so the leading 2 belongs to
  // "a" and is not the number of files. The sizes are 4 + 2 + 4 + 3 = 13 and 4 + 3 + 4 = 11 bytes.
  EXPECT_EQ(block, (Bytes{2, 0, 0, 0, 'a', 0, 3, 0, 0, 0, 7, 8, 9, 3, 0, 0, 0, 'b', 'b', 0, 0, 0, 0, 0}));
}

TEST(CompilerBlocksTest, ExchangeBlockAsTheCompilerLeavesIt) {
  CompilerExchange exchange;
  exchange.file_count = 2;
  exchange.block_size = 24;
  exchange.folder = "C:\\game";
  Bytes block = WriteCompilerExchangeBlock(exchange);
  ASSERT_EQ(block.size(), 512u);
  EXPECT_EQ(U32At(block, 0), 1u);
  EXPECT_EQ(block[12], 1);
  EXPECT_EQ(U32At(block, 16), 2u);
  EXPECT_EQ(U32At(block, 20), 24u);
  EXPECT_EQ(U32At(block, 128), 555u);
  // The string is read up to the first zero, so this also checks that the folder is terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 132)), "C:\\game");
  exchange.folder.assign(261, 'x');
  EXPECT_THROW(WriteCompilerExchangeBlock(exchange), std::invalid_argument);
}

}  // namespace
}  // namespace qv::tools
