// Names of files dropped on a window (folders end with "\"), or listed by
// the folder-listing sub-command (folders end with "/"). Guarded by the
// process-wide lock: the drop handler fills it on the main thread.
#pragma once

#include <string>
#include <vector>

namespace qv {

inline constexpr size_t kMaxDroppedFiles = 65536;

struct DroppedFiles {
  std::vector<std::string> names;  // CP932
};

}  // namespace qv
