#include "core/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qv {

// Runs one child at a time per record, with the pid as the whole state: starting sets it, and
// reaping puts it back to -1. That reset matters because the system may reuse a reaped pid, which
// must not be waited for or signalled again.
bool StartChildProcess(ChildProcess& child, std::span<const std::string> argv) {
  child.pid = -1;
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  // The argument array must end with a null pointer.
  arguments.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) return false;
  child.pid = pid;
  return true;
}

bool ChildProcessEnded(ChildProcess& child) {
  if (child.pid < 0) return true;
  int status = 0;
  const pid_t result = waitpid(child.pid, &status, WNOHANG);
  if (result == 0) return false;
  // An interrupted wait says nothing about the child, so it counts as still running; other errors
  // count as ended.
  if (result < 0 && errno == EINTR) return false;
  child.pid = -1;
  return true;
}

void StopChildProcess(ChildProcess& child) {
  if (child.pid < 0) return;
  kill(child.pid, SIGTERM);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.pid = -1;
}

}  // namespace qv
