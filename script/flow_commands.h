// The control-flow commands: the jump to a label (42), calls (43) and
// returns (79) with their values, IF blocks (44 IF, 11 ELSE-IF test, 45 jump
// to the block end, 46 leave blocks, 47 repeat a block, 48 block end),
// counted loops (55 loop, 56 break, 57 continue, 58 loop end) and the wait
// (104). They work on the running task's IF, call and loop stacks; the
// compiler stores the targets they jump to.
#pragma once

#include <cstdint>
#include <string>

#include "script/command_table.h"

namespace qv {

struct Engine;

// Moves the task to a label: its instruction, its file, and the IF and
// loop depths recorded with it. kNextInstruction, or kFailed after a report.
[[nodiscard]] int CmdJump(Engine& engine);
// Holds the task for a number of frames (keyword 0) or milliseconds
// (keyword 1); kEndTurn when it waits, kNextInstruction when it does not.
[[nodiscard]] int CmdWait(Engine& engine);

// How many integer, real and string values a call (43) or return (79)
// passes, from the instruction's info word; each at most 16.
struct CallCounts {
  int ints = 0, reals = 0, strings = 0;
};
CallCounts DecodeCallInfoWord(uint16_t info);

// Calls a label with integer, real and string arguments (keywords 1-16,
// 17-32, 33-48), one call level deeper. kNextInstruction, or kFailed after
// a report.
[[nodiscard]] int CmdCall(Engine& engine);
// Returns to the caller with return values (keywords 0-15, 16-31, 32-47);
// at the top level it ends the task (kEndTurn). kNextInstruction, or kFailed.
[[nodiscard]] int CmdReturn(Engine& engine);

// What the running task's script reads of its loops and calls (system
// variables): 48 the innermost loop's counter; for the current call level
// 53/54/55 argument e, 56-59 whether argument e was given, 60/61/62 return
// value e, 63-66 whether it was given; 67/68/69 task parameter e. Anything
// out of range reads as 0, 0.0 or an empty text.
int64_t ReadTaskCallInt(const Engine& engine, int32_t number, int64_t element);
// Assigning to argument e of the current call: 53 integer arguments with
// any operator, 54 real arguments with set, add, subtract, multiply and
// divide. An argument that was not passed is not written.
void AssignTaskCallArgument(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t int_value,
                            double real_value);
double ReadTaskCallReal(const Engine& engine, int32_t number, int64_t element);
std::string ReadTaskCallString(const Engine& engine, int32_t number, int64_t element);

// IF blocks. Each returns kNextInstruction, or kFailed after a report.
[[nodiscard]] int CmdIf(Engine& engine);
[[nodiscard]] int CmdBlockExitIf(Engine& engine);
[[nodiscard]] int CmdBlockJumpEnd(Engine& engine);
[[nodiscard]] int CmdBlockLeave(Engine& engine);
[[nodiscard]] int CmdBlockRepeat(Engine& engine);
[[nodiscard]] int CmdBlockEnd(Engine& engine);

// Counted loops. Each returns kNextInstruction, or kFailed after a report.
[[nodiscard]] int CmdLoop(Engine& engine);
[[nodiscard]] int CmdLoopBreak(Engine& engine);
[[nodiscard]] int CmdLoopContinue(Engine& engine);
[[nodiscard]] int CmdLoopEnd(Engine& engine);

void InstallFlowCommands(CommandHandlerTable& handlers);

}  // namespace qv
