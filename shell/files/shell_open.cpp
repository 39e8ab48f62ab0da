#include "shell/files/shell_open.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/posix/desktop_associations.h"
#include "platform/posix/posix_processes.h"
#include "platform/stop_signals.h"

namespace qv {
namespace {

// How often a waited-for program is looked at.
constexpr useconds_t kWaitTurnMicroseconds = 5000;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The parameters as separate host arguments: split as a command line after
// its program word, each converted to UTF-8. nullopt when one has no UTF-8
// form.
std::optional<std::vector<std::string>> ParameterArguments(std::string_view parameters) {
  // A placeholder program word, so that every word of the parameters is
  // split by the argument rules.
  std::vector<std::string> words = platform::SplitCommandLine("x " + std::string(parameters));
  std::vector<std::string> arguments;
  for (size_t i = 1; i < words.size(); ++i) {
    std::optional<std::string> utf8 = Cp932ToUtf8(words[i]);
    if (!utf8) return std::nullopt;
    arguments.push_back(std::move(*utf8));
  }
  return arguments;
}

bool RunProgram(Engine& engine, const std::string& host_program, std::string_view parameters, ShellWait wait) {
  std::optional<std::vector<std::string>> arguments = ParameterArguments(parameters);
  if (!arguments) return false;
  std::vector<std::string> argv{host_program};
  argv.insert(argv.end(), arguments->begin(), arguments->end());
  platform::Processes& processes = *engine.platform.processes;
  if (wait == ShellWait::kNo) return processes.LaunchProgram(argv);
  std::unique_ptr<platform::WatchedProcess> program = processes.StartWatched(argv);
  if (program == nullptr) return false;
  while (!program->HasEnded()) {
    // The user may still end the engine; releasing the program stops it.
    if (platform::StopSignalReceived()) return true;
    usleep(kWaitTurnMicroseconds);
  }
  return true;
}

}  // namespace

bool IsUrl(std::string_view path) {
  const size_t colon = path.find(':');
  if (colon == std::string_view::npos || colon < 2 || !IsAsciiLetter(path[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = path[i];
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool OpenWithShell(Engine& engine, std::string_view path, std::string_view parameters, ShellWait wait) {
  if (path.empty()) return false;
  if (IsUrl(path)) {
    // The command turned the URL's "/" into "\"; browsers read them back
    // as "/", and so does the opener here.
    std::string url(path);
    ReplaceSjisChar(url, '\\', '/');
    std::optional<std::string> utf8 = Cp932ToUtf8(url);
    return utf8 && engine.platform.processes->OpenWithDesktop(*utf8);
  }
  const std::optional<std::string> host = engine.platform.files->ToHostPath(path);
  if (!host || access(host->c_str(), F_OK) != 0) return false;
  if (platform::IsHostProgram(*host)) return RunProgram(engine, *host, parameters, wait);
  return engine.platform.processes->OpenWithDesktop(*host);
}

}  // namespace qv
