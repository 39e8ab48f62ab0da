/*
 * Evaluates the operands of commands 60 and 61 and writes the results into script variables. The
 * handlers fetch the arguments first and then call the Run functions, which take them from the
 * fetched slots. Command 60 picks one function and stores a real or an integer; its text function
 * goes through a small recursive reader with wrapping integers. Command 61 turns two arrays of
 * placement values into a position and size, either flat or scaled by depth.
 */
#include "script/math_commands.h"

#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "base/wrap_int.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/evaluator.h"
#include "script/variables.h"

namespace qv {
namespace {

// The function keywords of command 60 in the order that decides between
// them when several are given.
enum MathKeyword : int {
  kResult = 0, kX = 1, kY = 2, kText = 3,
  kSin = 4, kAsin = 5, kSinh = 6, kCos = 7, kAcos = 8, kCosh = 9, kTan = 10, kAtan = 11, kAtan2 = 12,
  kTanh = 13, kSqrt = 14, kAbs = 15, kExp = 16, kLog = 17, kLog10 = 18, kPow = 19, kRandom = 20,
  kCrc32 = 21, kEvalText = 22,
};
// The position here decides, not the number: with kAsin (5) and kCos (7) both given, kCos runs
// because it stands earlier.
constexpr int kFunctionOrder[] = {kSin,  kCos,  kTan,  kAsin, kAcos, kSinh, kCosh, kTanh,  kAtan,  kAtan2,
                                  kSqrt, kAbs,  kExp,  kLog,  kLog10, kPow, kRandom, kCrc32, kEvalText};

// The raw expression of keyword x or y with its evaluation type.
struct RawArg {
  ExprBytes tokens;
  uint8_t eval_type = 0;
};
// An absent keyword yields empty tokens with type 0, so callers need no null check of their own.
RawArg RawOf(const Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr) return {};
  return {slot->raw, slot->descriptor.eval_type};
}

double RealOf(Engine& engine, const RawArg& arg) { return EvalByType(arg.eval_type).to_real(engine, arg.tokens); }
int64_t IntOf(Engine& engine, const RawArg& arg) { return EvalByType(arg.eval_type).to_int(engine, arg.tokens); }

// Types 2 and 4 compute in real arithmetic: their absolute value is a real.
bool RealArithmeticType(uint8_t eval_type) { return eval_type == 2 || eval_type == 4; }

// A random integer from min(x, y) to max(x, y) inclusive.
int64_t RandomInRange(Engine& engine, int64_t x, int64_t y) {
  const int64_t low = std::min(x, y), high = std::max(x, y);
  // Unsigned arithmetic keeps the subtraction defined for bounds far apart. From -2 to 3 the span
  // is 6, the remainder is 0 to 5 and the result -2 to 3.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  const uint64_t draw = RandomNext(engine);
  // A span of all 2^64 values wraps to 0: every draw is in range.
  return WrapAdd(low, static_cast<int64_t>(span == 0 ? draw : draw % span));
}

// The text-expression reader: digit runs are numbers, any other byte is a
// one-character token; spaces and tabs are skipped, a line feed ends it.
class TextExpression {
 public:
  explicit TextExpression(std::string_view text) : text_(text) { Next(); }

  // A leading sign applies to the whole first term: -2*3+1 computes 6, negates it and adds 1,
  // giving -5. Brackets come back here through Factor, so a sign may also follow an opening
  // bracket.
  int64_t Expression() {
    int64_t sign = 1;
    if (token_ == "+" || token_ == "-") {
      sign = token_ == "-" ? -1 : 1;
      Next();
    }
    int64_t value = WrapMul(sign, Term());
    while (token_ == "+" || token_ == "-") {
      const bool add = token_ == "+";
      Next();
      if (token_.empty()) break;  // an operator at the end is ignored
      const int64_t right = Term();
      value = add ? WrapAdd(value, right) : WrapSub(value, right);
    }
    return value;
  }

 private:
  // Multiplication, division and remainder bind tighter than sums and run left to right: 7/2*2 is
  // 6.
  int64_t Term() {
    int64_t value = Factor();
    while (token_ == "*" || token_ == "/" || token_ == "%") {
      const char op = token_[0];
      Next();
      if (token_.empty()) break;
      const int64_t right = Factor();
      if (op == '*') value = WrapMul(value, right);
      if (op == '/') value = WrapDiv(value, right, value);
      if (op == '%') value = WrapRem(value, right, value);
    }
    return value;
  }

