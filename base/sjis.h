// Walking Shift-JIS (code page 932) text, the engine's text encoding.
//
// A lead byte (0x81-0x9F, 0xE0-0xFC) starts a two-byte character; its trail
// byte can be any value, including '\\' (0x5C) and ASCII letters, so every
// routine that looks for a separator or changes case must skip it. A lead
// byte that is the last byte of the text counts as a one-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

constexpr bool IsSjisLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Bytes taken by the character that starts at `pos` (1 or 2); 0 at the end.
size_t SjisCharLength(std::string_view text, size_t pos);

// The longest prefix of at most `max_bytes` bytes that does not end inside
// a double-byte character.
size_t SjisCutLength(std::string_view text, size_t max_bytes);

// The text ends with a lead byte that has no trail byte (a character cut
// in two, as a bounded copy or a damaged file leaves it).
bool SjisEndsWithLoneLeadByte(std::string_view text);

// ASCII letters only; the bytes of double-byte characters stay as they are.
void LowerCaseSjis(std::string& text);
void UpperCaseSjis(std::string& text);
std::string ToLowerSjis(std::string_view text);
std::string ToUpperSjis(std::string_view text);

// Replaces every single-byte character `from` by `to` (trail bytes untouched).
void ReplaceSjisChar(std::string& text, char from, char to);

// Position of the first / last single-byte character `c`, or npos.
size_t FindSjisChar(std::string_view text, char c, size_t from = 0);
size_t FindLastSjisChar(std::string_view text, char c);

// The last character of the text is the single-byte `c`.
bool SjisEndsWithChar(std::string_view text, char c);

// Compares two texts, ASCII letters without regard to case (double-byte
// characters compare byte for byte).
bool SjisEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace qv
