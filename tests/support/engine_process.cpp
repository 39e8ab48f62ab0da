/*
 * Starts a child program with fork and execve and collects its end with waitpid. StartProcess
 * builds the environment and argument arrays in the parent, so that the child has only its limit
 * and error file to set before it becomes the program. The process id then goes to WaitProcess,
 * which polls up to a limit, or to ProcessEnded, which asks once. Whichever sees the end reaps the
 * child, so the id must not be waited for again.
 */
#include "tests/support/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/private_runtime.h"

extern char** environ;

namespace qv::test {

pid_t StartProcess(const std::string& program, const ProcessOptions& options) {
  // A given variable replaces an inherited one of the same name.
  auto given = [&](const std::string& entry) {
    // The name keeps its "=", so an inherited QV_A=1 looks for "QV_A=" and a given QV_AB=2 does
    // not match it.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& variable : options.environment) {
      if (variable.rfind(name, 0) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (variable.rfind("QV_", 0) != 0 && variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && !given(variable)) {
      variables.push_back(variable);
    }
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  // The hand-over's blocks and lock stay among this test program's runs.
  if (!given("XDG_RUNTIME_DIR=")) variables.push_back("XDG_RUNTIME_DIR=" + ProcessRuntimeFolder());
  // These pointers lead into the strings of `variables`, which must not change until execve has
  // run.
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program_text = program;
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv{program_text.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (options.file_size_limit) {
      const struct rlimit limit {*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (!options.standard_error.empty()) {
      const int errors = open(options.standard_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0 || dup2(errors, 2) < 0) _exit(126);
    }
    // execve returns only on failure, so a program that cannot be run still has a process id here
    // and shows up later as exit status 127; 126 means that the preparation failed.
    execve(program_text.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid < 0 ? -1 : pid;
}

bool ProcessEnded(pid_t pid, ProcessRun* run) {
  int status = 0;
  // A child still running gives 0 and an unknown one -1: both are false and leave `run` alone.
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  if (WIFEXITED(status)) run->exit_status = WEXITSTATUS(status);
  return true;
}

ProcessRun WaitProcess(pid_t pid, std::chrono::milliseconds time_limit) {
  ProcessRun run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      // The killed child is still reaped, so no zombie stays.
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

ProcessRun RunProcess(const std::string& program, const ProcessOptions& options) {
  return WaitProcess(StartProcess(program, options), options.time_limit);
}

}  // namespace qv::test
