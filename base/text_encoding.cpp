#include "base/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qv {
namespace {

// glibc's "CP932" is the Windows code page (with the NEC and IBM extensions
// and 0x5C as the backslash); "SHIFT_JIS" is a different table.
constexpr const char* kCp932Name = "CP932";
constexpr const char* kUtf8Name = "UTF-8";
constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// An iconv descriptor owned by one thread: iconv_t must not be shared
// between threads, and opening one per call is slow.
class IconvDescriptor {
 public:
  IconvDescriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvDescriptor() {
    if (valid()) iconv_close(cd_);
  }
  IconvDescriptor(const IconvDescriptor&) = delete;
  IconvDescriptor& operator=(const IconvDescriptor&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t Cp932ToUtf8Descriptor() {
  thread_local IconvDescriptor descriptor(kUtf8Name, kCp932Name);
  return descriptor.valid() ? descriptor.get() : nullptr;
}

iconv_t Utf8ToCp932Descriptor() {
  thread_local IconvDescriptor descriptor(kCp932Name, kUtf8Name);
  return descriptor.valid() ? descriptor.get() : nullptr;
}

iconv_t Utf16LeToCp932Descriptor() {
  thread_local IconvDescriptor descriptor(kCp932Name, "UTF-16LE");
  return descriptor.valid() ? descriptor.get() : nullptr;
}

enum class OnBadInput { kFail, kReplace };

// Runs `cd` over the whole input. With kReplace every byte iconv refuses
// becomes U+FFFD and the conversion goes on after it.
std::optional<std::string> Convert(iconv_t cd, std::string_view input, OnBadInput on_bad) {
  if (cd == nullptr) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // Forget any earlier state.

  std::string output;
  // Three output bytes per input byte covers CP932 -> UTF-8 (a half-width
  // katakana byte becomes three bytes); E2BIG grows it anyway.
  output.resize(input.size() * 3 + 16);
  size_t written = 0;

  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  while (in_left > 0) {
    char* out = output.data() + written;
    size_t out_left = output.size() - written;
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    written = output.size() - out_left;
    if (result != static_cast<size_t>(-1)) break;

    if (errno == E2BIG) {
      output.resize(output.size() * 2);
    } else if ((errno == EILSEQ || errno == EINVAL) && on_bad == OnBadInput::kReplace) {
      output.resize(written);
      output.append(kReplacementChar);
      written = output.size();
      output.resize(written + in_left * 3 + 16);
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      return std::nullopt;
    }
  }
  output.resize(written);
  return output;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  return Convert(Cp932ToUtf8Descriptor(), cp932, OnBadInput::kFail);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return Convert(Utf8ToCp932Descriptor(), utf8, OnBadInput::kFail);
}

std::optional<std::string> Utf16LeToCp932(std::string_view utf16le) {
  return Convert(Utf16LeToCp932Descriptor(), utf16le, OnBadInput::kFail);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  if (auto converted = Convert(Cp932ToUtf8Descriptor(), cp932, OnBadInput::kReplace)) {
    return *std::move(converted);
  }
  // No converter at all: keep ASCII so the text stays readable.
  std::string fallback;
  for (char c : cp932) {
    if (static_cast<unsigned char>(c) < 0x80) {
      fallback.push_back(c);
    } else {
      fallback.append(kReplacementChar);
    }
  }
  return fallback;
}

std::string BuiltinText(std::string_view utf8) {
  auto converted = Utf8ToCp932(utf8);
  if (!converted) {
    std::fprintf(stderr, "qv: built-in text has no CP932 form: %.*s\n", static_cast<int>(utf8.size()),
                 utf8.data());
    std::abort();
  }
  return *std::move(converted);
}

}  // namespace qv
