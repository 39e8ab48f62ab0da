// Splits one line of script source into the tokens a script-side editor
// colours: words, strings, operators and punctuation, each with a code, and
// block comments that may span lines (the caller carries the comment state
// from one line to the next).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum SourceTokenCode : int {
  kTokenLineEnd = 0,        // "//" outside a comment, or a CR inside a block comment
  kTokenIncrement = 11,     // "++"
  kTokenAddAssign = 12,     // "+="
  kTokenMultiplyAssign = 14,  // "*="
  kTokenDivideAssign = 15,  // "/="
  kTokenOtherByte = 16,     // any other single byte
  kTokenString = 31,        // from the opening quote through the closing quote or CR
  kTokenWord = 32,
  kTokenBackslash = 51,
  kTokenOpenParen = 52,
  kTokenCloseParen = 53,
  kTokenComma = 54,
  kTokenAt = 55,
  kTokenDollar = 56,
  kTokenHash = 57,  // "#", also when followed by "="
};

// One text the scan writes at a token index. A block comment's text has no
// code and is not counted: the next token overwrites it.
struct SourceTokenWrite {
  size_t index = 0;
  std::string text;
  std::optional<int> code;
};

struct SourceTokens {
  std::vector<SourceTokenWrite> writes;  // in the order they are made
  size_t count = 0;
  // The comment state after the line: the one it began with unless a block
  // comment opened (1) or closed (0), or a line comment ended the scan (0).
  int64_t comment_state = 0;
};

// Scans `line` up to its first zero byte; `comment_state` non-zero means it
// begins inside a block comment.
SourceTokens TokenizeSourceLine(std::string_view line, int64_t comment_state);

}  // namespace qv
