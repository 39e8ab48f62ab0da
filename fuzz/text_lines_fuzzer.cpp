// libFuzzer target for the line splitting of text files: any bytes, Shift-JIS
// lead bytes at every place, give lines that lie inside the text, in order
// and apart, each with the end the command stores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t covered = 0, lines = 0;
  const char* previous_end = text.data();
  // Stop after a number of lines the input picks, as a full array does.
  const size_t limit = size > 0 ? data[0] : 0;
  qv::SplitTextLines(text, [&](std::string_view body, std::string_view end) {
    if (body.data() < previous_end || body.data() + body.size() > text.data() + text.size()) std::abort();
    previous_end = body.data() + body.size();
    if (end != "\r" && end != "\r\r") std::abort();
    covered += body.size();
    return ++lines <= limit;
  });
  if (covered > size || lines == 0) std::abort();
  return 0;
}
