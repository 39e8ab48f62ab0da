// System variables read through the evaluator and written as the
// assignment command writes them.
#include "script/system_variables.h"

#include <span>
#include <string>

#include "core/object_tree.h"
#include "script/declare_commands.h"
#include "script/evaluator.h"
#include "script/pause.h"
#include "script/script_state.h"
#include "shell/shell_state.h"
#include "shell/shell_variables.h"
#include "tests/script/script_fixture.h"
#include "tools/expr.h"

namespace qv {
namespace {

using tools::Expr;

// Holds an engine with the shell attached and the system variables declared, so a test can read
// them in two ways: through the evaluator with Int, Text and Sys, or by calling the accessors
// directly. Only the evaluator route relies on the declarations here, so numbers such as 3 or 111
// are read directly without one.
class SystemVariablesTest : public test::ScriptFixture {
 protected:
  SystemVariablesTest() {
    // The shell's state and its input and window variables, as start-up
    // adds them.
    AttachShellState(engine());
    // The rows go in once per engine, because installing them a second time is refused. A
    // constructor cannot use the fatal ASSERT macros, so a failure here is recorded and the test
    // carries on.
    EXPECT_TRUE(InstallShellSystemVariables(engine().script->system_variables));
    // As the variable definitions declare them.
    Declare(0, VariableType::kInt, {16});
    Declare(10, VariableType::kReal);
    Declare(12, VariableType::kString, {9});
    Declare(14, VariableType::kString, {65536});
    // Variables 50 to 52 have one declared element, yet their subscript is a packed variable
    // reference, not an index within that size.
    Declare(50, VariableType::kInt, {1});
    Declare(51, VariableType::kReal, {1});
    Declare(52, VariableType::kString, {1});
    for (int number : {2, 13, 15, 49, 108, 115, 116, 117, 145}) Declare(number, VariableType::kInt);
    Declare(144, VariableType::kInt, {1024});
    for (int number : {147, 281, 415}) Declare(number, VariableType::kInt);
    for (int number : {276, 277, 278, 279, 410, 411, 412, 413, 543}) Declare(number, VariableType::kInt, {16});
    for (int number : {280, 414, 547}) Declare(number, VariableType::kInt, {512});
    Declare(128, VariableType::kString);
  }
  int64_t Int(const Expr& e) { return EvalExprInt(engine(), e.bytes()); }
  // The string is built from the returned length, so the result does not depend on a terminator in
  // the buffer.
  std::string Text(const Expr& e) {
    char buffer[kStringSlotBytes];
    const size_t length = EvalExprString(engine(), buffer, e.bytes());
    return std::string(buffer, length);
  }
  // Element 0 is read as a plain variable without a subscript, so Sys(0, 0) also checks that an
  // array named without an index gives its first element. The number must fit in 16 bits.
  int64_t Sys(int number, int64_t element = 0) {
    return Int(element == 0 ? Expr::Var(static_cast<uint16_t>(number))
                            : Expr::Element(static_cast<uint16_t>(number), {Expr::Int(element)}));
  }
};

// Elements 0 to 7 of variable 0 follow the clock, and elements 8 to 15 hold the start time in the
// same field order.
TEST_F(SystemVariablesTest, DateClockAndFacts) {
  // The virtual clock starts on Saturday 2000-01-01.
  engine().platform.clock->SleepFrame(86400000u + 3723004u);
  // The sleep is one day plus 1 h 2 min 3 s 4 ms (3600000 + 120000 + 3000 + 4), which gives Sunday
  // 2000-01-02 01:02:03.004. The weekday comes fourth, with Sunday as 0.
  const int64_t expected[] = {2000, 1, 2, 0, 1, 2, 3, 4};
  for (int field = 0; field < 8; ++field) EXPECT_EQ(Sys(0, field), expected[field]) << field;
  // The structure keeps the weekday last, while the variable has it fourth: 5 (Friday) is read at
  // 8 + 3 = 11, and the 7 milliseconds at 15.
  engine().script->start_time = {1999, 12, 31, 23, 59, 58, 7, 5};
  EXPECT_EQ(Sys(0, 8), 1999);
  EXPECT_EQ(Sys(0, 15), 7);
  EXPECT_EQ(Sys(0, 11), 5);
  EXPECT_EQ(EvalExprReal(engine(), Expr::Var(10).As(tools::ValueKind::kReal).bytes()), 3.141592653589793);

  engine().core.system.os_code = 91;
  engine().core.system.desktop_width = 1920;
  engine().core.system.desktop_height = 1080;
  engine().core.command_line.argument_count = 3;
  EXPECT_EQ(Sys(2), 91);
  EXPECT_EQ(Sys(13), 3);
  EXPECT_EQ(Sys(49), 999);
  EXPECT_EQ(Sys(108), 555);
  EXPECT_EQ(Sys(115), 1920);
  EXPECT_EQ(Sys(116), 1080);
  // TakeMessage hands over the pending message and clears it, so an empty result shows that none
  // of the reads above reported an error.
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(SystemVariablesTest, ClocksCountersAndTheRunningTask) {
  engine().platform.clock->SleepFrame(1000);
  PauseState& pause = engine().script->pause;
  // Element n of variable 1 uses timer slot n - 1, and element 0 is the clock itself. A running
  // timer gives clock minus base, 1000 - 100 = 900; a stopped one gives stop minus base, 700 - 200
  // = 500. An element past the four timers gives 0.
  pause.timer_base = {100, 200, 300, 400};
  pause.timer_running[1] = 0;
  pause.timer_stop[1] = 700;
  EXPECT_EQ(GetSystemInt(engine(), 1, 0), 1000);
  EXPECT_EQ(GetSystemInt(engine(), 1, 1), 900);
  EXPECT_EQ(GetSystemInt(engine(), 1, 2), 500);  // stopped at 700
  EXPECT_EQ(GetSystemInt(engine(), 1, 5), 0);
  EXPECT_EQ(GetSystemInt(engine(), 111, 0), 900);
  engine().frame.frame_counter = 77;
  engine().frame.task_pass_id = 88;
  EXPECT_EQ(GetSystemInt(engine(), 109, 0), 77);
  EXPECT_EQ(GetSystemInt(engine(), 110, 0), 88);

  ObjectNode node;
  node.name = "worker";
  engine().script->interpreter.current_node = &node;
  EXPECT_EQ(GetSystemString(engine(), 125, 0), "worker");
  // The node lives on this test's stack, so the engine must not keep its address afterwards. With
  // no current node the name reads as empty.
  engine().script->interpreter.current_node = nullptr;
  EXPECT_EQ(GetSystemString(engine(), 125, 0), "");

  // The message text and its classes are replaced whole.
  EXPECT_EQ(AssignSystemString(engine(), 122, 0, "abc"), 0);
  EXPECT_EQ(AssignSystemString(engine(), 123, 0, "111"), 0);
  EXPECT_EQ(GetSystemString(engine(), 122, 0), "abc");
  EXPECT_EQ(GetSystemString(engine(), 123, 0), "111");
  // Text that is too long is cut, not refused: the assignment still returns 0.
  EXPECT_EQ(AssignSystemString(engine(), 122, 0, std::string(9000, 'x')), 0);
  EXPECT_EQ(GetSystemString(engine(), 122, 0).size(), kMessageTextBytes - 1);
  EXPECT_EQ(TakeMessage(), "");
}

// The variables that read one piece of engine state each, as one table:
// the state is set, then the variable is read.
TEST_F(SystemVariablesTest, EveryFactVariableReadsItsState) {
  Engine& e = engine();
  e.core.system = {};
  e.core.system.directx_version = 9;
  e.core.system.desktop_bits_per_pixel = 32;
  e.core.system.folder_read_only = true;
  e.core.settings.script_setting = 1;
  e.core.save_folder_mode = SaveFolderMode::kMyGames;
  e.script->project.config.sound_mode = 1;
  e.script->project.config.debug_mode = 1;
  e.script->project.variable_table_value = 0x12345678;
  e.shell->window_requests.minimise = 2;
  e.shell->window_requests.close = 3;
  e.shell->window_requests.caption_double_click = 4;
  // A value above 32 bits shows that the read does not narrow it.
  e.shell->window_requests.menu_command = int64_t{1} << 40;
  // Each window gets its own coordinates, so a read from the wrong window or axis shows up.
  // Variables 133 and 134 both give window 0's x, as 138 and 139 both give its y.
  for (int w = 0; w < 4; ++w) {
    e.windows.windows[static_cast<size_t>(w)].cursor_x = 10 + w;
    e.windows.windows[static_cast<size_t>(w)].cursor_y = 20 + w;
  }
  e.shell->input.last_mouse_button = 4;
  Declare(1500, VariableType::kReal, {2});
  const struct {
    int32_t number;
    int64_t element;
    // For variable 70 the element is a packed variable reference instead of an index. Number 999
    // has no row and reads as 0 without a message.
    int64_t expected;
  } ints[] = {
      {3, 0, 9},    {4, 0, 1},    {8, 0, 0},         {9, 0, 1},      {11, 0, 1},     {49, 0, 999},
      {70, MakeVariableRef(1500, 1), 2},             {70, MakeVariableRef(15, 0), 0}, {108, 0, 555},
      {112, 0, 3},  {113, 0, 0},  {114, 0, 32},      {118, 0, 2},    {119, 0, 3},    {120, 0, 4},
      {121, 0, 1},  {124, 0, 0x12345678},            {132, 0, int64_t{1} << 40},     {133, 0, 10},
      {134, 0, 10}, {135, 0, 11}, {136, 0, 12},      {137, 0, 13},   {138, 0, 20},   {139, 0, 20},
      {140, 0, 21}, {141, 0, 22}, {142, 0, 23},      {143, 0, 0},    {146, 0, 4},    {548, 0, 0},
      {999, 0, 0},
  };
  for (const auto& c : ints) EXPECT_EQ(GetSystemInt(e, c.number, c.element), c.expected) << c.number;
  // Memory facts are 32-bit byte counts and a percentage.
  EXPECT_GT(GetSystemInt(e, 5, 0), 0);
  // No exact figures are set for these, so only their bounds and their relation to each other are
  // checked.
  EXPECT_LE(GetSystemInt(e, 5, 0), 0xFFFFFFFFll);
  EXPECT_LE(GetSystemInt(e, 7, 0), GetSystemInt(e, 5, 0));
  EXPECT_LE(GetSystemInt(e, 6, 0), 100);

  e.core.paths.program_folder = "c:\\game\\";
  e.core.paths.project_folder = "c:\\project\\";
  e.core.paths.save_folder = "save\\";
  e.core.paths.app_data_folder = "appdata";
  e.core.paths.documents_folder = "docs";
  e.core.objects.sound_folder = "S0";
  e.core.objects.task_folder = "T";
  e.core.objects.menu_folder = "M0";
  const struct {
    int32_t number;
    int64_t element;
    // Variable 127 turns its element into a character using the low byte: 0x141 becomes 0x41,
    // which is "A".
    const char* expected;
  } texts[] = {
      {103, 0, "c:\\game\\"}, {104, 0, "c:\\project\\"}, {105, 0, "save\\"}, {106, 0, "appdata"},
      {107, 0, "docs"},         {127, 0x141, "A"},            {129, 0, "S0"},       {130, 0, "T"},
      {131, 0, "M0"},           {999, 0, ""},
  };
  for (const auto& c : texts) EXPECT_EQ(GetSystemString(e, c.number, c.element), c.expected) << c.number;
  EXPECT_EQ(GetSystemReal(e, 999, 0), 0.0);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(SystemVariablesTest, CommandLineAndDroppedFiles) {
  engine().core.command_line.texts[0] = "game";
  engine().core.command_line.texts[2] = "second";
  EXPECT_EQ(Text(Expr::Element(12, {Expr::Int(0)})), "game");
  EXPECT_EQ(Text(Expr::Element(12, {Expr::Int(2)})), "second");
  // Index 8 is the last declared element; an argument that was not given reads as empty text.
  EXPECT_EQ(Text(Expr::Element(12, {Expr::Int(8)})), "");

  EXPECT_EQ(Text(Expr::Element(14, {Expr::Int(0)})), "");
  EXPECT_EQ(TakeMessage(), "#107010");  // nothing was dropped
  engine().shell->dropped_files.names = {"a.png", "folder\\"};
  EXPECT_EQ(Sys(15), 2);
  EXPECT_EQ(Text(Expr::Element(14, {Expr::Int(1)})), "folder\\");
  // The arguments after the engine are number, element, operator and value. Operator 0 stores the
  // value and 1 adds it, so this sets the dropped file count to 1.
  EXPECT_EQ(AssignSystemInt(engine(), 15, 0, 0, 1), 0);
  EXPECT_EQ(Sys(15), 1);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(SystemVariablesTest, KeyCountersPressCountsAndKeyIndices) {
  InputState& input = engine().shell->input;
  // The scalar variables 147, 281 and 415 reach their key through this map, while 144 is indexed
  // by the key code itself.
  engine().script->commands.key_map[0] = 0x41;  // key slot 0 is the A key
  input.state[0x41] = KeyState::kHeld;
  input.counter[0x41] = 12;
  input.press_count[0x41] = 3;
  EXPECT_EQ(Sys(147), 12);
  EXPECT_EQ(Sys(144, 0x41), 12);
  EXPECT_EQ(Sys(144, 0), 0);
  EXPECT_EQ(Sys(281), 3);
  EXPECT_EQ(Sys(415), 0x41);

  // A held key keeps only positive counts, an idle key only negative ones.
  const struct {
    // A value whose sign does not suit the key's state is stored as 0, and the assignment still
    // succeeds. The state therefore has to be set before each write.
    KeyState state;
    int64_t value, expected;
  } writes[] = {{KeyState::kHeld, 40, 40}, {KeyState::kHeld, -5, 0}, {KeyState::kIdle, 7, 0}, {KeyState::kIdle, -5, -5}};
  for (const auto& w : writes) {
    input.state[0x41] = w.state;
    EXPECT_EQ(AssignSystemInt(engine(), 147, 0, 0, w.value), 0);
    EXPECT_EQ(input.counter[0x41], w.expected);
  }

  // Pads: direction 2 of pad 3, button 5 of pad 1 (combined number 37).
  input.counter[JoystickDirectionKey(3, 2)] = -9;
  input.press_count[JoystickButtonKey(1, 5)] = 4;
  EXPECT_EQ(Int(Expr::Element(278, {Expr::Int(3)})), -9);
  // The combined number is pad * 32 + button, so 37 = 1 * 32 + 5.
  EXPECT_EQ(Int(Expr::Element(414, {Expr::Int(37)})), 4);
  // Each pad takes 36 key indices from 384 on, so pad 2 starts at 384 + 2 * 36 = 456. Buttons
  // begin four later: button 5 of pad 1 is 388 + 36 + 5 = 429.
  EXPECT_EQ(Int(Expr::Element(543, {Expr::Int(2)})), 384 + 72);
  EXPECT_EQ(Int(Expr::Element(547, {Expr::Int(37)})), 388 + 36 + 5);
  // Keys beyond the input state read as 0 and are written nowhere.
  EXPECT_EQ(GetSystemInt(engine(), 144, 5000), 0);
  EXPECT_EQ(AssignSystemInt(engine(), 144, 5000, 0, 1), 0);
  EXPECT_EQ(AssignSystemInt(engine(), 280, -1, 0, 1), 0);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(SystemVariablesTest, IndirectVariablesReadAndWriteTheirTarget) {
  Declare(1500, VariableType::kInt, {8});
  Declare(1600, VariableType::kString, {2});
  Declare(1700, VariableType::kReal, {1});
  WriteNumberElement(engine(), 1500, 3, 10);
  // A reference packs a variable number and an element into one integer, which the indirect
  // variables take as their element argument.
  const int64_t ref_int = MakeVariableRef(1500, 3), ref_text = MakeVariableRef(1600, 1);

  EXPECT_EQ(AssignSystemInt(engine(), 50, ref_int, 1, 7), 0);  // += 7
  EXPECT_EQ(ReadIntElement(engine(), 1500, 3), 17);
  // The kRef prefix makes the inner expression yield the reference to element 3 of variable 1500
  // rather than its value, 17.
  EXPECT_EQ(Int(Expr::Element(50, {Expr::Element(1500, {Expr::Int(3)}, tools::VarPrefix::kRef)})), 17);
  EXPECT_EQ(AssignSystemString(engine(), 52, ref_text, "moved"), 0);
  EXPECT_EQ(*ReadStringElement(engine(), 1600, 1), "moved");
  EXPECT_EQ(AssignSystemReal(engine(), 51, MakeVariableRef(1700, 0), 0, 2.5), 0);
  EXPECT_EQ(ReadRealElement(engine(), 1700, 0), 2.5);
  EXPECT_EQ(TakeMessage(), "");

  // A target of another type, or a system variable as the target.
  EXPECT_EQ(AssignSystemInt(engine(), 50, ref_text, 0, 1), -1);
  EXPECT_EQ(TakeMessage(), "#108230");
  EXPECT_EQ(AssignSystemString(engine(), 52, ref_int, "x"), -1);
  EXPECT_EQ(TakeMessage(), "#108230");
  // Variable 15 is an integer and can be assigned directly, so the refusal here comes from its
  // being a system variable, not from its type.
  EXPECT_EQ(AssignSystemInt(engine(), 50, MakeVariableRef(15, 0), 0, 1), -1);
  EXPECT_EQ(TakeMessage(), "#108230");
}

TEST_F(SystemVariablesTest, WritableAndReadOnlyVariables) {
  EXPECT_EQ(AssignSystemInt(engine(), 117, 0, 0, 0x102), 0);
  EXPECT_EQ(Sys(117), 2);  // the low byte
  EXPECT_EQ(AssignSystemInt(engine(), 145, 0, 0, 13), 0);
  EXPECT_EQ(Sys(145), 13);
  EXPECT_EQ(AssignSystemString(engine(), 128, 0, "W0/menu"), 0);
  EXPECT_EQ(Text(Expr::Var(128)), "W0/menu");
  // Unlike the read-only variables below, this write reports success and raises no message.
  EXPECT_EQ(AssignSystemReal(engine(), 10, 0, 0, 1.0), 0);  // ignored
  EXPECT_EQ(TakeMessage(), "");
  // 400000 lies outside the table's 0..999 and is refused in the same way as a read-only number.
  for (int number : {2, 13, 49, 108, 115, 400000}) {
    EXPECT_EQ(AssignSystemInt(engine(), number, 0, 0, 1), -1) << number;
    EXPECT_EQ(TakeMessage(), "#101150");
  }
  EXPECT_EQ(AssignSystemString(engine(), 103, 0, "x"), -1);
  EXPECT_EQ(TakeMessage(), "#101150");
}

// Rows are added where no row is: a row outside 0..999, an empty range or a
// number another row has is refused and the table stays as it was; the
// runtime's rows and the shell's share no number.
TEST(SystemVariableTableTest, RowsThatDoNotFitAreRefused) {
  SystemVariableTable table;
  EXPECT_TRUE(InstallScriptSystemVariables(table));
  EXPECT_TRUE(InstallShellSystemVariables(table));
  const SystemVariableTable before = table;
  // In order: below the range, past its end, last before first, a range that runs into taken
  // numbers, and a single taken number. The fourth starts at 16, which is free, so checking only a
  // row's first number would let it through.
  const SystemVariableRow misfits[] = {{.first = -1, .last = 0}, {.first = 999, .last = 1000},
                                       {.first = 20, .last = 19}, {.first = 16, .last = 48},
                                       {.first = 547, .last = 547}};
  for (const SystemVariableRow& row : misfits) {
    EXPECT_FALSE(AddSystemVariableRows(table, std::span(&row, 1))) << row.first << ".." << row.last;
  }
  // A repeated install fails because its numbers are already taken.
  EXPECT_FALSE(InstallShellSystemVariables(table));
  // Both the row list and the lookup by number are compared, so a row entered in only one of them
  // would be noticed.
  EXPECT_EQ(table.rows.size(), before.rows.size());
  EXPECT_EQ(table.row_of_number, before.row_of_number);
}

// A subsystem's row for a free number is what the script reads there; what
// the row leaves out keeps the default.
TEST_F(SystemVariablesTest, AnAddedRowServesItsNumbers) {
  Declare(16, VariableType::kInt);
  Declare(17, VariableType::kInt, {4});
  EXPECT_EQ(Sys(16), 0);
  // The callback receives the number that was read, so one row can serve a range: 17 with element
  // 3 gives 17 * 100 + 3 = 1703.
  const SystemVariableRow row{.first = 16, .last = 17, .read_int = [](Engine&, int32_t number, int64_t element) {
                                return number * 100 + element;
                              }};
  ASSERT_TRUE(AddSystemVariableRows(engine().script->system_variables, std::span(&row, 1)));
  EXPECT_EQ(Sys(16), 1600);
  EXPECT_EQ(Sys(17, 3), 1703);
  // The row has no string reader and no writer, so text reads as empty and an assignment is
  // refused as read-only.
  EXPECT_EQ(GetSystemString(engine(), 16, 0), "");
  EXPECT_EQ(TakeMessage(), "");
  EXPECT_EQ(AssignSystemInt(engine(), 16, 0, 0, 1), -1);
  EXPECT_EQ(TakeMessage(), "#101150");
}

}  // namespace
}  // namespace qv
