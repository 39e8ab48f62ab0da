#include "tools/script_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tools/damaged_files.h"

namespace qv::tools {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Xored(Bytes area, const ScriptKey& key) {
  for (size_t i = 0; i < area.size(); ++i) area[i] ^= key[i % 4];
  return area;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// WAIT frames=1 on line 3, then a command with one raw one-byte argument;
// the data area is 5 bytes long, so the line area's key restarts mid-word.
ScriptFileImage TwoInstructions() {
  ScriptFileImage image;
  ScriptInstruction wait;
  wait.command = 104;
  wait.line = 3;
  ScriptArg frames;
  frames.expression = {'B', 1, 0, 1};
  wait.args = {frames};
  ScriptInstruction other;
  other.command = 13;
  other.info = 0x1234;
  other.line = 4;
  ScriptArg raw;
  raw.keyword = 7;
  raw.eval_type = 3;
  raw.assign_op = 1;
  raw.expression = {0xAA};
  other.args = {raw};
  image.instructions = {wait, other};
  return image;
}

TEST(ScriptFileTest, GoldenBytesWithEachAreaXoredFromItsStart) {
  const ScriptKey key = kDefaultScriptKey;
  Bytes header = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 24, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  Bytes instructions = {104, 1, 0, 0, 13, 1, 0x34, 0x12};
  Bytes descriptors = {0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0,   // keyword 0, EvalType 1, set, 4 bytes at 0
                       7, 0, 3, 1, 1, 0, 0, 0, 4, 0, 0, 0};  // keyword 7, EvalType 3, add, 1 byte at 4
  Bytes data = {'B', 1, 0, 1, 0xAA};
  Bytes lines = {3, 0, 0, 0, 4, 0, 0, 0};
  Bytes expected =
      Cat({header, Xored(instructions, key), Xored(descriptors, key), Xored(data, key), Xored(lines, key)});

  Bytes file = EncodeScriptFile(TwoInstructions(), key);
  EXPECT_EQ(file, expected);
  // Spot-check the key itself: 104 ^ 0x71, and the line area's first byte
  // is XORed with key byte 0 although the data area ended after byte 0.
  EXPECT_EQ(file[32], 0x19);
  EXPECT_EQ(file[32 + 8 + 24 + 5], 3 ^ 0x71);
}

TEST(ScriptFileTest, OtherKeysAndDamagedHeaders) {
  const ScriptKey zero = {0, 0, 0, 0};
  Bytes plain = EncodeScriptFile(TwoInstructions(), zero);
  EXPECT_EQ(plain[32], 104);

  ScriptHeaderOverrides damaged;
  damaged.instruction_count = 1000;
  damaged.data_area_size = 0xFFFFFFFF;
  Bytes file = EncodeScriptFile(TwoInstructions(), zero, damaged);
  EXPECT_EQ(file[8], 0xE8);
  EXPECT_EQ(file[9], 0x03);
  EXPECT_EQ((Bytes(file.begin() + 20, file.begin() + 24)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(file.size(), plain.size());  // the areas themselves are unchanged

  ScriptFileImage wrong_count = TwoInstructions();
  wrong_count.instructions[0].arg_count_field = 9;
  EXPECT_EQ(EncodeScriptFile(wrong_count, zero)[33], 9);
}

TEST(ScriptFileTest, DamagedCopies) {
  Bytes file = EncodeScriptFile(TwoInstructions());
  Bytes cut = Truncated(file, 40);  // the header and the instruction area only
  EXPECT_EQ(cut, Bytes(file.begin(), file.begin() + 40));
  EXPECT_EQ(Truncated(file, 10000), file);
  // A command number beyond the handler table, in the XORed area.
  Bytes bad_command = WithU8At(file, 32, 200 ^ kDefaultScriptKey[0]);
  EXPECT_EQ(bad_command[32] ^ kDefaultScriptKey[0], 200);
  // A field past the end grows the file with zeros.
  Bytes grown = WithU32At({1, 2}, 4, 0x01020304);
  EXPECT_EQ(grown, (Bytes{1, 2, 0, 0, 4, 3, 2, 1}));
}

TEST(ScriptFileTest, TargetsLiveInTheLengthFieldWithoutData) {
  ScriptFileImage image;
  ScriptInstruction loop;
  loop.command = 55;
  ScriptArg count;
  count.expression = {'B', 1, 0, 3};
  ScriptArg end;
  end.keyword = 1;
  end.length_field = 7;
  loop.args = {count, end};
  image.instructions = {loop};
  Bytes file = EncodeScriptFile(image, {0, 0, 0, 0});
  const size_t second = 32 + 4 + 12;
  EXPECT_EQ(file[second + 4], 7);     // length field: the target
  EXPECT_EQ(file[second + 8], 4);     // offset: the end of the data so far
  EXPECT_EQ(file.size(), 32u + 4 + 24 + 4 + 4);  // no data for the target
}

TEST(ScriptFileTest, CallInfoWordPacksTheThreeCounts) {
  // Decoded as the interpreter does: integer bits 3-7, real (bits 0-2) x 4 +
  // bits 14-15, string bits 9-13.
  for (int ints : {0, 1, 7, 16}) {
    for (int reals : {0, 1, 2, 3, 4, 5, 15, 16}) {
      for (int strings : {0, 1, 16}) {
        uint16_t w = EncodeCallInfoWord(ints, reals, strings);
        EXPECT_EQ((w >> 3) & 31, ints);
        EXPECT_EQ((w & 7) * 4 + ((w >> 14) & 3), reals);
        EXPECT_EQ((w >> 9) & 31, strings);
        EXPECT_EQ(w & 0x0100, 0) << "bit 8 is not used";
      }
    }
  }
  EXPECT_THROW(EncodeCallInfoWord(17, 0, 0), std::invalid_argument);
  EXPECT_THROW(EncodeCallInfoWord(0, -1, 0), std::invalid_argument);
}

TEST(ScriptFileTest, FileNames) {
  EXPECT_EQ(ScriptFileName(0), "qvbin\\qvt00000.qbn");
  EXPECT_EQ(ScriptFileName(12345), "qvbin\\qvt12345.qbn");
  EXPECT_EQ(ScriptFileName(65535), "qvbin\\qvt65535.qbn");
}

}  // namespace
}  // namespace qv::tools
