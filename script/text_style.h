// The current message-text record: the style scripts query (a mirror of
// font slot 0 as the text-style command sets it) and the two buffers in
// which the text of the current message is collected, its bytes and one
// class byte per character. The appends, the system variables that read
// and replace the buffers and the reset at a task's turn all live in the
// script runtime, so the record does too; the text-style commands of the
// layer engine write its style fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// Each buffer's size; the last byte is always kept for the terminating zero.
inline constexpr size_t kMessageTextBytes = 8192;

// The class bytes: a one-byte character, a double-byte character, the end
// of a message.
inline constexpr char kOneByteClass = '1';
inline constexpr char kDoubleByteClass = '2';
inline constexpr char kMessageEndClass = 'E';

struct TextStyle {
  int32_t size = 20;
  int32_t height = 20;
  int32_t colour = 0xFFFFFF;
  int32_t second_colour = -1;  // -1: none (slot 0 itself starts white)
  uint8_t gradient = 1;
  uint8_t rotation = 0;
  uint8_t bold = 0;
  uint8_t write_mode = 0;
  uint8_t anti_alias = 1;
  // The buffers are cleared at the next ResetTextBuffers.
  uint8_t reset = 1;

  std::array<char, kMessageTextBytes> text{};
  size_t length = 0;
  std::array<char, kMessageTextBytes> classes{};
  size_t class_length = 0;
};

// Gives the record its start-up values and clears its buffers.
void AllocTextStyle(TextStyle& style);

// When the reset flag is set: clears it, and empties both buffers.
void ResetTextBuffers(TextStyle& style);

// Whether the class bytes of `characters` more characters fit beside its
// terminating zero. The class buffer can be fuller than the text (ends of
// messages, a class text replaced through its system variable), so the
// appends check it beside the text's own limit.
bool ClassBufferHasRoom(const TextStyle& style, size_t characters);

// Appends one character and its class, then the terminating zeros; the
// caller has checked the room.
void AppendMessageChar(TextStyle& style, std::string_view bytes, char character_class);

// Marks the end of a message with its class byte when the class buffer has
// room for it beside its terminating zero; false when it had none.
bool MarkMessageEnd(TextStyle& style);

}  // namespace qv
