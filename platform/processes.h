// Starting other programs.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::platform {

// A program the engine started and waits for. Releasing it while the
// program still runs stops it: the engine never leaves such a program
// behind.
class WatchedProcess {
 public:
  virtual ~WatchedProcess() = default;
  // True once the program has ended; it has been reaped then. Never blocks.
  virtual bool HasEnded() = 0;
  // Ends the program if it still runs and reaps it.
  virtual void Stop() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts a program from a command line in the engine's form (CP932, the
  // program first, arguments split as the original platform splits them:
  // blanks separate, double quotes group, backslashes before a quote escape
  // it). The program's path is an engine path, resolved through the file
  // system's path mapper. Returns true when the program was started; the
  // engine does not wait for it.
  virtual bool Launch(std::string_view command_line) = 0;

  // Starts a host program with exactly these arguments (UTF-8 host texts,
  // never passed through a shell); `argv[0]` is a host path, or a bare name
  // looked up in the host's program search path. True when it started.
  virtual bool LaunchProgram(std::span<const std::string> argv) = 0;

  // Starts a host program that the engine watches and waits for (the script
  // compiler): `argv[0]` is a host path, the arguments are passed exactly,
  // never through a shell. The engine depends on what such a program does,
  // so every back end really starts it, the headless one too. nullptr when
  // it cannot be started.
  virtual std::unique_ptr<WatchedProcess> StartWatched(std::span<const std::string> argv) = 0;

  // The program the user opens a text file with (the host path of the
  // file is given), or nullopt when none is known.
  virtual std::optional<std::string> TextEditorFor(std::string_view host_file) = 0;

  // Opens a document, a folder or a URL (a host path or the URL, UTF-8)
  // with the desktop's opener, as a double click would; the engine does not
  // wait for it. True when the opener started.
  virtual bool OpenWithDesktop(std::string_view target) = 0;

  // The host path of the program that opens a host file: the file itself
  // when it is a program, else the desktop's default application for its
  // type. nullopt when there is none (or the file does not exist).
  virtual std::optional<std::string> AssociatedProgram(std::string_view host_file) = 0;
};

}  // namespace qv::platform
