// The expression evaluator, run on token strings made by our own expression
// writer.
#include "script/evaluator.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/wrap_int.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"
#include "tools/expr.h"

namespace qv {
namespace {

using tools::Expr;
using tools::VarPrefix;

// The two ends of the 64-bit range. The wrap-around cases step one past them, so kMax + 1 must
// come out as kMin.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Runs expressions through the evaluator's entry points. A failed evaluation does not show in the
// helpers' results alone: it gives 0 or leftover text and leaves a message, so a test has to call
// TakeMessage to tell an error from a real zero.
class EvaluatorTest : public test::ScriptFixture {
 protected:
  int64_t Int(const Expr& e) { return EvalExprInt(engine(), e.bytes()); }
  double Real(const Expr& e) { return EvalExprReal(engine(), e.bytes()); }
  // With real_arithmetic the numbers inside the text expression are computed as reals. The same
  // Real(1.5).ToStr() gives "1" without it and "1.500000" with it.
  std::string Text(const Expr& e, bool real_arithmetic = false) {
    // The buffer is filled with 0x7F, not zeros, so a returned length that is too long brings
    // visible junk into the comparison.
    std::vector<char> buffer(kStringSlotBytes, '\x7f');
    const size_t length = real_arithmetic ? EvalExprStringReal(engine(), buffer, e.bytes())
                                          : EvalExprString(engine(), buffer, e.bytes());
    // The text is cut by the returned length and not by a zero byte, so the length itself is under
    // test too.
    return std::string(buffer.data(), length);
  }
  // A reference into the live engine: what a test sets here, such as declaration_mode, stays in
  // force for the evaluations that follow.
  EvaluatorState& state() { return engine().script->evaluator; }

