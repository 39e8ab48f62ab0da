// Commands 60 and 61, with the arguments of our reference command table.
#include "script/math_commands.h"

#include <cmath>
#include <string>

#include "base/random.h"
#include "script/command_table.h"
#include "tests/script/script_fixture.h"
#include "tests/script/test_instruction.h"
#include "tools/command_reference.h"
#include "tools/expr.h"

namespace qv {
namespace {

using test::TestArg;
using test::TestInstruction;
using tools::Expr;

class MathCommandsTest : public test::ScriptFixture {
 protected:
  MathCommandsTest() {
    EXPECT_EQ(InstallCommandTable(engine(), tools::WriteCommandTable(tools::ReferenceCommandTable())), 0);
    Declare(1000, VariableType::kReal, {2});
    Declare(1001, VariableType::kInt, {2});
  }
  // Runs command 60 with the result in 1000[1] (real) or 1001[1] (integer).
  void Math(std::vector<TestArg> args, bool integer_result = false) {
    args.insert(args.begin(), TestArg{0, Expr::Element(integer_result ? 1001 : 1000, {Expr::Int(1)})});
    const TestInstruction instruction(args);
    ASSERT_EQ(FetchCommandArgs(engine(), kCommandMath, instruction.view()), 0);
    EXPECT_EQ(RunMathCommand(engine()), 0);
  }
  double RealResult() { return ReadRealElement(engine(), 1000, 1); }
  int64_t IntResult() { return ReadIntElement(engine(), 1001, 1); }
  static TestArg Flag(uint8_t keyword) { return {keyword, Expr::Int(1)}; }
};

TEST_F(MathCommandsTest, RealFunctions) {
  const Expr half = Expr::Int(1) / Expr::Int(2);
  const struct {
    uint8_t keyword;
    Expr x;
    uint8_t eval_type;
    double expected;
  } cases[] = {
      // sin and cos take their argument in real arithmetic whatever its type.
      {4, half, 1, std::sin(0.5)},
      {7, half, 1, std::cos(0.5)},
      // The others use their type's real entry: 1/2 in integers is 0.
      {5, half, 1, std::asin(0.0)},
      {5, half, 2, std::asin(0.5)},
      {6, Expr::Real(0.25), 2, std::sinh(0.25)},
      {8, Expr::Real(0.25), 2, std::acos(0.25)},
      {9, Expr::Real(0.25), 2, std::cosh(0.25)},
      {10, Expr::Real(0.25), 2, std::tan(0.25)},
      {11, Expr::Real(2.0), 2, std::atan(2.0)},
      {13, Expr::Real(0.25), 2, std::tanh(0.25)},
      {14, Expr::Int(81), 1, 9.0},
      {16, Expr::Real(1.0), 2, std::exp(1.0)},
      {17, Expr::Real(10.0), 2, std::log(10.0)},
      {18, Expr::Int(1000), 1, 3.0},
      {15, Expr::Real(-2.5), 2, 2.5},
  };
  for (const auto& c : cases) {
    Math({{1, c.x, c.eval_type}, Flag(c.keyword)});
    EXPECT_EQ(RealResult(), c.expected) << int{c.keyword};
  }
  // atan2 of the point (y, x) with x as the ordinate; x to the power y.
  Math({{1, Expr::Real(1.0), 2}, {2, Expr::Real(-1.0), 2}, Flag(12)});
  EXPECT_EQ(RealResult(), std::atan2(1.0, -1.0));
  Math({{1, Expr::Int(2), 1}, {2, Expr::Int(10), 1}, Flag(19)});
  EXPECT_EQ(RealResult(), 1024.0);
  // The first function keyword in the command's order wins: sin before asin.
  Math({{1, Expr::Real(0.5), 2}, Flag(5), Flag(4)});
  EXPECT_EQ(RealResult(), std::sin(0.5));
  // A real result into an integer variable is truncated.
  Math({{1, Expr::Int(10), 1}, Flag(14)}, true);
  EXPECT_EQ(IntResult(), 3);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(MathCommandsTest, IntegerFunctions) {
  Math({{1, Expr::Int(-7), 1}, Flag(15)}, true);
  EXPECT_EQ(IntResult(), 7);
  Math({{1, Expr::Int(INT64_MIN), 1}, Flag(15)}, true);
  EXPECT_EQ(IntResult(), INT64_MIN);  // wraps, never traps

  SeedRandom(engine(), 5489);
  for (int i = 0; i < 200; ++i) {
    Math({{1, Expr::Int(5), 1}, {2, Expr::Int(1), 1}, Flag(20)}, true);
    EXPECT_TRUE(IntResult() >= 1 && IntResult() <= 5) << IntResult();
  }
  Math({{1, Expr::Int(-3), 1}, {2, Expr::Int(-3), 1}, Flag(20)}, true);
  EXPECT_EQ(IntResult(), -3);
  // The whole range: its span wraps to 0, so the draw is taken as it is.
  SeedRandom(engine(), 7);
  Math({{1, Expr::Int(INT64_MIN), 1}, {2, Expr::Int(INT64_MAX), 1}, Flag(20)}, true);
  Mt19937 reference;
  reference.Seed(7);
  EXPECT_EQ(IntResult(), INT64_MIN + static_cast<int64_t>(reference.Next()));

  Math({{3, Expr::Str("123456789")}, Flag(21)}, true);
  EXPECT_EQ(IntResult(), 0xCBF43926);
  Math({{3, Expr::Str("(1+2)*3")}, Flag(22)}, true);
  EXPECT_EQ(IntResult(), 9);
  // No function keyword: nothing is stored.
  WriteNumberElement(engine(), 1001, 1, 42);
  Math({{1, Expr::Int(5), 1}}, true);
  EXPECT_EQ(IntResult(), 42);
  EXPECT_EQ(TakeMessage(), "");
}

TEST(TextExpressionTest, Table) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"1+2*3", 7},     {"(1+2)*3", 9},   {"7/0", 7},         {"-5%3", -2},        {"", 0},
      {"2*-3", -3},     {" 4 \t* 5 ", 20}, {"10-", 10},       {"(2+3", 5},         {"8/3", 2},
      {"-8/3", -2},     {"12abc", 12},    {"3\n+4", 3},       {"+6", 6},           {"x", 0},
      {"9223372036854775807+1", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(EvalIntExpressionText(c.text), c.value) << c.text;
}

TEST_F(MathCommandsTest, Projection) {
  Declare(1100, VariableType::kInt, {8});
  Declare(1200, VariableType::kReal, {35});
  Declare(1300, VariableType::kReal, {32});
  auto run = [&](int reals) {
    const TestInstruction instruction({{0, Expr::Whole(1100)}, {1, Expr::Whole(static_cast<uint16_t>(reals))}});
    ASSERT_EQ(FetchCommandArgs(engine(), kCommandProject, instruction.view()), 0);
    EXPECT_EQ(RunProjectCommand(engine()), 0);
  };
  auto set = [&](int reals, int k, double v) { WriteRealElement(engine(), reals, k, v); };
  auto get = [&](int k) { return ReadRealElement(engine(), 1200, k); };

  // Flat placement: only the anchor's share of the size comes off.
  WriteNumberElement(engine(), 1100, 7, 1);
  set(1200, 13, 100);
  set(1200, 14, 50);
  set(1200, 16, 40);
  set(1200, 17, 20);
  set(1200, 18, 50);
  set(1200, 19, 10);
  run(1200);
  EXPECT_EQ(get(31), 80.0);
  EXPECT_EQ(get(32), 48.0);
  EXPECT_EQ(get(33), 40.0);
  EXPECT_EQ(get(34), 20.0);

  // Depth: with every other parameter 0, 100 units of depth double the
  // sizes, and I[5], I[6] add half of themselves to X and Y.
  WriteNumberElement(engine(), 1100, 7, 0);
  WriteNumberElement(engine(), 1100, 5, 640);
  WriteNumberElement(engine(), 1100, 6, 480);
  for (int k = 0; k < 35; ++k) set(1200, k, 0);
  set(1200, 16, 100);
  set(1200, 17, 50);
  set(1200, 27, 100);
  run(1200);
  EXPECT_EQ(get(31), 320.0);
  EXPECT_EQ(get(32), 240.0);
  EXPECT_EQ(get(33), 200.0);
  EXPECT_EQ(get(34), 100.0);

  // A real array too short for the results keeps those that fit.
  run(1300);
  EXPECT_EQ(ReadRealElement(engine(), 1300, 31), 320.0);
  EXPECT_EQ(TakeMessage(), "");
}

}  // namespace
}  // namespace qv
