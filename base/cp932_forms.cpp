/*
 * Builds lookup tables between code page 932 characters once, then runs each public conversion as
 * one pass over the text. The tables hold two-byte codes as 16-bit numbers, lead byte high, and 0
 * stands for no such character. Each public function gives the shared walker one rule for single
 * bytes and one for pairs, so a trail byte that looks like an ASCII letter is not changed by
 * mistake.
 */
#include "base/cp932_forms.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "base/sjis.h"
#include "base/text_encoding.h"

namespace qv {
namespace {

// The half-width katakana 0xA1..0xDF in order, as full-width characters.
constexpr std::string_view kFullWidthKatakana =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// The bytes go through uint8_t because a signed char such as 0x82 would otherwise sign-extend;
// 0x82 0x60 gives 0x8260. Any other length gives 0.
uint16_t DoubleByteCode(std::string_view cp932) {
  return cp932.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(cp932[0]) << 8 | static_cast<uint8_t>(cp932[1]))
                           : 0;
}

// A Unicode scalar as UTF-8.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes reach U+FFFF, enough for the callers here, whose highest character is U+FF5E.
    // U+3000 becomes E3 80 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Gives 0 both when the conversion fails and when the result is not two bytes long.
uint16_t Cp932CodeOf(char32_t c) {
  const std::optional<std::string> cp932 = Utf8ToCp932(Utf8Of(c));
  return cp932 ? DoubleByteCode(*cp932) : 0;
}

struct Cp932Forms {
  std::array<uint16_t, 256> full_width{};  // single byte -> double-byte code
  std::unordered_map<uint16_t, uint8_t> half_width;
  std::unordered_map<uint16_t, uint16_t> upper, lower;

  Cp932Forms() {
    // The space is set apart because its wide form lies outside the run from U+FF01 that mirrors
    // 0x21 to 0x7E.
    full_width[0x20] = Cp932CodeOf(U'\u3000');
    // 'A' (0x41) maps to 0xFF01 + 0x20 = U+FF21.
    for (char32_t c = 0x21; c <= 0x7E; ++c) full_width[c] = Cp932CodeOf(0xFF01 + (c - 0x21));
    size_t byte = 0xA1;
    // Byte and list position advance together, so the order of the list decides the mapping:
    // offset 3 belongs to 0xA2.
    for (size_t pos = 0; pos < kFullWidthKatakana.size() && byte <= 0xDF; ++byte) {
      const size_t length = 3;  // every character of the list is three bytes of UTF-8
      full_width[byte] = DoubleByteCode(BuiltinText(kFullWidthKatakana.substr(pos, length)));
      pos += length;
    }
    // Inverts the finished table, so it must follow both fills above. Zero entries are skipped, or
    // code 0 would gain a half-width form.
    for (size_t b = 0; b < full_width.size(); ++b) {
      if (full_width[b] != 0) half_width.emplace(full_width[b], static_cast<uint8_t>(b));
    }
    // Letter pairs of the double-byte alphabets.
    const struct {
      // Greek counts 25 because the range includes the unpaired slot at index 17 (U+03C2). The
      // last Cyrillic pair lies outside the main run.
      char32_t upper_first, lower_first, count;
    } alphabets[] = {{0xFF21, 0xFF41, 26}, {0x0391, 0x03B1, 25}, {0x0410, 0x0430, 32}, {0x0401, 0x0451, 1}};
    for (const auto& alphabet : alphabets) {
      for (char32_t i = 0; i < alphabet.count; ++i) {
        const uint16_t up = Cp932CodeOf(alphabet.upper_first + i), low = Cp932CodeOf(alphabet.lower_first + i);
        if (up == 0 || low == 0) continue;  // a letter code page 932 does not have (final sigma)
        upper.emplace(low, up);
        lower.emplace(up, low);
      }
    }
  }
};

// Built on the first call and kept until exit, so references into it stay valid.
const Cp932Forms& Forms() {
  static const Cp932Forms forms;
  return forms;
}

void AppendCode(std::string& out, uint16_t code) {
  out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

// Walks the text character by character; `single` and `pair` map one
// character each into `out`.
template <typename Single, typename Pair>
std::string MapCharacters(std::string_view text, Single single, Pair pair) {
  std::string out;
  // Widening can at most double the length.
  out.reserve(text.size() * 2);
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = SjisCharLength(text, pos);
    if (length == 2) {
      pair(out, DoubleByteCode(text.substr(pos, 2)));
    } else {
      single(out, static_cast<uint8_t>(text[pos]));
    }
    pos += length;
  }
  return out;
}

std::string ChangeCase(std::string_view text, bool to_upper) {
  const auto& table = to_upper ? Forms().upper : Forms().lower;
  return MapCharacters(
      text,
      [to_upper](std::string& out, uint8_t c) {
        // Only ASCII letters change here; half-width katakana bytes pass through.
        if (to_upper && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        if (!to_upper && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        out += static_cast<char>(c);
      },
      [&table](std::string& out, uint16_t code) {
        const auto found = table.find(code);
        AppendCode(out, found != table.end() ? found->second : code);
      });
}

}  // namespace

std::string UpperCaseCp932(std::string_view text) { return ChangeCase(text, true); }
std::string LowerCaseCp932(std::string_view text) { return ChangeCase(text, false); }

std::string ToFullWidthCp932(std::string_view text) {
  const auto& full = Forms().full_width;
  return MapCharacters(
      text,
      [&full](std::string& out, uint8_t c) {
        if (full[c] != 0) {
          AppendCode(out, full[c]);
        } else {
          out += static_cast<char>(c);
        }
      },
      [](std::string& out, uint16_t code) { AppendCode(out, code); });
}

std::string ToHalfWidthCp932(std::string_view text) {
  const auto& half = Forms().half_width;
  return MapCharacters(
      text, [](std::string& out, uint8_t c) { out += static_cast<char>(c); },
      [&half](std::string& out, uint16_t code) {
        // Voiced katakana such as ガ are not in the list, so they stay double-byte.
        const auto found = half.find(code);
        if (found != half.end()) {
          out += static_cast<char>(found->second);
        } else {
          AppendCode(out, code);
        }
      });
}

}  // namespace qv
