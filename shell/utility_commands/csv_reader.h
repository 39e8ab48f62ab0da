// The comma-separated text files of the CSV commands, read the engine's way:
// lines end with CR LF, a lone CR or a lone LF; a comma ends a field unless
// it stands between double quotes or between apostrophes (an apostrophe
// protects commas across line ends until the next one); the quote characters
// stay in the field; blanks before a field's first character are dropped.
// A line with a comma gives its fields, a line with content but no comma
// gives nothing, an empty line (or one of blanks and quotes) one empty field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qv {

// The longest field kept: the rest of a longer field is dropped, never
// half of a double-byte character.
inline constexpr size_t kMaxCsvFieldBytes = 4095;

// Calls `store` with each field, in order, until it returns false. The file
// reads as if CR LF followed it, so its last line counts even without a line
// break (and a final line break adds one empty field). A lead byte at the
// very end of the file is a character of its own.
void ReadCsvFields(std::string_view file, const std::function<bool(std::string_view field)>& store);

// The count command's number for the same file: one per comma outside
// quotes and one per line end of a line that is not empty; a last line
// without a line break adds only its commas.
int64_t CountCsvFields(std::string_view file);

}  // namespace qv
