// Runs a program (the engine executable) as a user would: with the test's
// environment minus every QV_ variable, plus the ones given (which replace
// inherited ones of the same name) and a private runtime folder of the test
// program's (unless XDG_RUNTIME_DIR is given), optionally under
// a file-size limit, and killed when it outlives its time limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct ProcessRun {
  bool timed_out = false;
  std::optional<int> exit_status;  // nullopt: ended by a signal (or not started)
};

struct ProcessOptions {
  std::vector<std::string> environment;  // "NAME=value", added
  std::vector<std::string> arguments;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE of the child
  std::string standard_error;             // a file that receives it, when given
  std::chrono::seconds time_limit{120};
};

ProcessRun RunProcess(const std::string& program, const ProcessOptions& options);

// The same program started without waiting for it: its process id (-1 when
// it could not start). WaitProcess waits for it up to `time_limit`, then
// kills it.
pid_t StartProcess(const std::string& program, const ProcessOptions& options);
ProcessRun WaitProcess(pid_t pid, std::chrono::milliseconds time_limit);
// Whether the started process has ended (it is then reaped into `run`).
bool ProcessEnded(pid_t pid, ProcessRun* run);

}  // namespace qv::test
