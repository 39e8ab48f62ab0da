// How the file commands take their path arguments: lower-cased, with every
// "/" outside double-byte characters turned into "\", the engine's own form.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string PrepareFilePath(std::string_view text);

// A folder path ends with "\" (an empty one stays empty).
std::string PrepareFolderPath(std::string_view text);

// The path with `extension` appended unless it ends with it already
// (ASCII case ignored).
std::string WithExtension(std::string path, std::string_view extension);

}  // namespace qv
