#include "platform/posix/posix_processes.h"

#include <pthread.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "platform/posix/child_process.h"
#include "platform/posix/desktop_associations.h"

namespace qv::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

// The program name: quoted or up to the first blank, never escaped.
size_t ReadProgramName(std::string_view line, size_t pos, std::string& name) {
  bool quoted = line[pos] == '"';
  if (quoted) ++pos;
  while (size_t length = SjisCharLength(line, pos)) {
    char c = line[pos];
    if (length == 1 && (quoted ? c == '"' : IsBlank(c))) return quoted ? pos + 1 : pos;
    name.append(line.substr(pos, length));
    pos += length;
  }
  return pos;
}

size_t ReadArgument(std::string_view line, size_t pos, std::string& argument) {
  bool quoted = false;
  while (size_t length = SjisCharLength(line, pos)) {
    char c = line[pos];
    if (length == 2) {
      argument.append(line.substr(pos, 2));
      pos += 2;
    } else if (c == '\\') {
      size_t count = 0;
      while (pos < line.size() && line[pos] == '\\') {
        ++count;
        ++pos;
      }
      if (pos < line.size() && line[pos] == '"') {
        argument.append(count / 2, '\\');
        if (count % 2 == 1) {
          argument += '"';
          ++pos;
        }
      } else {
        argument.append(count, '\\');
      }
    } else if (c == '"') {
      if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
        argument += '"';
        pos += 2;
      } else {
        quoted = !quoted;
        ++pos;
      }
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      argument += c;
      ++pos;
    }
  }
  return pos;
}

void* ReapChild(void* pid_value) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(pid_value));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// The engine never waits for what it starts; a detached thread collects the
// child's exit so that no zombie stays behind.
void ReapInBackground(pid_t pid) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  pthread_create(&thread, &attributes, ReapChild, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
  pthread_attr_destroy(&attributes);
}

// Starts `argv` (host texts, the program first) detached from the engine,
// in a session of its own so that it does not share the engine's terminal
// signals. `search_path`: a bare program name is looked up in PATH.
bool SpawnDetached(std::span<const std::string> argv, bool search_path) {
  const std::optional<pid_t> pid = SpawnProgram(argv, SpawnOptions{search_path, true});
  if (!pid) return false;
  ReapInBackground(*pid);
  return true;
}

class PosixProcesses final : public Processes {
 public:
  explicit PosixProcesses(const FileSystem& files) : files_(files) {}

  bool Launch(std::string_view command_line) override {
    std::vector<std::string> words = SplitCommandLine(command_line);
    if (words.empty() || words[0].empty()) return false;
    std::optional<std::string> program = files_.ToHostPath(words[0]);
    if (!program) return false;

    std::vector<std::string> arguments{*program};
    for (size_t i = 1; i < words.size(); ++i) {
      std::optional<std::string> utf8 = Cp932ToUtf8(words[i]);
      if (!utf8) return false;
      arguments.push_back(std::move(*utf8));
    }
    return SpawnDetached(arguments, false);
  }

  bool LaunchProgram(std::span<const std::string> argv) override { return SpawnDetached(argv, true); }

  std::unique_ptr<WatchedProcess> StartWatched(std::span<const std::string> argv) override {
    return StartChildProcess(argv);
  }

  // The user's editor as the host names it: $VISUAL, else $EDITOR. The
  // value is one program, never a shell command line.
  std::optional<std::string> TextEditorFor(std::string_view /*host_file*/) override {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
  }

  // xdg-open is the desktop's own opener: it hands the target to the
  // application the user chose for its type (or the browser for a URL).
  bool OpenWithDesktop(std::string_view target) override {
    if (target.empty()) return false;
    const std::string argv[] = {"xdg-open", std::string(target)};
    return SpawnDetached(argv, true);
  }

  std::optional<std::string> AssociatedProgram(std::string_view host_file) override {
    return DesktopProgramFor(std::string(host_file));
  }

 private:
  const FileSystem& files_;
};

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  size_t pos = SkipBlanks(command_line, 0);
  if (pos >= command_line.size()) return words;
  words.emplace_back();
  pos = ReadProgramName(command_line, pos, words.back());
  for (pos = SkipBlanks(command_line, pos); pos < command_line.size(); pos = SkipBlanks(command_line, pos)) {
    words.emplace_back();
    pos = ReadArgument(command_line, pos, words.back());
  }
  return words;
}

std::string QuoteCommandLine(std::span<const std::string> words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i > 0) line += ' ';
    const bool plain = !word.empty() && word.find_first_of(" \t\"") == std::string::npos;
    if (plain || i == 0) {
      // The program word is read up to the closing quote, without escapes.
      line += plain ? word : '"' + word + '"';
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Before the closing quote, backslashes are doubled as well.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

std::unique_ptr<Processes> CreatePosixProcesses(const FileSystem& files) {
  return std::make_unique<PosixProcesses>(files);
}

}  // namespace qv::platform
