// printf-style formatting that is safe on format texts from game data.
//
// The engine formats message texts that come from the project's catalogue
// and from scripts. Such a text may hold more or fewer conversions than the
// caller passes arguments, or conversions of another type. The formatter
// never reads past its arguments and never writes past its limit:
//  - a conversion without an argument prints nothing;
//  - arguments left over are ignored;
//  - an argument of another kind is converted (a number for %s is printed as
//    a number, a text for %d prints 0), never reinterpreted;
//  - the result is cut at `max_bytes` (a double-byte character is never cut
//    in half);
//  - width and precision are limited to the output limit.
// Supported: flags "-+ #0", width and precision (numbers or '*', taken from
// an integer argument), length modifiers h hh l ll L q j z t I I32 I64
// (accepted and ignored: every argument carries its own width), conversions
// d i u o x X c s f F e E g G a A p % and n (ignored, writes nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

// One argument of a formatted text.
struct FormatArg {
  enum class Kind : uint8_t { kInt, kUInt, kReal, kText };
  Kind kind;
  int64_t int_value = 0;
  double real_value = 0.0;
  std::string_view text;

  template <typename T>
    requires std::is_integral_v<T> && std::is_signed_v<T>
  FormatArg(T value) : kind(Kind::kInt), int_value(value) {}
  template <typename T>
    requires std::is_integral_v<T> && std::is_unsigned_v<T>
  FormatArg(T value) : kind(Kind::kUInt), int_value(static_cast<int64_t>(value)) {}
  FormatArg(double value) : kind(Kind::kReal), real_value(value) {}
  FormatArg(float value) : kind(Kind::kReal), real_value(value) {}
  FormatArg(std::string_view value) : kind(Kind::kText), text(value) {}
  FormatArg(const std::string& value) : kind(Kind::kText), text(value) {}
  // A null C string prints as "(null)".
  FormatArg(const char* value) : kind(Kind::kText), text(value ? std::string_view(value) : "(null)") {}
};

// Formats `format` with `args`; the result holds at most `max_bytes` bytes.
std::string FormatText(std::string_view format, std::span<const FormatArg> args,
                       size_t max_bytes);

// Convenience: FormatF(1023, "%s: %d", name, value).
template <typename... Args>
std::string FormatF(size_t max_bytes, std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatText(format, std::span<const FormatArg>(list, sizeof...(Args)), max_bytes);
}

}  // namespace qv
