// Sub-commands 22 and 23: the source-line tokenizer and the string-length
// table, which answer into runs of variable elements named by references
// (variable number in the high 32 bits, element index in the low 32 bits).
#include "core/engine.h"
#include "script/variables.h"
#include "shell/system_commands/source_tokenizer.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {
namespace {

// A run of elements from a reference. A write outside the variable is
// skipped; a write of the wrong type is reported once (with quit) and the
// run takes no more writes, so one bad reference gives one report.
class ElementRun {
 public:
  explicit ElementRun(int64_t reference)
      : variable_(static_cast<int32_t>(static_cast<uint64_t>(reference) >> 32)),
        first_(static_cast<uint32_t>(reference)) {}

  int64_t Element(size_t offset) const { return first_ + static_cast<int64_t>(offset); }
  int32_t variable() const { return variable_; }

  void WriteNumber(Engine& engine, size_t offset, int64_t value) {
    if (Writable(engine, offset, false)) WriteNumberElement(engine, variable_, Element(offset), value);
  }
  void WriteText(Engine& engine, size_t offset, std::string_view text) {
    if (Writable(engine, offset, true)) WriteStringElement(engine, variable_, Element(offset), text);
  }

 private:
  bool Writable(Engine& engine, size_t offset, bool text) {
    if (stopped_) return false;
    const VariableRecord* record = FindVariable(engine, variable_);
    if (record == nullptr || !HasElement(*record, Element(offset))) return false;
    const bool is_text = record->type == VariableType::kString;
    // The write that reports the wrong type is made once.
    if (is_text != text) stopped_ = true;
    return true;
  }

  int32_t variable_;
  int64_t first_;
  bool stopped_ = false;
};

}  // namespace

int TokenizeLine(Engine& engine, SystemCall& call) {
  ElementRun texts(call.p[0]);
  ElementRun codes(call.p[1]);
  ElementRun state(call.p[2]);
  const SourceTokens tokens =
      TokenizeSourceLine(call.s1, ReadIntElement(engine, state.variable(), state.Element(0)));
  for (const SourceTokenWrite& write : tokens.writes) {
    texts.WriteText(engine, write.index, write.text);
    if (write.code) codes.WriteNumber(engine, write.index, *write.code);
  }
  state.WriteNumber(engine, 0, tokens.comment_state);
  WriteNumberOutput(engine, call, static_cast<int64_t>(tokens.count));
  return 0;
}

// The byte lengths of the texts from the source's element on, up to and
// including the first empty one (an element that cannot be read is empty).
int StringLengths(Engine& engine, SystemCall& call) {
  ElementRun source(call.p[0]);
  ElementRun target(call.p[1]);
  size_t count = 0;
  // No variable has more elements than that: a source that never reads
  // empty (a computed system variable) cannot hold the walk for ever.
  for (; count < kMaxElementCount; ++count) {
    const std::string* text = ReadStringElement(engine, source.variable(), source.Element(count));
    const size_t length = text != nullptr ? text->size() : 0;
    target.WriteNumber(engine, count, static_cast<int64_t>(length));
    if (length == 0) break;
  }
  WriteNumberOutput(engine, call, static_cast<int64_t>(count));
  return 0;
}

}  // namespace qv::system_commands
