/*
 * Builds an opaque black image of a requested size with the fitting corner of a source picture
 * copied in, and separately turns a window description in text into numbers. The parser takes all
 * or nothing: one bad part rejects the whole text.
 */
#include "platform/screensaver_preview.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

namespace {

constexpr int kMaxForeignSide = 16384;

// A whole unsigned number: decimal, or hexadecimal after "0x".
std::optional<uint64_t> ParseWhole(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  // strtoull reports overflow through errno and does not clear it on success, so an old ERANGE
  // would reject a good number. Signs and blanks, which it would accept, were refused by the digit
  // test above.
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace

ClientPixels ComposePreview(const BgraImage& picture, int width, int height) {
  ClientPixels out;
  out.width = std::max(width, 0);
  out.height = std::max(height, 0);
  out.bgra.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
  for (size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
  if (picture.pixels == nullptr) return out;
  const int rows = std::min(out.height, picture.height);
  const int columns = std::min(out.width, picture.width);
  for (int y = 0; y < rows; ++y) {
    // Source rows are `stride` bytes apart, which may differ from the packed output rows of width
    // times 4.
    const uint8_t* from = picture.pixels + static_cast<ptrdiff_t>(y) * picture.stride;
    uint8_t* to = out.bgra.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width) * 4;
    for (int x = 0; x < columns; ++x) {
      std::memcpy(to + x * 4, from + x * 4, 3);  // a screen is opaque: alpha stays 255
    }
  }
  return out;
}

std::optional<ForeignWindow> ParseForeignWindow(const std::string& text) {
  const size_t colon = text.find(':');
  // Searching from the colon on keeps the "x" of a hexadecimal id from being taken as the size
  // separator: "0x1A:320x240" has its colon at 4 and its separator at 8, giving "0x1A", "320" and
  // "240".
  const size_t by = text.find('x', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || by == std::string::npos) return std::nullopt;
  const std::optional<uint64_t> id = ParseWhole(text.substr(0, colon));
  const std::optional<uint64_t> width = ParseWhole(text.substr(colon + 1, by - colon - 1));
  const std::optional<uint64_t> height = ParseWhole(text.substr(by + 1));
  // Ranges are checked on the 64-bit values, so the casts to int below cannot lose anything.
  if (!id || *id == 0 || !width || !height || *width < 1 || *height < 1 || *width > kMaxForeignSide ||
      *height > kMaxForeignSide) {
    return std::nullopt;
  }
  return ForeignWindow{*id, static_cast<int>(*width), static_cast<int>(*height)};
}

}  // namespace qv::platform
