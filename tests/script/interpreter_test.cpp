#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "core/object_tree.h"
#include "platform/stop_signals.h"
#include "script/command_slots.h"
#include "script/pause.h"
#include "script/script_files.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

// ---- Test doubles for commands the engine does not have yet ----------------

std::vector<std::string> g_ran;  // the tasks that ran, in order
int g_runtime_label_lookups = 0;

// Records the running task and ends its turn.
int RecordAndYield(Engine& engine) {
  g_ran.push_back(engine.script->interpreter.current_node->name);
  return -1;
}

// The jump: a label resolved at load time, else looked up now.
int JumpDouble(Engine& engine) {
  const InstructionArgs args = CurrentInstructionArgs(engine);
  const ArgDescriptor first = ReadArgDescriptor(args.descriptors.first<kArgDescriptorBytes>());
  int label = -1;
  if (first.length >= kResolvedJumpLabel) {
    label = static_cast<int>(first.length - kResolvedJumpLabel);
  } else {
    ++g_runtime_label_lookups;
    char name[256] = {};
    const size_t length = EvalExprString(engine, name, args.data_area.subspan(first.offset, first.length));
    label = FindLabel(engine.script->project.labels, std::string_view(name, length));
  }
  const LabelRecord& record = engine.script->project.labels.labels.at(static_cast<size_t>(label));
  engine.script->interpreter.current_task->instruction_index = static_cast<int32_t>(record.instruction);
  return 0;
}

// The wait: frames (keyword 0) or milliseconds (keyword 1).
int WaitDouble(Engine& engine) {
  if (FetchCommandArgs(engine, t::kCmdWait) != 0) return -1;
  TaskContext& task = *engine.script->interpreter.current_task;
  if (ArgValue(engine, 0) != 0) {
    task.frames_to_wait = static_cast<int32_t>(ArgValue(engine, 0));
    return -1;
  }
  if (ArgValue(engine, 1) != 0) {
    task.wake_time = engine.platform.clock->Milliseconds() + static_cast<uint32_t>(ArgValue(engine, 1));
    return -1;
  }
  return 0;
}

const std::vector<std::pair<int, CommandHandler>> kDoubles = {
    {t::kCmdMessageBox, RecordAndYield}, {t::kCmdJump, JumpDouble}, {t::kCmdWait, WaitDouble},
    {t::kCmdCall, NoOpHandler}};

// "label: record; jump label" for every label.
t::BuiltScript Recorders(std::initializer_list<const char*> labels) {
  t::ScriptBuilder s;
  for (const char* label : labels) {
    s.Label(label);
    s.Cmd(t::kCmdMessageBox);
    s.Jump(label);
  }
  return s.Build();
}

t::GameData GameOf(t::BuiltScript script) {
  t::GameData game;
  game.messages = {{900000, "#900000"}, {102130, "#102130"}, {900050, "#900050"}};
  game.scripts.push_back({"start.txt", 0, std::move(script)});
  return game;
}

class InterpreterTest : public test::InterpreterFixture {
 protected:
  InterpreterTest() {
    g_ran.clear();
    g_runtime_label_lookups = 0;
  }
  // Runs `passes` task passes and returns who ran.
  std::vector<std::string> Passes(int passes) {
    for (int i = 0; i < passes; ++i) {
      Pass();
    }
    return g_ran;
  }
};

// ---- Scheduling ---------------------------------------------------------

struct SchedulingCase {
  const char* name;
  std::function<void(test::InterpreterFixture&)> setup;  // "SYSTEM" is there already
  int passes;
  std::vector<std::string> expected;
};

void PrintTo(const SchedulingCase& c, std::ostream* out) { *out << c.name; }

class SchedulingTest : public InterpreterTest, public ::testing::WithParamInterface<SchedulingCase> {};

