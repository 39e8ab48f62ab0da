/*
 * Saves where a script task stands as text and rebuilds a task from such text. The text holds a
 * fixed mark, the block, call and loop stacks, each led by its depth, then two positions and the
 * current script file's name. Numbers are written as letters of four bits each with no separators,
 * so writer and reader must agree on the order and width of each field. Restoring reads and checks
 * the whole text and finds the script file before it writes to the context.
 */
#include "script/context_snapshot.h"

#include <new>

#include "base/sjis.h"
#include "core/engine.h"
#include "script/command_slots.h"
#include "script/script_state.h"
#include "script/task_context.h"

namespace qv {
namespace {

constexpr char kMagic[8] = {1, 2, 3, 4, 5, 6, 7, 8};

class SnapshotWriter {
 public:
  explicit SnapshotWriter(std::span<char> buffer) : buffer_(buffer) {}

  // Writes four bits per letter, highest first, from 'a' for 0 to 'p' for 15: 18 in two letters is
  // "bc". Bits of the value above the given width are dropped.
  void Number(uint32_t value, int letters) {
    for (int shift = 4 * (letters - 1); shift >= 0; shift -= 4) Put(static_cast<char>('a' + (value >> shift & 0xF)));
  }
  void Bytes(std::string_view bytes) {
    for (char c : bytes) Put(c);
  }
  bool ok() const { return ok_; }
  size_t size() const { return size_; }

 private:
  // A full buffer drops the character and clears ok_ for good, so the caller needs to ask only
  // once, after the last write.
  void Put(char c) {
    if (size_ >= buffer_.size()) {
      ok_ = false;
      return;
    }
    buffer_[size_++] = c;
  }

  std::span<char> buffer_;
  size_t size_ = 0;
  bool ok_ = true;
};

// Reads the letters back; anything that is not a letter a..p, or a text
// that ends early, marks the snapshot as damaged.
class SnapshotReader {
 public:
  explicit SnapshotReader(std::string_view text) : text_(text) {}

  // "bc" gives 1, then 1 << 4 | 2 = 18. A bad letter does not stop the loop, so the result means
  // nothing until ok() has been asked.
  uint32_t Number(int letters) {
    uint32_t value = 0;
    for (int i = 0; i < letters; ++i) {
      const char c = Next();
      if (c < 'a' || c > 'p') ok_ = false;
      value = value << 4 | static_cast<uint32_t>((c - 'a') & 0xF);
    }
    return value;
  }
  std::string_view Bytes(size_t count) {
    // position_ never passes the end of the text, so this subtraction cannot wrap, while adding a
    // huge count to position_ could.
    if (count > text_.size() - position_) {
      ok_ = false;
      return {};
    }
    const std::string_view bytes = text_.substr(position_, count);
    position_ += count;
    return bytes;
  }
  bool ok() const { return ok_; }
  size_t position() const { return position_; }

 private:
  char Next() {
    if (position_ >= text_.size()) {
      ok_ = false;
      // 'a' counts as zero: a text that ends early reads on as zeros, and ok_ keeps the failure.
      return 'a';
    }
    return text_[position_++];
  }