  int64_t Factor() {
    if (!token_.empty() && IsDigit(token_[0])) {
      uint64_t value = 0;
      // Unsigned accumulation wraps on long digit runs instead of overflowing:
      // 18446744073709551615 becomes -1.
      for (char c : token_) value = value * 10 + static_cast<uint64_t>(c - '0');
      Next();
      return static_cast<int64_t>(value);
    }
    if (token_ == "(") {
      Next();
      const int64_t value = Expression();
      // A missing closing bracket is tolerated: (1+2 gives 3.
      if (token_ == ")") Next();
      return value;
    }
    return 0;  // not consumed
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // An empty token marks the end, and the position stays put there, so further calls keep giving
  // it. 12+3 is read as 12, +, 3 and then empty.
  void Next() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
    if (position_ >= text_.size() || text_[position_] == '\n') {
      token_ = {};
      return;
    }
    size_t end = position_ + 1;
    if (IsDigit(text_[position_])) {
      while (end < text_.size() && IsDigit(text_[end])) ++end;
    }
    token_ = text_.substr(position_, end - position_);
    position_ = end;
  }

  std::string_view text_;
  size_t position_ = 0;
  std::string_view token_;
};

// Each 100 units double the scale: 100 gives 2, 0 gives 1 and -100 gives 0.5.
double DepthFactor(double depth) { return std::pow(2.0, depth / 100.0); }

}  // namespace

int CmdMath(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMath) != 0) return kFailed;
  return RunMathCommand(engine);
}

int CmdProject(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandProject) != 0) return kFailed;
  return RunProjectCommand(engine);
}

void InstallMathCommands(CommandHandlerTable& handlers) {
  handlers[kCommandMath] = CmdMath;
  handlers[kCommandProject] = CmdProject;
}

int64_t EvalIntExpressionText(std::string_view text) {
  // The text ends at its first zero byte, as the engine's texts do.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  return TextExpression(text).Expression();
}

int RunMathCommand(Engine& engine) {
  int function = -1;
  for (int keyword : kFunctionOrder) {
    if (HasArg(engine, keyword)) {
      function = keyword;
      break;
    }
  }
  if (function < 0) return kNextInstruction;
  const ArgSlot* result = FindArg(engine, kResult);
  // Without keyword 0 the target falls back to element 0 of variable 0.
  const int32_t variable = result != nullptr ? result->variable.variable : 0;
  const int64_t element = result != nullptr ? result->variable.element : 0;
  const RawArg x = RawOf(engine, kX), y = RawOf(engine, kY);
  auto store_real = [&](double value) { WriteRealElement(engine, variable, element, value); };
  auto store_int = [&](int64_t value) { WriteNumberElement(engine, variable, element, value); };

  switch (function) {
    // Sine and cosine evaluate x as a real whatever its type byte says, while the tangent and the
    // arc functions choose the evaluator by type. Angles are in radians.
    case kSin: store_real(std::sin(EvalExprReal(engine, x.tokens))); break;
    case kCos: store_real(std::cos(EvalExprReal(engine, x.tokens))); break;
    case kTan: store_real(std::tan(RealOf(engine, x))); break;
    case kAsin: store_real(std::asin(RealOf(engine, x))); break;
    case kAcos: store_real(std::acos(RealOf(engine, x))); break;
    case kSinh: store_real(std::sinh(RealOf(engine, x))); break;
    case kCosh: store_real(std::cosh(RealOf(engine, x))); break;
    case kTanh: store_real(std::tanh(RealOf(engine, x))); break;
    case kAtan: store_real(std::atan(RealOf(engine, x))); break;
    case kAtan2: {
      // The local fixes the order, x before y, because C++ leaves the evaluation order of call
      // arguments open. The power and random cases do the same.
      const double ordinate = RealOf(engine, x);
      store_real(std::atan2(ordinate, RealOf(engine, y)));
      break;
    }
    case kSqrt: store_real(std::sqrt(RealOf(engine, x))); break;
    case kAbs:
      if (RealArithmeticType(x.eval_type)) {
        store_real(std::fabs(RealOf(engine, x)));
      } else {
        const int64_t value = EvalExprInt(engine, x.tokens);
        // The lowest 64-bit value has no positive counterpart and wraps to itself.
        store_int(value < 0 ? WrapNeg(value) : value);
      }
      break;
    case kExp: store_real(std::exp(RealOf(engine, x))); break;
    case kLog: store_real(std::log(RealOf(engine, x))); break;
    case kLog10: store_real(std::log10(RealOf(engine, x))); break;
    case kPow: {
      const double base = RealOf(engine, x);
      store_real(std::pow(base, RealOf(engine, y)));
      break;
    }
    case kRandom: {
      const int64_t first = IntOf(engine, x);
      store_int(RandomInRange(engine, first, IntOf(engine, y)));
      break;
    }
    case kCrc32: {
      const std::string_view text = ArgText(engine, kText);
      // When there is no zero byte, find returns the largest size and min then keeps the full
      // length.
      const std::string_view until_zero = text.substr(0, std::min(text.size(), text.find('\0')));
      store_int(Crc32(until_zero.data(), until_zero.size()));
      break;
    }
    case kEvalText: store_int(EvalIntExpressionText(ArgText(engine, kText))); break;
    default: break;
  }
  return kNextInstruction;
}

