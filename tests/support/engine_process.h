// Runs a program (the engine executable) as a user would: with the test's
// environment minus every QV_ variable, plus the ones given (which replace
// inherited ones of the same name), optionally under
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

// The same in two steps, for a test that acts on the running process: its
// process id (-1 when it could not start), then its end, waited for at
// most `time_limit`.
pid_t StartProcess(const std::string& program, const ProcessOptions& options);
ProcessRun WaitProcess(pid_t pid, std::chrono::seconds time_limit);

}  // namespace qv::test
