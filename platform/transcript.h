// The headless transcript (QV_TRANSCRIPT): one JSON object per line, UTF-8,
// for every dialog, message box, shell, process and registry request.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::platform {

class Transcript {
 public:
  // An empty path keeps the lines in memory only (tests read them back).
  explicit Transcript(std::string path = {});

  // Appends {"kind":kind, key:value, ...}; values are UTF-8 strings.
  void Record(std::string_view kind,
              const std::vector<std::pair<std::string_view, std::string>>& fields);

  // The lines recorded by this transcript, in order: the most recent ones,
  // up to kKeptBytes together (the file, when there is one, has them all).
  std::vector<std::string> Lines() const;

  static constexpr size_t kKeptBytes = size_t{4} << 20;

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  size_t kept_bytes_ = 0;
};

// `text` as a JSON string literal with its quotes.
std::string JsonQuote(std::string_view utf8);

}  // namespace qv::platform