  std::string_view text_;
  size_t position_ = 0;
  bool ok_ = true;
};

// Gives the slot's entry, making one only when the slot is empty. A failed allocation gives
// nullptr, and a reused entry keeps its old contents until the caller overwrites them.
template <typename Entry>
Entry* EnsureEntry(std::unique_ptr<Entry>& slot) {
  if (!slot) slot.reset(new (std::nothrow) Entry);
  return slot.get();
}

// The stack entries as they were read, applied only once the whole text has
// proved sound.
struct CallHead {
  uint8_t if_depth = 0;
  uint8_t loop_depth = 0;
  int32_t return_index = 0;
  uint16_t script_file = 0;
};
struct ReadStacks {
  // Index 0 is the block stack, 1 the call stack and 2 the loop stack, in the order of the text.
  int depths[3] = {0, 0, 0};
  BlockEntry blocks[kMaxStackDepth];
  CallHead calls[kMaxStackDepth];
  LoopEntry loops[kMaxStackDepth];
};

// The result 0 means that an error was shown; it differs from -1 for missing arguments and from
// the positive length of a success.
int Damaged(Engine& engine) {
  ShowError(engine, kInternalErrorMessage, StopRun::kYes);
  return 0;
}

}  // namespace

// Gives the number of characters written, without a closing zero. The result is -1 when context or
// buffer is missing or the buffer is too small; in the last case it already holds the start of the
// text.
int WriteContextSnapshot(const Engine& engine, std::span<char> buffer, const TaskContext* context) {
  if (context == nullptr || buffer.data() == nullptr) return -1;
  SnapshotWriter out(buffer);
  out.Bytes(std::string_view(kMagic, sizeof kMagic));
  const int if_depth = context->if_depth, call_depth = context->call_depth, loop_depth = context->loop_depth;
  out.Number(static_cast<uint8_t>(if_depth), 2);
  // An empty slot below the depth is written as a default entry, because the reader expects
  // exactly as many entries as the depth says.
  for (int i = 0; i < if_depth; ++i) {
    const BlockEntry entry = context->if_stack[static_cast<size_t>(i)] ? *context->if_stack[static_cast<size_t>(i)]
                                                                        : BlockEntry{};
    out.Number(entry.loop_depth, 2);
    out.Number(static_cast<uint32_t>(entry.if_index), 8);
    out.Number(static_cast<uint32_t>(entry.end_index), 8);
  }
  out.Number(static_cast<uint8_t>(call_depth), 2);
  for (int i = 0; i < call_depth; ++i) {
    const CallFrame* frame = context->call_stack[static_cast<size_t>(i)].get();
    out.Number(frame ? frame->if_depth : 0, 2);
    out.Number(frame ? frame->loop_depth : 0, 2);
    out.Number(frame ? static_cast<uint32_t>(frame->return_index) : 0, 8);
    // A frame's file goes out as its index, whereas the current file below goes out by name.
    out.Number(frame ? frame->script_file : 0, 8);
  }
  out.Number(static_cast<uint8_t>(loop_depth), 2);
  for (int i = 0; i < loop_depth; ++i) {
    const LoopEntry entry = context->loop_stack[static_cast<size_t>(i)] ? *context->loop_stack[static_cast<size_t>(i)]
                                                                         : LoopEntry{};
    out.Number(entry.if_depth, 2);
    out.Number(static_cast<uint32_t>(entry.start), 8);
    out.Number(static_cast<uint32_t>(entry.end), 8);
    // A negative number survives the round trip: -1 becomes 0xFFFFFFFF, written as "pppppppp", and
    // the reader's cast makes it -1 again.
    out.Number(static_cast<uint32_t>(entry.counter), 8);
    out.Number(static_cast<uint32_t>(entry.count), 8);
  }
  out.Number(static_cast<uint32_t>(context->text_end_values[0]), 8);
  out.Number(static_cast<uint32_t>(context->instruction_index), 8);
  const auto& names = engine.script->project.scripts.names;
  // An index outside the list is written as length 0 with no name after it.
  const std::string_view name =
      context->script_file < names.size() ? std::string_view(names[context->script_file]) : std::string_view();
  out.Number(static_cast<uint32_t>(name.size()), 8);
  out.Bytes(name);
  return out.ok() ? static_cast<int>(out.size()) : -1;
}

std::string ContextSnapshotText(const Engine& engine, const TaskContext& context) {
  std::string text(kMaxSnapshotBytes + 1024, '\0');  // names longer than the limit still fit
  const int length = WriteContextSnapshot(engine, text, &context);
  // A failed write leaves an empty string instead of half a snapshot.
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// Gives the number of characters used, so a caller can find what follows the snapshot; 0 after a
// message has been shown, or -1 without one when an argument is missing.
int RestoreContextSnapshot(Engine& engine, std::string_view text, TaskContext* context) {
  if (context == nullptr || text.data() == nullptr) return -1;
  SnapshotReader in(text);
  if (in.Bytes(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return Damaged(engine);

  // Everything is read and checked before the context changes: a damaged
  // text leaves the task as it was.
  auto read = std::make_unique<ReadStacks>();
  for (int stack = 0; stack < 3; ++stack) {
    // Two letters can say up to 255, and the arrays of ReadStacks hold kMaxStackDepth entries, so
    // the depth is checked before it bounds the loop.
    const uint32_t depth = in.Number(2);
    // Deeper stacks than a task can hold are damage, not a task to rebuild.
    if (!in.ok() || depth > kMaxStackDepth) return Damaged(engine);
    read->depths[stack] = static_cast<int>(depth);
    for (uint32_t i = 0; i < depth; ++i) {
      // The fields must be read with the same order and widths as WriteContextSnapshot writes
      // them. Bad letters in an entry are noticed at the next ok() check, not here.
      if (stack == 0) {
        BlockEntry& entry = read->blocks[i];
        entry.loop_depth = static_cast<uint8_t>(in.Number(2));
        entry.if_index = static_cast<int32_t>(in.Number(8));
        entry.end_index = static_cast<int32_t>(in.Number(8));
      } else if (stack == 1) {
        CallHead& frame = read->calls[i];
        frame.if_depth = static_cast<uint8_t>(in.Number(2));
        frame.loop_depth = static_cast<uint8_t>(in.Number(2));
        frame.return_index = static_cast<int32_t>(in.Number(8));
        frame.script_file = static_cast<uint16_t>(in.Number(8));
      } else {
        LoopEntry& entry = read->loops[i];
        entry.if_depth = static_cast<uint8_t>(in.Number(2));
        entry.start = static_cast<int32_t>(in.Number(8));
        entry.end = static_cast<int32_t>(in.Number(8));
        entry.counter = static_cast<int32_t>(in.Number(8));  // sign-extended
        entry.count = static_cast<int32_t>(in.Number(8));
      }
    }
  }
  // The depths kept inside the entries become the task's depths again when
  // a call returns or a loop or block is left, and then index the stacks:
  // they obey the same limit as the stacks themselves.
  auto within = [](uint8_t depth) { return depth <= kMaxStackDepth; };
  for (int i = 0; i < read->depths[0]; ++i) {
    if (!within(read->blocks[i].loop_depth)) return Damaged(engine);
  }
  for (int i = 0; i < read->depths[1]; ++i) {
    if (!within(read->calls[i].if_depth) || !within(read->calls[i].loop_depth)) return Damaged(engine);
  }
  for (int i = 0; i < read->depths[2]; ++i) {
    if (!within(read->loops[i].if_depth)) return Damaged(engine);
  }
  const auto text_end = static_cast<int32_t>(in.Number(8));
  const auto instruction = static_cast<int32_t>(in.Number(8));
  const uint32_t name_length = std::min<uint32_t>(in.Number(8), kSnapshotNameLimit);
  const std::string_view name = in.Bytes(name_length);
  // This one check covers everything since the last depth, as ok() does not become true again
  // after a failure.
  if (!in.ok()) return Damaged(engine);

  const auto& names = engine.script->project.scripts.names;
  // The first name that matches wins; without a match the index ends at names.size(), which also
  // covers an empty list.
  size_t file = 0;
  while (file < names.size() && !SjisEqualsIgnoreCase(names[file], name)) ++file;
  if (file == names.size()) {
    ShowScriptErrorF(engine, kSnapshotScriptUnknownMessage, StopRun::kYes,
                     CommandName(engine.script->commands, kCommandTask), name);
    return 0;
  }

  // Changes to the context begin here. The depths are set after all the entries, so a new depth
  // does not count a slot that is still empty.
  for (int i = 0; i < read->depths[0]; ++i) {
    BlockEntry* entry = EnsureEntry(context->if_stack[static_cast<size_t>(i)]);
    // The comma shows the message first and then makes 0 the result, whatever ShowError returns.
    if (entry == nullptr) return ShowError(engine, kOutOfMemoryMessage, StopRun::kYes), 0;
    *entry = read->blocks[i];
  }
  for (int i = 0; i < read->depths[1]; ++i) {
    CallFrame* frame = EnsureEntry(context->call_stack[static_cast<size_t>(i)]);
    if (frame == nullptr) return ShowError(engine, kOutOfMemoryMessage, StopRun::kYes), 0;
    const CallHead& head = read->calls[i];
    // Only the saved fields are set; anything else in a reused frame stays as it was.
    frame->if_depth = head.if_depth;
    frame->loop_depth = head.loop_depth;
    frame->return_index = head.return_index;
    frame->script_file = head.script_file;
  }
  for (int i = 0; i < read->depths[2]; ++i) {
    LoopEntry* entry = EnsureEntry(context->loop_stack[static_cast<size_t>(i)]);
    if (entry == nullptr) return ShowError(engine, kOutOfMemoryMessage, StopRun::kYes), 0;
    *entry = read->loops[i];
  }
  // Entries above the new depths are not released; a later restore can use them again.
  context->if_depth = static_cast<int8_t>(read->depths[0]);
  context->call_depth = static_cast<int8_t>(read->depths[1]);
  context->loop_depth = static_cast<int8_t>(read->depths[2]);
  context->text_end_values[0] = text_end;
  context->instruction_index = instruction;
  context->script_file = static_cast<uint16_t>(file);
  return static_cast<int>(in.position());
}

}  // namespace qv
