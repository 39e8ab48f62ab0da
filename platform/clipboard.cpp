/*
 * Two clipboards behind one interface, and the conversion of desktop text to the engine's
 * encoding. One clipboard keeps its text in memory under a lock and records each change; the other
 * owns a host clipboard and passes both calls to it through a shared MainThreadCalls, handing back
 * the result. ClipboardTextToCp932 uses neither: it tries the whole text first and goes character
 * by character only when that fails.
 */
#include "platform/clipboard.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "base/text_encoding.h"

namespace qv::platform {
namespace {

// The length of the UTF-8 sequence starting at `pos`, or 0 when the bytes
// there are not a complete, well-formed sequence.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  size_t length = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 are refused because they could only begin overlong forms of ASCII, and leads above
  // F4 because they lie past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // Checked before the loop, which would otherwise read past the end of a cut-off text.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

class MemoryClipboard final : public Clipboard {
 public:
  explicit MemoryClipboard(std::shared_ptr<Transcript> transcript) : transcript_(std::move(transcript)) {}

  std::optional<std::string> GetText() override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool SetText(std::string_view cp932) override {
    // Without a NUL, find gives npos and substr keeps the whole text.
    const std::string text(cp932.substr(0, cp932.find('\0')));
    {
      // Held for the assignment alone, so a reader does not wait for the transcript.
      std::lock_guard lock(mutex_);
      text_ = text;
    }
    transcript_->Record("clipboard", {{"text", Cp932ToUtf8Lossy(text)}});
    return true;
  }

 private:
  std::shared_ptr<Transcript> transcript_;
  std::mutex mutex_;
  std::optional<std::string> text_;
};

class MainThreadClipboard final : public Clipboard {
 public:
  MainThreadClipboard(std::unique_ptr<Clipboard> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  std::optional<std::string> GetText() override {
    std::optional<std::string> text;
    // The lambda writes to a local by reference, so Run must have finished the call before it
    // returns.
    calls_->Run([&] { text = host_->GetText(); });
    return text;
  }
  bool SetText(std::string_view cp932) override {
    return calls_->Ask([&] { return host_->SetText(cp932); }, false);
  }

 private:
  std::unique_ptr<Clipboard> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

std::string ClipboardTextToCp932(std::string_view utf8) {
  if (std::optional<std::string> whole = Utf8ToCp932(utf8)) return *std::move(whole);
  // Character by character, so that one character without a CP932 form
  // costs only itself.
  std::string cp932;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t length = Utf8SequenceLength(utf8, pos);
    if (length == 0) {
      cp932 += '?';
      ++pos;
      continue;
    }
    const std::optional<std::string> character = Utf8ToCp932(utf8.substr(pos, length));
    cp932 += character ? *character : std::string("?");
    pos += length;
  }
  return cp932;
}

std::unique_ptr<Clipboard> CreateMemoryClipboard(std::shared_ptr<Transcript> transcript) {
  return std::make_unique<MemoryClipboard>(std::move(transcript));
}

std::unique_ptr<Clipboard> CreateMainThreadClipboard(std::unique_ptr<Clipboard> host,
                                                     std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadClipboard>(std::move(host), std::move(calls));
}

}  // namespace qv::platform
