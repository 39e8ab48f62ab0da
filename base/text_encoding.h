// Conversion between the engine's code page 932 text and UTF-8, for the
// edges of the engine: file names, window titles, dialogs, fonts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Exact conversions; nullopt when the input holds a sequence that has no
// counterpart in the other encoding.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
// Text of Windows files written in UTF-16 (little-endian, no byte-order
// mark) to CP932; nullopt as above, or for an odd byte or a lone surrogate.
std::optional<std::string> Utf16LeToCp932(std::string_view utf16le);

// For display only: bytes that cannot be converted become U+FFFD.
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// A text built into the engine, written as UTF-8 in the source, in CP932.
// The text must be convertible (it is the engine's own); aborts otherwise.
std::string BuiltinText(std::string_view utf8);

}  // namespace qv
