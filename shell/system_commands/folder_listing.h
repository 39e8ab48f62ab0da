// The folder listing of command 116: the names of a folder's files (all, or
// those with one extension) and, when asked, its folders, in the order a
// Windows file system returns them, at most 8192.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qv {

inline constexpr size_t kMaxListedNames = 8192;

struct FolderListing {
  std::vector<std::string> names;  // folders end with "/"
  bool reached_limit = false;      // the 8192nd name was taken and the listing stopped
};

// Puts entries in the order of a case-insensitive file system: names
// compared by their characters with letters upper-cased.
void SortAsWindowsLists(std::vector<platform::DirectoryEntry>& entries);

// Takes from `entries` (in their order) every file whose name ends, in any
// letter case, with "." and `extension` (every file when it is empty) and,
// with `with_folders`, every folder; "." and ".." are never taken.
FolderListing SelectListedNames(std::span<const platform::DirectoryEntry> entries, std::string_view extension,
                                bool with_folders);

}  // namespace qv
