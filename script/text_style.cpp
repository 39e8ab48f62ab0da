/*
 * Fills and empties the two message buffers by the lengths kept in the record; AppendMessageChar
 * relies on an earlier room check, while MarkMessageEnd makes its own.
 */
#include "script/text_style.h"

#include <algorithm>

namespace qv {

void AllocTextStyle(TextStyle& style) {
  style = TextStyle{};
  // A fresh record has its reset flag set, so this call also clears the flag.
  ResetTextBuffers(style);
}

void ResetTextBuffers(TextStyle& style) {
  if (style.reset == 0) return;
  style.reset = 0;
  style.text.fill(0);
  style.classes.fill(0);
  style.length = 0;
  style.class_length = 0;
}

bool ClassBufferHasRoom(const TextStyle& style, size_t characters) {
  return style.class_length + characters < kMessageTextBytes;
}

void AppendMessageChar(TextStyle& style, std::string_view bytes, char character_class) {
  std::copy(bytes.begin(), bytes.end(), style.text.begin() + static_cast<ptrdiff_t>(style.length));
  style.length += bytes.size();
  style.text[style.length] = '\0';
  style.classes[style.class_length++] = character_class;
  style.classes[style.class_length] = '\0';
}

bool MarkMessageEnd(TextStyle& style) {
  // At length 8190 the mark takes byte 8190 and the zero byte 8191, the last.
  if (style.class_length + 1 >= kMessageTextBytes) return false;
  style.classes[style.class_length++] = kMessageEndClass;
  style.classes[style.class_length] = '\0';
  return true;
}

}  // namespace qv