int RunProjectCommand(Engine& engine) {
  const ArgSlot* ints = FindArg(engine, 0);
  const ArgSlot* reals = FindArg(engine, 1);
  if (ints == nullptr || reals == nullptr) return kNextInstruction;
  const int32_t iv = ints->variable.variable, rv = reals->variable.variable;
  auto I = [&](int k) { return ReadIntElement(engine, iv, k); };
  auto R = [&](int k) { return ReadRealElement(engine, rv, k); };

  double x, y, w, h;
  // With R(13) = 300, R(18) = 40 and R(16) = 50 the flat x is 300 - 20 = 280; depth and the centre
  // play no part.
  if (I(7) != 0) {
    // Flat placement: only the anchor's share of the size is taken off.
    x = R(13) - R(18) * R(16) / 100;
    y = R(14) - R(19) * R(17) / 100;
    w = R(16);
    h = R(17);
  } else {
    const double cx = static_cast<double>(I(5)) * 0.5, cy = static_cast<double>(I(6)) * 0.5;
    const double sx = R(20) / 100, sy = R(21) / 100;
    const double ax = R(3) + R(28), ay = R(4) + R(29), z = R(5) + R(30);
    const double k1 = DepthFactor(R(27) - R(8) + z);
    double k2 = DepthFactor(R(27) - R(15) + z);
    x = (R(6) - R(9) - ax * sx) * k1 + R(11) * sx + cx;
    y = (R(7) - R(10) - ay * sy) * k1 + R(12) * sy + cy;
    // Equal I(1) and I(2) leave out both the R(9), R(10) shift and the offset scaled by k2; the
    // size and anchor terms further down still apply.
    if (I(1) != I(2)) {
      x += R(9) * k1;
      y += R(10) * k1;
      if (I(4) == 0) {
        x += (R(13) * sx - R(18)) * k2;
        y += (R(14) * sy - R(19)) * k2;
      } else {
        // The new k2 reaches beyond this branch: the anchor and size terms after it use the
        // replaced value too.
        k2 = DepthFactor(R(27) - R(24) + z);
        x += ((R(13) + R(22)) * sx - R(18) - R(25)) * k2;
        y += ((R(14) + R(23)) * sy - R(19) - R(26)) * k2;
      }
    }
    // Adds back the unscaled share of the R(18) * k2 taken off above: with R(18) = 200, R(16) = 50
    // and k2 = 1 that is -200 + 100 = -100, the same share as in the flat case.
    x += R(18) * (100 - R(16)) * k2 / 100;
    y += R(19) * (100 - R(17)) * k2 / 100;
    w = R(16) * k2;
    h = R(17) * k2;
  }
  const double results[] = {x, y, w, h};
  // The results land in the array the inputs came from, so all reads are finished first.
  for (int i = 0; i < 4; ++i) WriteRealElement(engine, rv, 31 + i, results[i]);
  return kNextInstruction;
}

}  // namespace qv
