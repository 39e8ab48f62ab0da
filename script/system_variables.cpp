/*
 * Supplies the script runtime's own system variables and the entry points through which system
 * variables are read and assigned. An access looks up the row of its number, picks the function
 * for the requested type and calls it with the number and element; where the function is missing,
 * a default value or a refusal takes its place. The readers draw on the engine's core facts, the
 * clock, the pause timers, the interpreter and the message text. The rows must be installed before
 * an access can find them.
 */
#include "script/system_variables.h"

#include <algorithm>
#include <mutex>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_roots.h"
#include "platform/system_info.h"
#include "script/declare_commands.h"
#include "script/evaluator.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/pause.h"
#include "script/script_state.h"
#include "script/system_variable_numbers.h"
#include "script/variables.h"

namespace qv {
namespace {

namespace sv = system_variable;


// --- The clock and the script timers ------------------------------------

int64_t DateField(const platform::LocalTime& time, int64_t field) {
  switch (field) {
    case 0: return time.year;
    case 1: return time.month;
    case 2: return time.day;
    case 3: return time.day_of_week;
    case 4: return time.hour;
    case 5: return time.minute;
    case 6: return time.second;
    case 7: return time.millisecond;
    default: return 0;
  }
}

// Fields 0-7 of the local time now, 8-15 the same of the start.
int64_t ReadDateTime(Engine& engine, int32_t, int64_t element) {
  if (element >= 0 && element < 8) return DateField(engine.platform.clock->Now(), element);
  // Element 12 is field 4 of the start, its hour.
  if (element >= 8 && element < 16) return DateField(engine.script->start_time, element - 8);
  return 0;
}

// Milliseconds on script timer t (0 to 3): since its base while it runs,
// up to its stop time while it is stopped.
int64_t ScriptTimer(Engine& engine, size_t t) {
  // The lock is held over the running flag, the stop time and the base, so that the difference is
  // taken from one consistent set.
  std::lock_guard lock(engine.process_lock);
  const PauseState& pause = engine.script->pause;
  const uint32_t now = pause.timer_running[t] ? engine.platform.clock->Milliseconds() : pause.timer_stop[t];
  // The subtraction is cut to 32 bits before it is widened, which keeps it right when the clock
  // wraps: a base of 4294967290 and a clock of 10 give 16.
  return static_cast<uint32_t>(now - pause.timer_base[t]);
}

// Element 0 the clock, 1 to 4 the script timers.
int64_t ReadMilliseconds(Engine& engine, int32_t, int64_t element) {
  if (element == 0) return engine.platform.clock->Milliseconds();
  // Elements count from 1 and timers from 0, so element 4 reads timer 3. Other elements give 0.
  return element >= 1 && element <= 4 ? ScriptTimer(engine, static_cast<size_t>(element - 1)) : 0;
}

// --- System facts --------------------------------------------------------

int64_t ReadMemoryFact(Engine&, int32_t number, int64_t) {
  // A new snapshot is taken on each read, so the total, the load and the available memory read one
  // after another can come from different moments.
  const platform::MemoryStatus memory = platform::ReadMemoryStatus();
  if (number == sv::kMemoryTotal) return memory.total_bytes;
  // The last branch stands for kMemoryAvailable, because the row using this reader covers only the
  // numbers 5 to 7. A wider row would need another test here.
  return number == sv::kMemoryLoad ? memory.load_percent : memory.available_bytes;
}

int64_t ReadDesktopFact(Engine& engine, int32_t number, int64_t) {
  const SystemFacts& system = engine.core.system;
  if (number == sv::kDesktopBitsPerPixel) return system.desktop_bits_per_pixel;
  // As with the memory facts, the row's range of 114 to 116 leaves only the height for the last
  // branch.
  return number == sv::kDesktopWidth ? system.desktop_width : system.desktop_height;
}

int64_t ReadTaskRootChildCount(Engine& engine, int32_t, int64_t) {
  const ObjectNode* root = engine.core.objects.task.root();
  return root != nullptr ? root->child_count : 0;
}

// --- Loops, calls and task parameters (the current task's stacks) -------

int64_t ReadCallInt(Engine& engine, int32_t number, int64_t element) {
  // The number is passed on because this reader serves several rows, from the loop counter to the
  // integer task parameters, and the callee needs it to tell them apart.
  return ReadTaskCallInt(engine, number, element);
}
double ReadCallReal(Engine& engine, int32_t number, int64_t element) {
  return ReadTaskCallReal(engine, number, element);
}
std::string ReadCallString(Engine& engine, int32_t number, int64_t element) {
  return ReadTaskCallString(engine, number, element);
}
int WriteCallInt(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value) {
  // One function takes both kinds of value, so the one that does not apply is passed as zero. Its
  // outcome is not passed on: the assignment reports success.
  AssignTaskCallArgument(engine, number, element, op, value, 0.0);
  return 0;
}
int WriteCallReal(Engine& engine, int32_t number, int64_t element, uint8_t op, double value) {
  AssignTaskCallArgument(engine, number, element, op, 0, value);
  return 0;
}

// --- The indirect variables: the element is a reference ------------------

// The element a reference names: its variable (high 32 bits) and element
// (low 32 bits).
struct Referenced {
  int32_t variable;
  int64_t element;
};
Referenced Dereference(int64_t reference) {
  // The reference 0x000003E800000005 gives variable 1000 and element 5. The shift is made on the
  // unsigned value so that no sign bits enter, and the element, taken from 32 unsigned bits,
  // cannot be negative.
  return {static_cast<int32_t>(static_cast<uint64_t>(reference) >> 32),
          static_cast<int64_t>(static_cast<uint32_t>(reference))};
}

// A read names the referenced element as the last variable, so a command
// that writes into the variable its argument named writes there.
void NoteReference(Engine& engine, const Referenced& target) {
  engine.script->evaluator.last_ref.variable = target.variable;
  engine.script->evaluator.last_ref.element = target.element;
}

// The target of an indirect write: a user variable of the given type, else
// message 108230.
bool WritableTarget(Engine& engine, const Referenced& target, VariableType type) {
  const VariableRecord* record = FindVariable(engine, target.variable);
  // The range test keeps an indirect write from reaching a system variable, including the indirect
  // ones themselves. A missing variable and one of another type end in the same message.
  if (target.variable >= kFirstUserVariable && record != nullptr && record->type == type) return true;
  ShowScriptError(engine, kIndirectTargetTypeMessage, StopRun::kYes);
  return false;
}

int64_t ReadIndirectInt(Engine& engine, int32_t, int64_t element) {
  const Referenced target = Dereference(element);
  // References to system variables read as 0, and the return comes before the note, so the
  // evaluator's last reference stays as it was.
  if (target.variable < kFirstUserVariable) return 0;
  NoteReference(engine, target);
  return ReadIntElement(engine, target.variable, target.element);
}
int WriteIndirectInt(Engine& engine, int32_t, int64_t element, uint8_t op, int64_t value) {
  const Referenced target = Dereference(element);
  if (!WritableTarget(engine, target, VariableType::kInt)) return -1;
  // The operator is applied to the referenced element, and the result of that call is not
  // examined: once the target has passed the test, 0 is returned.
  ApplyIntAssignOp(engine, target.variable, target.element, op, value);
  return 0;
}

double ReadIndirectReal(Engine& engine, int32_t, int64_t element) {
  const Referenced target = Dereference(element);
  if (target.variable < kFirstUserVariable) return 0.0;
  NoteReference(engine, target);
  return ReadRealElement(engine, target.variable, target.element);
}
int WriteIndirectReal(Engine& engine, int32_t, int64_t element, uint8_t, double value) {
  const Referenced target = Dereference(element);
  if (!WritableTarget(engine, target, VariableType::kReal)) return -1;
  // The value replaces the element whatever the operator is, unlike the integer write above. A
  // failed write becomes -1, the failure value that the writers share.
  return WriteRealElement(engine, target.variable, target.element, value) == 0 ? 0 : -1;
}

std::string ReadIndirectString(Engine& engine, int32_t, int64_t element) {
  const Referenced target = Dereference(element);
  if (target.variable < kFirstUserVariable) return {};
  NoteReference(engine, target);
  // The text is copied out of the variable, so the caller's result does not depend on the element
  // staying unchanged. A missing element reads as an empty text.
  const std::string* text = ReadStringElement(engine, target.variable, target.element);
  return text != nullptr ? *text : std::string();
}
int WriteIndirectString(Engine& engine, int32_t, int64_t element, std::string_view text) {
  const Referenced target = Dereference(element);
  if (!WritableTarget(engine, target, VariableType::kString)) return -1;
  return WriteStringElement(engine, target.variable, target.element, text) == 0 ? 0 : -1;
}

int64_t ReadVariableTypeOf(Engine& engine, int32_t, int64_t element) {
  const Referenced target = Dereference(element);
  const VariableRecord* record = FindVariable(engine, target.variable);
  // 0 covers system variables as well as variables that do not exist, so a script cannot tell the
  // two apart by this number.
  if (target.variable < kFirstUserVariable || record == nullptr) return 0;
  return static_cast<int64_t>(record->type);
}

// --- Texts ---------------------------------------------------------------

std::string ReadCommandLineText(Engine& engine, int32_t, int64_t element) {
  // The upper bound is included because element 0 is the program path and the arguments start at
  // 1.
  if (element < 0 || element > CommandLine::kMaxArguments) return {};
  return engine.core.command_line.texts[static_cast<size_t>(element)];
}

std::string ReadFolder(Engine& engine, int32_t number, int64_t) {
  const ProgramPaths& paths = engine.core.paths;
  // The default is the documents folder, the last number of the row's range of 103 to 107.
  switch (number) {
    case sv::kProgramFolder: return paths.program_folder;
    case sv::kProjectFolder: return paths.project_folder;
    case sv::kSaveFolder: return paths.save_folder;
    case sv::kAppDataFolder: return paths.app_data_folder;
    default: return paths.documents_folder;
  }
}

// The message text (122) or its character classes (123).
std::string ReadMessageText(Engine& engine, int32_t number, int64_t) {
  const TextStyle& message = engine.script->text_style;
  const bool text = number == sv::kMessageText;
  const auto& buffer = text ? message.text : message.classes;
  // The stored length decides how much is returned, not a search for the end mark, so a nul inside
  // the text is kept. The minimum prevents a read past the buffer if the length is larger.
  return std::string(buffer.data(), std::min(text ? message.length : message.class_length, buffer.size()));
}
// Replaced whole, cut to the buffer with the last byte kept for the end
// mark.
int WriteMessageText(Engine& engine, int32_t number, int64_t, std::string_view text) {
  TextStyle& message = engine.script->text_style;
  const bool is_text = number == sv::kMessageText;
  auto& buffer = is_text ? message.text : message.classes;
  size_t& length = is_text ? message.length : message.class_length;
  // A buffer of 16 bytes takes at most 15 bytes of text. The buffer must already have a size: with
  // 0 the subtraction would wrap and the limit would be lost.
  length = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.data(), length, buffer.data());
  // The end mark sits just after the text and is not counted in the length.
  buffer[length] = '\0';
  return 0;
}

std::string ReadCurrentTaskName(Engine& engine, int32_t, int64_t) {
  // Between tasks the node can be null, which reads as an empty name.
  const ObjectNode* node = engine.script->interpreter.current_node;
  return node != nullptr ? node->name : std::string();
}

// --- The rows ------------------------------------------------------------

// One-line readers of engine state.
int64_t ReadFirstScriptTimer(Engine& e, int32_t, int64_t) { return ScriptTimer(e, 0); }
int64_t ReadFrameCount(Engine& e, int32_t, int64_t) { return static_cast<int64_t>(e.frame.frame_counter); }
int64_t ReadTaskPassStamp(Engine& e, int32_t, int64_t) { return static_cast<int64_t>(e.frame.task_pass_id); }
int64_t ReadOsCode(Engine& e, int32_t, int64_t) { return e.core.system.os_code; }
int64_t ReadDirectXVersion(Engine& e, int32_t, int64_t) { return e.core.system.directx_version; }
// Only sound mode 1 reads as on; any other mode gives 0.
int64_t ReadSoundOn(Engine& e, int32_t, int64_t) { return e.script->project.config.sound_mode == 1 ? 1 : 0; }
int64_t ReadFolderReadOnly(Engine& e, int32_t, int64_t) { return e.core.system.folder_read_only ? 1 : 0; }
// Any non-zero mode reads as 1, so scripts do not see the configured number itself.
int64_t ReadDebugMode(Engine& e, int32_t, int64_t) { return e.script->project.config.debug_mode != 0 ? 1 : 0; }
int64_t ReadCommandLineCount(Engine& e, int32_t, int64_t) { return e.core.command_line.argument_count; }
int64_t Read999(Engine&, int32_t, int64_t) { return 999; }
int64_t ReadEngineVersion(Engine&, int32_t, int64_t) { return 555; }
int64_t ReadSaveFolderMode(Engine& e, int32_t, int64_t) { return static_cast<int64_t>(e.core.save_folder_mode); }
// 1 while the GPU renderer draws the textured and E-mote layers.
int64_t ReadGpuDrawingFlag(Engine& engine, int32_t, int64_t) { return engine.render.mode.gpu_drawing.load(); }
int64_t ReadScriptSetting(Engine& e, int32_t, int64_t) { return e.core.settings.script_setting; }
int64_t ReadVariableTableValue(Engine& e, int32_t, int64_t) { return e.script->project.variable_table_value; }
double ReadPi(Engine&, int32_t, int64_t) { return 3.141592653589793; }
std::string ReadByteText(Engine&, int32_t, int64_t element) {
  // Element 321 gives the byte 65, "A". Two such texts joined can form one double-byte character,
  // and element 0 gives a text of one nul byte, not an empty one.
  return std::string(1, static_cast<char>(element & 0xFF));
}
std::string ReadCgFolder(Engine& e, int32_t, int64_t) { return e.core.objects.cg_folder; }
std::string ReadSoundFolder(Engine& e, int32_t, int64_t) { return e.core.objects.sound_folder; }
std::string ReadTaskFolder(Engine& e, int32_t, int64_t) { return e.core.objects.task_folder; }
std::string ReadMenuFolder(Engine& e, int32_t, int64_t) { return e.core.objects.menu_folder; }
// The CG and menu folders have writers, while the sound and task folders have none, so assigning
// those two is refused.
int WriteCgFolder(Engine& e, int32_t, int64_t, std::string_view text) {
  SetObjectFolder(e.core.objects.cg_folder, text);
  return 0;
}
int WriteMenuFolder(Engine& e, int32_t, int64_t, std::string_view text) {
  SetObjectFolder(e.core.objects.menu_folder, text);
  return 0;
}

// The ranges must not overlap, because a row that takes a used number is refused on installation.
// Where one row spans several numbers, its reader tells them apart by the number it gets, so
// extending a range means extending that reader too. A row without a writer falls to the defaults
// of the assign functions below.
constexpr SystemVariableRow kScriptRows[] = {
    // The clock and the system facts.
    IntVariables(sv::kDateTime, sv::kDateTime, ReadDateTime),
    IntVariables(sv::kMilliseconds, sv::kMilliseconds, ReadMilliseconds),
    IntVariables(sv::kFirstScriptTimer, sv::kFirstScriptTimer, ReadFirstScriptTimer),
    IntVariables(sv::kFrameCount, sv::kFrameCount, ReadFrameCount),
    IntVariables(sv::kTaskPassStamp, sv::kTaskPassStamp, ReadTaskPassStamp),
    IntVariables(sv::kOsCode, sv::kOsCode, ReadOsCode),
    IntVariables(sv::kDirectXVersion, sv::kDirectXVersion, ReadDirectXVersion),
    IntVariables(sv::kSoundOn, sv::kSoundOn, ReadSoundOn),
    IntVariables(sv::kMemoryTotal, sv::kMemoryAvailable, ReadMemoryFact),
    IntVariables(sv::kFolderReadOnly, sv::kFolderReadOnly, ReadFolderReadOnly),
    IntVariables(sv::kDebugMode, sv::kDebugMode, ReadDebugMode),
    IntVariables(sv::kCommandLineCount, sv::kCommandLineCount, ReadCommandLineCount),
    IntVariables(sv::kConstant999, sv::kConstant999, Read999),
    IntVariables(sv::kEngineVersion, sv::kEngineVersion, ReadEngineVersion),
    IntVariables(sv::kSaveFolderMode, sv::kSaveFolderMode, ReadSaveFolderMode),
    IntVariables(sv::kGpuDrawingFlag, sv::kGpuDrawingFlag, ReadGpuDrawingFlag),
    IntVariables(sv::kDesktopBitsPerPixel, sv::kDesktopHeight, ReadDesktopFact),
    IntVariables(sv::kScriptSetting, sv::kScriptSetting, ReadScriptSetting),
    IntVariables(sv::kVariableTableValue, sv::kVariableTableValue, ReadVariableTableValue),
    IntVariables(sv::kTaskRootChildCount, sv::kTaskRootChildCount, ReadTaskRootChildCount),
    RealVariables(sv::kPi, sv::kPi, ReadPi),

    // Loops, calls and task parameters.
    IntVariables(sv::kLoopCounter, sv::kLoopCounter, ReadCallInt),
    IntVariables(sv::kCallIntArgument, sv::kCallIntArgument, ReadCallInt, WriteCallInt),
    RealVariables(sv::kCallRealArgument, sv::kCallRealArgument, ReadCallReal, WriteCallReal),
    StringVariables(sv::kCallStringArgument, sv::kCallStringArgument, ReadCallString),
    IntVariables(sv::kCallArgumentGiven, sv::kReturnInt, ReadCallInt),
    RealVariables(sv::kReturnReal, sv::kReturnReal, ReadCallReal),
    StringVariables(sv::kReturnString, sv::kReturnString, ReadCallString),
    IntVariables(sv::kReturnGiven, sv::kTaskIntParameter, ReadCallInt),
    RealVariables(sv::kTaskRealParameter, sv::kTaskRealParameter, ReadCallReal),
    StringVariables(sv::kTaskStringParameter, sv::kTaskStringParameter, ReadCallString),

    // The indirect variables.
    IntVariables(sv::kIndirectInt, sv::kIndirectInt, ReadIndirectInt, WriteIndirectInt),
    RealVariables(sv::kIndirectReal, sv::kIndirectReal, ReadIndirectReal, WriteIndirectReal),
    StringVariables(sv::kIndirectString, sv::kIndirectString, ReadIndirectString, WriteIndirectString),
    IntVariables(sv::kVariableTypeOf, sv::kVariableTypeOf, ReadVariableTypeOf),

    // Texts: the command line, the folders, the message text, the task.
    StringVariables(sv::kCommandLineText, sv::kCommandLineText, ReadCommandLineText),
    StringVariables(sv::kProgramFolder, sv::kDocumentsFolder, ReadFolder),
    StringVariables(sv::kMessageText, sv::kMessageTextClasses, ReadMessageText, WriteMessageText),
    StringVariables(sv::kCurrentTaskName, sv::kCurrentTaskName, ReadCurrentTaskName),
    StringVariables(sv::kByteText, sv::kByteText, ReadByteText),
    StringVariables(sv::kCurrentCgFolder, sv::kCurrentCgFolder, ReadCgFolder, WriteCgFolder),
    StringVariables(sv::kCurrentSoundFolder, sv::kCurrentSoundFolder, ReadSoundFolder),
    StringVariables(sv::kCurrentTaskFolder, sv::kCurrentTaskFolder, ReadTaskFolder),
    StringVariables(sv::kCurrentMenuFolder, sv::kCurrentMenuFolder, ReadMenuFolder, WriteMenuFolder),
};

// One function of a number's row; nullptr when the number has no row or
// the row leaves that function out.
template <auto kFunction>
auto RowFunction(const Engine& engine, int32_t number) {
  // The template argument is a pointer to a member of the row, so one body serves all six
  // functions and the result has the type of the chosen one. The callers' null test covers both an
  // unknown number and a row lacking the function.
  const SystemVariableRow* row = FindSystemVariableRow(engine.script->system_variables, number);
  return row != nullptr ? row->*kFunction : nullptr;
}

// Reports the error with a request to stop the run, then gives -1 so that the assign functions can
// return it directly.
int RefuseWrite(Engine& engine) {
  ShowScriptError(engine, kSystemVariableReadOnlyMessage, StopRun::kYes);
  return -1;
}

}  // namespace

