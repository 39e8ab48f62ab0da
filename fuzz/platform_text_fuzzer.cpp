// libFuzzer targets for the texts the platform layer parses: the headless
// run's QV_EVENTS file, QV_ANSWERS list, QV_MONITORS list and
// QV_PREVIEW_WINDOW value, the command line of a started program and a
// desktop entry. QV_FUZZ_PLATFORM_TEXT picks one. Each either refuses the
// text or gives values within the bounds its users rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/answers.h"
#include "platform/null/null_events.h"
#include "platform/null/null_monitors.h"
#include "platform/posix/desktop_associations.h"
#include "platform/posix/posix_processes.h"
#include "platform/screensaver_preview.h"

namespace {

namespace p = qv::platform;

void Require(bool condition) {
  if (!condition) std::abort();
}

void Events(std::string_view text) {
  std::string error;
  const auto events = p::ParseScriptedEvents(text, "events", &error);
  if (!events) {
    Require(error.rfind("QV_EVENTS: events line ", 0) == 0);
    return;
  }
  uint64_t last_frame = 1;
  for (const p::ScriptedEvent& event : *events) {
    Require(event.frame >= last_frame);
    last_frame = event.frame;
    if (event.kind == p::ScriptedEventKind::kMouseMove || event.kind == p::ScriptedEventKind::kDrop) {
      for (int i = 0; i < 2; ++i) {
        Require(event.numbers[i] >= -p::kMaxScriptedPointOffset && event.numbers[i] <= p::kMaxScriptedPointOffset);
      }
    }
    if (event.kind == p::ScriptedEventKind::kDrop) Require(!event.paths.empty());
    if (event.kind == p::ScriptedEventKind::kText) Require(!event.text.empty());
  }
}

void Answers(std::string_view text) {
  p::AnswerQueue queue(text);
  size_t count = 0;
  while (queue.Next()) ++count;
  size_t commas = 0;
  for (char c : text) commas += c == ',' ? 1 : 0;
  Require(text.empty() ? count == 0 : count >= 1 && count <= commas + 1);
}

void Monitors(std::string_view text) {
  std::string error;
  const auto monitors = p::ParseMonitorList(text, &error);
  if (!monitors) {
    Require(!error.empty());
    return;
  }
  Require(!monitors->empty() && monitors->size() <= 16);
  for (const qv::platform::Rect& monitor : *monitors) {
    Require(monitor.width >= 1 && monitor.width <= 16384 && monitor.height >= 1 && monitor.height <= 16384);
    Require(monitor.x >= -1048576 && monitor.x <= 1048576 && monitor.y >= -1048576 && monitor.y <= 1048576);
  }
}

void PreviewWindow(std::string_view text) {
  const auto window = p::ParseForeignWindow(std::string(text));
  if (!window) return;
  Require(window->id != 0);
  Require(window->width >= 1 && window->width <= 16384 && window->height >= 1 && window->height <= 16384);
}

// Splitting never fails; for plain ASCII words, quoting them and splitting
// again gives the same words.
void CommandLine(std::string_view text) {
  const std::vector<std::string> words = p::SplitCommandLine(text);
  for (const std::string& word : words) Require(word.size() <= text.size());
  if (words.empty()) return;
  for (unsigned char c : text) {
    if (c >= 0x80 || c == 0) return;
  }
  if (words[0].empty() || words[0].find('"') != std::string::npos) return;
  Require(p::SplitCommandLine(p::QuoteCommandLine(words)) == words);
}

void DesktopEntry(std::string_view text) {
  const auto exec = p::ExecValueOfDesktopEntry(text);
  if (!exec) return;
  Require(exec->size() <= text.size() && exec->find('\n') == std::string::npos);
  // The program word of a value of any length, looked up in PATH.
  (void)p::ProgramOfExecLine(*exec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  switch (QV_FUZZ_PLATFORM_TEXT) {
    case 0: Events(text); break;
    case 1: Answers(text); break;
    case 2: Monitors(text); break;
    case 3: PreviewWindow(text); break;
    case 4: CommandLine(text); break;
    case 5: DesktopEntry(text); break;
    default: std::abort();
  }
  return 0;
}