TEST_P(SchedulingTest, RunsTheReadyTasksInPriorityOrder) {
  ASSERT_TRUE(LoadGame(GameOf(Recorders({"SYSTEM_START", "T"})), kDoubles));
  GetParam().setup(*this);
  EXPECT_EQ(Passes(GetParam().passes), GetParam().expected);
}

const SchedulingCase kSchedulingCases[] = {
    {"HigherPriorityFirstAndEqualOnesNewestFirst",
     [](auto& f) {
       f.AddTask("A", 100, "T");
       f.AddTask("B", 200, "T");
       f.AddTask("C", 200, "T");
     },
     1, {"C", "B", "A", "SYSTEM"}},
    {"RunFlagsMustShareABit",
     [](auto& f) {
       TaskContext* off = f.AddTask("off", 300, "T");
       off->run_flag2 = 0;
       TaskContext* shared = f.AddTask("shared", 300, "T");
       shared->run_flag1 = 2;
       shared->run_flag2 = 3;
     },
     1, {"shared", "SYSTEM"}},
    {"AGroupRunsItsTasksAtItsPlace",
     [](auto& f) {
       f.AddTask("g", 150, "", true);
       f.AddTask("g/x", 1, "T");
       f.AddTask("g/y", 2, "T");
       f.AddTask("low", 50, "T");
     },
     1, {"y", "x", "SYSTEM", "low"}},
    {"AGroupWithARunFlagOffHidesItsTasks",
     [](auto& f) {
       f.AddTask("g", 150, "", true)->run_flag1 = 0;
       f.AddTask("g/x", 1, "T");
     },
     1, {"SYSTEM"}},
    {"FramesToWaitOneRunsAtTheNextPass",
     [](auto& f) { f.SystemTask().frames_to_wait = 1; },
     2, {"SYSTEM", "SYSTEM"}},
    {"FramesToWaitThreeSkipsTwoPasses",
     [](auto& f) { f.SystemTask().frames_to_wait = 3; },
     3, {"SYSTEM"}},
    {"EveryPassRunsEachTaskOneTurn",
     [](auto& f) { f.AddTask("A", 200, "T"); },
     3, {"A", "SYSTEM", "A", "SYSTEM", "A", "SYSTEM"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SchedulingTest, ::testing::ValuesIn(kSchedulingCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(InterpreterTest, ARepeatedPassStartsAtTheRequestedPriority) {
  ASSERT_TRUE(LoadGame(GameOf(Recorders({"SYSTEM_START", "T"})), kDoubles));
  AddTask("high", 300, "T");
  AddTask("mid", 200, "T");
  // As the task command leaves it after starting a task at priority 200
  // that must run at once.
  engine().script->interpreter.rerun_priority = 200;
  EXPECT_EQ(Passes(1), (std::vector<std::string>{"mid", "SYSTEM"}));
  EXPECT_EQ(engine().script->interpreter.rerun_priority, 0);
}

TEST_F(InterpreterTest, FrameAndTimeWaitsUnderTheVirtualClock) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Cmd(t::kCmdMessageBox);
  s.Cmd(t::kCmdWait).Arg(1, Expr::Int(500));
  s.Cmd(t::kCmdMessageBox);
  s.Cmd(t::kCmdWait).Arg(0, Expr::Int(3));
  s.Cmd(t::kCmdMessageBox);
  s.Jump("SYSTEM_START");
  ASSERT_TRUE(LoadGame(GameOf(s.Build()), kDoubles));

  std::vector<uint32_t> frame_times;  // at the start of frames 1, 2, ...
  std::vector<uint64_t> frames_run;
  for (int frame = 0; frame < 60 && g_ran.size() < 3; ++frame) {
    const size_t before = g_ran.size();
    frame_times.push_back(platform().clock->Milliseconds());
    ASSERT_FALSE(RunFrame(engine()));
    if (g_ran.size() != before) frames_run.push_back(engine().frame.frame_counter);
  }
  ASSERT_EQ(frames_run.size(), 3u);
  EXPECT_EQ(frames_run[0], 1u);
  // The 500 ms wait ran in frame 2: the task runs again in the first frame
  // whose time reaches the wake time, and not one frame earlier.
  const uint32_t wake = frame_times[1] + 500;
  EXPECT_GE(frame_times[frames_run[1] - 1], wake);
  EXPECT_LT(frame_times[frames_run[1] - 2], wake);
  // Three frames to wait, set in the frame after: two frames skipped, the
  // third runs.
  EXPECT_EQ(frames_run[2], frames_run[1] + 4);
}

TEST_F(InterpreterTest, AnInstructionPastTheEndOfItsFileEndsTheTaskWithAMessage) {
  t::ScriptBuilder s;
  s.Line(7).Label("SYSTEM_START").Cmd(t::kCmdMessageBox);
  ASSERT_TRUE(LoadGame(GameOf(s.Build()), kDoubles));
  EXPECT_EQ(Passes(1), std::vector<std::string>{"SYSTEM"});
  EXPECT_TRUE(TakeReport().empty());
  Passes(1);
  const std::string report = TakeReport();
  EXPECT_NE(report.find("#900000"), std::string::npos) << report;
  EXPECT_EQ(engine().core.errors.remembered_file, "start.txt");
  EXPECT_EQ(engine().core.errors.remembered_line, 7);
  // The task is out of the tree: later passes run nothing.
  EXPECT_EQ(Passes(2), std::vector<std::string>{"SYSTEM"});
  EXPECT_TRUE(TakeReport().empty());
}

TEST_F(InterpreterTest, AnUnassignedCommandEndsTheRun) {
  // Whichever slot is still free: a new command takes its slot out of the list.
  const auto unassigned = static_cast<uint8_t>(kUnusedCommandSlots[0]);
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Cmd(unassigned);
  s.Cmd(t::kCmdMessageBox);
  ASSERT_TRUE(LoadGame(GameOf(s.Build()), kDoubles));
  Passes(1);
  EXPECT_TRUE(g_ran.empty());
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_NE(TakeReport().find("#900050"), std::string::npos);
}

// ---- Loading --------------------------------------------------------------

TEST_F(InterpreterTest, ConstantLabelsAreResolvedAtLoadAndVariableOnesWhenTheyRun) {
  t::GameData game;
  game.definitions.push_back({t::VariableScope::kGlobal, 0, 0, 1500, t::VariableType::kString, {},
                              Expr::Str("B").bytes()});
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Jump("A");                          // 0
  s.Label("A").Jump(Expr::Var(1500));                         // 1
  s.Label("B").Call("A").Call(Expr::Var(1500));               // 2, 3
  s.Cmd(t::kCmdMessageBox);                                   // 4
  game.scripts.push_back({"start.txt", 0, s.Build()});
  ASSERT_TRUE(LoadGame(game, kDoubles));

  const ScriptFile& file = *LoadedScriptFile(engine(), 0);
  const auto descriptor = [&](uint32_t instruction) {
    return ReadArgDescriptor(ArgumentsOf(file, instruction).descriptors.first<kArgDescriptorBytes>());
  };
  const auto label = [&](const char* name) { return static_cast<uint32_t>(FindLabel(engine().script->project.labels, name)); };
  EXPECT_EQ(descriptor(0).length, label("A") + kResolvedJumpLabel);
  EXPECT_LT(descriptor(1).length, kResolvedJumpLabel);
  // A call keeps the resolved label in the type and operator bytes.
  EXPECT_EQ(descriptor(2).eval_type | descriptor(2).assign_op << 8, label("A"));
  EXPECT_EQ(descriptor(3).eval_type | descriptor(3).assign_op << 8, 0u);

  // Both jumps work: the second one looks its label up as it runs.
  Passes(1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"SYSTEM"});
  EXPECT_EQ(g_runtime_label_lookups, 1);
}

TEST_F(InterpreterTest, ScriptFilesLoadOnceAndDamagedOnesAreRefused) {
  t::GameData game = GameOf(Recorders({"SYSTEM_START"}));
  game.scripts.push_back({"other.txt", 0, Recorders({"OTHER"})});
  game.scripts.push_back({"broken.txt", 0, Recorders({"BROKEN"})});
  ASSERT_TRUE(LoadGame(game, kDoubles));
  const ScriptFile* first = LoadedScriptFile(engine(), 0);
  EXPECT_EQ(LoadScriptFile(engine(), 0), 1);
  EXPECT_EQ(LoadedScriptFile(engine(), 0), first);

  EXPECT_EQ(LoadScriptFile(engine(), 3), 0);  // beyond the script list
  EXPECT_EQ(LoadScriptFile(engine(), -1), 0);
  fixture_.root.WriteFile("Game Folder/qvbin/qvt00002.qbn", std::string(40, '\x7f'));
  EXPECT_EQ(LoadScriptFileWithResult(engine(), 2), ScriptLoadResult::kDamaged);
  EXPECT_FALSE(TakeReport().empty());
  EXPECT_NE(fixture_.transcript().back().find("qvt00002.qbn"), std::string::npos);
  EXPECT_EQ(LoadedScriptFile(engine(), 2), nullptr);
  std::remove(fixture_.root.Join("Game Folder/qvbin/qvt00001.qbn").c_str());
  EXPECT_EQ(LoadScriptFileWithResult(engine(), 1), ScriptLoadResult::kMissing);
  EXPECT_TRUE(TakeReport().empty());
}

// ---- The pause ---------------------------------------------------------------

// A clock whose every sleep takes exactly its time.
class StepClock final : public platform::Clock {
 public:
  uint32_t Milliseconds() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  void SleepFrame(uint32_t ms) override { now += ms; }
  platform::LocalTime Now() override { return {}; }
  uint32_t now = 1000;
};

TEST_F(InterpreterTest, AnInactiveWindowHoldsTheNextInstructionAndTheTimersSkipThePause) {
  ASSERT_TRUE(LoadGame(GameOf(Recorders({"SYSTEM_START"})), kDoubles));
  auto clock = std::make_unique<StepClock>();
  StepClock& steps = *clock;
  platform().clock = std::move(clock);
  PauseState& pause = engine().script->pause;
  StartScriptTimers(engine());
  pause.timer_running[2] = 0;
  pause.never_pause = false;
  engine().windows.windows[0].active = 0;
  UpdateInactivePause(engine());
  ASSERT_TRUE(pause.inactive_pause);

  // The window becomes active while the task waits in the pause gate.
  platform().messages->Post({platform::MessageKind::kActivate, 0, 1, 0});
  Passes(1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"SYSTEM"});
  EXPECT_FALSE(pause.inactive_pause);
  // The activation is taken in the first 10 ms poll, the pause ends at the
  // second look.
  EXPECT_EQ(steps.now, 1020u);
  EXPECT_EQ(pause.timer_base, (std::array<uint32_t, 4>{1010, 1010, 1000, 1010}));

  // A run that ends during the pause ends the task's turn.
  engine().windows.windows[0].active = 0;
  UpdateInactivePause(engine());
  engine().run.flags.quit = true;
  EXPECT_EQ(PauseGate(engine()), kRunEnded);

  // With the never-pause option the pause ends without crediting time.
  pause.never_pause = true;
  UpdateInactivePause(engine());
  EXPECT_FALSE(pause.inactive_pause);
}

// ---- The debug escape ------------------------------------------------------

TEST(CursorCornerBitsTest, EightPixelsFromEachEdge) {
  struct Case {
    int x, y;
    uint8_t bits;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{8, 8, 1}, Case{9, 8, 0}, Case{8, 1071, 2}, Case{0, 1070, 0},
                        Case{1911, 0, 4}, Case{1910, 0, 0}, Case{1919, 1079, 8}, Case{1911, 1071, 8}}) {
    EXPECT_EQ(CursorCornerBits(c.x, c.y, 1920, 1080), c.bits) << c.x << "," << c.y;
  }
  EXPECT_EQ(CursorCornerBits(1, 1, 10, 10), 15);  // a tiny desktop: every corner at once
}

