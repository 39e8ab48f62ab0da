/*
 * Builds postfix token strings by copying: a leaf factory emits one operand token, and Binary and
 * Postfix append an operator after the bytes of their operands, so nested C++ operators come out
 * in evaluation order. Two facts travel beside the bytes: the kind says what the expression
 * yields, while the real-arithmetic flag, once set by an operand, stays set through operators and
 * As. DefaultEvalType combines both into the argument's type number. Operands are left unchanged
 * and can be reused.
 */
#include "tools/expr.h"

#include <stdexcept>
#include <string>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

// A token: opcode, u16 payload length, payload.
std::vector<uint8_t> MakeToken(uint8_t opcode, std::span<const uint8_t> payload) {
  if (payload.size() > 0xFFFF) throw std::invalid_argument("expression token payload over 65535 bytes");
  ByteWriter w;
  w.U8(opcode).U16(static_cast<uint16_t>(payload.size())).Bytes(payload);
  return w.Take();
}

// The spans may view temporaries, such as a MakeToken result in the caller's argument list; they
// live until the full expression ends, and the bytes are copied before that.
std::vector<uint8_t> Concat(std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<uint8_t> VarPayload(uint16_t number, VarPrefix prefix) {
  ByteWriter w;
  w.U8(static_cast<uint8_t>(prefix)).U16(number);
  return w.Take();
}

// A string operand counts as an integer here, so operator+ has to test for two strings first.
ValueKind ArithmeticKind(const Expr& a, const Expr& b) {
  return (a.kind() == ValueKind::kReal || b.kind() == ValueKind::kReal) ? ValueKind::kReal : ValueKind::kInt;
}

// Quote characters tried in order; the literal may not contain its quote
// outside a double-byte character.
constexpr char kQuoteCandidates[] = {'"', '\'', '`', '|', '~', '^', '@', '#', '%', '&'};

}  // namespace

// Tries widths from the narrowest up: 127 becomes "B", 128 and -129 become "W", 40000 becomes "I".
Expr Expr::Int(int64_t value) {
  if (value >= INT8_MIN && value <= INT8_MAX) return Int8(static_cast<int8_t>(value));
  if (value >= INT16_MIN && value <= INT16_MAX) return Int16(static_cast<int16_t>(value));
  if (value >= INT32_MIN && value <= INT32_MAX) return Int32(static_cast<int32_t>(value));
  return Int64(value);
}

Expr Expr::Int8(int8_t value) {
  const uint8_t payload[] = {static_cast<uint8_t>(value)};
  return Expr(MakeToken('B', payload), ValueKind::kInt, false);
}

Expr Expr::Int16(int16_t value) {
  ByteWriter w;
  w.U16(static_cast<uint16_t>(value));
  return Expr(MakeToken('W', w.bytes()), ValueKind::kInt, false);
}

Expr Expr::Int32(int32_t value) {
  ByteWriter w;
  w.I32(value);
  return Expr(MakeToken('I', w.bytes()), ValueKind::kInt, false);
}

Expr Expr::Int64(int64_t value) {
  ByteWriter w;
  w.I64(value);
  return Expr(MakeToken('L', w.bytes()), ValueKind::kInt, false);
}

Expr Expr::Real(double value) {
  ByteWriter w;
  w.F64(value);
  return Expr(MakeToken('F', w.bytes()), ValueKind::kReal, true);
}

Expr Expr::Str(std::string_view text) {
  // Which single-byte characters occur (trail bytes of double-byte characters
  // are never read as quotes, so they do not count).
  bool present[256] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(b)) {
      // This throw also guarantees a trail byte for every lead byte, which the second loop relies
      // on when it reads text[++i] without a bounds test.
      if (i + 1 == text.size()) throw std::invalid_argument("string literal ends inside a double-byte character");
      ++i;
      continue;
    }
    present[b] = true;
  }
  // Zero marks that no candidate was free. For the text a"b the double quote is taken, so the
  // single quote is chosen and the payload becomes 'a"b'.
  char quote = 0;
  for (char candidate : kQuoteCandidates) {
    if (!present[static_cast<uint8_t>(candidate)]) {
      quote = candidate;
      break;
    }
  }
  if (quote == 0) throw std::invalid_argument("string literal uses every quote character");

  ByteWriter payload;
  payload.U8(static_cast<uint8_t>(quote));
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(b)) {
      // The pair is copied whole because a trail byte can be 0x5C, the backslash code: in 0x83
      // 0x5C, doubling the second byte would corrupt the text.
      payload.U8(b).U8(static_cast<uint8_t>(text[++i]));
    } else if (b == '\\') {
      payload.U8('\\').U8('\\');
    } else {
      payload.U8(b);
    }
  }
  payload.U8(static_cast<uint8_t>(quote));
  return Expr(MakeToken('M', payload.bytes()), ValueKind::kString, false);
}

// The token does not record the variable's type, so integer is assumed; for a real or string
// variable the caller applies As.
Expr Expr::Var(uint16_t number, VarPrefix prefix) {
  return Expr(MakeToken('H', VarPayload(number, prefix)), ValueKind::kInt, false);
}

