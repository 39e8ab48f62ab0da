/*
 * Searches, compares, truncates and changes case in Shift-JIS text without taking a trail byte for
 * ASCII. The walks start at byte 0 and advance by SjisCharLength, because a byte's role depends on
 * the bytes before it. That length is at least 1 before the end, so the loops finish. Case changes
 * and replacement share ChangeSingleBytes, which edits in place and never alters the size.
 */
#include "base/sjis.h"

namespace qv {
namespace {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Applies `change` to every single-byte character; trail bytes are skipped
// because they may look like letters.
template <typename Change>
void ChangeSingleBytes(std::string& text, Change change) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SjisCharLength(text, pos);
    if (length == 1) text[pos] = change(text[pos]);
    pos += length;
  }
}

}  // namespace

size_t SjisCharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  // The bound check lets callers read the byte at pos + 1 whenever the length is 2.
  if (IsSjisLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

void LowerCaseSjis(std::string& text) { ChangeSingleBytes(text, AsciiLower); }
void UpperCaseSjis(std::string& text) { ChangeSingleBytes(text, AsciiUpper); }

std::string ToLowerSjis(std::string_view text) {
  std::string result(text);
  LowerCaseSjis(result);
  return result;
}

std::string ToUpperSjis(std::string_view text) {
  std::string result(text);
  UpperCaseSjis(result);
  return result;
}

void ReplaceSjisChar(std::string& text, char from, char to) {
  ChangeSingleBytes(text, [from, to](char c) { return c == from ? to : c; });
}

size_t FindSjisChar(std::string_view text, char c, size_t from) {
  // Walk from the start even when `from` is later: only the start tells
  // which bytes are trail bytes.
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SjisCharLength(text, pos);
    if (pos >= from && length == 1 && text[pos] == c) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

size_t FindLastSjisChar(std::string_view text, char c) {
  size_t found = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SjisCharLength(text, pos);
    if (length == 1 && text[pos] == c) found = pos;
    pos += length;
  }
  return found;
}

bool SjisEndsWithChar(std::string_view text, char c) {
  size_t last_length = 0;
  size_t last_pos = 0;
  for (size_t pos = 0; pos < text.size(); pos += last_length) {
    last_pos = pos;
    last_length = SjisCharLength(text, pos);
  }
  // Empty text leaves last_length at 0, so text[last_pos] is not read. For the bytes 0x83 0x5C the
  // last length is 2, so asking for a backslash gives false.
  return last_length == 1 && text[last_pos] == c;
}

bool SjisEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t pos = 0; pos < a.size();) {
    size_t length = SjisCharLength(a, pos);
    // Equal sizes do not imply equal character boundaries. Stopping at the first difference lets
    // one pos serve both texts.
    if (length != SjisCharLength(b, pos)) return false;
    if (length == 1) {
      if (AsciiLower(a[pos]) != AsciiLower(b[pos])) return false;
    } else if (a.substr(pos, 2) != b.substr(pos, 2)) {
      return false;
    }
    pos += length;
  }
  return true;
}

bool SjisEndsWithLoneLeadByte(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && pos + SjisCharLength(text, pos) < text.size()) pos += SjisCharLength(text, pos);
  // The loop stops at the start of the last character. A complete pair there has pos + 2 equal to
  // the size, so only a one-byte last character gets as far as the lead-byte test.
  return pos < text.size() && pos + 1 == text.size() && IsSjisLeadByte(static_cast<uint8_t>(text[pos]));
}

size_t SjisCutLength(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  size_t pos = 0;
  while (pos < max_bytes) {
    const size_t length = SjisCharLength(text, pos);
    // A pair that would straddle the limit is left out: two double-byte characters cut at 3 bytes
    // give 2.
    if (pos + length > max_bytes) break;
    pos += length;
  }
  return pos;
}

}  // namespace qv
