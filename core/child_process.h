// A program the engine starts and waits for (the script compiler in
// development mode): started with its arguments, never through a shell,
// polled without blocking and always reaped.
#pragma once

#include <span>
#include <string>
#include <sys/types.h>

namespace qv {

struct ChildProcess {
  pid_t pid = -1;  // -1 when none runs
};

// Starts `argv[0]` (a host path) with exactly these arguments. False when
// it could not be started.
bool StartChildProcess(ChildProcess& child, std::span<const std::string> argv);

// True once the program has ended (it is reaped then), also when none runs.
bool ChildProcessEnded(ChildProcess& child);

// Ends a program that is still running and reaps it.
void StopChildProcess(ChildProcess& child);

}  // namespace qv
