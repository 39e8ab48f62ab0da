/*
 * Reduces key codes and typed text to the form the key and character messages carry. Text is cut
 * by UTF-8 lead byte and each piece converted alone, so a failed one is skipped without losing the
 * rest.
 */
#include "platform/key_messages.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/text_encoding.h"

namespace qv::platform {

namespace {

// How many bytes the UTF-8 character starting with `lead` takes (1 for a
// stray byte, which then fails to convert).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

uint8_t UnsidedVirtualKey(uint8_t virtual_key) {
  // Each left and right pair shares a quotient: 0xA3 gives 0x10 + 3 / 2 = 0x11.
  if (virtual_key >= 0xA0 && virtual_key <= 0xA5) return static_cast<uint8_t>(0x10 + (virtual_key - 0xA0) / 2);
  return virtual_key;
}

std::vector<int64_t> Cp932CharacterCodes(std::string_view text) {
  std::vector<int64_t> codes;
  for (size_t at = 0; at < text.size();) {
    // The minimum keeps a character cut off at the end within the text.
    const size_t length = std::min(Utf8Length(static_cast<unsigned char>(text[at])), text.size() - at);
    const std::optional<std::string> cp932 = Utf8ToCp932(text.substr(at, length));
    at += length;
    if (!cp932 || cp932->empty() || cp932->size() > 2) continue;
    int64_t code = static_cast<unsigned char>((*cp932)[0]);
    // Lead 0x82 and trail 0xA0 give 130 * 256 + 160 = 33440.
    if (cp932->size() == 2) code = code * 256 + static_cast<unsigned char>((*cp932)[1]);
    codes.push_back(code);
  }
  return codes;
}

}  // namespace qv::platform
