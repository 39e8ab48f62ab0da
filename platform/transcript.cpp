#include "platform/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

namespace {

// Appends the line to the file in one write, so that a reader (or another
// process appending to the same file) never sees half a line.
void AppendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

Transcript::Transcript(std::string path) : path_(std::move(path)) {}

void Transcript::Record(std::string_view kind,
                        const std::vector<std::pair<std::string_view, std::string>>& fields) {
  std::string line = "{\"kind\":" + JsonQuote(kind);
  for (const auto& [key, value] : fields) {
    line += ',';
    line += JsonQuote(key);
    line += ':';
    line += JsonQuote(value);
  }
  line += '}';
  std::lock_guard lock(mutex_);
  if (!path_.empty()) AppendLine(path_, line);
  // A long run records without end: memory keeps only the latest lines.
  kept_bytes_ += line.size();
  lines_.push_back(std::move(line));
  while (kept_bytes_ > kKeptBytes && lines_.size() > 1) {
    kept_bytes_ -= lines_.front().size();
    lines_.pop_front();
  }
}

std::vector<std::string> Transcript::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::string JsonQuote(std::string_view utf8) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : utf8) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20) {
      quoted += "\\u00";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace qv::platform
