// The desktop's clipboard, holding text. Texts are CP932, as everywhere
// inside the engine; the back end converts them to and from the desktop's
// UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/main_thread_calls.h"
#include "platform/transcript.h"

namespace qv::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text in CP932 (a character without a CP932 form reads
  // as "?"), or nullopt when the clipboard holds no text.
  virtual std::optional<std::string> GetText() = 0;
  // Puts the text on the clipboard (up to its first NUL); false when the
  // desktop refuses it.
  virtual bool SetText(std::string_view cp932) = 0;
};

// The headless clipboard: a text in memory, empty at first; every change is
// written to the transcript ({"kind":"clipboard","text":...}).
std::unique_ptr<Clipboard> CreateMemoryClipboard(std::shared_ptr<Transcript> transcript);

// Forwards every call to the main thread, where SDL wants them.
std::unique_ptr<Clipboard> CreateMainThreadClipboard(std::unique_ptr<Clipboard> host,
                                                     std::shared_ptr<MainThreadCalls> calls);

// The desktop's UTF-8 text in CP932, each character without a CP932 form
// (and each broken UTF-8 sequence) replaced by "?".
std::string ClipboardTextToCp932(std::string_view utf8);

}  // namespace qv::platform
