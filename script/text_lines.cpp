#include "script/text_lines.h"

#include "base/sjis.h"

namespace qv {

void SplitTextLines(std::string_view text,
                    const std::function<bool(std::string_view body, std::string_view end)>& store) {
  size_t start = 0, pos = 0;
  bool ends_in_lone_lead = false;
  while (pos < text.size()) {
    const size_t length = SjisCharLength(text, pos);
    const char c = text[pos];
    if (length == 1 && (c == '\r' || c == '\n')) {
      const std::string_view body = text.substr(start, pos - start);
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      start = pos;
      if (!store(body, "\r")) return;
      continue;
    }
    ends_in_lone_lead = length == 1 && pos + 1 == text.size() && IsSjisLeadByte(static_cast<uint8_t>(c));
    pos += length;
  }
  // The closing CR LF: a lead byte left at the very end pairs with its CR,
  // then the LF ends the line.
  store(text.substr(start), ends_in_lone_lead ? "\r\r" : "\r");
}

}  // namespace qv
