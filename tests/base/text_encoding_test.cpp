#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

struct TextPair {
  const char* utf8;
  std::string cp932;
};

// Text that has the same meaning in both encodings.
const TextPair kPairs[] = {
    {"", ""},
    {"plain ASCII ~\\", "plain ASCII ~\\"},
    {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
    {"ソ表", "\x83\x5C\x95\x5C"},  // trail bytes equal to '\\'
    {"ァ", "\x83\x40"},
    {"ｱ", "\xB1"},                 // half-width katakana: one byte
    {"①", "\x87\x40"},             // NEC special character
    {"a\\ソ\\b", "a\\\x83\x5C\\b"},
    {"ｱｲｳ漢字", "\xB1\xB2\xB3\x8A\xBF\x8E\x9A"},
};

TEST(TextEncodingTest, ConvertsBothWays) {
  for (const auto& pair : kPairs) {
    EXPECT_EQ(Utf8ToCp932(pair.utf8), pair.cp932) << pair.utf8;
    EXPECT_EQ(Cp932ToUtf8(pair.cp932), std::string(pair.utf8)) << pair.utf8;
    EXPECT_EQ(Cp932ToUtf8Lossy(pair.cp932), std::string(pair.utf8)) << pair.utf8;
    EXPECT_EQ(BuiltinText(pair.utf8), pair.cp932) << pair.utf8;
  }
}

TEST(TextEncodingTest, EveryDoubleByteCharacterRoundTrips) {
  // Every pair that decodes must encode back to itself, except the few
  // code points CP932 has twice (NEC and IBM copies), which must at least
  // decode to the same text again.
  int decoded = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string cp932 = {static_cast<char>(lead), static_cast<char>(trail)};
      auto utf8 = Cp932ToUtf8(cp932);
      if (!utf8) continue;
      ++decoded;
      auto back = Utf8ToCp932(*utf8);
      ASSERT_TRUE(back.has_value()) << std::hex << lead << " " << trail;
      EXPECT_EQ(Cp932ToUtf8(*back), utf8) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(decoded, 7000);
}

TEST(TextEncodingTest, InvalidCp932FailsExactlyAndIsReplacedForDisplay) {
  struct Case {
    std::string cp932;
    std::string lossy;
  };
  const Case cases[] = {
      {"\x81\x20", "\xEF\xBF\xBD "},          // space is no trail byte
      {"ab\x83", "ab\xEF\xBF\xBD"},           // lone lead byte at the end
      {"\x80x", "\xEF\xBF\xBD" "x"},           // 0x80 is unassigned
      {"\xA0\x93\xFA", "\xEF\xBF\xBD\xE6\x97\xA5"},  // bad byte, then 日
      {"\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(c.cp932), std::nullopt) << c.lossy;
    EXPECT_EQ(Cp932ToUtf8Lossy(c.cp932), c.lossy);
  }
  // A failed conversion leaves nothing behind for the next one.
  EXPECT_EQ(Cp932ToUtf8("\x93\xFA"), std::string("日"));
}

TEST(TextEncodingTest, TextWithoutCp932FormFails) {
  EXPECT_EQ(Utf8ToCp932("smile 😀"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("한국어"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("\xC3"), std::nullopt);          // cut UTF-8 sequence
  EXPECT_EQ(Utf8ToCp932("\xFF\xFE"), std::nullopt);      // not UTF-8 at all
  EXPECT_EQ(Utf8ToCp932("日本"), std::string("\x93\xFA\x96\x7B"));
}

TEST(TextEncodingTest, LongTextGrowsTheBuffer) {
  std::string cp932;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    cp932 += "\xB1\x93\xFA";
    utf8 += "ｱ日";
  }
  EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
  EXPECT_EQ(Utf8ToCp932(utf8), cp932);
}

TEST(TextEncodingTest, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 300; ++i) {
        if (Utf8ToCp932("日本語ソ") != std::string("\x93\xFA\x96\x7B\x8C\xEA\x83\x5C")) ++failures[t];
        if (Cp932ToUtf8Lossy("\x83\x5C\x81") != "ソ\xEF\xBF\xBD") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : failures) EXPECT_EQ(count, 0);
}

TEST(TextEncodingDeathTest, BuiltinTextAbortsOnTextWithoutCp932Form) {
  EXPECT_DEATH(BuiltinText("😀"), "built-in text");
}

}  // namespace
}  // namespace qv
