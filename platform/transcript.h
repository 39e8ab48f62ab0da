// The headless transcript (QV_TRANSCRIPT): one JSON object per line, UTF-8,
// for every dialog, message box, shell, process and registry request.
#pragma once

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

  // Every line recorded by this transcript, in order.
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// `text` as a JSON string literal with its quotes.
std::string JsonQuote(std::string_view utf8);

}  // namespace qv::platform
