// The engine's child processes on a POSIX host: programs started with
// exactly their arguments, never through a shell, with no signal blocked;
// and the programs the engine waits for (the script compiler), polled
// without blocking and always reaped.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/processes.h"

namespace qv::platform {

struct SpawnOptions {
  bool search_path = false;  // a bare program name is looked up in PATH
  bool new_session = false;  // apart from the engine's terminal and its signals
};

// Starts `argv` (host texts, the program first) and returns its process id;
// the caller reaps it. nullopt when there is no program, an argument holds
// a nul byte (it cannot be passed), or the program cannot be started.
std::optional<pid_t> SpawnProgram(std::span<const std::string> argv, const SpawnOptions& options);

// Starts `argv[0]` (a host path) with exactly these arguments as a program
// the engine waits for. nullptr when it cannot be started.
std::unique_ptr<WatchedProcess> StartChildProcess(std::span<const std::string> argv);

}  // namespace qv::platform
