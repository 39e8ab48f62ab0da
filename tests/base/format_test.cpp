/*
 * Checks a printf-style formatter on tables of format, arguments and exact expected bytes, and
 * against the C library's snprintf where both can print the same value. FormatText takes its
 * arguments as a list, while FormatF takes the byte limit first and the arguments loose after the
 * format. The tables mostly go through ExpectFormats, and the comparisons get their expected text
 * from CFormat. Later tests turn to missing or mismatched arguments, malformed conversions, huge
 * widths and the cut at the byte limit, which must keep two-byte Shift-JIS characters whole.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

// The magnitude of kMin does not fit int64_t, so digits made by plain signed negation would fail
// on it.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The C++ type written in a row picks the kind of argument: 255 is an integer, 2.5 a real, "ab" a
// text.
struct Case {
  const char* format;
  std::vector<FormatArg> args;
  std::string expected;
};

// The default limit is longer than every expected text in the tables, so no row that uses it is
// cut.
void ExpectFormats(const std::vector<Case>& cases, size_t max_bytes = 1023) {
  for (const auto& c : cases) {
    EXPECT_EQ(FormatText(c.format, c.args, max_bytes), c.expected) << "format \"" << c.format << "\"";
  }
}

// The text must fit 511 bytes and a terminator; the longest one asked for, 1e308 under %.0f, has
// 309 digits. The arguments go through C varargs, so each must have exactly the type its
// conversion names.
template <typename... Args>
std::string CFormat(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Integers keep all 64 bits without a length modifier: -1 under %x gives sixteen f's, and the
// largest uint64_t under %d prints as itself, not as -1. 2.25 under %.1f gives 2.2 because it is
// an exact tie and goes to the even digit.
TEST(FormatTest, CommonConversions) {
  ExpectFormats({
      {"plain text", {}, "plain text"},
      {"%d", {42}, "42"},
      {"%i", {-42}, "-42"},
      {"%05d", {42}, "00042"},
      {"%05d", {-42}, "-0042"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%x %X %o", {255, 255, 8}, "ff FF 10"},
      {"%#x %#X %#o", {255, 255, 8}, "0xff 0XFF 010"},
      {"%+d % d %+d", {5, 5, -5}, "+5  5 -5"},
      {"%.3d|%8.3d", {5, 5}, "005|     005"},
      {"%e", {12345.678}, "1.234568e+04"},
      {"%E", {-0.5}, "-5.000000E-01"},
      {"%g %g %G", {0.0001, 1e-5, 1e20}, "0.0001 1e-05 1E+20"},
      {"%.3f|%8.2f|%-8.1f|", {3.14159, 2.5, 2.25}, "3.142|    2.50|2.2     |"},
      {"%a", {1.0}, "0x1p+0"},
      {"100%% %d%%", {7}, "100% 7%"},
      {"%c%c", {'o', 'k'}, "ok"},
      {"%3c|%-3c|", {'x', 'y'}, "  x|y  |"},
      {"%d", {kMin}, "-9223372036854775808"},
      {"%d", {kMax}, "9223372036854775807"},
      {"%u", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%x", {-1}, "ffffffffffffffff"},
      {"%s", {std::string("std::string")}, "std::string"},
      {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
      {"%.2s|%10.4s|", {"abcdef", "abcdef"}, "ab|      abcd|"},
      {"%p", {255}, "0xff"},
      {"%f %f", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}, "inf -inf"},
  });
}

// In C, %hd would narrow 70000 to 4464; here the full value is printed. In the last row '-'
// overrides '0' and '+' overrides the space, so 42 becomes +042 and one space on the right fills
// the width of 5.
TEST(FormatTest, LengthModifiersAreAcceptedAndIgnored) {
  ExpectFormats({
      {"%hd %hhd", {70000, 300}, "70000 300"},
      {"%ld %lld %qd %jd %zd %td", {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6"},
      {"%I64d %I32d %Id", {kMin, 7, 8}, "-9223372036854775808 7 8"},
      {"%lf %Lf %lu %lx %ls", {1.5, 2.5, 3u, 255, "w"}, "1.500000 2.500000 3 ff w"},
      {"%-0+ #5.3lld|", {42}, "+042 |"},
  });
}

// Each star uses up one argument ahead of the value, the width before the precision: 6, 2,
// "abcdef" cuts the text to ab and then pads it with four spaces.
TEST(FormatTest, StarTakesWidthAndPrecisionFromArguments) {
  ExpectFormats({
      {"%*d|", {5, 42}, "   42|"},
      {"%-*d|", {5, 42}, "42   |"},
      {"%*d|", {-5, 42}, "42   |"},  // a negative width aligns left
      {"%.*f", {2, 3.14159}, "3.14"},
      {"%.*f", {-1, 1.5}, "1.500000"},  // a negative precision is none
      {"%*.*s|", {6, 2, "abcdef"}, "    ab|"},
      {"%*d|", {2.9, 7}, " 7|"},         // a real width is truncated
      {"%*d|", {"x", 7}, "7|"},          // a text width counts as 0
  });
}

TEST(FormatTest, MatchesSnprintfForIntegers) {
  const char* specs[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d",
                         "%x", "%#X", "%o", "%#o", "%u", "%+08d", "%-+8d|"};
  const int64_t values[] = {0, 1, -1, 42, -12345, kMin, kMax};
  for (const char* spec : specs) {
    std::string c_spec(spec);
    // No flag or digit in these specs is one of the searched letters, so the first hit is the
    // conversion itself. "%05d" becomes "%05lld"; without the ll, snprintf would read an int where
    // a 64-bit value is passed.
    size_t conversion = c_spec.find_first_of("dxXou");
    c_spec.insert(conversion, "ll");
    // The two inserted letters moved the conversion two places on. Only %d reads a signed value;
    // the others need the unsigned type, under which -1 is 2^64 - 1.
    bool is_signed = c_spec[conversion + 2] == 'd';
    for (int64_t value : values) {
      std::string expected = is_signed ? CFormat(c_spec.c_str(), static_cast<long long>(value))
                                       : CFormat(c_spec.c_str(), static_cast<unsigned long long>(value));
      EXPECT_EQ(FormatF(1023, spec, value), expected) << spec << " " << value;
    }
  }
}

// Comparing text instead of numbers lets NaN be checked and tells -0.0 from 0.0. Infinity and NaN
// also test %012.4f, where the 0 flag must not put zeros in front of a word.
TEST(FormatTest, MatchesSnprintfForReals) {
  const char* specs[] = {"%f", "%.3f", "%e", "%10.2E", "%g", "%G", "%#g", "%a", "%+.1f", "%012.4f", "%-12g|", "% .0e"};
  const double values[] = {0.0, -0.0, 1.5, -2.25, 1e-10, 1e20, 123456789.125,
                           std::numeric_limits<double>::infinity(), std::nan("")};
  for (const char* spec : specs) {
    for (double value : values) {
      EXPECT_EQ(FormatF(1023, spec, value), CFormat(spec, value)) << spec << " " << value;
    }
  }
}

// Reals are truncated toward zero and stop at the ends of int64_t, so 1e300 gives kMax. A number
// under %s becomes text first and is then cut, so 42 under %.1s is 4. The largest uint64_t under
// %.1f ends in 616 because the nearest double is 2^64.
TEST(FormatTest, ArgumentsOfAnotherKindAreConverted) {
  ExpectFormats({
      {"%d", {"text"}, "0"},
      {"%x", {"text"}, "0"},
      {"%f", {"x"}, "0.000000"},
      {"%s|%s|%s", {42, -7, 1.5}, "42|-7|1.5"},
      {"%s", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%.1s|%4s|", {42, 7}, "4|   7|"},
      {"%d %d %d", {3.99, -3.99, 1e300}, "3 -3 9223372036854775807"},
      {"%d", {std::nan("")}, "0"},
      {"%f %.1f", {3, std::numeric_limits<uint64_t>::max()}, "3.000000 18446744073709551616.0"},
      {"%x", {2.5}, "2"},
      {"%c", {"ab"}, ""},      // a text is 0 for %c, and the zero byte prints nothing
      {"%c", {0x141}, "A"},    // the low byte only
      {"%c", {0x183}, "\x83"},
      {"%c", {65.7}, "A"},
      {"%p", {"x"}, "0x0"},
  });
}

// A conversion that finds no argument left prints nothing, and the text around it stays: in the
// second row five conversions vanish from between the letters a to f.
TEST(FormatTest, MissingAndExtraArguments) {
  ExpectFormats({
      {"%s%s%s%s%s%n%n", {}, ""},
      {"a%db%sc%fd%ce%pf", {}, "abcdef"},
      {"%d %d", {1}, "1 "},
      {"%d", {1, 2, 3}, "1"},
      {"%5d|", {}, "|"},             // no argument, no padding either
      {"%n%d", {7}, "7"},            // %n takes no argument
      {"%*d|", {5}, "|"},            // the width used the only argument
      {"%.*f|", {}, "|"},
  });
}

// A conversion that breaks off or has an unknown letter is copied as text, and formatting goes on
// after it. %5% is not one of these: it gives a single percent sign and ignores the width.
TEST(FormatTest, MalformedConversionsAreShownAsWritten) {
  ExpectFormats({
      {"abc%", {}, "abc%"},
      {"%l", {}, "%l"},
      {"%I6", {}, "%I6"},
      {"%I6%d", {5}, "%I65"},         // the unknown one takes no argument
      {"%y%d", {3}, "%y3"},
      {"%-5", {1}, "%-5"},
      {"%5%|", {}, "%|"},
      {"%.", {}, "%."},
  });
}

TEST(FormatTest, HostileWidthAndPrecisionAreLimitedToTheOutput) {
  // The width has to shrink to the limit before padding. Cutting the padded field afterwards would
  // leave 100 spaces and lose the 1.
  std::string wide = FormatF(100, "%99999999999d", 1);
  EXPECT_EQ(wide, std::string(99, ' ') + "1");

  // Aligned left, the digit comes first and the padding uses up the limit, so the bar no longer
  // fits.
  std::string left = FormatF(10, "%-99999999999d|", 1);
  EXPECT_EQ(left, "1" + std::string(9, ' '));

  // The 309 digits before the point already pass the limit, so the precision cannot change the
  // first 50 bytes.
  std::string precise = FormatF(50, "%.99999999f", 1e308);
  EXPECT_EQ(precise, CFormat("%.0f", 1e308).substr(0, 50));

  EXPECT_EQ(FormatF(20, "%*d", kMax, 7), std::string(19, ' ') + "7");
  EXPECT_EQ(FormatF(20, "%*d", kMin, 7), "7" + std::string(19, ' '));
  EXPECT_EQ(FormatF(30, "%.*d", kMax, 7), std::string(29, '0') + "7");
  EXPECT_EQ(FormatF(8, "%.*s", kMax, "abcdefghijkl"), "abcdefgh");
  // As a width kMin means left-aligned, though its magnitude does not fit int64_t; as a precision
  // it means none, so six decimals are printed. 1.500000 takes 8 bytes and four spaces fill the
  // 12.
  EXPECT_EQ(FormatF(12, "%*.*f", kMin, kMin, 1.5), "1.500000    ");

  // Even without a useful limit a field stays bounded (here by the engine's own cap).
  std::string unlimited = FormatF(SIZE_MAX, "%99999999999d", 1);
  // The width asks for about 10^11 bytes; the field must stay below 2^24 and still end in its
  // digit.
  EXPECT_LT(unlimited.size(), size_t{1} << 24);
  EXPECT_EQ(unlimited.back(), '1');
}

// The limit counts output bytes with no room kept for a terminator, so 5 holds all of "hello".
// Numbers may be cut between digits.
TEST(FormatTest, OutputIsCutAtTheLimit) {
  EXPECT_EQ(FormatF(0, "hello %d", 5), "");
  EXPECT_EQ(FormatF(0, "%s", "x"), "");
  EXPECT_EQ(FormatF(1, "hello"), "h");
  EXPECT_EQ(FormatF(1, "%d", 12345), "1");
  EXPECT_EQ(FormatF(7, "%s-%s-%s", "abc", "def", "ghi"), "abc-def");
  EXPECT_EQ(FormatF(5, "%d", kMin), "-9223");
  EXPECT_EQ(FormatF(5, "hello"), "hello");
}

TEST(FormatTest, CutNeverSplitsADoubleByteCharacter) {
  const std::string nichi = "\x93\xFA";  // 日
  const std::string hon = "\x96\x7B";    // 本
  // Has its own limit for each row, and a std::string format so that rows can be built from the
  // byte strings above.
  struct CutCase {
    std::string format;
    std::vector<FormatArg> args;
    size_t max_bytes;
    std::string expected;
  };
  const std::string literal = "ab" + nichi;
  const std::string two_chars = nichi + hon;
  // The cut looks at the joined output, not at single pieces, so a character made by two
  // conversions is kept or dropped as one. In the last row the width adds two spaces to the
  // two-byte character; x and the spaces take three bytes, and the one left is too few.
  const std::vector<CutCase> cases = {
      {literal, {}, 3, "ab"},
      {literal, {}, 4, literal},
      {"a%s", {two_chars}, 3, "a" + nichi},
      {"a%s", {two_chars}, 4, "a" + nichi},
      {"%s%s", {"\x83", "\x5C"}, 1, ""},    // the two pieces make one character: ソ
      {"%s%s", {"\x83", "\x5C"}, 2, "\x83\x5C"},
      {"ab\x83", {}, 3, "ab\x83"},            // a lone lead byte at the very end is a character
      {"ab\x83\x40", {}, 3, "ab"},
      {"%c%c", {0x93, 0xFA}, 1, ""},
      {"x%4s", {nichi}, 4, "x  "},           // padding, then a character that does not fit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatText(c.format, c.args, c.max_bytes), c.expected) << c.format << " max " << c.max_bytes;
  }
}

// Precision counts bytes and then steps back to a character boundary: 2 would end inside the
// second character, so only the a stays. The width pads what is left, hence three spaces for
// %4.2s.
TEST(FormatTest, PrecisionOfTextKeepsWholeCharacters) {
  const std::string text = "a\x93\xFA\x96\x7B";  // a日本
  EXPECT_EQ(FormatF(100, "%.1s", text), "a");
  EXPECT_EQ(FormatF(100, "%.2s", text), "a");
  EXPECT_EQ(FormatF(100, "%.3s", text), "a\x93\xFA");
  EXPECT_EQ(FormatF(100, "%.4s", text), "a\x93\xFA");
  EXPECT_EQ(FormatF(100, "%.0s|", text), "|");
  EXPECT_EQ(FormatF(100, "%4.2s|", text), "   a|");
  EXPECT_EQ(FormatF(100, "%.1s", "\x83\x5C"), "");
}

TEST(FormatTest, ArgumentsSeeOnlyTheirOwnBytes) {
  // A view into a longer buffer must print only its own length.
  const std::string buffer = "visible-hidden";
  EXPECT_EQ(FormatF(100, "[%s]", std::string_view(buffer).substr(0, 7)), "[visible]");
  // Bytes of the format past '\0' are still format text.
  EXPECT_EQ(FormatText(std::string_view("a\0%d", 4), std::vector<FormatArg>{5}, 100), std::string("a\0" "5", 3));
}

}  // namespace
}  // namespace qv
