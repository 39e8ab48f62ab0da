/*
 * Finds the program that opens a file by asking the desktop in steps: xdg-mime turns the file into
 * a type and the type into application ids, an id leads to a desktop entry, and the first word of
 * its Exec value becomes an executable path. DesktopProgramFor chains the steps and moves on to
 * the next id when one leads nowhere. Nothing is cached between calls, so an answer reflects the
 * environment and the files at that moment.
 */
#include "platform/posix/desktop_associations.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

extern char** environ;

namespace qv::platform {

namespace {

// xdg-mime answers in a few milliseconds; a stuck one must not hold the
// script up for long.
constexpr auto kQueryTimeLimit = std::chrono::seconds(5);
constexpr size_t kMaxQueryOutput = 64 * 1024;

std::string EnvironmentOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Empty parts are dropped: "a;;b" and "a;b;" both give a and b. For PATH this means that an empty
// entry is skipped rather than read as the current folder.
std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The standard output of a host program found in PATH (its errors go to
// /dev/null), or nullopt when it cannot start, fails or takes too long.
std::optional<std::string> OutputOf(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile, whose copy of the
  // write end would hold back the end of file. The adddup2 copy on standard output does not
  // inherit the flag, so this child can still write.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigmask(&attributes, &empty_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The engine's own write end has to go before reading, or read would never report the end of the
  // output.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return std::nullopt;
  }

  std::string output;
  bool complete = false;
  const auto deadline = std::chrono::steady_clock::now() + kQueryTimeLimit;
  while (output.size() <= kMaxQueryOutput) {
    // Recomputed on every turn, so that neither interrupted calls nor output arriving in small
    // pieces can extend the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[4096];
    const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Only an end of file counts as complete; a read error, the time limit or more than 64 KiB
      // of output leaves this false and discards the answer.
      complete = got == 0;
      break;
    }
    output.append(chunk, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  // A child cut off early may still be running, so it is killed before the wait below, which would
  // otherwise block on it. The wait runs in every case, to reap the child.
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// A desktop entry larger than this is no real one: it is not read further.
constexpr std::streamsize kMaxDesktopEntryBytes = 1 << 20;

// The Exec value of the [Desktop Entry] group of a desktop entry file.
std::optional<std::string> ExecValueOf(const std::string& entry_path) {
  std::ifstream entry(entry_path, std::ios::binary);
  std::string text(static_cast<size_t>(kMaxDesktopEntryBytes), '\0');
  entry.read(text.data(), kMaxDesktopEntryBytes);
  // A short file ends the read early and a missing one gives zero bytes, so the buffer is cut to
  // what arrived; empty text then yields nullopt.
  text.resize(static_cast<size_t>(entry.gcount()));
  return ExecValueOfDesktopEntry(text);
}

// The desktop entry of an application id in the XDG data folders, the
// user's first.
std::optional<std::string> FindDesktopEntry(const std::string& id) {
  // An id is a bare file name; a slash could lead out of the applications folders.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  std::vector<std::string> folders{EnvironmentOr("XDG_DATA_HOME", EnvironmentOr("HOME", "") + "/.local/share")};
  for (std::string& folder : SplitList(EnvironmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':')) {
    folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) {
    const std::string path = folder + "/applications/" + id;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ExecValueOfDesktopEntry(std::string_view text) {
  bool in_main_group = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.front() == '[') {
      // Any other group header switches the flag off again, so the Exec lines of groups such as
      // "[Desktop Action new]" are passed over.
      in_main_group = FirstLine(line) == "[Desktop Entry]";
    } else if (in_main_group && line.rfind("Exec=", 0) == 0) {
      return FirstLine(line.substr(5));
    }
  }
  return std::nullopt;
}

bool IsHostProgram(const std::string& host_path) {
  struct stat info {};
  // The execute permission alone is not enough, since folders usually carry it as well.
  return stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(host_path.c_str(), X_OK) == 0;
}

std::optional<std::string> ProgramOfExecLine(std::string_view exec_value) {
  std::string program;
  bool quoted = false;
  size_t pos = 0;
  while (pos < exec_value.size() && exec_value[pos] == ' ') ++pos;
  // The value "/opt/my app/run" %f, quotes included, gives /opt/my app/run: the quotes toggle
  // grouping and are dropped, and the first blank outside them ends the word, so %f is never read.
  for (; pos < exec_value.size(); ++pos) {
    const char c = exec_value[pos];
    if (c == '\\' && pos + 1 < exec_value.size()) {
      program += exec_value[++pos];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      break;
    } else {
      program += c;
    }
  }
  if (program.empty()) return std::nullopt;
  // A name with a slash is taken as a path and never searched for in PATH.
  if (program.find('/') != std::string::npos) {
    return IsHostProgram(program) ? std::optional<std::string>(program) : std::nullopt;
  }
  for (const std::string& folder : SplitList(EnvironmentOr("PATH", "/usr/local/bin:/usr/bin:/bin"), ':')) {
    const std::string candidate = folder + "/" + program;
    if (IsHostProgram(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> DesktopProgramFor(const std::string& host_file) {
  struct stat info {};
  if (stat(host_file.c_str(), &info) != 0) return std::nullopt;
  // Tested before xdg-mime is asked, so a file with execute permission is its own answer whatever
  // its type.
  if (IsHostProgram(host_file)) return host_file;
  const std::optional<std::string> type = OutputOf({"xdg-mime", "query", "filetype", host_file});
  if (!type || FirstLine(*type).empty()) return std::nullopt;
  const std::optional<std::string> ids = OutputOf({"xdg-mime", "query", "default", FirstLine(*type)});
  if (!ids) return std::nullopt;
  for (const std::string& id : SplitList(FirstLine(*ids), ';')) {
    const std::optional<std::string> entry = FindDesktopEntry(id);
    if (!entry) continue;
    const std::optional<std::string> exec = ExecValueOf(*entry);
    if (exec) {
      // An entry whose program is not installed does not end the search; the next id gets its
      // turn.
      if (std::optional<std::string> program = ProgramOfExecLine(*exec)) return program;
    }
  }
  return std::nullopt;
}

}  // namespace qv::platform
