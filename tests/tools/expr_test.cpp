/*
 * Pins the exact bytes that Expr's literals, variables and operators produce. A token is an opcode
 * byte, a 16-bit little-endian payload length and the payload, and an expression is its tokens
 * joined with operands ahead of their operator. The byte tests fix that layout, and the last test
 * checks the evaluation type chosen to go with an expression.
 */
#include "tools/expr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qv::tools {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ExprTest, IntegerLiteralsTakeTheNarrowestToken) {
  struct Case {
    int64_t value;
    Bytes bytes;
  };
  // The limits are those of signed values: 127 fits one byte, but 128 needs two because 0x80 alone
  // reads back as -128. The lowest 64-bit value is written as a subtraction since C++ has no
  // signed literal for 9223372036854775808.
  const Case cases[] = {
      {0, {'B', 1, 0, 0x00}},
      {127, {'B', 1, 0, 0x7F}},
      {-128, {'B', 1, 0, 0x80}},
      {128, {'W', 2, 0, 0x80, 0x00}},
      {-129, {'W', 2, 0, 0x7F, 0xFF}},
      {32768, {'I', 4, 0, 0x00, 0x80, 0x00, 0x00}},
      {-2147483648LL, {'I', 4, 0, 0x00, 0x00, 0x00, 0x80}},
      {2147483648LL, {'L', 8, 0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {-1 - 0x7FFFFFFFFFFFFFFFLL, {'L', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) EXPECT_EQ(Expr::Int(c.value).bytes(), c.bytes) << c.value;
}

TEST(ExprTest, FixedWidthAndRealLiterals) {
  EXPECT_EQ(Expr::Int64(1).bytes(), (Bytes{'L', 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Expr::Int32(-1).bytes(), (Bytes{'I', 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Expr::Int16(0x1234).bytes(), (Bytes{'W', 2, 0, 0x34, 0x12}));
  // 1.5 is 0x3FF8000000000000.
  EXPECT_EQ(Expr::Real(1.5).bytes(), (Bytes{'F', 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(ExprTest, StringLiteralsEscapeBackslashesAndPickAFreeQuote) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  // The length counts the quotes and the added backslash: a\b is three characters, four once the
  // backslash is doubled, and 6 with its two quotes.
  const Case cases[] = {
      {"ab", {'M', 4, 0, '"', 'a', 'b', '"'}},
      {"", {'M', 2, 0, '"', '"'}},
      {"a\\b", {'M', 6, 0, '"', 'a', '\\', '\\', 'b', '"'}},
      // The text holds the first quote, so the second one is used.
      {"say \"x\"", {'M', 9, 0, '\'', 's', 'a', 'y', ' ', '"', 'x', '"', '\''}},
      // A trail byte equal to the backslash (0x83 0x5C) is not escaped, and a
      // trail byte equal to the quote does not count as one.
      {"\x83\x5C", {'M', 4, 0, '"', 0x83, 0x5C, '"'}},
      {"\x81\x22", {'M', 4, 0, '"', 0x81, 0x22, '"'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Expr::Str(c.text).bytes(), c.bytes) << c.text;
}

TEST(ExprTest, UnwritableStringsAreRefused) {
  EXPECT_THROW(Expr::Str("abc\x83"), std::invalid_argument);  // ends inside a character
  // The text itself uses all ten of these characters, so no free quote is left to enclose it.
  EXPECT_THROW(Expr::Str("\"'`|~^@#%&"), std::invalid_argument);
}

TEST(ExprTest, VariablesCarryPrefixAndNumber) {
  EXPECT_EQ(Expr::Var(1000).bytes(), (Bytes{'H', 3, 0, '$', 0xE8, 0x03}));
  EXPECT_EQ(Expr::Ref(1200).bytes(), (Bytes{'H', 3, 0, '`', 0xB0, 0x04}));
  EXPECT_EQ(Expr::Var(5, VarPrefix::kHash).bytes(), (Bytes{'H', 3, 0, '#', 5, 0}));
  EXPECT_EQ(Expr::Whole(1001).bytes(), (Bytes{'v', 3, 0, '$', 0xE9, 0x03}));
  // The index expressions follow the V token as ordinary tokens, and an empty ) token ends them,
  // so V's own payload holds just the prefix and the number.
  EXPECT_EQ(Expr::Element(1000, {Expr::Int(1), Expr::Int(2)}).bytes(),
            (Bytes{'V', 3, 0, '$', 0xE8, 0x03, 'B', 1, 0, 1, 'B', 1, 0, 2, ')', 0, 0}));
}

TEST(ExprTest, OperatorsComeAfterTheirOperands) {
  Expr e = (Expr::Int(1) + Expr::Int(2) * Expr::Int(3)) >= -Expr::Int(4);
  EXPECT_EQ(e.bytes(), (Bytes{'B', 1, 0, 1, 'B', 1, 0, 2, 'B', 1, 0, 3, '*', 0, 0, '+', 0, 0,
                              'B', 1, 0, 4, 'R', 0, 0, 'Z', 0, 0}));
  struct Case {
    Expr expr;
    uint8_t opcode;
  };
  const Expr a = Expr::Int(1), b = Expr::Int(2);
  const Case cases[] = {{a - b, '-'}, {a / b, '/'}, {a % b, '%'},  {a == b, '='}, {a != b, '!'},
                        {a < b, '<'}, {a > b, '>'}, {a <= b, 'S'}, {a & b, 'A'},  {a | b, 'O'},
                        {a ^ b, '^'}, {a && b, '&'}, {a || b, '|'}, {a.ToStr(), 's'}, {a.ToNum(), 'i'}};
  for (const Case& c : cases) {
    // An operator token has no payload, so its opcode sits three bytes from the end. The size is
    // asserted first because subtracting 3 from a smaller unsigned size would wrap round.
    ASSERT_GE(c.expr.size(), 3u);
    EXPECT_EQ(c.expr.bytes()[c.expr.size() - 3], c.opcode) << c.opcode;
  }
}

TEST(ExprTest, EvalTypeFollowsResultAndArithmetic) {
  struct Case {
    Expr expr;
    uint8_t eval_type;
  };
  // Types 1, 2 and 3 are integer, real and string; 4 is a string made from real arithmetic. A
  // variable counts as an integer until As marks it otherwise.
  const Case cases[] = {
      {Expr::Int(1) + Expr::Var(1000), 1},
      {Expr::Var(1000).As(ValueKind::kReal) * Expr::Int(2), 2},
      // A comparison of reals yields an integer but must run in real
      // arithmetic, or 1.5 > 1 would compare 1 with 1.
      {Expr::Real(1.5) > Expr::Int(1), 2},
      {Expr::Str("a") + Expr::Str("b"), 3},
      {Expr::Real(1.5).ToStr(), 4},
      // An index never makes the expression real.
      {Expr::Element(1000, {Expr::Real(1.9)}), 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].expr.DefaultEvalType(), cases[i].eval_type) << i;
}

}  // namespace
}  // namespace qv::tools