  // A string literal token written by hand: quote, text, quote.
  static Expr Literal(char quote, std::string_view text) {
    // The text goes in unescaped, which Expr::Str would not do. Quote '"' and text ab give the
    // four payload bytes "ab", and a stray quote or backslash reaches the evaluator as written.
    std::vector<uint8_t> payload{static_cast<uint8_t>(quote)};
    payload.insert(payload.end(), text.begin(), text.end());
    payload.push_back(static_cast<uint8_t>(quote));
    return Expr::Token('M', payload);
  }
};

TEST_F(EvaluatorTest, IntegerArithmetic) {
  // Division and remainder by zero give 0. Quotients are cut toward zero: -7 / 2 is -3 with
  // remainder -1, as -3 * 2 - 1 = -7. Overflow wraps, so kMin * -1 is kMin again. kMin / -1 needs
  // its own handling in the evaluator, since that division is undefined in C++.
  const struct {
    Expr expr;
    int64_t expected;
  } cases[] = {
      {Expr::Int(7) / Expr::Int(0), 0},
      {Expr::Int(7) % Expr::Int(0), 0},
      {Expr::Int(-7) / Expr::Int(2), -3},
      {Expr::Int(-7) % Expr::Int(2), -1},
      {Expr::Int(kMax) + Expr::Int(1), kMin},
      {Expr::Int(kMin) - Expr::Int(1), kMax},
      {Expr::Int(kMin) * Expr::Int(-1), kMin},
      {Expr::Int(kMin) / Expr::Int(-1), kMin},
      {Expr::Int(kMin) % Expr::Int(-1), 0},
      {-Expr::Int(kMin), kMin},
      {-Expr::Int(5), -5},
      {Expr::Real(2.9), 2},
      {Expr::Real(-2.9), -2},
      {Expr::Int8(-128) + Expr::Int16(-32768) + Expr::Int32(std::numeric_limits<int32_t>::min()),
       -128 - 32768 + int64_t{std::numeric_limits<int32_t>::min()}},
      {Expr::Int64(kMin), kMin},
      {(Expr::Int(6) & Expr::Int(3)), 2},
      {(Expr::Int(6) | Expr::Int(3)), 7},
      {(Expr::Int(6) ^ Expr::Int(3)), 5},
      {(Expr::Int(2) && Expr::Int(0)), 0},
      {(Expr::Int(2) && Expr::Int(-3)), 1},
      {(Expr::Int(0) || Expr::Int(3)), 1},
      {(Expr::Int(0) || Expr::Int(0)), 0},
      {(Expr::Int(3) > Expr::Int(2)), 1},
      {(Expr::Int(-3) > Expr::Int(2)), 0},
      {(Expr::Int(-3) < Expr::Int(2)), 1},
      {(Expr::Int(2) >= Expr::Int(2)), 1},
      {(Expr::Int(3) <= Expr::Int(2)), 0},
      {(Expr::Int(3) == Expr::Int(3)), 1},
      {(Expr::Int(3) != Expr::Int(3)), 0},
      // Postfix order: (1 + 2) * 3 - 4 / 2.
      {(Expr::Int(1) + Expr::Int(2)) * Expr::Int(3) - Expr::Int(4) / Expr::Int(2), 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int(c.expr), c.expected);
    // Taken in every round, so a division by zero or an overflow is shown to be silent and no
    // message is carried into the next case.
    EXPECT_EQ(TakeMessage(), "");
  }
}

TEST_F(EvaluatorTest, RealArithmeticAndEntryPoints) {
  // The same operators in a real run. Integer literals count as reals before the operator works on
  // them, so 7 / 2 is 3.5 and not 3. Comparisons and logic give 1.0 or 0.0, and 0.5 counts as true
  // although cutting it to an integer would give 0.
  const struct {
    Expr expr;
    double expected;
  } cases[] = {
      {Expr::Real(7.5) / Expr::Real(0.0), 0.0},
      {Expr::Int(7) / Expr::Int(2), 3.5},
      {Expr::Real(1.5) * Expr::Int(2), 3.0},
      {-Expr::Real(1.25), -1.25},
      {(Expr::Real(0.5) > Expr::Real(0.25)), 1.0},
      {(Expr::Real(0.5) && Expr::Real(0.0)), 0.0},
      {(Expr::Real(0.0) || Expr::Real(0.5)), 1.0},
      // The compiler uses these on integers only: real arithmetic keeps the
      // left operand.
      {Expr::Real(7.5) % Expr::Real(2.0), 7.5},
      {(Expr::Real(7.5) & Expr::Real(2.0)), 7.5},
      {(Expr::Real(7.5) | Expr::Real(2.0)), 7.5},
      {(Expr::Real(7.5) ^ Expr::Real(2.0)), 7.5},
  };
  // Exact comparison of doubles works here because the expected values, such as 3.5 and -1.25,
  // have exact binary forms.
  for (const auto& c : cases) EXPECT_EQ(Real(c.expr), c.expected);

  // A negative half tells the roundings apart: cutting gives -2, while rounding down would give
  // -3.
  const Expr minus_two_and_a_half = Expr::Real(-2.5);
  EXPECT_EQ(EvalExprRealAsInt(engine(), minus_two_and_a_half.bytes()), -2);
  EXPECT_EQ(EvalExprIntAsReal(engine(), Expr::Int(3).bytes()), 3.0);
  EXPECT_EQ(EvalByType(2).to_int(engine(), minus_two_and_a_half.bytes()), -2);
  EXPECT_EQ(EvalByType(1).to_int(engine(), minus_two_and_a_half.bytes()), -2);
  // The type decides the arithmetic, not the kind of the result. Under type 4 the division 1 / 4
  // is real and gives 0.25; under type 3 it is done in integers first, and the 0 is then turned
  // into 0.0.
  EXPECT_EQ(EvalByType(4).to_real(engine(), (Expr::Int(1) / Expr::Int(4)).bytes()), 0.25);
  EXPECT_EQ(EvalByType(3).to_real(engine(), (Expr::Int(1) / Expr::Int(4)).bytes()), 0.0);
  // The assignment route keeps the fraction even though the type passed is 1, so it cannot be
  // swapped for the plain type 3 look-up above.
  EXPECT_EQ(EvalRealForAssignment(engine(), 1, (Expr::Int(1) / Expr::Int(4)).bytes()), 0.25);
  EXPECT_EQ(TakeMessage(), "");

  // Damaged argument types are refused, never used as an index.
  for (uint8_t type : {0, 5, 255}) {
    // A refused type still yields an entry that can be called; it returns 0 and leaves the
    // message. 0 and 5 lie just outside the range 1 to 4, and 255 is the largest value the byte
    // holds.
    EXPECT_EQ(EvalByType(type).to_int(engine(), Expr::Int(1).bytes()), 0);
    EXPECT_EQ(TakeMessage(), "#900030");
  }
}

TEST_F(EvaluatorTest, NumbersToTextAndBack) {
  EXPECT_EQ(Text(Expr::Real(1.5).ToStr()), "1");
  EXPECT_EQ(Text(Expr::Real(1.5).ToStr(), true), "1.500000");
  EXPECT_EQ(Text(Expr::Int(kMin).ToStr()), "-9223372036854775808");

  // Decimal reading stops quietly at a point or an inner minus, so "12.5" is 12 and "1-2" is 1,
  // but a letter or a leading space is an error. The hexadecimal prefix must be a small x, and its
  // digits end quietly at the first other letter: 0x7fg is 127. Sixteen f digits fill all 64 bits
  // and read as -1.
  const struct {
    const char* text;
    int64_t value;
    const char* message;
  } cases[] = {
      {"0x1F", 31, ""},
      {"0xffffffffffffffff", -1, ""},
      {"0x7fg", 127, ""},
      {"", 0, ""},
      {"12.5", 12, ""},
      {"1-2", 1, ""},
      {"-17", -17, ""},
      {"0X1F", 0, "#108210"},
      {"12a", 0, "#108210"},
      {" 1", 0, "#108210"},
      // Without a digit, or with more than sixteen, the token fails quietly.
      {"0x", 0, ""},
      {"0x1ffffffffffffffff", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The value is 0 both for a refused text and for an empty one; the message on the next line is
    // what separates them.
    EXPECT_EQ(Int(Expr::Str(c.text).ToNum()), c.value);
    EXPECT_EQ(TakeMessage(), c.message);
  }
  // The second point ends the number, so "1.2.3" reads as 1.2 without its last part.
  EXPECT_EQ(Real(Expr::Str("1.2.3").ToNum()), 1.2);
  EXPECT_EQ(Real(Expr::Str("-0.5").ToNum()), -0.5);
}

TEST_F(EvaluatorTest, StringLiteralsAndEscapes) {
  // Known escapes become one character: a doubled backslash, \n and \t. An unknown one loses its
  // backslash and keeps its letter, so \q gives q.
  EXPECT_EQ(Text(Literal('"', R"(a\\b\nc\td\qe)")), "a\\b\nc\td" "qe");
  // A backslash before the quote character does not escape it.
  EXPECT_EQ(Text(Literal('"', R"(x\"y)")), "x");
  // Trail bytes are never quotes or backslashes: 0x95 0x5C and 0x83 0x40.
  EXPECT_EQ(Text(Literal('"', "\x95\x5C\\n")), "\x95\x5C\n");
  // 0x40 is also the code of '@', the quote used here. A scan byte by byte would end the literal
  // after 0x83; the lead byte must take its trail byte along.
  EXPECT_EQ(Text(Literal('@', "\x83\x40z")), "\x83\x40z");
  // A literal without its closing quote ends with the expression.
  EXPECT_EQ(Text(Expr::Raw(std::string_view("M\x03\x00\"ab", 6))), "ab");
  // Our writer's own quoting reads back unchanged, trail bytes 0x5C included.
  EXPECT_EQ(Text(Expr::Str("\x95\x5C\\\"'\x83\x40")), "\x95\x5C\\\"'\x83\x40");
  // Neither the unknown escape, the early quote nor the missing closing quote raises a message.
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(EvaluatorTest, StringOperators) {
  // Two operators in a row, the second with an empty text, which adds nothing and is no error.
  EXPECT_EQ(Text(Expr::Str("ab") + Expr::Str("cd") + Expr::Str("")), "abcd");
  EXPECT_EQ(Int(Expr::Str("abc") == Expr::Str("abc")), 1);
  EXPECT_EQ(Int(Expr::Str("abc") == Expr::Str("ABC")), 0);
  EXPECT_EQ(Int(Expr::Str("abc") != Expr::Str("abd")), 1);
  // A string comparison works in a real run too and gives its truth value as 1.0.
  EXPECT_EQ(Real(Expr::Str("a") == Expr::Str("a")), 1.0);
  EXPECT_EQ(TakeMessage(), "");
  // Both orders are tried for + and for the comparisons, because the string may be the left or the
  // right operand. The value is ignored here: the message is what counts.
  for (const Expr& mixed : {Expr::Str("a") + Expr::Int(1), Expr::Int(1) + Expr::Str("a"),
                            Expr::Str("a") == Expr::Int(1), Expr::Int(1) != Expr::Str("a")}) {
    Int(mixed);
    EXPECT_EQ(TakeMessage(), "#160010");
  }

  // A concatenation that would reach 4096 bytes keeps the left text.
  const std::string left(4000, 'a');
  // 4000 + 96 reaches 4096, so the right text is dropped whole and not cut to fit. With 95 bytes
  // the sum is 4095 and the joining succeeds. Neither case leaves a message.
  EXPECT_EQ(Text(Expr::Str(left) + Expr::Str(std::string(96, 'b'))), left);
  EXPECT_EQ(Text(Expr::Str(left) + Expr::Str(std::string(95, 'b'))).size(), 4095u);
  EXPECT_EQ(TakeMessage(), "");

  // A numeric result leaves the caller's buffer alone.
  std::vector<char> buffer(16, 'x');
  // The length 0 says that there is no text, and all sixteen x bytes stay: not even a terminating
  // zero is written.
  EXPECT_EQ(EvalExprString(engine(), buffer, Expr::Int(5).bytes()), 0u);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(16, 'x'));
  // A short buffer gets what fits, never half a double-byte character.
  std::vector<char> small(4);
  // The two characters take four bytes, which leaves no room for the ending zero. Three bytes
  // would split the second character, so the result is cut to two.
  EXPECT_EQ(EvalExprString(engine(), small, Expr::Str("\x93\xFA\x96\x7B").bytes()), 2u);
  // Built without a length, so this also needs the zero byte after the cut text.
  EXPECT_EQ(std::string(small.data()), "\x93\xFA");
}

TEST_F(EvaluatorTest, VariableElementsAndReferences) {
  Declare(1200, VariableType::kInt, {10});
  WriteNumberElement(engine(), 1200, 0, 11);
  WriteNumberElement(engine(), 1200, 5, 77);
  Declare(1300, VariableType::kInt, {3, 4});
  // The last index runs fastest: [2][1] in a {3, 4} variable is element 2 * 4 + 1 = 9.
  WriteNumberElement(engine(), 1300, 2 * 4 + 1, 99);
  Declare(1400, VariableType::kReal, {3});
  WriteRealElement(engine(), 1400, 1, 2.5);
  Declare(1500, VariableType::kString, {2});
  WriteStringElement(engine(), 1500, 1, "hello");

  // A variable without a bracket reads its element 0.
  EXPECT_EQ(Int(Expr::Var(1200)), 11);
  EXPECT_EQ(Int(Expr::Element(1200, {Expr::Int(2) + Expr::Int(3)})), 77);
  EXPECT_EQ(Int(Expr::Element(1300, {Expr::Int(2), Expr::Int(1)})), 99);
  // The read leaves its target behind in two forms: the flat element 9 here, and the separate
  // indices 2 and 1 below. Later evaluations overwrite both, so they are checked at once.
  EXPECT_EQ(state().last_ref.variable, 1300);
  EXPECT_EQ(state().last_ref.element, 9);
  EXPECT_EQ(state().last_indices.count, 2);
  EXPECT_EQ(state().last_indices.values[0], 2);
  EXPECT_EQ(state().last_indices.values[1], 1);
  // Inside a bracket the arithmetic is integer, also in a real expression.
  EXPECT_EQ(Real(Expr::Element(1400, {Expr::Real(1.9)}).As(tools::ValueKind::kReal)), 2.5);
  EXPECT_EQ(Text(Expr::Str("say ") + Expr::Element(1500, {Expr::Int(1)}).As(tools::ValueKind::kString)),
            "say hello");
  // The indirect string variable naming an element of an integer variable
  // finds no text there: it reads as an empty one.
  Declare(52, VariableType::kString, {1});
  // The kRef prefix makes the inner element yield its reference instead of its value 11, and that
  // reference becomes the index of variable 52.
  EXPECT_EQ(Text(Expr::Str("[") + Expr::Element(52, {Expr::Element(1200, {Expr::Int(0)}, VarPrefix::kRef)}) +
                 Expr::Str("]")),
            "[]");
  // Brackets nest: 1200[1300[2][1] - 94] is 1200[5].
  EXPECT_EQ(Int(Expr::Element(1200, {Expr::Element(1300, {Expr::Int(2), Expr::Int(1)}) - Expr::Int(94)})), 77);
  EXPECT_EQ(TakeMessage(), "");

  // References: element + variable * 2^32; a system variable gives 0.
  EXPECT_EQ(Int(Expr::Element(1200, {Expr::Int(5)}, VarPrefix::kRef)), (int64_t{1200} << 32) + 5);
  EXPECT_EQ(state().last_ref.prefix, PrefixKind::kGrave);
  // The kHash form names the variable alone, so the low half of the reference is 0.
  EXPECT_EQ(Int(Expr::Var(1200, VarPrefix::kHash)), int64_t{1200} << 32);
  EXPECT_EQ(Int(Expr::Var(500, VarPrefix::kRef)), 0);
  // The value is not looked at: what matters is that last_ref marks the whole variable.
  Int(Expr::Whole(1300));
  EXPECT_TRUE(state().last_ref.whole_variable);
  EXPECT_EQ(state().last_ref.variable, 1300);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(EvaluatorTest, BadIndicesAndMissingVariables) {
  Declare(1200, VariableType::kInt, {10});
  Declare(1300, VariableType::kInt, {3, 4});
  // Indices are checked one by one against their own dimension: 1300[0][4] would be flat element 4
  // of 12, yet it is refused because the second index must stay below 4. The range check needs all
  // 64 bits, since 2^32 cut to 32 bits would be 0 and pass. A wrong number of indices has a
  // message of its own.
  const struct {
    Expr expr;
    const char* message;
  } cases[] = {
      {Expr::Element(1200, {Expr::Int(-1)}), "#107010"},
      {Expr::Element(1200, {Expr::Int(10)}), "#107010"},
      {Expr::Element(1200, {Expr::Int(int64_t{1} << 32)}), "#107010"},
      {Expr::Element(1300, {Expr::Int(0), Expr::Int(4)}), "#107010"},
      {Expr::Element(1200, {Expr::Str("1")}), "#160010"},
      {Expr::Element(1200, {Expr::Int(1), Expr::Int(1)}), "#107020"},
      {Expr::Element(1200, {Expr::Int(0), Expr::Int(0), Expr::Int(0), Expr::Int(0), Expr::Int(0), Expr::Int(0),
                            Expr::Int(0), Expr::Int(0), Expr::Int(0)}),
       "#107020"},
      {Expr::Var(5000), "#108010"},
      {Expr::Element(5000, {Expr::Int(0)}), "#108010"},
      {Expr::Whole(5000), "#108010"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int(c.expr), 0);
    EXPECT_EQ(TakeMessage(), c.message);
  }
}

TEST_F(EvaluatorTest, DeclarationModeNamesVariablesThatDoNotExistYet) {
  // In this mode a name outside brackets is recorded without being looked up. Neither 1600 nor
  // 5000 is declared here, yet both arrive in last_ref without a message.
  state().declaration_mode = true;
  Int(Expr::Element(1600, {Expr::Int(3), Expr::Int(4)}));
  EXPECT_EQ(state().last_ref.variable, 1600);
  EXPECT_EQ(state().last_indices.count, 2);
  EXPECT_EQ(state().last_indices.values[1], 4);
  Int(Expr::Var(5000));
  EXPECT_EQ(state().last_ref.variable, 5000);
  EXPECT_EQ(TakeMessage(), "");
  // Inside a bracket the variables are read as usual.
  Int(Expr::Element(1600, {Expr::Var(5000)}));
  EXPECT_EQ(TakeMessage(), "#108010");
  state().declaration_mode = false;
}

TEST_F(EvaluatorTest, IndirectSystemVariablesTakeAReferenceAsTheirElement) {
  Declare(50, VariableType::kInt, {1});
  Declare(1700, VariableType::kInt, {4, 5});
  Declare(1800, VariableType::kInt, {4});
  // Element 13 is [2][3] of the {4, 5} variable, 2 * 5 + 3, so the flat and the two-index cases
  // below must meet at the value 1313.
  WriteNumberElement(engine(), 1700, 13, 1313);
  WriteNumberElement(engine(), 1800, 3, 33);
  // Reading the indirect variable reads the element the reference names,
  // and names that element as the last variable.
  const struct {
    Expr expr;
    // Where last_ref must point after the read. Both fields are compared only for cases without a
    // message.
    int32_t variable;
    int64_t element;
    int64_t value;
    const char* message;
  } cases[] = {
      {Expr::Element(50, {Expr::Element(1700, {Expr::Int(1), Expr::Int(2)}, VarPrefix::kRef)}), 1700, 7, 0, ""},
      {Expr::Element(50, {Expr::Ref(1700), Expr::Int(13)}), 1700, 13, 1313, ""},
      {Expr::Element(50, {Expr::Ref(1700), Expr::Int(2), Expr::Int(3)}), 1700, 13, 1313, ""},
      {Expr::Element(50, {Expr::Ref(1800), Expr::Int(3)}), 1800, 3, 33, ""},
      {Expr::Element(50, {Expr::Ref(1800), Expr::Int(4)}), 0, 0, 0, "#107010"},
      {Expr::Element(50, {Expr::Ref(1700), Expr::Int(4), Expr::Int(0)}), 0, 0, 0, "#107010"},
      {Expr::Element(50, {Expr::Ref(1700), Expr::Int(1), Expr::Int(1), Expr::Int(1)}), 0, 0, 0, "#107020"},
      {Expr::Element(50, {}), 0, 0, 0, "#107020"},
  };
  for (const auto& c : cases) {
    // Cleared first, so that a case cannot pass on the target its predecessor left; several cases
    // name the same element.
    state().last_ref = {};
    EXPECT_EQ(Int(c.expr), c.value);
    EXPECT_EQ(TakeMessage(), c.message);
    if (c.message[0] == 0) {
      EXPECT_EQ(state().last_ref.variable, c.variable);
      EXPECT_EQ(state().last_ref.element, c.element);
    }
  }
}

TEST_F(EvaluatorTest, VariablesCanBeSwitchedOffForConstantNames) {
  Declare(1200, VariableType::kInt, {1});
  // Rebuilds the operator table with variables switched off. The table stays that way until it is
  // built again.
  InitExprOpTable(engine(), false);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kStringInt, Expr::Str("LABEL").bytes()), 0);
  EXPECT_FALSE(state().variables_disabled);
  // The first variable ends the run with -1. The flag checked next tells this result from a
  // damaged expression, which gives -1 as well.
  EXPECT_EQ(RunExpression(engine(), EvalMode::kStringInt, (Expr::Str("L") + Expr::Var(1200).ToStr()).bytes()), -1);
  EXPECT_TRUE(state().variables_disabled);
  EXPECT_EQ(TakeMessage(), "");  // not constant is not an error
  // Building the table with variables on also clears the flag. Then the same text evaluates, and
  // the unwritten variable reads as 0, giving "L0".
  InitExprOpTable(engine(), true);
  EXPECT_FALSE(state().variables_disabled);
  EXPECT_EQ(Text(Expr::Str("L") + Expr::Var(1200).ToStr()), "L0");
}

TEST_F(EvaluatorTest, DamagedTokenStringsAreRefused) {
  // A token is an opcode byte, a payload length of two bytes with the low one first, and the
  // payload. The string lengths are given explicitly because the zero bytes would otherwise end
  // the literals.
  const std::string cases[] = {
      std::string("B", 1),                       // a header cut short
      std::string("B\x01", 2),                   //
      std::string("B\x01\x00", 3),               // a payload past the end
      std::string("L\x02\x00\x01\x02", 5),       // a literal wider than the expression
      std::string("+\x00\x00", 3),               // too few operands
      std::string("B\x01\x00\x01+\x00\x00", 7),  //
      std::string(")\x00\x00", 3),               // a bracket never opened
      std::string("?\x00\x00", 3),               // an unknown opcode
      std::string("H\x01\x00$", 4),              // a variable token cut short
      std::string("R\x00\x00", 3),               // nothing to negate
      std::string("s\x00\x00", 3),               //
      std::string("i\x00\x00", 3),               //
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(RunExpression(engine(), EvalMode::kInt, Expr::Raw(bytes).bytes()), -1);
    EXPECT_EQ(TakeMessage(), "#900030");
  }
  // An empty expression gives 0.
  EXPECT_EQ(Int(Expr::Raw(std::string_view())), 0);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(EvaluatorTest, FixedStorageLimits) {
  // 1024 entries fit on the stack, the 1025th does not.
  std::string pushes;
  // Each token pushes the one-byte integer 1 and nothing takes it off again. Entries left over at
  // the end are not an error, so the stack limit can be measured this way.
  for (int i = 0; i < 1024; ++i) pushes += std::string("B\x01\x00\x01", 4);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kInt, Expr::Raw(pushes).bytes()), 0);
  pushes += std::string("B\x01\x00\x01", 4);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kInt, Expr::Raw(pushes).bytes()), -1);
  EXPECT_EQ(TakeMessage(), "#900030");

  // 127 nested brackets, not 128.
  Declare(1200, VariableType::kInt, {1});
  std::string opens;
  // Each token opens a bracket on variable 0x04B0, which is 1200, low byte first. No bracket is
  // closed, so the depth equals the token count; open brackets at the end are accepted.
  for (int i = 0; i < 127; ++i) opens += std::string("V\x03\x00$\xB0\x04", 6);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kInt, Expr::Raw(opens).bytes()), 0);
  opens += std::string("V\x03\x00$\xB0\x04", 6);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kInt, Expr::Raw(opens).bytes()), -1);
  EXPECT_EQ(TakeMessage(), "#900030");

  // 1023 strings per evaluation; the 1024th string literal ends the run.
  std::string literals;
  // Even an empty literal uses up a string slot.
  for (int i = 0; i < 1023; ++i) literals += std::string("M\x02\x00\"\"", 5);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kStringInt, Expr::Raw(literals).bytes()), 0);
  literals += std::string("M\x02\x00\"\"", 5);
  EXPECT_EQ(RunExpression(engine(), EvalMode::kStringInt, Expr::Raw(literals).bytes()), -1);
  // Running out of strings is graver than the two limits above: it also sets the engine's quit
  // flag.
  EXPECT_TRUE(engine().run.flags.quit);
  // Reset by hand, so that the last evaluation does not start on an engine that is quitting.
  engine().run.flags.quit = false;
  // Every evaluation starts with all its slots again.
  EXPECT_EQ(Text(Expr::Str("again")), "again");
}