Expr Expr::Element(uint16_t number, std::initializer_list<Expr> indexes, VarPrefix prefix) {
  return Element(number, std::span<const Expr>(indexes.begin(), indexes.size()), prefix);
}

// Indexes always run in integer arithmetic, so they do not make the
// expression real.
Expr Expr::Element(uint16_t number, std::span<const Expr> indexes, VarPrefix prefix) {
  // Element(1000, {Int(2)}) yields a 6-byte "V" token, a 4-byte "B" token and a 3-byte ")" token,
  // 13 bytes in all.
  std::vector<uint8_t> out = MakeToken('V', VarPayload(number, prefix));
  for (const Expr& index : indexes) out.insert(out.end(), index.bytes().begin(), index.bytes().end());
  std::vector<uint8_t> close = MakeToken(')', {});
  out.insert(out.end(), close.begin(), close.end());
  return Expr(std::move(out), ValueKind::kInt, false);
}

Expr Expr::Whole(uint16_t number, VarPrefix prefix) {
  return Expr(MakeToken('v', VarPayload(number, prefix)), ValueKind::kInt, false);
}

Expr Expr::Token(uint8_t opcode, std::span<const uint8_t> payload) {
  return Expr(MakeToken(opcode, payload), ValueKind::kInt, false);
}

// The bytes are not parsed, so a real operand inside them sets the flag only when the caller
// passes kReal.
Expr Expr::Raw(std::span<const uint8_t> bytes, ValueKind kind) {
  return Expr(std::vector<uint8_t>(bytes.begin(), bytes.end()), kind, kind == ValueKind::kReal);
}

Expr Expr::Raw(std::string_view bytes, ValueKind kind) {
  return Expr(std::vector<uint8_t>(bytes.begin(), bytes.end()), kind, kind == ValueKind::kReal);
}

Expr Expr::ToStr() const { return Postfix(*this, 's', ValueKind::kString); }
Expr Expr::ToNum() const { return Postfix(*this, 'i', ValueKind::kInt); }

// The flag is never cleared: Real(1.5).As(ValueKind::kInt) has integer kind yet still evaluates as
// type 2.
Expr Expr::As(ValueKind kind) const {
  return Expr(bytes_, kind, real_arithmetic_ || kind == ValueKind::kReal);
}

// Kind and flag can differ: Var(1000) == Real(0.5) yields an integer, but its flag is set, so the
// result is 2 and 0.5 is not truncated.
uint8_t Expr::DefaultEvalType() const {
  if (kind_ == ValueKind::kString) return real_arithmetic_ ? 4 : 3;
  return real_arithmetic_ ? 2 : 1;
}

Expr Expr::Binary(const Expr& a, const Expr& b, uint8_t opcode, ValueKind kind) {
  return Expr(Concat({a.bytes(), b.bytes(), MakeToken(opcode, {})}), kind,
              a.real_arithmetic() || b.real_arithmetic() || kind == ValueKind::kReal);
}

Expr Expr::Postfix(const Expr& a, uint8_t opcode, ValueKind kind) {
  return Expr(Concat({a.bytes(), MakeToken(opcode, {})}), kind, a.real_arithmetic() || kind == ValueKind::kReal);
}

Expr operator+(const Expr& a, const Expr& b) {
  bool strings = a.kind() == ValueKind::kString && b.kind() == ValueKind::kString;
  return Expr::Binary(a, b, '+', strings ? ValueKind::kString : ArithmeticKind(a, b));
}
Expr operator-(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '-', ArithmeticKind(a, b)); }
Expr operator*(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '*', ArithmeticKind(a, b)); }
Expr operator/(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '/', ArithmeticKind(a, b)); }
Expr operator%(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '%', ValueKind::kInt); }
Expr operator-(const Expr& a) { return Expr::Postfix(a, 'R', a.kind()); }
Expr operator==(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '=', ValueKind::kInt); }
Expr operator!=(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '!', ValueKind::kInt); }
Expr operator<(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '<', ValueKind::kInt); }
Expr operator>(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '>', ValueKind::kInt); }
Expr operator<=(const Expr& a, const Expr& b) { return Expr::Binary(a, b, 'S', ValueKind::kInt); }
Expr operator>=(const Expr& a, const Expr& b) { return Expr::Binary(a, b, 'Z', ValueKind::kInt); }
// The opcodes '&' and '|' belong to the logical operators below, not to these two. C++ precedence
// shapes the tree: a & b == c builds a & (b == c).
Expr operator&(const Expr& a, const Expr& b) { return Expr::Binary(a, b, 'A', ValueKind::kInt); }
Expr operator|(const Expr& a, const Expr& b) { return Expr::Binary(a, b, 'O', ValueKind::kInt); }
Expr operator^(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '^', ValueKind::kInt); }
// Overloaded && and || do not short-circuit in C++, so both operands are built and the tokens of
// both are emitted.
Expr operator&&(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '&', ValueKind::kInt); }
Expr operator||(const Expr& a, const Expr& b) { return Expr::Binary(a, b, '|', ValueKind::kInt); }

}  // namespace qv::tools
