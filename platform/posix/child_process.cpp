#include "platform/posix/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qv::platform {

namespace {

// How long a program asked to stop may take before it is killed: 10 ms
// turns, two seconds in all.
constexpr int kStopGraceTurns = 200;
constexpr useconds_t kStopTurnMicroseconds = 10000;

void WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class ChildProcess final : public WatchedProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() override { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool HasEnded() override {
    if (pid_ < 0) return true;
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) return false;
    pid_ = -1;
    return true;
  }

  // Asked politely first; a program that ignores the request must not keep
  // the engine waiting.
  void Stop() override {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    for (int turn = 0; turn < kStopGraceTurns; ++turn) {
      if (HasEnded()) return;
      usleep(kStopTurnMicroseconds);
    }
    kill(pid_, SIGKILL);
    WaitForExit(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_;  // -1 once reaped
};

}  // namespace

std::optional<pid_t> SpawnProgram(std::span<const std::string> argv, const SpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    if (argument.find('\0') != std::string::npos) return std::nullopt;
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);

  // A clean signal mask: the program must not inherit signals the calling
  // thread blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigmask(&attributes, &empty_mask);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  const int result =
      options.search_path ? posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ)
                          : posix_spawn(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return std::nullopt;
  return pid;
}

std::unique_ptr<WatchedProcess> StartChildProcess(std::span<const std::string> argv) {
  const std::optional<pid_t> pid = SpawnProgram(argv, SpawnOptions{});
  if (!pid) return nullptr;
  return std::make_unique<ChildProcess>(*pid);
}

}  // namespace qv::platform
