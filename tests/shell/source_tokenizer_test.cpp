// The source-line tokenizer of the script editors: one table of lines, each
// with every text the scan writes (at its index, with its code or none) and
// the count and comment state it ends with.
#include "shell/system_commands/source_tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// "index:code:text" per write, "|" between them; "-" for a write without a
// code, "CR" for the byte 0x0D.
std::string Describe(const SourceTokens& tokens) {
  std::string text;
  for (const SourceTokenWrite& write : tokens.writes) {
    // The separator goes in only once some text is there, so a line that writes nothing gives an
    // empty string, which is what the zero-byte case at the end of the table expects.
    if (!text.empty()) text += '|';
    std::string shown;
    for (char c : write.text) shown += c == '\r' ? std::string("CR") : std::string(1, c);
    text += std::to_string(write.index) + ":" + (write.code ? std::to_string(*write.code) : "-") + ":" + shown;
  }
  return text;
}

// One row of the table. The line is a std::string because two rows hold a zero byte or an exact
// length, which a plain literal would not carry; the expected writes stay a C string.
struct TokenCase {
  const char* name;
  std::string line;
  int64_t state_in;
  const char* writes;
  size_t count;
  int64_t state_out;
};

TEST(SourceTokenizerTest, LinesSplitIntoTheirTokens) {
  // A word is written only when a later byte ends it. In "i -= 1" the minus sign starts a word,
  // "=" ends it at once, and so "-" has code 32 and "=" code 16 instead of one assignment token.
  const TokenCase cases[] = {
      {"semicolons give nothing", "a=b;\r", 0, "0:32:a|1:16:=|2:32:b|3:16:CR", 4, 0},
      {"a last word needs a byte after it", "a=b", 0, "0:32:a|1:16:=", 2, 0},
      {"increment", "x++\r", 0, "0:32:x|1:11:++|2:16:CR", 3, 0},
      {"the assignments", "x += 1 *= 2 /= 3\r", 0,
       "0:32:x|1:12:+=|2:32:1|3:14:*=|4:32:2|5:15:/=|6:32:3|7:16:CR", 8, 0},
      {"a slash goes on with a word", "x/=2\r", 0, "0:32:x/|1:16:=|2:32:2|3:16:CR", 4, 0},
      {"a minus sign only begins a word", "i -= 1\r", 0, "0:32:i|1:32:-|2:16:=|3:32:1|4:16:CR", 5, 0},
      {"a minus sign and a digit are one word", "a-b -1\r", 0, "0:32:a|1:32:-b|2:32:-1|3:16:CR", 4, 0},
      {"dots and double slashes stay in a word", "cg.x//y a\r", 0, "0:32:cg.x//y|1:32:a|2:16:CR", 3, 0},
      {"hash with and without =", "#= #x\r", 0, "0:57:#|1:57:#|2:32:x|3:16:CR", 4, 0},
      {"punctuation", "\\(),@$\r", 0, "0:51:\\|1:52:(|2:53:)|3:54:,|4:55:@|5:56:$|6:16:CR", 7, 0},
      {"lone operators and other bytes", "+ * / < =\n", 0, "0:16:+|1:16:*|2:16:/|3:16:<|4:16:=|5:16:\n", 6, 0},
      {"a string runs to its quote", "\"a b\"c\r", 0, "0:31:\"a b\"|1:32:c|2:16:CR", 3, 0},
      {"a string ends at a CR, which it keeps", "\"ab\r", 0, "0:31:\"abCR", 1, 0},
      {"an open string at the end is dropped", "x \"ab", 0, "0:32:x", 1, 0},
      {"a line comment ends the line", "f(x) // g(y)\r", 0, "0:32:f|1:52:(|2:32:x|3:53:)|4:0:CR", 5, 0},
      {"a line comment clears the state", "*/ //\r", 1, "0:-:*/|0:0:CR", 1, 0},
      {"a block comment stays open", "/* a\r", 0, "0:0:CR", 1, 1},
      {"a comment closed on the next line", "a */ c\r", 1, "0:-:a */|0:32:c|1:16:CR", 2, 0},
      {"slash star slash opens and closes", "/*/", 0, "0:-:/*/", 0, 0},
      {"a comment within a line", "a /* b */ c\r", 0, "0:32:a|1:-:/* b */|1:32:c|2:16:CR", 3, 0},
      // Any non-zero state is inside a comment, and is kept as read.
      {"the state read is kept when nothing opens or closes", "a\r", 7, "0:0:CR", 1, 7},
      {"blanks and tabs give nothing", " \t a\t\r", 0, "0:32:a|1:16:CR", 2, 0},
      {"a double-byte character begins and goes on with a word", "\x82\xa0x\x8a\xbf.\r", 0,
       "0:32:\x82\xa0x\x8a\xbf.|1:16:CR", 2, 0},
      {"a trail byte 0x5C is no backslash", "\x95\x5c(\r", 0, "0:32:\x95\x5c|1:52:(|2:16:CR", 3, 0},
      {"a half-width katakana byte is a byte of its own", "\xb1\r", 0, "0:16:\xb1|1:16:CR", 2, 0},
      {"a lead byte at the very end is not read past", std::string("ab \x82", 4), 0, "0:32:ab", 1, 0},
      {"the text ends at a zero byte", std::string("a\0b\r", 4), 0, "", 0, 0},
  };
  // The checks are EXPECTs with the row's name, so a failing row is named and the rows after it
  // still run. Each row is scanned from its own state_in, so no row depends on the one before it.
  for (const TokenCase& c : cases) {
    const SourceTokens tokens = TokenizeSourceLine(c.line, c.state_in);
    EXPECT_EQ(Describe(tokens), c.writes) << c.name;
    EXPECT_EQ(tokens.count, c.count) << c.name;
    EXPECT_EQ(tokens.comment_state, c.state_out) << c.name;
  }
}

}  // namespace
}  // namespace qv