// A second call on the same table finds the numbers taken, adds nothing and returns false.
bool InstallScriptSystemVariables(SystemVariableTable& table) { return AddSystemVariableRows(table, kScriptRows); }

// No conversion between types takes place: reading number 10, a real variable, as an integer gives
// 0 and not 3.
int64_t GetSystemInt(Engine& engine, int32_t number, int64_t element) {
  const auto read = RowFunction<&SystemVariableRow::read_int>(engine, number);
  return read != nullptr ? read(engine, number, element) : 0;
}

double GetSystemReal(Engine& engine, int32_t number, int64_t element) {
  const auto read = RowFunction<&SystemVariableRow::read_real>(engine, number);
  return read != nullptr ? read(engine, number, element) : 0.0;
}

// An integer variable is not turned into text here: number 109, the frame count, reads as an empty
// string.
std::string GetSystemString(Engine& engine, int32_t number, int64_t element) {
  const auto read = RowFunction<&SystemVariableRow::read_string>(engine, number);
  return read != nullptr ? read(engine, number, element) : std::string();
}

int AssignSystemInt(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value) {
  const auto write = RowFunction<&SystemVariableRow::write_int>(engine, number);
  // A number without a row is refused with the same message as a variable that can only be read,
  // and so is an integer assigned to a real or string variable.
  return write != nullptr ? write(engine, number, element, op, value) : RefuseWrite(engine);
}

int AssignSystemReal(Engine& engine, int32_t number, int64_t element, uint8_t op, double value) {
  // Real system variables without a write ignore assignments.
  const auto write = RowFunction<&SystemVariableRow::write_real>(engine, number);
  // The result is 0 even where the number belongs to another type: a real assigned to 53, an
  // integer call argument, reports success and leaves the argument unchanged.
  return write != nullptr ? write(engine, number, element, op, value) : 0;
}

int AssignSystemString(Engine& engine, int32_t number, int64_t element, std::string_view text) {
  const auto write = RowFunction<&SystemVariableRow::write_string>(engine, number);
  // String writers get no operator, since a string assignment replaces the text. Number 55, a
  // string call argument, has a reader only and is therefore refused here, although the integer
  // and real call arguments can be assigned.
  return write != nullptr ? write(engine, number, element, text) : RefuseWrite(engine);
}

}  // namespace qv
