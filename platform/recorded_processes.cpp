/*
 * Wraps another process service so that requests to start or open something go into a shared
 * transcript and are then forwarded unchanged. Writing comes first, so a request whose start then
 * fails has left its entry already. The two lookups, for a text editor and for an associated
 * program, start nothing and pass straight through. Results come back untouched from the wrapped
 * service.
 */
#include "platform/recorded_processes.h"

#include "base/text_encoding.h"
#include "platform/posix/posix_processes.h"

namespace qv::platform {

namespace {

class RecordedProcesses final : public Processes {
 public:
  RecordedProcesses(std::shared_ptr<Transcript> transcript, std::unique_ptr<Processes> processes)
      : transcript_(std::move(transcript)), processes_(std::move(processes)) {}

  bool Launch(std::string_view command_line) override {
    // The lossy conversion serves the record alone: the wrapped service still gets the original
    // CP932 bytes.
    transcript_->Record("process", {{"command", Cp932ToUtf8Lossy(command_line)}});
    return processes_->Launch(command_line);
  }

  bool LaunchProgram(std::span<const std::string> argv) override {
    Record(argv);
    return processes_->LaunchProgram(argv);
  }

  std::unique_ptr<WatchedProcess> StartWatched(std::span<const std::string> argv) override {
    Record(argv);
    return processes_->StartWatched(argv);
  }

  std::optional<std::string> TextEditorFor(std::string_view host_file) override {
    return processes_->TextEditorFor(host_file);
  }

  bool OpenWithDesktop(std::string_view target) override {
    transcript_->Record("shell", {{"open", std::string(target)}});
    return processes_->OpenWithDesktop(target);
  }

  std::optional<std::string> AssociatedProgram(std::string_view host_file) override {
    return processes_->AssociatedProgram(host_file);
  }

 private:
  // Host arguments are recorded as the command line that splits back into
  // them.
  void Record(std::span<const std::string> argv) {
    // The empty test must come first, since an empty span has no argv[0] to read. Returning skips
    // the entry but not the request, which the caller forwards in either case.
    if (argv.empty() || argv[0].empty()) return;
    transcript_->Record("process", {{"command", QuoteCommandLine(argv)}});
  }

  std::shared_ptr<Transcript> transcript_;
  std::unique_ptr<Processes> processes_;
};

}  // namespace

std::unique_ptr<Processes> RecordProcessRequests(std::shared_ptr<Transcript> transcript,
                                                 std::unique_ptr<Processes> processes) {
  return std::make_unique<RecordedProcesses>(std::move(transcript), std::move(processes));
}

}  // namespace qv::platform
