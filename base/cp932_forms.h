// Code page 932 letter case and character width, as the string commands
// need them: full-width Latin, Greek and Cyrillic letters change case like
// ASCII ones, and the printable ASCII characters and half-width katakana
// have full-width double-byte forms.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Every letter upper- or lower-cased, single-byte and double-byte ones.
std::string UpperCaseCp932(std::string_view text);
std::string LowerCaseCp932(std::string_view text);

// Each single-byte character with a full-width form becomes that form;
// everything else is copied.
std::string ToFullWidthCp932(std::string_view text);
// Each double-byte character with a single-byte form becomes that byte;
// everything else is copied.
std::string ToHalfWidthCp932(std::string_view text);

}  // namespace qv
