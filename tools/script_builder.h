// A readable way to write one compiled script, so that a test reads like the
// script it runs:
//
//   ScriptBuilder s;
//   s.Label("SYSTEM_START");
//   s.Line(3).If(Expr::Var(1000) == Expr::Int(3));
//   s.Cmd(kCmdWait).Arg("frames", Expr::Int(1));
//   s.EndIf();
//
// The builder resolves the targets of IF, ELSE-IF and LOOP and records each
// label with the IF and loop depth at its place. Misuse (an END-IF without
// IF, a block left open, an unknown keyword name) throws
// std::invalid_argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/expr.h"
#include "tools/project_files.h"
#include "tools/script_file.h"

namespace qv::tools {

// A label as the script defines it; the game builder adds the file number.
struct ScriptLabel {
  std::string name;
  uint32_t instruction = 0;
  uint8_t if_depth = 0;
  uint8_t loop_depth = 0;
};

struct BuiltScript {
  ScriptFileImage image;
  std::vector<ScriptLabel> labels;
};

// Arguments of a call or a return, numbered 1 to 16 in each group.
struct CallArgs {
  std::vector<Expr> ints;
  std::vector<Expr> reals;
  std::vector<Expr> strings;
};

class ScriptBuilder;

// Adds arguments to the instruction just appended.
class InstructionBuilder {
 public:
  InstructionBuilder(ScriptBuilder& script, size_t index) : script_(script), index_(index) {}

  // A keyword argument; the EvalType follows the expression unless given.
  InstructionBuilder& Arg(uint8_t keyword, const Expr& value, AssignOp op = AssignOp::kSet, int eval_type = 0);
  // The same, with the keyword named as in the builder's command table.
  InstructionBuilder& Arg(std::string_view keyword, const Expr& value, AssignOp op = AssignOp::kSet,
                          int eval_type = 0);
  // A descriptor written exactly as given.
  InstructionBuilder& RawArg(const ScriptArg& arg);
  InstructionBuilder& Info(uint16_t info);

  ScriptInstruction& instruction();
  uint32_t index() const { return static_cast<uint32_t>(index_); }

 private:
  ScriptBuilder& script_;
  size_t index_;
};

class ScriptBuilder {
 public:
  // Keyword names are looked up in `commands` (the reference table unless
  // given); it must outlive the builder.
  ScriptBuilder();
  explicit ScriptBuilder(const CommandTable& commands);

  // The source line of the instructions that follow.
  ScriptBuilder& Line(uint32_t line);
  // A label at the next instruction.
  ScriptBuilder& Label(std::string_view name);
  // Appends an instruction of any command number (also out-of-range ones).
  InstructionBuilder Cmd(uint8_t command);

  // IF blocks: IF c; ...; ELSE-IF c; ...; ELSE; ...; END-IF. An ELSE-IF or
  // ELSE first ends the branch before it with a jump to the block end.
  ScriptBuilder& If(const Expr& condition);
  ScriptBuilder& ElseIf(const Expr& condition);
  ScriptBuilder& Else();
  ScriptBuilder& EndIf();
  // Counted loops: LOOP n (-1 without end); ...; END-LOOP.
  ScriptBuilder& Loop(const Expr& count);
  ScriptBuilder& EndLoop();
  ScriptBuilder& Break(int levels = 1);
  ScriptBuilder& Continue(int levels = 1);

  ScriptBuilder& Jump(std::string_view label);
  ScriptBuilder& Jump(const Expr& label_name);
  ScriptBuilder& Call(std::string_view label, const CallArgs& args = {});
  ScriptBuilder& Call(const Expr& label_name, const CallArgs& args = {});
  ScriptBuilder& Return(const CallArgs& values = {});
  ScriptBuilder& Assign(const Expr& target, const Expr& value, AssignOp op = AssignOp::kSet);
  ScriptBuilder& Wait(int64_t frames);

  // The finished script; throws when a block or loop is still open.
  BuiltScript Build() const;

  const CommandTable& commands() const { return *commands_; }
  uint32_t next_index() const { return static_cast<uint32_t>(instructions_.size()); }

 private:
  friend class InstructionBuilder;

  struct OpenBlock {
    bool is_loop;
    size_t opener;              // IF or LOOP instruction
    size_t pending_else;        // instruction whose ELSE target is still open
    uint8_t pending_else_slot;  // descriptor that holds it
    bool has_else;
  };

  size_t Append(uint8_t command);
  void SetTarget(size_t instruction, size_t descriptor, uint32_t target);
  static ScriptArg TargetArg(uint8_t keyword);
  void Branch(const Expr* condition);
  void AddCallArgs(InstructionBuilder& instruction, const CallArgs& args, int int_base, int real_base,
                   int string_base);
  uint8_t IfDepth() const;
  uint8_t LoopDepth() const;

  const CommandTable* commands_;
  uint32_t line_ = 0;
  std::vector<ScriptInstruction> instructions_;
  std::vector<ScriptLabel> labels_;
  std::vector<OpenBlock> open_;
};

}  // namespace qv::tools
