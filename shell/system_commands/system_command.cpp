/*
 * Picks a handler by number from a constant sorted table and runs it with arguments already read.
 * CmdSystem fetches the command's arguments, looks the number up, then fills one SystemCall with
 * the output reference, four numbers and two texts. The handler gets that call and its return
 * value becomes the command's own. Handlers answer through WriteNumberOutput and WriteTextOutput,
 * which rely on the reference CmdSystem stored in the call.
 */
#include "shell/system_commands/system_command.h"

#include <algorithm>

#include "base/sjis.h"
#include "core/engine.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "shell/system_commands/sub_commands.h"

namespace qv {
namespace {

// The four numbers take consecutive keywords from kFirstNumber on, so p[0] is keyword 2 and p[3]
// is keyword 5.
enum SystemKeyword : int { kNumber = 0, kOutput = 1, kFirstNumber = 2, kText1 = 22, kText2 = 23 };

namespace sc = system_commands;

// Sorted by number: FindSubCommand searches it.
constexpr SubCommand kSubCommands[] = {
    {1, sc::Version},
    {2, sc::ShowValueBox},
    {10, sc::ShowDeletedBox},
    {12, sc::ExtractFile},
    {15, sc::WriteOneLineFile},
    {21, sc::ListFolderIntoDropList},
    {22, sc::TokenizeLine},
    {23, sc::StringLengths},
    {25, sc::AskBmpFileName},
    {26, sc::AskPngFileName},
    {27, sc::ForceDrawOn},
    {28, sc::ForceDrawOff},
    {30, sc::ShowDeletedBox},
    {31, sc::ShowDeletedBox},
    {32, sc::SetCurrentFolder},
    {33, sc::DeleteUserKey},
    {34, sc::FreeDiskBytes},
    {36, sc::DeleteMachineValue},
    {37, sc::DeleteMachineKey},
    {38, sc::UserIsAdmin},
    {51, sc::DeleteDebugLog},
    {52, sc::AppendDebugLog},
    {80, sc::GpuOnlyOn},
    {81, sc::GpuOnlyOff},
    {100, sc::HideMainWindow},
    {110, sc::ShowMainWindow},
    {120, sc::OpenInBrowser},
    {10102, sc::CreateEditBox},
    {10103, sc::CloseEditBox},
    {10104, sc::SetEditBoxText},
    {10105, sc::GetEditBoxText},
    {10201, sc::OpenTextEntry},
    {10205, sc::AcceptedText},
    {20005, sc::FocusEditBox},
    {20006, sc::FocusEditBox},
    {20011, sc::CaptionDragPauseOn},
    {20012, sc::CaptionDragPauseOff},
    {20013, sc::BeginUserPause},
    {20014, sc::EndUserPause},
    {20021, sc::AnswerZero},
    {21000, sc::BrowseFolder},
    {21031, sc::WindowsFolder},
};

constexpr bool SortedByNumber() {
  for (size_t i = 1; i < std::size(kSubCommands); ++i) {
    // Comparing with >= rejects equal neighbours as well as descending ones, so a number entered
    // twice stops the build instead of leaving one of its handlers unreachable.
    if (kSubCommands[i - 1].number >= kSubCommands[i].number) return false;
  }
  return true;
}
static_assert(SortedByNumber(), "the sub-command table must be sorted by number, each number once");

// An expression that names no variable (a plain number or text) leaves the
// evaluator's reference at its reset value; its own value is taken then, as
// reading that element would give a value unrelated to the argument.
bool NamesNoVariable(const ArgSlot& slot) { return slot.variable.variable == 0 && slot.variable.element == 0; }

int64_t NumberArgument(Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  // A missing argument reads as 0, so a handler cannot tell it from a 0 the script passed.
  if (slot == nullptr) return 0;
  if (NamesNoVariable(*slot)) return slot->value;
  return ReadIntElement(engine, slot->variable.variable, slot->variable.element);
}

// At most kSystemTextBytes bytes, never half a double-byte character.
std::string TextArgument(Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr) return {};
  std::string_view text;
  if (NamesNoVariable(*slot)) {
    text = ArgText(engine, keyword);
  } else if (const std::string* element = ReadStringElement(engine, slot->variable.variable, slot->variable.element)) {
    // When the element yields no string, the text stays empty and the handler still runs.
    text = *element;
  }
  // The result is a copy, so a handler may write its output into the very variable s1 or s2 came
  // from without changing its own input.
  return std::string(text.substr(0, SjisCutLength(text, kSystemTextBytes)));
}

}  // namespace

std::span<const SubCommand> SubCommandTable() { return kSubCommands; }

SubCommandHandler FindSubCommand(int64_t number) {
  // The search stops at the first entry not below the number, which need not be a match: 35 stops
  // at the entry for 36, and the equality test turns that into nullptr. A number above 21031
  // reaches the end, which must be tested before the entry is read.
  const auto* found = std::lower_bound(std::begin(kSubCommands), std::end(kSubCommands), number,
                                       [](const SubCommand& entry, int64_t n) { return entry.number < n; });
  return found != std::end(kSubCommands) && found->number == number ? found->handler : nullptr;
}

void WriteNumberOutput(Engine& engine, const SystemCall& call, int64_t value) {
  if (call.has_output) WriteNumberElement(engine, call.output.variable, call.output.element, value);
}

void WriteTextOutput(Engine& engine, const SystemCall& call, std::string_view text) {
  if (call.has_output) WriteStringElement(engine, call.output.variable, call.output.element, text);
}

int CmdSystem(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSystem) != 0) return kFailed;
  SystemCall call;
  call.number = ArgValue(engine, kNumber);
  const SubCommandHandler handler = FindSubCommand(call.number);
  // An unknown number is no error: the script goes on, and the output variable keeps its value.
  if (handler == nullptr) return kNextInstruction;
  // An output expression that names no variable has nowhere to answer.
  if (const ArgSlot* output = FindArg(engine, kOutput); output != nullptr && !NamesNoVariable(*output)) {
    call.has_output = true;
    // For example, element 4294967301 (2^32 + 5) becomes element 5 in the line below the copy.
    call.output = output->variable;
    // Only the low 32 bits of the element index are kept.
    call.output.element = static_cast<uint32_t>(output->variable.element);
  }
  for (size_t i = 0; i < call.p.size(); ++i) call.p[i] = NumberArgument(engine, kFirstNumber + static_cast<int>(i));
  call.s1 = TextArgument(engine, kText1);
  call.s2 = TextArgument(engine, kText2);
  return handler(engine, call);
}

void InstallSystemCommands(CommandHandlerTable& handlers) { handlers[kCommandSystem] = CmdSystem; }

}  // namespace qv
