/*
 * Runs engine start-up at two levels and checks the results, the state left behind and what the
 * user was shown. The in-process tests install a small game under "Game Folder" in a fixture,
 * damage or vary it, then call InitEngine or RunEngineProgram and read the engine's fields and the
 * fixture's transcript. The tests on EngineExecutableTest start the real program with a list of
 * environment settings and judge it by exit status, transcript, standard error and dumped frames.
 * In both, the game and any input files must be in place before the start, because start-up reads
 * them. A fixture's transcript also records the start of the compiler, which several tests filter
 * out.
 */
#include "engine/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "engine/main_loop.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "script/task_context.h"
#include "shell/shell_state.h"
#include "engine/layers.h"
#include "tests/core/engine_fixture.h"
#include "tests/engine/engine_executable.h"
#include "tests/support/private_runtime.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/image_files.h"

namespace qv {
namespace {

// Every hand-over of these tests happens in a runtime folder of their own.
[[maybe_unused]] ::testing::Environment* const kPrivateRuntime =
    ::testing::AddGlobalTestEnvironment(new test::PrivateRuntimeEnvironment);

namespace fs = std::filesystem;
namespace t = tools;

// Installs an intact game but does not start it, so a test can still add or change files before it
// calls Start. A test that starts the engine also shuts it down itself.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() { InstallGame(fixture_.root.Join("Game Folder")); }

