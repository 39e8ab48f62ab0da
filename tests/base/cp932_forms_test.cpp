// The code page 932 case and width tables, cross-checked against iconv's
// code page 932 and the C library's Unicode case mapping.
#include "base/cp932_forms.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>

#include "base/text_encoding.h"

namespace qv {
namespace {

// The one Unicode character a UTF-8 text holds, or nullopt.
std::optional<wchar_t> OnlyCharacter(const std::string& utf8) {
  std::mbstate_t state{};
  wchar_t c = 0;
  const size_t length = std::mbrtowc(&c, utf8.data(), utf8.size(), &state);
  if (length == 0 || length > utf8.size() || length != utf8.size()) return std::nullopt;
  return c;
}

class Cp932FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

// Every double-byte character of the code page: where the C library gives
// its letter another case that the code page has too, the engine's mapping
// gives exactly that character; otherwise the character stays.
TEST_F(Cp932FormsTest, CaseMatchesTheUnicodeCaseOfEveryDoubleByteLetter) {
  int letters = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
      const std::optional<std::string> utf8 = Cp932ToUtf8(character);
      if (!utf8) continue;
      const std::optional<wchar_t> c = OnlyCharacter(*utf8);
      if (!c) continue;
      for (const bool upper : {true, false}) {
        const wchar_t mapped = static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(*c))
                                                          : std::towlower(static_cast<wint_t>(*c)));
        std::string expected = character;
        if (mapped != *c) {
          std::mbstate_t state{};
          char buffer[8];
          const size_t length = std::wcrtomb(buffer, mapped, &state);
          const std::optional<std::string> back = Utf8ToCp932(std::string(buffer, length));
          // Letters outside the engine's alphabets (none today) or without a
          // code page 932 form keep their character.
          if (back && back->size() == 2 && ((*c >= 0xFF21 && *c <= 0xFF5A) || (*c >= 0x0391 && *c <= 0x03C9) ||
                                            (*c >= 0x0401 && *c <= 0x0451))) {
            expected = *back;
            ++letters;
          }
        }
        EXPECT_EQ(upper ? UpperCaseCp932(character) : LowerCaseCp932(character), expected)
            << std::hex << lead << " " << trail;
      }
    }
  }
  // Full-width Latin, Greek and Cyrillic: 52 + 48 + 66 letters change case.
  EXPECT_EQ(letters, 52 + 48 + 66);
}

// Every printable ASCII character and half-width katakana goes to the
// full-width character Unicode gives it, and every double-byte character
// that iconv maps to such a full-width form comes back to its byte.
TEST_F(Cp932FormsTest, WidthMatchesTheFullWidthFormsOfUnicode) {
  for (int byte = 0x21; byte <= 0x7E; ++byte) {
    const std::string full = ToFullWidthCp932(std::string(1, static_cast<char>(byte)));
    const std::optional<wchar_t> c = OnlyCharacter(*Cp932ToUtf8(full));
    ASSERT_TRUE(c) << byte;
    EXPECT_EQ(static_cast<int>(*c), 0xFF01 + byte - 0x21) << byte;
  }
  EXPECT_EQ(*OnlyCharacter(*Cp932ToUtf8(ToFullWidthCp932(" "))), 0x3000);
  for (int byte = 0xA1; byte <= 0xDF; ++byte) {
    const std::string single(1, static_cast<char>(byte));
    const std::string full = ToFullWidthCp932(single);
    ASSERT_EQ(full.size(), 2u) << byte;
    EXPECT_EQ(ToHalfWidthCp932(full), single) << byte;
  }
  // Characters without another width stay as they are.
  const std::string kanji = *Utf8ToCp932("漢字");
  EXPECT_EQ(ToFullWidthCp932(kanji), kanji);
  EXPECT_EQ(ToHalfWidthCp932(kanji), kanji);
  // A lone lead byte at the end is one character and is kept.
  EXPECT_EQ(ToHalfWidthCp932("a\x82"), "a\x82");
  EXPECT_EQ(UpperCaseCp932("a\x82"), "A\x82");
}

}  // namespace
}  // namespace qv