TEST_F(EvaluatorTest, RandomTokenStringsNeverHurt) {
  Declare(1200, VariableType::kInt, {4});
  Declare(1300, VariableType::kString, {2, 2});
  Declare(50, VariableType::kInt, {1});
  const uint8_t opcodes[] = {'M', 'B', 'W', 'I', 'L', 'F', 'H', 'V', 'v', ')', 'R', 's', 'i', '+', '-', '*', '/',
                             '%', '=', '!', '>', '<', 'Z', 'S', 'A', 'O', '&', '|', '^', ',', 0, 0xFF};
  const uint16_t variables[] = {50, 1200, 1300, 1999, 5000, 0};
  // A fixed seed makes a failing round come up again at the same place.
  std::mt19937 random(12345);
  std::vector<char> buffer(kStringSlotBytes);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes;
    const int tokens = static_cast<int>(random() % 12);
    for (int t = 0; t < tokens; ++t) {
      const uint8_t opcode = opcodes[random() % std::size(opcodes)];
      std::vector<uint8_t> payload(random() % 10);
      for (auto& b : payload) b = static_cast<uint8_t>(random());
      // Random bytes would hardly hit a declared variable. The number sits in payload bytes 1 and
      // 2, low byte first, so the payload must have at least three bytes.
      if ((opcode == 'H' || opcode == 'V' || opcode == 'v') && payload.size() >= 3) {
        const uint16_t v = variables[random() % std::size(variables)];
        payload[1] = static_cast<uint8_t>(v);
        payload[2] = static_cast<uint8_t>(v >> 8);
      }
      bytes.push_back(opcode);
      // Now and then a payload length that lies.
      const size_t length = random() % 8 == 0 ? random() % 40 : payload.size();
      // Only the written length may be wrong, the payload keeps its size. A wrong length makes the
      // evaluator look for the next token in the middle of other data.
      bytes.push_back(static_cast<uint8_t>(length));
      bytes.push_back(static_cast<uint8_t>(length >> 8));
      bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    engine().script->evaluator.declaration_mode = random() % 4 == 0;
    // The results are dropped: the point is that no input breaks the run, whichever of the types 1
    // to 4 evaluates it.
    EvalByType(static_cast<uint8_t>(1 + random() % 4)).to_string(engine(), buffer, bytes);
    EvalByType(static_cast<uint8_t>(1 + random() % 4)).to_int(engine(), bytes);
    TakeMessage();
  }
  engine().script->evaluator.declaration_mode = false;
  // After 3000 damaged inputs an ordinary expression must still give (2 + 3) * 4 = 20.
  EXPECT_EQ(Int((Expr::Int(2) + Expr::Int(3)) * Expr::Int(4)), 20);
}