// A desktop whose cursor visits the four corners, one per look.
class CornerDisplay final : public platform::Display {
 public:
  platform::DesktopInfo Desktop() override { return {1920, 1080, 32, 60}; }
  std::optional<platform::ScreenPoint> CursorOnDesktop() override {
    static constexpr platform::ScreenPoint kCorners[] = {{0, 0}, {0, 1079}, {1919, 0}, {1919, 1079}};
    return kCorners[looks++ % 4];
  }
  int looks = 0;
};

TEST_F(InterpreterTest, InDebugModeVisitingTheFourCornersOffersToEndTheRun) {
  t::GameData game;
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Cmd(t::kCmdNoOp0);
  s.Jump("SYSTEM_START");
  game.scripts.push_back({"start.txt", 0, s.Build()});
  ASSERT_TRUE(LoadGame(game, kDoubles));
  engine().script->project.config.debug_mode = 1;
  engine().core.system.desktop_width = 1920;
  engine().core.system.desktop_height = 1080;
  auto display = std::make_unique<CornerDisplay>();
  CornerDisplay& corners = *display;
  platform().display = std::move(display);

  // The loop never yields: only the escape (answered yes) ends it.
  Passes(1);
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(corners.looks, 4);
  EXPECT_EQ(engine().script->interpreter.debug_instruction_counter, 4 * kCornerSampleInterval);
  const auto lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[デバッグ機能]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("answer":"yes")"), std::string::npos) << lines[0];
}

