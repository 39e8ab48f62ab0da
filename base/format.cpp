#include "base/format.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/sjis.h"
#include "base/wrap_int.h"

namespace qv {
namespace {

// Width and precision never exceed this, whatever the output limit: a field
// is built whole before it is cut, and snprintf counts in int.
constexpr size_t kMaxFieldBytes = size_t{1} << 20;

// One parsed conversion: "%-08.3lld" and the like.
struct ConversionSpec {
  bool left_align = false;   // '-'
  bool plus_sign = false;    // '+'
  bool space_sign = false;   // ' '
  bool alternate = false;    // '#'
  bool zero_pad = false;     // '0'
  size_t width = 0;
  bool has_precision = false;
  size_t precision = 0;
  char conversion = '\0';  // '\0' when the text ended inside the conversion
};

// The result being built: keeps one byte past the limit so the final cut can
// tell whether the character at the limit is whole.
class Output {
 public:
  explicit Output(size_t max_bytes) : max_bytes_(max_bytes) {}

  bool full() const { return text_.size() > max_bytes_; }

  void Append(std::string_view piece) {
    if (full()) return;
    size_t room = max_bytes_ - text_.size();
    text_.append(piece.substr(0, piece.size() > room ? room + 1 : piece.size()));
  }
  void AppendRepeated(char c, size_t count) {
    if (full()) return;
    size_t room = max_bytes_ - text_.size();
    text_.append(count > room ? room + 1 : count, c);
  }

  // Cuts the text at the limit without splitting a double-byte character;
  // characters are counted from the start of the whole text.
  std::string Finish() && {
    if (text_.size() > max_bytes_) {
      size_t pos = 0;
      while (pos < text_.size()) {
        size_t length = SjisCharLength(text_, pos);
        if (pos + length > max_bytes_) break;
        pos += length;
      }
      text_.resize(pos);
    }
    return std::move(text_);
  }

 private:
  size_t max_bytes_;
  std::string text_;
};

// Hands out the arguments in order; nothing past the end.
class ArgumentList {
 public:
  explicit ArgumentList(std::span<const FormatArg> args) : args_(args) {}
  const FormatArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

 private:
  std::span<const FormatArg> args_;
  size_t next_ = 0;
};

int64_t ArgAsInt(const FormatArg& arg) {
  switch (arg.kind) {
    case FormatArg::Kind::kInt:
    case FormatArg::Kind::kUInt:
      return arg.int_value;
    case FormatArg::Kind::kReal:
      return RealToInt64(arg.real_value);
    case FormatArg::Kind::kText:
      break;
  }
  return 0;
}

double ArgAsReal(const FormatArg& arg) {
  switch (arg.kind) {
    case FormatArg::Kind::kInt:
      return static_cast<double>(arg.int_value);
    case FormatArg::Kind::kUInt:
      return static_cast<double>(static_cast<uint64_t>(arg.int_value));
    case FormatArg::Kind::kReal:
      return arg.real_value;
    case FormatArg::Kind::kText:
      break;
  }
  return 0.0;
}

size_t ClampField(uint64_t value, size_t max_bytes) {
  return static_cast<size_t>(std::min<uint64_t>(value, std::min(max_bytes, kMaxFieldBytes)));
}

// Reads a decimal number, saturating instead of overflowing.
uint64_t ParseNumber(std::string_view format, size_t& pos) {
  uint64_t value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    if (value <= kMaxFieldBytes) value = value * 10 + static_cast<uint64_t>(format[pos] - '0');
    ++pos;
  }
  return value;
}

bool IsLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't' || c == 'I';
}

// Parses the conversion after the '%' at `pos`, leaving `pos` after it.
// A '*' takes its value from the next argument, as printf does.
ConversionSpec ParseSpec(std::string_view format, size_t& pos, ArgumentList& args, size_t max_bytes) {
  ConversionSpec spec;
  for (; pos < format.size(); ++pos) {
    char c = format[pos];
    if (c == '-') {
      spec.left_align = true;
    } else if (c == '+') {
      spec.plus_sign = true;
    } else if (c == ' ') {
      spec.space_sign = true;
    } else if (c == '#') {
      spec.alternate = true;
    } else if (c == '0') {
      spec.zero_pad = true;
    } else {
      break;
    }
  }

  if (pos < format.size() && format[pos] == '*') {
    ++pos;
    if (const FormatArg* arg = args.Next()) {
      int64_t width = ArgAsInt(*arg);
      // A negative width means left alignment; negate without overflow.
      if (width < 0) spec.left_align = true;
      uint64_t magnitude = width < 0 ? 0 - static_cast<uint64_t>(width) : static_cast<uint64_t>(width);
      spec.width = ClampField(magnitude, max_bytes);
    }
  } else {
    spec.width = ClampField(ParseNumber(format, pos), max_bytes);
  }

  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    spec.has_precision = true;
    if (pos < format.size() && format[pos] == '*') {
      ++pos;
      const FormatArg* arg = args.Next();
      int64_t precision = arg ? ArgAsInt(*arg) : 0;
      // A negative precision counts as none.
      spec.has_precision = arg && precision >= 0;
      spec.precision = spec.has_precision ? ClampField(static_cast<uint64_t>(precision), max_bytes) : 0;
    } else {
      spec.precision = ClampField(ParseNumber(format, pos), max_bytes);
    }
  }

  while (pos < format.size() && IsLengthModifier(format[pos])) {
    bool wide_i = format[pos] == 'I';
    ++pos;
    if (wide_i && (format.substr(pos, 2) == "64" || format.substr(pos, 2) == "32")) pos += 2;
  }

  if (pos < format.size()) spec.conversion = format[pos++];
  return spec;
}

