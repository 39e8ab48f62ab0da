/*
 * Turns the bytes of the command table file into lookup data for the script runtime and fills the
 * array of command handlers. InstallCommandTable parses first and touches the handlers only after
 * a whole table was read. A cursor reader walks the part of varying length, so commands, error
 * texts and key map must follow each other in exactly this order. The lookups answer a number
 * outside the table with nullptr or an empty view instead of indexing with it.
 */
#include "script/command_table.h"

#include <cstring>

#include "base/bytes.h"
#include "core/engine.h"
#include "core/messages.h"
#include "script/script_state.h"

namespace qv {
namespace {

constexpr size_t kCommandCountOffset = 8;
constexpr size_t kFirstCommandOffset = 16;
constexpr std::string_view kCommandTableFileName = "qvbin\\qvc.qbn";

// Reads the file front to back; every read past the end fails.
class TableReader {
 public:
  explicit TableReader(std::span<const uint8_t> bytes, size_t position) : bytes_(bytes), position_(position) {}

  bool Text(std::string& text) {
    // A start position beyond the end fails here too, so the subtraction below cannot wrap.
    if (position_ >= bytes_.size()) return false;
    const auto* start = bytes_.data() + position_;
    const void* end = std::memchr(start, 0, bytes_.size() - position_);
    if (end == nullptr) return false;
    const size_t length = static_cast<const uint8_t*>(end) - start;
    text.assign(reinterpret_cast<const char*>(start), length);
    // The extra one steps over the zero byte: "ab" at position 16 has length 2, and reading goes
    // on at 19.
    position_ += length + 1;
    return true;
  }

  bool Byte(uint8_t& value) {
    if (position_ >= bytes_.size()) return false;
    value = bytes_[position_++];
    return true;
  }

  size_t remaining() const { return position_ <= bytes_.size() ? bytes_.size() - position_ : 0; }
  size_t position() const { return position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_;
};

}  // namespace

bool ParseCommandTable(std::span<const uint8_t> file, CommandTable& table) {
  if (file.size() < kFirstCommandOffset) return false;
  const uint32_t count = LoadU32Le(file.data() + kCommandCountOffset);
  // Every command takes at least its name's zero and its keyword count.
  if (count > file.size() / 2) return false;

  CommandTable parsed;
  TableReader reader(file, kFirstCommandOffset);
  parsed.commands.resize(count);
  for (CommandInfo& command : parsed.commands) {
    uint8_t keyword_count = 0;
    if (!reader.Text(command.name) || !reader.Byte(keyword_count)) return false;
    // The count is a single byte, so a damaged one costs at most 255 empty entries before the
    // reader fails.
    command.keywords.resize(keyword_count);
    for (KeywordInfo& keyword : command.keywords) {
      if (!reader.Text(keyword.name) || !reader.Byte(keyword.kind) || !reader.Byte(keyword.check)) return false;
    }
  }
  for (std::string& text : parsed.errno_texts) {
    if (!reader.Text(text)) return false;
  }
  // Bytes after the key map are ignored.
  if (reader.remaining() < kKeyMapSize) return false;
  std::memcpy(parsed.key_map.data(), file.data() + reader.position(), kKeyMapSize);
  table = std::move(parsed);
  return true;
}

int InstallCommandTable(Engine& engine, std::span<const uint8_t> file) {
  if (!ParseCommandTable(file, engine.script->commands)) {
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, kCommandTableFileName);
    return -1;
  }
  CommandHandlerTable& handlers = engine.script->handlers;
  // The order matters: every slot first gets a callable default, the two slot lists come next, and
  // the installer runs last so that its handlers win.
  handlers.fill(UnknownCommand);
  for (int command : kNoOpCommandSlots) handlers[static_cast<size_t>(command)] = NoOpHandler;
  for (int command : kUnusedCommandSlots) handlers[static_cast<size_t>(command)] = UnknownCommand;
  if (engine.script->install_command_families != nullptr) engine.script->install_command_families(handlers);
  return 0;
}

// The pointer leads into the table's own vectors and dangles once the table is parsed anew.
const KeywordInfo* FindKeyword(const CommandTable& table, int command, int keyword) {
  if (command < 0 || static_cast<size_t>(command) >= table.commands.size()) return nullptr;
  const auto& keywords = table.commands[static_cast<size_t>(command)].keywords;
  if (keyword < 0 || static_cast<size_t>(keyword) >= keywords.size()) return nullptr;
  return &keywords[static_cast<size_t>(keyword)];
}

std::string_view CommandName(const CommandTable& table, int command) {
  if (command < 0 || static_cast<size_t>(command) >= table.commands.size()) return {};
  return table.commands[static_cast<size_t>(command)].name;
}

int NoOpHandler(Engine& /*engine*/) { return kNextInstruction; }

int UnknownCommand(Engine& engine) {
  ShowError(engine, kUnknownCommandMessage, StopRun::kYes);
  return kFailed;
}


}  // namespace qv