// A turn that never yields, with a watchdog that ends the test program if
// the turn outlives `seconds`.
class EndlessTurnTest : public InterpreterTest {
 protected:
  void SetUp() override {
    t::GameData game;
    t::ScriptBuilder s;
    s.Label("SYSTEM_START").Label("SPIN").Jump("SPIN");
    game.scripts.push_back({"start.txt", 0, s.Build()});
    ASSERT_TRUE(LoadGame(game));
  }
  // Runs one pass while `during` runs on another thread.
  void PassWhile(const std::function<void()>& during) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done.load()) {
        std::fprintf(stderr, "the endless turn did not end\n");
        std::_Exit(1);
      }
    });
    std::thread other(during);
    Pass();
    done = true;
    other.join();
    watchdog.join();
  }
};

TEST_F(EndlessTurnTest, TheUsersCloseEndsItAndTheTaskGoesOnFromThere) {
  // The close box (the close system command) and the frame limit's close.
  const platform::WindowMessage closes[] = {{platform::MessageKind::kSysCommand, 0, platform::kScClose},
                                            {platform::MessageKind::kClose, 0, 0, platform::kCloseFromUser}};
  for (const platform::WindowMessage& close : closes) {
    SCOPED_TRACE(static_cast<int>(close.kind));
    PassWhile([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      engine().platform.messages->Post(close);
    });
    EXPECT_TRUE(engine().platform.messages->HasUserClose());
    EXPECT_EQ(SystemTask().instruction_index, 0);  // the jump back to itself, next
    EXPECT_EQ(engine().core.errors.composed, "");
    while (engine().platform.messages->Take()) {
    }
  }
}

TEST_F(EndlessTurnTest, AStopSignalEndsItAndTheRun) {
  platform::InstallStopSignalHandlers();
  PassWhile([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  platform::ClearStopSignal();
  signal(SIGTERM, SIG_DFL);
  EXPECT_TRUE(engine().run.flags.quit);
  const std::optional<platform::WindowMessage> quit = engine().platform.messages->Take();
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->kind, platform::MessageKind::kQuit);
}

}  // namespace
}  // namespace qv
