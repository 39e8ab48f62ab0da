// Names inside the engine's paths (CP932, "\" or "/" separators).
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The name after the last separator of `path`, never taking the trail byte
// of a double-byte character for a "\". True with the name; false with an
// empty name when the path has no separator or ends with one.
bool FileNameOfPath(std::string_view path, std::string& name);

}  // namespace qv