// Builds the snprintf format for one numeric conversion from the parsed
// spec. Only the flags C defines for that conversion are passed on.
std::string CFormatFor(const ConversionSpec& spec, char conversion, bool is_integer) {
  bool is_signed = conversion == 'd' || conversion == 'i' || !is_integer;
  bool takes_alternate = !is_integer || conversion == 'o' || conversion == 'x' || conversion == 'X';
  std::string c_format = "%";
  if (spec.left_align) c_format += '-';
  if (spec.plus_sign && is_signed) c_format += '+';
  if (spec.space_sign && is_signed) c_format += ' ';
  if (spec.alternate && takes_alternate) c_format += '#';
  if (spec.zero_pad) c_format += '0';
  if (spec.width > 0) c_format += std::to_string(spec.width);
  if (spec.has_precision) c_format += '.' + std::to_string(spec.precision);
  if (is_integer) c_format += "ll";
  c_format += conversion;
  return c_format;
}

template <typename Value>
std::string PrintC(const std::string& c_format, Value value) {
  int length = std::snprintf(nullptr, 0, c_format.c_str(), value);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), c_format.c_str(), value);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Pads `body` to the spec's width with spaces.
void AppendPadded(Output& out, const ConversionSpec& spec, std::string_view body) {
  size_t padding = spec.width > body.size() ? spec.width - body.size() : 0;
  if (!spec.left_align) out.AppendRepeated(' ', padding);
  out.Append(body);
  if (spec.left_align) out.AppendRepeated(' ', padding);
}

// The longest start of `text` of at most `limit` bytes that ends on a
// character boundary.
std::string_view CutText(std::string_view text, size_t limit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = SjisCharLength(text, pos);
    if (pos + length > limit) break;
    pos += length;
  }
  return text.substr(0, pos);
}

// The text a %s prints for an argument: numbers are written out.
std::string ArgAsText(const FormatArg& arg) {
  switch (arg.kind) {
    case FormatArg::Kind::kInt:
      return std::to_string(arg.int_value);
    case FormatArg::Kind::kUInt:
      return std::to_string(static_cast<uint64_t>(arg.int_value));
    case FormatArg::Kind::kReal:
      return PrintC("%g", arg.real_value);
    case FormatArg::Kind::kText:
      break;
  }
  return std::string(arg.text);
}

void AppendConversion(Output& out, const ConversionSpec& spec, const FormatArg& arg) {
  switch (spec.conversion) {
    case 'd':
    case 'i':
      // An unsigned value beyond the signed range is printed as it is.
      if (arg.kind == FormatArg::Kind::kUInt && arg.int_value < 0) {
        out.Append(PrintC(CFormatFor(spec, 'u', true), static_cast<unsigned long long>(arg.int_value)));
      } else {
        out.Append(PrintC(CFormatFor(spec, spec.conversion, true), static_cast<long long>(ArgAsInt(arg))));
      }
      return;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      // Negative values print as their 64-bit two's complement.
      out.Append(PrintC(CFormatFor(spec, spec.conversion, true), static_cast<unsigned long long>(ArgAsInt(arg))));
      return;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      out.Append(PrintC(CFormatFor(spec, spec.conversion, false), ArgAsReal(arg)));
      return;
    case 'c': {
      // The low byte of the value; a zero byte prints nothing.
      char c = static_cast<char>(ArgAsInt(arg) & 0xFF);
      AppendPadded(out, spec, c == '\0' ? std::string_view() : std::string_view(&c, 1));
      return;
    }
    case 's': {
      std::string text = ArgAsText(arg);
      std::string_view body = text;
      if (spec.has_precision) body = CutText(body, spec.precision);
      AppendPadded(out, spec, body);
      return;
    }
    case 'p':
      AppendPadded(out, spec, "0x" + PrintC("%llx", static_cast<unsigned long long>(ArgAsInt(arg))));
      return;
    default:
      return;
  }
}

bool IsKnownConversion(char c) {
  return std::string_view("diuoxXfFeEgGaAcsp").find(c) != std::string_view::npos;
}

}  // namespace

std::string FormatText(std::string_view format, std::span<const FormatArg> args, size_t max_bytes) {
  Output out(max_bytes);
  ArgumentList arg_list(args);
  size_t pos = 0;
  while (pos < format.size() && !out.full()) {
    // '%' (0x25) is never a trail byte, so the format can be scanned bytewise.
    size_t percent = format.find('%', pos);
    if (percent != pos) {
      out.Append(format.substr(pos, percent - pos));
      pos = percent;
      continue;
    }
    size_t spec_start = pos++;
    ConversionSpec spec = ParseSpec(format, pos, arg_list, max_bytes);
    if (spec.conversion == '%') {
      out.Append("%");
    } else if (spec.conversion == 'n') {
      // Never writes through an argument; takes none.
    } else if (IsKnownConversion(spec.conversion)) {
      if (const FormatArg* arg = arg_list.Next()) AppendConversion(out, spec, *arg);
    } else {
      // A conversion this formatter does not know, or one cut off by the end
      // of the text, is shown as written so the fault is visible.
      out.Append(format.substr(spec_start, pos - spec_start));
    }
  }
  return std::move(out).Finish();
}

}  // namespace qv
