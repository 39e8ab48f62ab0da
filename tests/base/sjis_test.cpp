#include "base/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Double-byte characters whose trail byte looks like ASCII.
constexpr std::string_view kSo = "\x83\x5C";        // ソ: trail is '\\'
constexpr std::string_view kHyo = "\x95\x5C";       // 表: trail is '\\'
constexpr std::string_view kSmallA = "\x83\x40";    // ァ: trail is '@'
constexpr std::string_view kKatakanaA = "\x83\x41"; // ア: trail is 'A'
constexpr std::string_view kKatakanaTu = "\x83\x63"; // ツ: trail is 'c'

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}

TEST(SjisCharLengthTest, LeadByteRangesAndEnd) {
  struct Case {
    std::string text;
    size_t pos;
    size_t expected;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {"a", 1, 0},
      {"", 0, 0},
      {"a", 7, 0},
      {"\x80\x40", 0, 1},           // 0x80 is not a lead byte
      {"\x81\x40", 0, 2},           // first lead byte
      {"\x9F\x40", 0, 2},           // last of the first range
      {"\xA0\x40", 0, 1},           // gap between the ranges
      {"\xB1", 0, 1},               // half-width katakana is one byte
      {"\xDF\x40", 0, 1},
      {"\xE0\x40", 0, 2},
      {"\xFC\x40", 0, 2},
      {"\xFD\x40", 0, 1},
      {"a\x81", 1, 1},              // a lead byte at the end stands alone
      {Cat({kSo, "x"}), 1, 1},      // from a trail byte the walk is the caller's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisCharLength(c.text, c.pos), c.expected) << "pos " << c.pos;
  }
}

TEST(SjisCaseTest, OnlySingleByteLettersChange) {
  std::string text = Cat({"Ab", kKatakanaA, kKatakanaTu, kSo, "Zz", "\xB1"});
  EXPECT_EQ(ToLowerSjis(text), Cat({"ab", kKatakanaA, kKatakanaTu, kSo, "zz", "\xB1"}));
  EXPECT_EQ(ToUpperSjis(text), Cat({"AB", kKatakanaA, kKatakanaTu, kSo, "ZZ", "\xB1"}));

  std::string in_place = text;
  LowerCaseSjis(in_place);
  EXPECT_EQ(in_place, ToLowerSjis(text));
  UpperCaseSjis(in_place);
  EXPECT_EQ(in_place, ToUpperSjis(text));
}

TEST(SjisCaseTest, LoneLeadByteAtEndLeavesNothingToSkip) {
  // The last byte is a lead byte without trail: the 'A' before it is still a letter.
  EXPECT_EQ(ToLowerSjis("A\x83"), "a\x83");
  // A lead byte in the middle swallows the 'A' that follows it.
  EXPECT_EQ(ToLowerSjis("\x83" "AB"), "\x83" "Ab");
}

TEST(SjisCharSearchTest, TrailBytesAreNeverFound) {
  const std::string path = Cat({"dir", kSo, "\\", kHyo, "\\file", kSo});
  // Positions: "dir"=0..2, ソ=3..4, '\\'=5, 表=6..7, '\\'=8, "file"=9..12, ソ=13..14.
  EXPECT_EQ(FindSjisChar(path, '\\'), 5u);
  EXPECT_EQ(FindSjisChar(path, '\\', 6), 8u);
  EXPECT_EQ(FindSjisChar(path, '\\', 9), std::string_view::npos);
  EXPECT_EQ(FindSjisChar(path, '\\', 100), std::string_view::npos);
  EXPECT_EQ(FindLastSjisChar(path, '\\'), 8u);
  EXPECT_EQ(FindLastSjisChar(kSo, '\\'), std::string_view::npos);
  EXPECT_EQ(FindSjisChar(kSmallA, '@'), std::string_view::npos);
  // Starting the search on a trail byte must not find it.
  EXPECT_EQ(FindSjisChar(kSo, '\\', 1), std::string_view::npos);
}

TEST(SjisCharSearchTest, EndsWith) {
  EXPECT_TRUE(SjisEndsWithChar("dir\\", '\\'));
  EXPECT_FALSE(SjisEndsWithChar(Cat({"dir", kSo}), '\\'));
  EXPECT_TRUE(SjisEndsWithChar(Cat({"dir", kSo, "\\"}), '\\'));
  EXPECT_FALSE(SjisEndsWithChar("", '\\'));
  // "x" + lead + '\\' is one character ending the text; lead alone at the end is one byte.
  EXPECT_FALSE(SjisEndsWithChar("x\x95\\", '\\'));
  EXPECT_TRUE(SjisEndsWithChar("\x95\\\\", '\\'));
  EXPECT_TRUE(SjisEndsWithChar("a\x83", '\x83'));
}

TEST(SjisReplaceTest, ReplacesOnlySingleByteCharacters) {
  std::string path = Cat({kSo, "\\", kHyo, "\\a\\"});
  ReplaceSjisChar(path, '\\', '/');
  EXPECT_EQ(path, Cat({kSo, "/", kHyo, "/a/"}));

  std::string letters = Cat({kKatakanaA, "A"});
  ReplaceSjisChar(letters, 'A', 'B');
  EXPECT_EQ(letters, Cat({kKatakanaA, "B"}));
}

TEST(SjisEqualsIgnoreCaseTest, Table) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Name", "nAME", true},
      {"Name", "Names", false},
      {"a[", "A{", false},  // '[' and '{' differ by 0x20 but are not letters
      {"@", "`", false},
      {Cat({kKatakanaA, "x"}), Cat({kKatakanaA, "X"}), true},
      // ア (83 41) and 83 61 are different characters, not a case pair.
      {std::string(kKatakanaA), "\x83\x61", false},
      {Cat({kSo, "A"}), Cat({kSo, "a"}), true},
      {std::string(kSo), std::string(kHyo), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisEqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(SjisEqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace qv
