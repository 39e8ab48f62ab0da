// Compiled expressions: the postfix token strings that every script argument
// carries. Operands come first, then their operator, so building an
// expression tree with these helpers yields the exact token order the
// evaluator runs.
//
//   Expr::Var(1000) + Expr::Int(3) == Expr::Int(5)
//     -> H(1000) B(3) + B(5) =
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace qv::tools {

// The value an expression yields; it picks the argument's default EvalType.
enum class ValueKind : uint8_t { kInt, kReal, kString };

// How a variable token names its variable: a plain read, a reference (the
// grave accent, yields the element's VariableRef) or the "#" prefix.
enum class VarPrefix : uint8_t { kNone = '$', kRef = '`', kHash = '#' };

class Expr {
 public:
  // Integer literal in the narrowest token that holds it ("B", "W", "I", "L").
  static Expr Int(int64_t value);
  // Integer literals of a fixed width, for testing every token.
  static Expr Int8(int8_t value);
  static Expr Int16(int16_t value);
  static Expr Int32(int32_t value);
  static Expr Int64(int64_t value);
  static Expr Real(double value);
  // String literal ("M") of CP932 text. Backslashes are doubled; the quote
  // character is the first of a fixed list that the text does not contain,
  // since the evaluator has no way to escape it. Throws std::invalid_argument
  // when no quote is free or the text ends inside a double-byte character.
  static Expr Str(std::string_view cp932);

  // Element 0 of a variable ("H").
  static Expr Var(uint16_t number, VarPrefix prefix = VarPrefix::kNone);
  static Expr Ref(uint16_t number) { return Var(number, VarPrefix::kRef); }
  // An indexed element ("V", the index expressions, ")").
  static Expr Element(uint16_t number, std::initializer_list<Expr> indexes,
                      VarPrefix prefix = VarPrefix::kNone);
  static Expr Element(uint16_t number, std::span<const Expr> indexes,
                      VarPrefix prefix = VarPrefix::kNone);
  // A whole variable ("v").
  static Expr Whole(uint16_t number, VarPrefix prefix = VarPrefix::kNone);

  // One token with any opcode and payload (payload length from its size).
  static Expr Token(uint8_t opcode, std::span<const uint8_t> payload = {});
  // Bytes taken as they are: raw text arguments, damaged token strings.
  static Expr Raw(std::span<const uint8_t> bytes, ValueKind kind = ValueKind::kString);
  static Expr Raw(std::string_view bytes, ValueKind kind = ValueKind::kString);

  // Postfix operators on this expression.
  Expr ToStr() const;  // "s"
  Expr ToNum() const;  // "i"
  // The same tokens, read as another kind (a real or string variable).
  Expr As(ValueKind kind) const;

  // "a b op" and "a op": the generic operators, for opcodes without a C++
  // operator of their own.
  static Expr Binary(const Expr& a, const Expr& b, uint8_t opcode, ValueKind kind);
  static Expr Postfix(const Expr& a, uint8_t opcode, ValueKind kind);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  ValueKind kind() const { return kind_; }
  size_t size() const { return bytes_.size(); }
  // True when some operand is real: the whole expression must then run in
  // real arithmetic, or the evaluator would truncate that operand.
  bool real_arithmetic() const { return real_arithmetic_; }
  // The EvalType a compiler gives this expression: 1 integer, 2 real,
  // 3 string with integer arithmetic, 4 string with real arithmetic.
  uint8_t DefaultEvalType() const;

 private:
  Expr(std::vector<uint8_t> bytes, ValueKind kind, bool real_arithmetic)
      : bytes_(std::move(bytes)), kind_(kind), real_arithmetic_(real_arithmetic) {}

  std::vector<uint8_t> bytes_;
  ValueKind kind_ = ValueKind::kInt;
  bool real_arithmetic_ = false;
};

Expr operator+(const Expr& a, const Expr& b);  // numbers add, strings concatenate
Expr operator-(const Expr& a, const Expr& b);
Expr operator*(const Expr& a, const Expr& b);
Expr operator/(const Expr& a, const Expr& b);
Expr operator%(const Expr& a, const Expr& b);
Expr operator-(const Expr& a);  // "R"
Expr operator==(const Expr& a, const Expr& b);
Expr operator!=(const Expr& a, const Expr& b);
Expr operator<(const Expr& a, const Expr& b);
Expr operator>(const Expr& a, const Expr& b);
Expr operator<=(const Expr& a, const Expr& b);  // "S"
Expr operator>=(const Expr& a, const Expr& b);  // "Z"
Expr operator&(const Expr& a, const Expr& b);   // "A"
Expr operator|(const Expr& a, const Expr& b);   // "O"
Expr operator^(const Expr& a, const Expr& b);
Expr operator&&(const Expr& a, const Expr& b);  // "&"
Expr operator||(const Expr& a, const Expr& b);  // "|"

// True for a Shift-JIS lead byte (the byte after it is its trail byte).
constexpr bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace qv::tools
