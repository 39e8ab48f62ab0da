// libFuzzer target for the source-line tokenizer of command 116: any bytes,
// lead bytes at every place and zero bytes inside, starting in or out of a
// block comment (the first byte). Every text written lies within the line,
// counted tokens are numbered in order, and the comment state is the one
// read, 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/system_commands/source_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int64_t state_in = data[0] & 3;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view scanned = line.substr(0, line.find('\0'));
  const qv::SourceTokens tokens = qv::TokenizeSourceLine(line, state_in);
  size_t counted = 0;
  for (const qv::SourceTokenWrite& write : tokens.writes) {
    if (write.index != counted || write.text.empty() || write.text.size() > scanned.size()) std::abort();
    // Every text but the line end's CR is a piece of the line.
    if (write.text != "\r" && scanned.find(write.text) == std::string_view::npos) std::abort();
    if (write.code) ++counted;
  }
  if (counted != tokens.count) std::abort();
  if (tokens.comment_state != state_in && tokens.comment_state != 0 && tokens.comment_state != 1) std::abort();
  return 0;
}
