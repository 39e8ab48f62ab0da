/*
 * Extracts the last component of a path, searching by whole characters and accepting both
 * separators, even mixed.
 */
#include "base/path_names.h"

#include <algorithm>

#include "base/sjis.h"

namespace qv {

bool FileNameOfPath(std::string_view path, std::string& name) {
  name.clear();
  const size_t backslash = FindLastSjisChar(path, '\\');
  const size_t slash = FindLastSjisChar(path, '/');
  size_t last = std::string_view::npos;
  if (backslash != std::string_view::npos) last = backslash;
  // The later separator wins: in "C:\data/a.txt" they are at 2 and 7, giving "a.txt".
  if (slash != std::string_view::npos && (last == std::string_view::npos || slash > last)) last = slash;
  if (last == std::string_view::npos || last + 1 == path.size()) return false;
  name.assign(path.substr(last + 1));
  return true;
}

}  // namespace qv