TEST_F(EvaluatorTest, CompoundAssignmentOnElements) {
  Declare(1200, VariableType::kInt, {2});
  // The element starts at 17, so operator 6 with 3 gives 17 & 3 = 1 and operator 8 with 1 gives 17
  // ^ 1 = 16. Dividing by 0 keeps 17, unlike the division in an expression, which gives 0. The
  // unknown operators 9 and 255 change nothing.
  const struct {
    uint8_t op;
    int64_t value;
    int64_t expected;
  } int_cases[] = {
      {0, 5, 5},   {1, 5, 22},  {2, 5, 12},  {3, 2, 34}, {4, 5, 3},  {4, 0, 17},  {5, 5, 2},
      {5, 0, 17},  {6, 3, 1},   {7, 8, 25},  {8, 1, 16}, {9, 5, 17}, {255, 5, 17}, {1, kMax, WrapAdd(17, kMax)},
  };
  for (const auto& c : int_cases) {
    WriteNumberElement(engine(), 1200, 1, 17);
    ApplyIntAssignOp(engine(), 1200, 1, c.op, c.value);
    EXPECT_EQ(ReadIntElement(engine(), 1200, 1), c.expected) << "op " << int{c.op};
  }
  // Outside the variable, or on a variable of another type, nothing changes.
  ApplyIntAssignOp(engine(), 1200, 2, 0, 9);
  ApplyIntAssignOp(engine(), 1200, -1, 0, 9);
  ApplyRealAssignOp(engine(), 1200, 0, 0, 9.0);
  EXPECT_EQ(ReadIntElement(engine(), 1200, 0), 0);

  Declare(1400, VariableType::kReal, {1});
  // From 7.5, operators 5 to 8 work on whole numbers: 7 % 2 = 1, and 3.9 is cut to 3 for 7 & 3 =
  // 3. A divisor of 0.0 leaves 7.5 alone, but 0.5 becomes 0 only after the cutting, so the result
  // is the cut 7.0.
  const struct {
    uint8_t op;
    double value;
    double expected;
  } real_cases[] = {
      {0, 2.0, 2.0}, {1, 2.0, 9.5},  {2, 2.0, 5.5},  {3, 2.0, 15.0}, {4, 2.0, 3.75}, {4, 0.0, 7.5},
      {5, 2.0, 1.0}, {5, 0.0, 7.5},  {5, 0.5, 7.0},  {6, 3.9, 3.0},  {7, 8.0, 15.0}, {8, 1.0, 6.0},
  };
  for (const auto& c : real_cases) {
    WriteRealElement(engine(), 1400, 0, 7.5);
    ApplyRealAssignOp(engine(), 1400, 0, c.op, c.value);
    EXPECT_EQ(ReadRealElement(engine(), 1400, 0), c.expected) << "op " << int{c.op};
  }
  EXPECT_EQ(TakeMessage(), "");
}

}  // namespace
}  // namespace qv