  // Returns InitEngine's result unchanged; 0 means the engine is running. The default loader finds
  // the built-in companion libraries, and a test can pass another one to change that.
  int Start(std::vector<const char*> arguments = {"game"},
            companion::LibraryLoader loader = companion::BuiltinLibraryLoader()) {
    // The list is moved into a member before the options refer to it, so the strings' array
    // outlives this call. A second Start on the same fixture would replace it.
    arguments_ = std::move(arguments);
    StartupOptions options;
    options.arguments = arguments_;
    options.library_loader = std::move(loader);
    return InitEngine(engine(), options);
  }
  Engine& engine() { return fixture_.engine(); }
  // The transcript without the compiler's start.
  std::vector<std::string> Shown() {
    // Lines that name the compiler's program are dropped, so an empty result means that nothing
    // was shown apart from the compiler's start.
    std::vector<std::string> lines;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find("ZERuz.exe") == std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // Built before the constructor's body runs, which needs the fixture's root folder to install the
  // game into.
  test::EngineFixture fixture_{InstallEngineLayers};
  std::vector<const char*> arguments_;
};

TEST_F(StartupTest, KeepsTheCommandLineReadsSettingsAndBindsCompanions) {
  fixture_.root.WriteFile("Game Folder/qvcfg.dat", std::string(128, '\0'));
  // Ten entries go in: the program's name, eight arguments and one too many. The name is kept as
  // text 0 but not counted, so the count is 8, text 8 is "8" and "ninth" is dropped.
  ASSERT_EQ(Start({"./game", "-a", "b", "ゲーム", "4", "5", "6", "7", "8", "ninth"}), 0) << engine().core.errors.composed;
  const CoreState& core = engine().core;
  EXPECT_EQ(core.command_line.argument_count, 8);
  EXPECT_EQ(core.command_line.texts[0], "./game");
  // The engine keeps its command line in code page 932, so the UTF-8 argument must be converted
  // before the comparison.
  EXPECT_EQ(core.command_line.texts[3], *Utf8ToCp932("ゲーム"));
  EXPECT_EQ(core.command_line.texts[8], "8");
  EXPECT_TRUE(core.settings.file_found);
  EXPECT_EQ(core.system.os_code, 91);
  EXPECT_TRUE(core.companions.snappy_loaded);
  EXPECT_TRUE(core.companions.png_loaded);
  EXPECT_TRUE(core.companions.webp_available);
  EXPECT_TRUE(Shown().empty());
  ShutdownEngine(engine());
}

TEST_F(StartupTest, MissingArgumentsAreEmptyTexts) {
  // The default argument list holds the program's name alone, which gives a count of 0. Texts 1 to
  // 8 must still be readable, as empty strings.
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(engine().core.command_line.argument_count, 0);
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(engine().core.command_line.texts[i].empty());
  ShutdownEngine(engine());
}

TEST_F(StartupTest, ARunIsReadyAfterStartUp) {
  ASSERT_EQ(Start(), 0);
  ObjectTrees& trees = engine().core.objects;
  EXPECT_NE(FindObjectByPath(trees.cg.root(), "W0", FindMode::kGroup), nullptr);
  EXPECT_NE(FindObjectByPath(trees.sound.root(), "S0", FindMode::kGroup), nullptr);
  EXPECT_NE(FindObjectByPath(trees.menu.root(), "M0", FindMode::kGroup), nullptr);
  EXPECT_EQ(trees.cg_folder, "W0");
  // "SYSTEM" waits at "SYSTEM_START", and the group beside it has a context.
  const TaskContext* system = TaskContextOf(FindObjectByPath(trees.task.root(), "SYSTEM", FindMode::kLeaf));
  // The fields below are read through this pointer, so a missing task has to end the test here.
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->system_task);
  EXPECT_EQ(system->instruction_index, 1);
  ASSERT_NE(system->script, nullptr);
  EXPECT_NE(TaskContextOf(FindObjectByPath(trees.task.root(), "", FindMode::kGroup)), nullptr);
  // The main window's size, the output and the workers.
  EXPECT_EQ(engine().shell->screen.output, (ScreenSize{640, 480}));
  EXPECT_EQ(engine().shell->screen.client, (ScreenSize{640, 480}));
  EXPECT_EQ(engine().shell->screen.buffer.capacity, (ScreenSize{640, 480}));
  EXPECT_NE(engine().shell->screen.buffer.pixels, nullptr);
  EXPECT_GE(engine().worker_pool.worker_count(), 1);
  // The compositor's pixel routines and blend tables.
  EXPECT_NE(engine().render.blend_tables, nullptr);
  EXPECT_NE(engine().render.primitives.copy, nullptr);
  // InitEngine takes the lock for the game's folder but leaves the executable's instance lock
  // null; the RunEngineProgram tests further down deal with that second lock.
  EXPECT_NE(engine().run.startup.folder_lock, nullptr);
  EXPECT_EQ(engine().run.startup.instance_lock, nullptr);
  ShutdownEngine(engine());
  // Shutdown has to stop the workers that start-up created; at least one was running a few lines
  // above.
  EXPECT_TRUE(engine().worker_pool.stopped());
}

TEST(OutputSizeTest, AGameLargerThanTheDesktopIsShownAtHalfTheDesktop) {
  struct Case {
    int32_t game_w, game_h, desk_w, desk_h, out_w, out_h;
  };
  // A game that exceeds the desktop in either direction gets half the desktop, whatever its own
  // shape: 640x1000 on 1600x900 is too tall and becomes 800x450. A game exactly as large as the
  // desktop still fits and keeps its size, and so does 640x480 on the odd-sized 1601x901.
  for (const Case& c : {Case{1920, 1080, 1600, 900, 800, 450}, Case{1600, 900, 1600, 900, 1600, 900},
                        Case{640, 1000, 1600, 900, 800, 450}, Case{640, 480, 1601, 901, 640, 480}}) {
    const OutputSize size = OutputSizeFor(c.game_w, c.game_h, c.desk_w, c.desk_h);
    EXPECT_EQ(size.width, c.out_w) << c.game_w << "x" << c.game_h;
    EXPECT_EQ(size.height, c.out_h) << c.game_w << "x" << c.game_h;
  }
}

// Each step that stops start-up: its result, what the user was shown, and a
// shutdown that returns.
struct StopCase {
  const char* name;
  // Runs after the intact game is installed and before InitEngine, so the change it makes is what
  // start-up meets.
  std::function<void(test::EngineFixture&)> inject;
  std::vector<const char*> arguments;
  // In the table below, -1 goes with stops that leave the message queue empty, and 1 with stops
  // that also leave a close request in it.
  int result;
  const char* shown;  // a piece of the one transcript line shown, UTF-8; "" none
  bool close_requested;
};

// Builds a loader that fails for one library name and passes every other name to the built-in
// loader. The name must match exactly, including case. The pointer is captured, not the text, so
// the string has to outlive the loader; the callers pass literals.
companion::LibraryLoader Without(const char* hidden) {
  return [hidden](std::string_view name, companion::LoadError* error) -> const companion::CompanionLibrary* {
    if (name == hidden) {
      error->code = 2;
      error->text = "missing";
      return nullptr;
    }
    return companion::BuiltinLibraryLoader()(name, error);
  };
}

// Removing a file that does not exist is not an error here, so a wrong path leaves the game intact
// and shows up as a row whose start-up does not stop.
void Remove(test::EngineFixture& f, const std::string& relative) { fs::remove(f.root.Join("Game Folder/" + relative)); }

TEST(StartupStopTest, EveryStopStepReportsAndShutsDownCleanly) {
  // The pieces are searched for in JSON text, so the quote after the settings program's name
  // appears there with a backslash before it, which is why the literal needs three. That row also
  // passes "/QVCfg" in mixed case and expects "/qvcfg" to be handed on.
  const StopCase cases[] = {
      {"settings program", [](auto&) {}, {"game", "/QVCfg"}, -1, "エンジン設定.exe\\\" /qvcfg", false},
      {"library notices", [](auto&) {}, {"game", "/info"}, -1, R"("kind":"error","title":"License Information")",
       false},
      {"another copy in the folder",
       [](auto& f) {
         // Static because the lock must still be held when InitEngine runs, and by then this
         // lambda has returned. As a local it would be released at once and start-up would go
         // through.
         static std::unique_ptr<platform::InstanceLock> held;
         held = f.platform().locks->TryAcquire(f.engine().core.paths.folder_instance_name);
       },
       {"game"}, -1, "", false},
      {"no compiler", [](auto& f) { Remove(f, "system/ZERuz/ZERuz.exe"); }, {"game"}, -1, "License Information",
       false},
      {"compiler fails", [](auto& f) { f.root.WriteFile("Game Folder/system/ZERuz/mode.txt", "fail"); }, {"game"},
       -1, "", false},
      {"no project configuration", [](auto& f) { Remove(f, "qvbin/qvcfg.qbn"); }, {"game"}, -1, "qvcfg.qbn", false},
      {"game size out of range",
       [](auto& f) {
         // Only the width is changed before the files are built again, so the error must come from
         // the size check and not from a damaged file.
         t::GameData game = SmallGame();
         game.config.width = 100;
         t::WriteFilesToFolder(t::BuildGameFiles(game), f.root.Join("Game Folder"));
       },
       {"game"}, -1, "\"kind\":\"error\"", false},
      {"no SYSTEM_START",
       [](auto& f) {
         // The script is well formed but has a different label, so its file loads and only the
         // search for "SYSTEM_START" can fail. The message names qvl.qbn, unlike the two rows
         // below, which damage or remove the script file itself.
         t::GameData game = SmallGame();
         t::ScriptBuilder other;
         other.Label("ELSEWHERE").Cmd(0);
         game.scripts[0].script = other.Build();
         t::WriteFilesToFolder(t::BuildGameFiles(game), f.root.Join("Game Folder"));
       },
       {"game"}, 1, "qvl.qbn", true},
      {"first script missing", [](auto& f) { Remove(f, "qvbin/qvt00000.qbn"); }, {"game"}, 1, "qvt00000.qbn", true},
      {"first script damaged",
       [](auto& f) { f.root.WriteFile("Game Folder/qvbin/qvt00000.qbn", std::string(31, 'x')); }, {"game"}, 1,
       "qvt00000.qbn", true},
  };
  for (const StopCase& c : cases) {
    // Each row gets its own fixture and folder, so neither a transcript line nor a removed file
    // carries over to the next row.
    test::EngineFixture fixture{InstallEngineLayers};
    InstallGame(fixture.root.Join("Game Folder"));
    // One injection already reads the engine's folder instance name here, so the fixture must have
    // set the paths before InitEngine is called.
    c.inject(fixture);
    StartupOptions options;
    options.arguments = c.arguments;
    EXPECT_EQ(InitEngine(fixture.engine(), options), c.result) << c.name;
    std::vector<std::string> shown;
    for (const std::string& line : fixture.transcript()) {
      if (line.find("ZERuz.exe") == std::string::npos) shown.push_back(line);
    }
    if (*c.shown) {
      // Exactly one line is required, so a stop that reports twice fails as well as one that stays
      // silent.
      ASSERT_EQ(shown.size(), 1u) << c.name << ": " << shown.back();
      EXPECT_NE(shown[0].find(c.shown), std::string::npos) << c.name << ": " << shown[0];
    } else {
      EXPECT_TRUE(shown.empty()) << c.name << ": " << (shown.empty() ? "" : shown[0]);
    }
    EXPECT_EQ(fixture.platform().messages->HasMessage(), c.close_requested) << c.name;
    // Nothing was started that shutdown would wait for.
    EXPECT_EQ(fixture.engine().worker_pool.worker_count(), 0) << c.name;
    EXPECT_FALSE(fixture.engine().frame.game_thread.joinable()) << c.name;
    // Shutdown is called after a partial start too, and has to return although neither workers nor
    // a game thread exist.
    ShutdownEngine(fixture.engine());
  }
}

TEST(StartupStopTest, SnappyIsRequiredAndZlibIsNot) {
  const char* arguments[] = {"game"};
  {
    test::EngineFixture fixture{InstallEngineLayers};
    InstallGame(fixture.root.Join("Game Folder"));
    StartupOptions options;
    options.arguments = arguments;
    options.library_loader = Without("VUROD.DLL");
    EXPECT_EQ(InitEngine(fixture.engine(), options), -1);
    // The transcript is not filtered here. A single line therefore also proves that the compiler
    // was not started before the missing library stopped start-up.
    ASSERT_EQ(fixture.transcript().size(), 1u);
    EXPECT_NE(fixture.transcript()[0].find("VUROD.DLL エラーです。"), std::string::npos);
  }
  {
    test::EngineFixture fixture{InstallEngineLayers};
    InstallGame(fixture.root.Join("Game Folder"));
    StartupOptions options;
    options.arguments = arguments;
    options.library_loader = Without("VUDOZ.DLL");
    EXPECT_EQ(InitEngine(fixture.engine(), options), 0);
    // Start-up succeeds without this library, but the user is still told. The notice must be the
    // first line, ahead of anything else start-up shows.
    EXPECT_NE(fixture.transcript()[0].find("VUDOZ.DLL エラーです。"), std::string::npos);
    ShutdownEngine(fixture.engine());
  }
}

TEST(EngineProgramTest, ASecondCopyOfTheSameExecutableEndsAtOnce) {
  test::EngineFixture fixture{InstallEngineLayers};
  InstallGame(fixture.root.Join("Game Folder"));
  // The running copy holds the lock of the executable's instance name.
  auto first = fixture.platform().locks->TryAcquire(fixture.engine().core.paths.instance_name);
  // The pointer stays in scope to the end of the test, so the name is still taken while
  // RunEngineProgram tries to get it.
  ASSERT_NE(first, nullptr);
  // The extra argument makes the count below meaningful: had InitEngine run, the count would be 1
  // instead of 0.
  const char* arguments[] = {"game", "x"};
  StartupOptions options;
  options.arguments = arguments;
  EXPECT_EQ(RunEngineProgram(fixture.engine(), options), 0);
  EXPECT_EQ(fixture.engine().core.command_line.argument_count, 0);  // start-up never began
  EXPECT_TRUE(fixture.transcript().empty());
  EXPECT_EQ(fixture.engine().run.startup.startup_lock, nullptr);  // released for the next copy
}

TEST(EngineProgramTest, ARestartStartsTheExecutableByItsHostPath) {
  test::EngineFixture fixture{InstallEngineLayers};
  InstallGame(fixture.root.Join("Game Folder"));
  // The headless windows keep posting into the queue they were made with.
  const std::unique_ptr<platform::MessageQueue> windows_queue =
      std::exchange(fixture.platform().messages, platform::CreateNullMessageQueue(3));
  // Set before the run, so the request has to survive start-up and be acted on once the loop has
  // ended. The null queue made with 3 ends that loop, which the frame counter confirms.
  fixture.engine().run.flags.restart = true;
  const char* arguments[] = {"game"};
  StartupOptions options;
  options.arguments = arguments;
  // A real program file, so that the look for an appended game finds none.
  fs::copy_file(QV_ENGINE_EXECUTABLE, fixture.root.Join("Game Folder/Game"), fs::copy_options::overwrite_existing);
  options.host_executable = fixture.root.Join("Game Folder/Game");
  EXPECT_EQ(RunEngineProgram(fixture.engine(), options), 0);
  EXPECT_EQ(fixture.engine().frame.frame_counter, 3u);
  const auto lines = fixture.transcript();
  ASSERT_FALSE(lines.empty());
  // The host's path keeps its capitals; the engine's own form would not.
  EXPECT_NE(lines.back().find("Game Folder/Game"), std::string::npos) << lines.back();
  // The locks are free for the new copy.
  EXPECT_NE(fixture.platform().locks->TryAcquire(fixture.engine().core.paths.instance_name), nullptr);
  // The folder's lock is separate from the executable's and must be free too, or the new copy
  // would stop as a second one in the same folder. The lock taken by this probe is a temporary and
  // is released at the end of the statement.
  EXPECT_NE(fixture.platform().locks->TryAcquire(fixture.engine().core.paths.folder_instance_name), nullptr);
}

// ---- The engine executable ------------------------------------------------

TEST_F(EngineExecutableTest, RunsAGameAppendedToACopyOfTheEngine) {
  const std::string copy = folder.Join("ゲーム/game");
  WriteEngineWithGame(copy);

  // Nothing beside it: no compiler, no loose tables. It starts from itself,
  // runs its frames and closes without a word.
  EXPECT_EQ(RunEngine(Environment(), {}, copy), 0);
  EXPECT_EQ(Transcript(), "");
  // The plain engine in the same folder finds no game there.
  fs::remove(copy);
  EXPECT_EQ(RunEngine(Environment()), 1);
  EXPECT_NE(Transcript(), "");
}

TEST_F(EngineExecutableTest, RunsAGameInDevelopmentModeUntilTheFrameLimit) {
  InstallGame(folder.Join("ゲーム"));
  EXPECT_EQ(RunEngine(Environment()), 0);
  const std::string transcript = Transcript();
  // The compiler was started; the script ran off the end of its file (no
  // command of the test game yields), which is reported, and the frames ran
  // on until the limit closed the window.
  EXPECT_NE(transcript.find("ZERuz.exe"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("#900000"), std::string::npos) << transcript;
}

TEST_F(EngineExecutableTest, RunsAGameThreadGameAndClosesIt) {
  t::GameData game = SmallGame();
  game.config.game_thread_mode = 1;
  InstallGame(folder.Join("ゲーム"), game);
  // The argument is the frame limit that closes the window. An exit status of 0 shows that the
  // game thread did not keep the process from ending.
  EXPECT_EQ(RunEngine(Environment("300")), 0);
  EXPECT_NE(Transcript().find("ZERuz.exe"), std::string::npos);
}

TEST_F(EngineExecutableTest, QvScriptKeyNamesTheKeyOfTheScriptFiles) {
  t::GameData game = SmallGame();
  // The same four bytes are given to the engine below as hexadecimal text, two digits a byte in
  // this order, with letters in either case.
  game.key = {0x01, 0x02, 0xA3, 0xF4};
  InstallGame(folder.Join("ゲーム"), game);
  std::vector<std::string> environment = Environment();
  environment.push_back("QV_SCRIPT_KEY=0102a3F4");
  EXPECT_EQ(RunEngine(environment), 0);
  EXPECT_NE(Transcript().find("#900000"), std::string::npos) << Transcript();  // the script ran
  // Without this, "#900000" from the first run could still be found by the check that the second
  // run never reached the script.
  fs::remove(folder.Join("transcript.jsonl"));
  // With the default key the first script is damaged: start-up stops.
  EXPECT_EQ(RunEngine(Environment()), 1);
  EXPECT_NE(Transcript().find("qvt00000.qbn"), std::string::npos) << Transcript();
  EXPECT_EQ(Transcript().find("#900000"), std::string::npos);
  // The last entry is the key added above, so this replaces it and does not add a second one. A
  // value that is not hexadecimal ends the program with 1.
  environment.back() = "QV_SCRIPT_KEY=xyz";
  EXPECT_EQ(RunEngine(environment), 1);
}

TEST_F(EngineExecutableTest, TheSwitchesEndTheProgram) {
  InstallGame(folder.Join("ゲーム"));
  // InitEngine returns -1 for both switches in the stop table above, yet the program as a whole
  // reports success, since it did what was asked.
  EXPECT_EQ(RunEngine(Environment(), {"/info"}), 0);
  EXPECT_NE(Transcript().find("License Information"), std::string::npos);
  EXPECT_EQ(RunEngine(Environment(), {"/qvcfg"}), 0);
  EXPECT_NE(Transcript().find("/qvcfg"), std::string::npos);
  EXPECT_EQ(Transcript().find("ZERuz.exe"), std::string::npos);
}

// ---- The user's events (QV_EVENTS) against the close modes -------------------

// A game whose main window takes `close_mode`, then idles a frame at a time.
t::GameData CloseModeGame(int64_t close_mode) {
  t::GameData game = SmallGame();
  t::ScriptBuilder start;
  start.Label("SYSTEM_START");
  start.Cmd(t::kCmdWindow).Arg("window", t::Expr::Int(0)).Arg("close_mode", t::Expr::Int(close_mode));
  // The wait gives control back once a frame and the jump keeps the script from running off its
  // end, so the run lasts until it is closed or reaches the frame limit.
  start.Label("IDLE").Wait(1).Jump("IDLE");
  game.scripts = {{"start.txt", 0, start.Build()}};
  return game;
}

// The number of the last frame step whose picture QV_DUMP_FRAMES wrote
// (every drawn frame presents the main window).
int LastDumpedFrame(const std::string& folder) {
  // Directory entries come in no fixed order, hence the maximum. A stem with leading zeros still
  // parses as its number, but a name that does not start with one makes stoi throw, so the folder
  // must hold frame dumps alone. An empty folder gives 0.
  int last = 0;
  for (const auto& entry : fs::directory_iterator(folder)) last = std::max(last, std::stoi(entry.path().stem()));
  return last;
}

TEST_F(EngineExecutableTest, TheCloseBoxFollowsTheCloseModeAndTheScriptedAnswer) {
  // A line holds the frame and then the event. The file lies outside the game's folder, so the
  // clearing at the start of each case leaves it alone.
  folder.WriteFile("events.txt", "# the user clicks the close box at frame 5\n5 close\n");
  struct Case {
    const char* name;
    int64_t close_mode;
    const char* answers;
    bool closes;
    const char* box_answer;  // nullptr: no question
  };
  const Case cases[] = {
      {"0: the script decides", 0, "", false, nullptr},
      {"1 and no: nothing changes", 1, "no", false, "\"answer\":\"no\""},
      {"1 and yes: the run ends", 1, "yes", true, "\"answer\":\"yes\""},
      {"2: the run ends without a question", 2, "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game = folder.Join(game_folder);
    // Leftovers would falsify the next case: the first one dumps frames up to 60, and a later run
    // that closes at frame 5 would then seem to have reached 60.
    fs::remove_all(game);
    fs::remove_all(folder.Join("frames"));
    fs::remove(folder.Join("transcript.jsonl"));
    fs::create_directories(folder.Join("frames"));
    InstallGame(game, CloseModeGame(c.close_mode));
    std::vector<std::string> environment = Environment("60");
    environment.push_back("QV_EVENTS=" + folder.Join("events.txt"));
    environment.push_back("QV_ANSWERS=" + std::string(c.answers));
    environment.push_back("QV_DUMP_FRAMES=" + folder.Join("frames"));
    // The status is 0 both when the close box ends the run and when the frame limit does, so the
    // last dumped frame has to tell the two apart.
    ASSERT_EQ(RunEngine(environment), 0);
    const int last = LastDumpedFrame(folder.Join("frames"));
    if (c.closes) {
      // The click comes at frame 5, and one more frame may still be drawn before the run ends.
      EXPECT_LE(last, 6);
    } else {
      EXPECT_EQ(last, 60);
    }
    const std::string transcript = Transcript();
    const size_t question = transcript.find("終了します。よろしいですか？");
    EXPECT_EQ(question != std::string::npos, c.box_answer != nullptr) << transcript;
    if (c.box_answer != nullptr) {
      // The search starts at the question, so an answer recorded earlier in the transcript cannot
      // satisfy it.
      EXPECT_NE(transcript.find(c.box_answer, question), std::string::npos) << transcript;
    }
  }
}

// In development mode an image or sound name that finds no file is said on
// the standard error, one line a load, with the extensions tried; the script
// goes on as without the line. A released game says nothing.
TEST_F(EngineExecutableTest, ADevelopmentRunNamesTheImagesAndSoundsItFindsNowhere) {
  t::GameData game = SmallGame();
  // Asked for below as "cg/Here". The match has to bridge the slash, the capital and the missing
  // extension, and this image must not appear in the expected errors.
  game.extra_files["cg\\here.bmp"] = t::WriteBmp(t::ImagePixels(4, 4, 0, 0, 255));
  t::ScriptBuilder start;
  start.Label("SYSTEM_START");
  // Appends to the builder by reference, so the calls have to come before the script is built.
  auto cg = [&start](const char* name, const char* file, int priority) {
    start.Cmd(t::kCmdCg).Arg("name", t::Expr::Str(name)).Arg("file", t::Expr::Str(file)).Arg("priority",
                                                                                            t::Expr::Int(priority));
  };
  // The three images cover a name that is found, a name without an extension, whose message lists
  // those tried, and a name with its own extension, whose message lists none.
  cg("a", "cg/Here", 1);
  cg("b", "cg/Hear", 2);
  cg("c", "cg\\gone.png", 3);
  start.Cmd(t::kCmdSound).Arg("path", t::Expr::Str("music")).Arg("file", t::Expr::Str("sound/theme"));
  start.Label("IDLE").Wait(1).Jump("IDLE");
  game.scripts = {{"start.txt", 0, start.Build()}};
  const std::string development =
      "qvengine: image \"cg/Hear\" is not among the game's files (tried .png .bmp .jpg .gif .psb .webp); the CG is "
      "left empty\n"
      "qvengine: image \"cg\\gone.png\" is not among the game's files; the CG is left empty\n"
      "qvengine: sound \"sound/theme\" is not among the game's files (tried .ogg .wav); nothing is loaded\n";
  struct Case {
    const char* name;
    bool released;
    std::string errors;
  };
  for (const Case& c : {Case{"development", false, development}, Case{"released", true, ""}}) {
    // Each case works in a folder named after it, so the second run cannot pick up the first one's
    // game.
    game_folder = c.name;
    if (c.released) {
      WriteEngineWithGame(folder.Join(game_folder + "/game"), game);
    } else {
      InstallGame(folder.Join(game_folder), game);
    }
    const std::string errors = folder.Join(game_folder + "-stderr.txt");
    // The released game is the engine copy with the game appended, so that copy is the program to
    // run; the development case runs the plain engine.
    const std::string program = c.released ? folder.Join(game_folder + "/game") : QV_ENGINE_EXECUTABLE;
    EXPECT_EQ(RunEngine(Environment("3"), {}, program, errors), 0) << c.name << ": " << Transcript();
    const std::vector<uint8_t> bytes = folder.ReadFile(game_folder + "-stderr.txt");
    // The whole stream is compared, so an extra line, a repeated one or a different order fails
    // too.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.errors) << c.name;
  }
}

TEST_F(EngineExecutableTest, ABadEventsLineStopsStartUpWithItsFileAndLine) {
  InstallGame(folder.Join("ゲーム"));
  folder.WriteFile("events.txt", "1 focus out\n\n# fine so far\n2 jump 3\n");
  std::vector<std::string> environment = Environment();
  environment.push_back("QV_EVENTS=" + folder.Join("events.txt"));
  const std::string errors = folder.Join("stderr.txt");
  EXPECT_EQ(RunEngine(environment, {}, QV_ENGINE_EXECUTABLE, errors), 1);
  const std::vector<uint8_t> bytes = folder.ReadFile("stderr.txt");
  const std::string message(bytes.begin(), bytes.end());
  EXPECT_NE(message.find(folder.Join("events.txt") + " line 4: unknown event \"jump\""), std::string::npos) << message;
  // Nothing ran: the compiler was never started.
  EXPECT_EQ(Transcript().find("ZERuz.exe"), std::string::npos);
  // A missing events file also stops the program with 1; it is not taken as an empty list of
  // events.
  environment.back() = "QV_EVENTS=" + folder.Join("missing.txt");
  EXPECT_EQ(RunEngine(environment, {}, QV_ENGINE_EXECUTABLE, errors), 1);
}

TEST_F(EngineExecutableTest, AnUnavailablePlatformIsRefused) {
  // The environment is written out in full here, so the unknown platform name is not mixed with
  // the fixture's usual settings.
  EXPECT_EQ(RunEngine({"QV_PLATFORM=nonesuch", "QV_GAME_DIR=" + folder.path()}), 1);
}

}  // namespace
}  // namespace qv
