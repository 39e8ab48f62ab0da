/*
 * Builds a script as a growing list of instructions, addressing them by index because the list may
 * move in memory as it grows. Each control-flow call appends an instruction, and open IF and LOOP
 * blocks sit on a stack until their end is known. Forward targets are first stored as 0 and
 * patched when the matching branch or end is appended, so blocks must be closed innermost first.
 * Build hands out the result once the stack is empty.
 */
#include "tools/script_builder.h"

#include <stdexcept>
#include <string>

#include "tools/command_numbers.h"
#include "tools/command_reference.h"

namespace qv::tools {
namespace {

// Descriptor positions of the targets that the compiler stores in the
// length fields.
constexpr uint8_t kIfElseSlot = 1;
// The slot numbers serve twice: as the keyword passed to TargetArg and as the index into args used
// by SetTarget. The order of the argument lists in If, Branch and Loop must therefore match them.
constexpr uint8_t kIfEndSlot = 2;
constexpr uint8_t kElseIfTargetSlot = 1;
constexpr uint8_t kLoopEndSlot = 1;

// An eval_type of 0 means "not given" and takes the expression's own default; any other value
// overrides it.
ScriptArg MakeArg(uint8_t keyword, const Expr& value, AssignOp op, int eval_type) {
  ScriptArg arg;
  arg.keyword = keyword;
  arg.eval_type = static_cast<uint8_t>(eval_type != 0 ? eval_type : value.DefaultEvalType());
  arg.assign_op = static_cast<uint8_t>(op);
  arg.expression = value.bytes();
  return arg;
}

}  // namespace

InstructionBuilder& InstructionBuilder::Arg(uint8_t keyword, const Expr& value, AssignOp op, int eval_type) {
  instruction().args.push_back(MakeArg(keyword, value, op, eval_type));
  return *this;
}

// The name is resolved against the command of this very instruction, so the same keyword name can
// have different ids under different commands. The work is then left to the numeric overload.
InstructionBuilder& InstructionBuilder::Arg(std::string_view keyword, const Expr& value, AssignOp op,
                                            int eval_type) {
  int command = instruction().command;
  int id = FindKeyword(script_.commands(), command, keyword);
  if (id < 0) {
    throw std::invalid_argument("command " + std::to_string(command) + " has no keyword \"" +
                                std::string(keyword) + "\"");
  }
  return Arg(static_cast<uint8_t>(id), value, op, eval_type);
}

InstructionBuilder& InstructionBuilder::RawArg(const ScriptArg& arg) {
  instruction().args.push_back(arg);
  return *this;
}

InstructionBuilder& InstructionBuilder::Info(uint16_t info) {
  instruction().info = info;
  return *this;
}

// Looked up afresh on each use, so a builder kept while more instructions are appended still
// reaches its own one. A reference returned from here does not survive the next append.
ScriptInstruction& InstructionBuilder::instruction() { return script_.instructions_.at(index_); }

ScriptBuilder::ScriptBuilder() : commands_(&ReferenceCommandTable()) {}
ScriptBuilder::ScriptBuilder(const CommandTable& commands) : commands_(&commands) {}

ScriptBuilder& ScriptBuilder::Line(uint32_t line) {
  line_ = line;
  return *this;
}

ScriptBuilder& ScriptBuilder::Label(std::string_view name) {
  for (const ScriptLabel& label : labels_) {
    if (label.name == name) throw std::invalid_argument("label \"" + std::string(name) + "\" defined twice");
  }
  // The depths are taken from the blocks open right now, so a label set just before If counts as
  // outside that block, and one set just after it as inside. With nothing appended afterwards, the
  // index equals the instruction count.
  labels_.push_back({std::string(name), next_index(), IfDepth(), LoopDepth()});
  return *this;
}

InstructionBuilder ScriptBuilder::Cmd(uint8_t command) { return InstructionBuilder(*this, Append(command)); }

// The line is copied from the last Line call and stays in force until the next one; it is 0 before
// the first. The result is an index, not a reference, because a later append may reallocate the
// list.
size_t ScriptBuilder::Append(uint8_t command) {
  ScriptInstruction instruction;
  instruction.command = command;
  instruction.line = line_;
  instructions_.push_back(std::move(instruction));
  return instructions_.size() - 1;
}

// A placeholder without an expression, whose length field carries a jump target instead of a
// length. The 0 stands until SetTarget replaces it.
ScriptArg ScriptBuilder::TargetArg(uint8_t keyword) {
  ScriptArg arg;
  arg.keyword = keyword;
  arg.length_field = 0;
  return arg;
}

void ScriptBuilder::SetTarget(size_t instruction, size_t descriptor, uint32_t target) {
  instructions_.at(instruction).args.at(descriptor).length_field = target;
}

ScriptBuilder& ScriptBuilder::If(const Expr& condition) {
  size_t at = Append(kCmdIf);
  instructions_[at].args = {MakeArg(0, condition, AssignOp::kSet, 0), TargetArg(kIfElseSlot), TargetArg(kIfEndSlot)};
  // The IF is both the opener, which receives the end target, and the first test still waiting for
  // its else target.
  open_.push_back({false, at, at, kIfElseSlot, false});
  return *this;
}

// ELSE-IF and ELSE: the branch before ends with a jump to the block end, and
// the test that failed before goes on at this ELSE-IF test (an ELSE is a test
// without arguments, which does nothing).
void ScriptBuilder::Branch(const Expr* condition) {
  // Only the innermost block counts: a LOOP opened inside the IF must be closed before the next
  // branch.
  if (open_.empty() || open_.back().is_loop) throw std::invalid_argument("ELSE-IF or ELSE outside an IF block");
  OpenBlock& block = open_.back();
  if (block.has_else) throw std::invalid_argument("ELSE-IF or ELSE after ELSE");
  // The jump has to come before the test, so that a branch that ran leaves the block while a
  // failed test lands beyond the jump. With IF at 0 and one command at 1, the jump is 2 and the
  // ELSE-IF is 3, so the else slot of instruction 0 becomes 3.
  Append(kCmdBlockJumpEnd);
  size_t test = Append(kCmdElseIf);
  // This patches the previous test, so it must run before pending_else is moved to the new one.
  SetTarget(block.pending_else, block.pending_else_slot, static_cast<uint32_t>(test));
  if (condition != nullptr) {
    instructions_[test].args = {MakeArg(0, *condition, AssignOp::kSet, 0), TargetArg(kElseIfTargetSlot)};
    block.pending_else = test;
    block.pending_else_slot = kElseIfTargetSlot;
  } else {
    // An ELSE leaves no test waiting, and the flag makes any further branch in this block throw.
    block.has_else = true;
  }
}

ScriptBuilder& ScriptBuilder::ElseIf(const Expr& condition) {
  Branch(&condition);
  return *this;
}

ScriptBuilder& ScriptBuilder::Else() {
  Branch(nullptr);
  return *this;
}

ScriptBuilder& ScriptBuilder::EndIf() {
  if (open_.empty() || open_.back().is_loop) throw std::invalid_argument("END-IF without an open IF");
  size_t end = Append(kCmdBlockEnd);
  // The end index is stored in the IF alone; the ELSE-IF tests have no end slot. An else slot that
  // no branch has filled keeps its 0.
  SetTarget(open_.back().opener, kIfEndSlot, static_cast<uint32_t>(end));
  open_.pop_back();
  return *this;
}

ScriptBuilder& ScriptBuilder::Loop(const Expr& count) {
  size_t at = Append(kCmdLoop);
  instructions_[at].args = {MakeArg(0, count, AssignOp::kSet, 0), TargetArg(kLoopEndSlot)};
  // The two pending fields are filled only to complete the record, since Branch rejects loops
  // before reading them.
  open_.push_back({true, at, at, kLoopEndSlot, false});
  return *this;
}

ScriptBuilder& ScriptBuilder::EndLoop() {
  if (open_.empty() || !open_.back().is_loop) throw std::invalid_argument("END-LOOP without an open LOOP");
  size_t end = Append(kCmdLoopEnd);
  SetTarget(open_.back().opener, kLoopEndSlot, static_cast<uint32_t>(end));
  open_.pop_back();
  return *this;
}

ScriptBuilder& ScriptBuilder::Break(int levels) {
  InstructionBuilder b = Cmd(kCmdLoopBreak);
  // One level is expressed by leaving the argument out; any other number is stored as keyword 0.
  if (levels != 1) b.Arg(0, Expr::Int(levels));
  return *this;
}

ScriptBuilder& ScriptBuilder::Continue(int levels) {
  InstructionBuilder b = Cmd(kCmdLoopContinue);
  if (levels != 1) b.Arg(0, Expr::Int(levels));
  return *this;
}

ScriptBuilder& ScriptBuilder::Jump(std::string_view label) { return Jump(Expr::Str(label)); }

ScriptBuilder& ScriptBuilder::Jump(const Expr& label_name) {
  // The evaluation type is fixed at 3 here, whatever default the label expression has.
  Cmd(kCmdJump).Arg(0, label_name, AssignOp::kSet, 3);
  return *this;
}

ScriptBuilder& ScriptBuilder::Call(std::string_view label, const CallArgs& args) {
  return Call(Expr::Str(label), args);
}

// Keywords of a call: 0 the label, 1-16 integers, 17-32 reals, 33-48 strings.
ScriptBuilder& ScriptBuilder::Call(const Expr& label_name, const CallArgs& args) {
  InstructionBuilder b = Cmd(kCmdCall);
  b.Arg(0, label_name, AssignOp::kSet, 3);
  AddCallArgs(b, args, 1, 17, 33);
  return *this;
}

// Keywords of a return: 0-15 integers, 16-31 reals, 32-47 strings.
ScriptBuilder& ScriptBuilder::Return(const CallArgs& values) {
  InstructionBuilder b = Cmd(kCmdReturn);
  AddCallArgs(b, values, 0, 16, 32);
  return *this;
}

// Call and Return share this code and differ only in their bases. Two integers and one real become
// keywords 1, 2 and 17 in a call, but 0, 1 and 16 in a return. Each group spans 16 keywords, so a
// group must not hold more than 16 values.
void ScriptBuilder::AddCallArgs(InstructionBuilder& instruction, const CallArgs& args, int int_base, int real_base,
                                int string_base) {
  // The info word carries the count of each group and must agree with the arguments added below.
  instruction.Info(EncodeCallInfoWord(static_cast<int>(args.ints.size()), static_cast<int>(args.reals.size()),
                                      static_cast<int>(args.strings.size())));
  for (size_t i = 0; i < args.ints.size(); ++i) instruction.Arg(static_cast<uint8_t>(int_base + i), args.ints[i]);
  for (size_t i = 0; i < args.reals.size(); ++i) {
    // Type 2 is forced for reals, so an expression with another default type is still stored as a
    // real argument; integers and strings keep their defaults.
    instruction.Arg(static_cast<uint8_t>(real_base + i), args.reals[i], AssignOp::kSet, 2);
  }
  for (size_t i = 0; i < args.strings.size(); ++i) {
    instruction.Arg(static_cast<uint8_t>(string_base + i), args.strings[i]);
  }
}

ScriptBuilder& ScriptBuilder::Assign(const Expr& target, const Expr& value, AssignOp op) {
  // The operator travels with the target in keyword 0; the value in keyword 1 keeps the plain
  // kSet.
  Cmd(kCmdAssign).Arg(0, target, op).Arg(1, value);
  return *this;
}

ScriptBuilder& ScriptBuilder::Wait(int64_t frames) {
  Cmd(kCmdWait).Arg(0, Expr::Int(frames));
  return *this;
}

// IF and LOOP levels are counted separately: inside IF, LOOP, IF this gives 2 and LoopDepth gives
// 1. A new branch does not change the depth, as the block stays on the stack.
uint8_t ScriptBuilder::IfDepth() const {
  uint8_t depth = 0;
  for (const OpenBlock& block : open_) depth += block.is_loop ? 0 : 1;
  return depth;
}

uint8_t ScriptBuilder::LoopDepth() const {
  uint8_t depth = 0;
  for (const OpenBlock& block : open_) depth += block.is_loop ? 1 : 0;
  return depth;
}

BuiltScript ScriptBuilder::Build() const {
  // The message names the innermost open block. Instructions and labels are copied out, so the
  // builder can go on being used afterwards.
  if (!open_.empty()) throw std::invalid_argument(open_.back().is_loop ? "LOOP left open" : "IF left open");
  return BuiltScript{ScriptFileImage{instructions_}, labels_};
}

}  // namespace qv::tools
