// The lines of a text file as the line-reading command stores them: CR LF,
// a lone CR and a lone LF each end a line, a line end inside a double-byte
// character belongs to it, and each line keeps one CR at its end. The text
// is walked in place: reading a file takes no second copy of it.
#pragma once

#include <functional>
#include <string_view>

namespace qv {

// Calls `store` with each line, as the text before its line end and the CR
// that ends it ("\r"), in order until it returns false. The text ends as if
// CR LF followed it: its last line is stored too, and a lead byte at its
// very end takes that CR as its second byte (the end is then "\r\r").
void SplitTextLines(std::string_view text,
                    const std::function<bool(std::string_view body, std::string_view end)>& store);

}  // namespace qv
