// Movie file names: the engine's form of a name the script gives, and the
// refusal of names that are not local files.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Lower-cased (Shift-JIS aware) with "/" turned into "\".
std::string MovieEnginePath(std::string_view name);

// Whether the name starts with a URL scheme ("http:", "rtmp:", "file:"...):
// two or more letters, digits, "+", "-" or "." before a colon. A drive
// letter ("c:") is one letter and is not a scheme.
bool HasUrlScheme(std::string_view name);

}  // namespace qv
