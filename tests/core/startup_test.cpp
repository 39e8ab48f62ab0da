/*
 * Tests engine start-up at two levels: InitEngine inside the test process on an EngineFixture, and
 * the built executable as a child process through RunEngine. The in-process tests read the outcome
 * from the engine's core state and from the fixture's transcript, which records shown messages and
 * started processes as lines of JSON. InitEngine returns 0 when the engine may go on, and -1 when
 * a switch or a missing library ends the start-up. The child tests pass their settings in QV_
 * environment variables and judge by the exit status.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "core/object_tree.h"
#include "tests/core/engine_fixture.h"

extern char** environ;

namespace qv {
namespace {

TEST(StartupTest, KeepsTheCommandLineReadsSettingsAndBindsCompanions) {
  test::EngineFixture fixture;
  fixture.root.WriteFile("Game Folder/qvcfg.dat", std::string(128, '\0'));
  const char* arguments[] = {"./game", "-a", "b", "ゲーム", "4", "5", "6", "7", "8", "ninth"};
  StartupOptions options;
  options.arguments = arguments;
  ASSERT_EQ(InitEngine(fixture.engine(), options), 0);

  const CoreState& core = fixture.engine().core;
  // Nine arguments follow the program name but eight are kept: they fill texts[1] to texts[8], and
  // "ninth" is dropped.
  EXPECT_EQ(core.command_line.argument_count, 8);
  EXPECT_EQ(core.command_line.texts[0], "./game");
  EXPECT_EQ(core.command_line.texts[3], *Utf8ToCp932("ゲーム"));
  EXPECT_EQ(core.command_line.texts[8], "8");
  EXPECT_TRUE(core.settings.file_found);
  EXPECT_EQ(core.system.os_code, 91);
  EXPECT_TRUE(core.companions.snappy_loaded);
  EXPECT_TRUE(fixture.transcript().empty());
}

TEST(StartupTest, MissingArgumentsAreEmptyTexts) {
  test::EngineFixture fixture;
  const char* arguments[] = {"game"};
  StartupOptions options;
  options.arguments = arguments;
  ASSERT_EQ(InitEngine(fixture.engine(), options), 0);
  EXPECT_EQ(fixture.engine().core.command_line.argument_count, 0);
  // Slots past the count hold empty texts, so reading one of 1 to 8 needs no check of the count
  // first.
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(fixture.engine().core.command_line.texts[i].empty());
}

TEST(StartupTest, MakesTheFourObjectTrees) {
  test::EngineFixture fixture;
  const char* arguments[] = {"game"};
  StartupOptions options;
  options.arguments = arguments;
  ASSERT_EQ(InitEngine(fixture.engine(), options), 0);
  ObjectTrees& trees = fixture.engine().core.objects;
  EXPECT_NE(FindObjectByPath(trees.cg.root(), "W0", FindMode::kGroup), nullptr);
  EXPECT_NE(FindObjectByPath(trees.sound.root(), "S0", FindMode::kGroup), nullptr);
  EXPECT_NE(FindObjectByPath(trees.menu.root(), "M0", FindMode::kGroup), nullptr);
  EXPECT_EQ(trees.cg_folder, "W0");
}

TEST(StartupTest, SwitchesOfTheFirstArgumentEndTheStartUp) {
  {
    // The settings program is started, whatever the letter case.
    test::EngineFixture fixture;
    const char* arguments[] = {"game", "/QVCfg"};
    StartupOptions options;
    options.arguments = arguments;
    EXPECT_EQ(InitEngine(fixture.engine(), options), -1);
    EXPECT_EQ(fixture.transcript(),
              std::vector<std::string>{R"({"kind":"process","command":"\"エンジン設定.exe\" /qvcfg"})"});
    // The switch ends the start-up before the companion library is bound, so this flag is still
    // false.
    EXPECT_FALSE(fixture.engine().core.companions.snappy_loaded);
  }
  {
    // The notices of the outside libraries, under their own title.
    test::EngineFixture fixture;
    const char* arguments[] = {"game", "/info"};
    StartupOptions options;
    options.arguments = arguments;
    EXPECT_EQ(InitEngine(fixture.engine(), options), -1);
    const auto lines = fixture.transcript();
    // A wrong count must stop the test here, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("kind":"error","title":"License Information")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("zlib"), std::string::npos);
    EXPECT_TRUE(fixture.engine().run_flags.quit);
  }
}

TEST(StartupTest, StopsWithoutTheSnappyLibraryButNotWithoutZlib) {
  // Makes a loader that fails for one name and hands the others to the built-in loader. The inner
  // lambda outlives this call, so it holds the pointer by value; the pointer stays good because
  // the callers pass string literals. On failure the error is filled in before null is returned.
  const auto without = [](const char* hidden) {
    return [hidden](std::string_view name, companion::LoadError* error) -> const companion::CompanionLibrary* {
      if (name == hidden) {
        error->code = 2;
        error->text = "missing";
        return nullptr;
      }
      return companion::BuiltinLibraryLoader()(name, error);
    };
  };
  const char* arguments[] = {"game"};
  {
    test::EngineFixture fixture;
    StartupOptions options{arguments, without("VUROD.DLL")};
    EXPECT_EQ(InitEngine(fixture.engine(), options), -1);
    ASSERT_EQ(fixture.transcript().size(), 1u);
    EXPECT_NE(fixture.transcript()[0].find("VUROD.DLL エラーです。"), std::string::npos);
  }
  {
    test::EngineFixture fixture;
    StartupOptions options{arguments, without("VUDOZ.DLL")};
    // The missing library is still reported with one line, yet start-up goes on and returns 0.
    EXPECT_EQ(InitEngine(fixture.engine(), options), 0);
    EXPECT_EQ(fixture.transcript().size(), 1u);
  }
}

// Runs the engine executable with `environment` added; returns its exit status.
int RunEngine(const std::vector<std::string>& environment) {
  // The child gets this process's environment without its QV_ variables, so settings from the
  // shell that runs the tests cannot change the result. The caller's own are added after that.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("QV_", 0) != 0) variables.emplace_back(*entry);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // envp points into the strings, so it is filled once the vector has stopped growing; a later
  // insert could move them and leave the pointers dangling. The null after the last entry is how
  // posix_spawn finds the end of the list.
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = QV_ENGINE_EXECUTABLE;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, as does a failed spawn. Exit statuses run from 0 to 255,
  // so neither can pass for an expected 0 or 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StartupTest, TheEngineExecutableStartsHeadlessAndExitsCleanly) {
  test::TempFolder folder;
  folder.WriteFile("ゲーム/QVCFG.DAT", std::string(128, '\0'));
  const std::string transcript = folder.Join("transcript.jsonl");
  // The transcript and the lock folder lie in the temporary folder, so this run shares neither
  // with another one.
  EXPECT_EQ(RunEngine({"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_GAME_DIR=" + folder.Join("ゲーム"),
                       "QV_TRANSCRIPT=" + transcript, "QV_LOCK_DIR=" + folder.Join("locks")}),
            0);
  // Nothing went wrong, so nothing was shown.
  EXPECT_TRUE(folder.ReadFile("transcript.jsonl").empty());
}

TEST(StartupTest, AnUnavailablePlatformIsRefused) {
  test::TempFolder folder;
  // Status 1 shows that the engine itself ran and refused; had it not started, RunEngine would
  // give -1.
  EXPECT_EQ(RunEngine({"QV_PLATFORM=nonesuch", "QV_GAME_DIR=" + folder.path()}), 1);
}

}  // namespace
}  // namespace qv
