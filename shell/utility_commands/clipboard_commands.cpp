// CLIPCOPY (5) puts a text on the desktop's clipboard; CLIPPASTE (6) reads
// the clipboard's text into a string element, without control characters.
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

// The most clipboard bytes a paste looks at.
constexpr size_t kPastedBytes = 1024;

// The first kPastedBytes bytes without the bytes 0x00-0x1F; a double-byte
// character is copied whole, and one the bound cuts in two (or a lead byte
// at the very end) is left out.
std::string FilterPastedText(std::string_view text) {
  const size_t limit = text.size() < kPastedBytes ? text.size() : kPastedBytes;
  std::string pasted;
  for (size_t pos = 0; pos < limit;) {
    const uint8_t byte = static_cast<uint8_t>(text[pos]);
    if (IsSjisLeadByte(byte)) {
      if (pos + 1 >= limit) break;
      pasted.append(text.substr(pos, 2));
      pos += 2;
      continue;
    }
    if (byte >= 0x20) pasted += static_cast<char>(byte);
    ++pos;
  }
  return pasted;
}

}  // namespace

int CmdClipboardCopy(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandClipboardCopy) != 0) return kFailed;
  if (!HasArg(engine, 0) || !HasArg(engine, 1)) return kNextInstruction;
  std::string_view text = ArgText(engine, 1);
  text = text.substr(0, text.find('\0'));
  // Half a character would reach the desktop as a broken one.
  if (SjisEndsWithLoneLeadByte(text)) text.remove_suffix(1);
  // A refused clipboard goes unreported, as on the original system.
  if (engine.platform.clipboard != nullptr) engine.platform.clipboard->SetText(text);
  return kNextInstruction;
}

int CmdClipboardPaste(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandClipboardPaste) != 0) return kFailed;
  if (!HasArg(engine, 0)) return kNextInstruction;
  if (engine.platform.clipboard == nullptr) return kFailed;
  const std::optional<std::string> text = engine.platform.clipboard->GetText();
  if (!text) return kFailed;  // no text: no message
  if (const ArgSlot* output = FindArg(engine, 1)) {
    WriteStringElement(engine, output->variable.variable, output->variable.element, FilterPastedText(*text));
  }
  return kNextInstruction;
}

}  // namespace qv
