// The variable store: typing, element counts, element access and resizing.
#include "script/variables.h"

#include <string>

#include "tests/script/script_fixture.h"

namespace qv {
namespace {

// Checks the variable store through its free functions, which take the engine and either a record
// or a variable number. A test shapes a variable, by `Declare` or by filling a record and calling
// a `Set...VarType` function, then reads and writes single elements by number and index. Failures
// show up in two ways: a return value (-1, 0 or `nullptr`) and a message that `TakeMessage` hands
// back. The tests check both, because some refusals are silent and others are reported.
class VariablesTest : public test::ScriptFixture {};

// The element count is the product of the dimensions, and an empty list counts as one element.
// 2000 x 2000 = 4,000,000 is the largest count accepted, while 2000 x 2001 = 4,002,000 is refused.
// 65536 cubed is 2^48, which would wrap to 0 in 32 bits. A lone 0xFFFFFFFF gets the same message
// as a zero dimension, not the one for too many elements.
TEST_F(VariablesTest, ElementCountLimits) {
  const struct {
    std::initializer_list<uint32_t> dims;
    int result;
    const char* message;
    uint64_t count;
  } cases[] = {
      {{}, 0, "", 1},
      {{2000, 2000}, 0, "", 4'000'000},
      {{2000, 2001}, -1, "#101100", 0},
      {{2, 2, 2, 2, 2, 2, 2, 2}, 0, "", 256},
      {{65536, 65536, 65536}, -1, "#101100", 0},
      {{3, 0}, -1, "#101110", 0},
      {{0xFFFFFFFFu}, -1, "#101110", 0},
  };
  for (const auto& c : cases) {
    VariableRecord& record = *FindVariable(engine(), 1200);
    // All cases share variable 1200, so each starts from a blank record. Otherwise the `kNone`
    // check after a refusal would meet the type set by an earlier case.
    record = {};
    record.dimension_count = static_cast<int8_t>(c.dims.size());
    size_t i = 0;
    for (uint32_t d : c.dims) record.dims[i++] = d;
    EXPECT_EQ(SetIntVarType(engine(), record, 7), c.result);
    EXPECT_EQ(TakeMessage(), c.message);
    if (c.result == 0) {
      EXPECT_EQ(record.element_count, c.count);
      EXPECT_EQ(record.ints.size(), c.count);
      // Reading the last index shows that the initial value 7 reached the whole array.
      EXPECT_EQ(ReadIntElement(engine(), 1200, static_cast<int64_t>(c.count) - 1), 7);
    } else {
      EXPECT_EQ(record.type, VariableType::kNone);
    }
  }
}

TEST_F(VariablesTest, ElementsOutsideTheVariableAreNeitherReadNorWritten) {
  Declare(1200, VariableType::kInt, {3});
  Declare(1300, VariableType::kString, {1});
  // 3 is the first index past the integer array. 1 << 32 has zero low bits, so an index cut to 32
  // bits would wrongly hit element 0.
  for (int64_t outside : {int64_t{-1}, int64_t{3}, int64_t{1} << 32}) {
    EXPECT_EQ(ReadIntElement(engine(), 1200, outside), 0);
    EXPECT_EQ(ReadRealElement(engine(), 1200, outside), 0.0);
    EXPECT_EQ(WriteNumberElement(engine(), 1200, outside, 5), -1);
    EXPECT_EQ(WriteRealElement(engine(), 1200, outside, 5.0), -1);
    EXPECT_EQ(ReadStringElement(engine(), 1300, outside), nullptr);
    EXPECT_EQ(WriteStringElement(engine(), 1300, outside, "x"), -1);
  }
  for (int64_t number : {int64_t{-1}, int64_t{2000}, int64_t{1} << 40}) {
    EXPECT_EQ(ReadIntElement(engine(), number, 0), 0);
    EXPECT_EQ(WriteNumberElement(engine(), number, 0, 5), -1);
  }
  // The refused writes of 5 must not have landed in a neighbouring element either.
  EXPECT_EQ(FindVariable(engine(), 1200)->ints, (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(VariablesTest, StoresConvertNumbersAndRefuseOtherTypes) {
  Declare(1200, VariableType::kInt, {1});
  Declare(1400, VariableType::kReal, {1});
  Declare(1500, VariableType::kString, {1});
  // Storing a real in an integer variable drops the fraction towards zero: -2.9 becomes -2, where
  // rounding down would give -3.
  EXPECT_EQ(WriteRealElement(engine(), 1200, 0, -2.9), 0);
  EXPECT_EQ(ReadIntElement(engine(), 1200, 0), -2);
  EXPECT_EQ(WriteNumberElement(engine(), 1400, 0, 3), 0);
  EXPECT_EQ(ReadRealElement(engine(), 1400, 0), 3.0);
  EXPECT_EQ(ReadIntElement(engine(), 1400, 0), 3);
  EXPECT_EQ(TakeMessage(), "");

  EXPECT_EQ(WriteNumberElement(engine(), 1500, 0, 1), -1);
  EXPECT_EQ(TakeMessage(), "#101140");
  EXPECT_EQ(WriteRealElement(engine(), 1500, 0, 1.0), -1);
  EXPECT_EQ(TakeMessage(), "#101140");
  EXPECT_EQ(WriteStringElement(engine(), 1200, 0, "1"), -1);
  EXPECT_EQ(TakeMessage(), "#101140");
  EXPECT_EQ(ReadStringElement(engine(), 1200, 0), nullptr);
}

TEST_F(VariablesTest, StringElementsGrowToTheirText) {
  VariableRecord& record = Declare(1500, VariableType::kString, {2});
  ASSERT_EQ(SetStringVarType(engine(), record, "ten bytes"), 0);
  // A capacity is the text's byte length plus one: 9 + 1 here, 300 + 1 below.
  EXPECT_EQ(record.string_capacities[0], 10);
  const std::string long_text(300, 'x');
  EXPECT_EQ(WriteStringElement(engine(), 1500, 0, long_text), 0);
  EXPECT_EQ(record.string_capacities[0], 301);
  EXPECT_EQ(*ReadStringElement(engine(), 1500, 0), long_text);
  EXPECT_EQ(WriteStringElement(engine(), 1500, 0, "short"), 0);
  EXPECT_EQ(record.string_capacities[0], 301);  // capacities only grow
  EXPECT_EQ(*ReadStringElement(engine(), 1500, 0), "short");
  EXPECT_EQ(*ReadStringElement(engine(), 1500, 1), "ten bytes");

  // A text longer than an element can hold is cut between characters.
  std::string huge(kMaxStringElementBytes - 1, 'a');
  // These are two double-byte characters. The a's already fill all but one byte of the limit, so
  // neither half of the first pair may be stored.
  huge += "\x93\xFA\x96\x7B";
  EXPECT_EQ(WriteStringElement(engine(), 1500, 1, huge), 0);
  EXPECT_EQ(ReadStringElement(engine(), 1500, 1)->size(), kMaxStringElementBytes - 1);
  EXPECT_EQ(record.string_capacities[1], kMaxStringElementBytes);
}

TEST_F(VariablesTest, ResizingKeepsTheFirstElements) {
  VariableRecord& strings = Declare(1500, VariableType::kString, {3});
  for (int i = 0; i < 3; ++i) WriteStringElement(engine(), 1500, i, std::string(1, static_cast<char>('a' + i)));
  ASSERT_EQ(ResizeArray(engine(), strings, 5), 0);
  EXPECT_EQ(strings.element_count, 5u);
  EXPECT_EQ(strings.dims[0], 5u);
  EXPECT_EQ(strings.strings, (std::vector<std::string>{"a", "b", "c", "", ""}));
  // An added element holds an empty text, so its capacity is 0 + 1.
  EXPECT_EQ(strings.string_capacities[4], 1);
  ASSERT_EQ(ResizeArray(engine(), strings, 2), 0);
  EXPECT_EQ(strings.strings, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ReadStringElement(engine(), 1500, 2), nullptr);

  VariableRecord& ints = Declare(1200, VariableType::kInt, {2});
  WriteNumberElement(engine(), 1200, 1, 9);
  ASSERT_EQ(ResizeArray(engine(), ints, 4), 0);
  EXPECT_EQ(ints.ints, (std::vector<int64_t>{0, 9, 0, 0}));
  EXPECT_EQ(TakeMessage(), "");

  // A bad count is reported and changes nothing.
  EXPECT_EQ(ResizeArray(engine(), ints, 0), -1);
  EXPECT_EQ(TakeMessage(), "#101110");
  // One element above the 4,000,000 limit, so the message differs from that for a zero count.
  EXPECT_EQ(ResizeArray(engine(), ints, 4'000'001), -1);
  EXPECT_EQ(TakeMessage(), "#101100");
  EXPECT_EQ(ints.ints.size(), 4u);
  EXPECT_EQ(ints.element_count, 4u);
}

TEST_F(VariablesTest, RetypingReplacesTheValues) {
  VariableRecord& record = Declare(1500, VariableType::kString, {4});
  ASSERT_EQ(SetIntVarType(engine(), record, -3), 0);
  EXPECT_TRUE(record.strings.empty());
  EXPECT_TRUE(record.string_capacities.empty());
  // Retyping keeps the shape: index 3 is still valid because the four elements declared as strings
  // became four integers.
  EXPECT_EQ(ReadIntElement(engine(), 1500, 3), -3);
  ASSERT_EQ(SetRealVarType(engine(), record, 0.5), 0);
  EXPECT_TRUE(record.ints.empty());
  EXPECT_EQ(ReadRealElement(engine(), 1500, 3), 0.5);
}

}  // namespace
}  // namespace qv
