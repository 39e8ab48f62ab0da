/*
 * Turns movie names into the engine's path form and recognises URL-like names, working on the text
 * alone.
 */
#include "media/movie/movie_paths.h"

#include <algorithm>
#include <cctype>

#include "base/sjis.h"

namespace qv {

std::string MovieEnginePath(std::string_view name) {
  std::string path = ToLowerSjis(name);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool HasUrlScheme(std::string_view name) {
  const size_t colon = name.find(':');
  // A colon at index 0 or 1 is refused, so name[0] below exists and "c:\a.mpg" passes as a path.
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<ptrdiff_t>(colon), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace qv
