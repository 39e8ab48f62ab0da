// How a run of the engine executable ends, as a terminal or a script sees
// it: the exit status, and the one line on the standard error that says
// why start-up stopped or the run ended through an error.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_executable.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using t::Expr;

// The user a run drops to for a folder that root could write anyway.
constexpr char kUnprivilegedUser[] = "nobody";
constexpr char kSetpriv[] = "/usr/bin/setpriv";

// A release game packed into `folder`/data.qpf: "SYSTEM" runs `system`,
// then idles until the frame limit.
void InstallPackedGame(const test::TempFolder& temp, const std::string& folder,
                       const std::function<void(t::ScriptBuilder&)>& system) {
  t::GameData game = SystemThenIdleGame("exit status", system);
  game.messages = {{101310, "#101310 %s %s %d"}, {102140, "#102140 [%s] [%s] %d"}};
  temp.WriteFile(folder + "/data.qpf", t::PackGameFiles(game));
}

struct EngineEnd {
  int status = -1;
  std::string errors;
};

class ExitStatusTest : public ::testing::Test {
 public:
  // Runs the engine on `game` (below the temporary folder), as `user` when
  // given (through setpriv, which the test may only use as root).
  EngineEnd RunOn(const std::string& game, const char* user = nullptr) {
    std::error_code ignored;
    fs::remove(folder_.Join("out/stderr.txt"), ignored);
    // Fresh locks, which the run's user may take.
    fs::remove_all(folder_.Join("out/locks"));
    fs::create_directories(folder_.Join("out/locks"));
    fs::permissions(folder_.Join("out/locks"), fs::perms::all);
    test::ProcessOptions options;
    options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder_.Join(game),
                           "QV_TRANSCRIPT=" + folder_.Join("out/transcript.jsonl"),
                           "QV_LOCK_DIR=" + folder_.Join("out/locks")};
    options.standard_error = folder_.Join("out/stderr.txt");
    options.time_limit = std::chrono::seconds(60);
    std::string program = QV_ENGINE_EXECUTABLE;
    if (user != nullptr) {
      const passwd* entry = getpwnam(user);
      if (entry == nullptr) return {};
      options.arguments = {"--reuid=" + std::to_string(entry->pw_uid), "--regid=" + std::to_string(entry->pw_gid),
                           "--clear-groups", "--", program};
      program = kSetpriv;
    }
    EngineEnd run;
    run.status = test::RunProcess(program, options).exit_status.value_or(-1);
    const std::vector<uint8_t> bytes = folder_.ReadFile("out/stderr.txt");
    run.errors.assign(bytes.begin(), bytes.end());
    return run;
  }

  void SetUp() override {
    // Everyone may pass through the folder and write the run's outputs:
    // one case runs as an unprivileged user.
    fs::permissions(folder_.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::create_directories(folder_.Join("out"));
    fs::permissions(folder_.Join("out"), fs::perms::all);
  }

  test::TempFolder folder_;
};

// Whether a run as `kUnprivilegedUser` can be made: root drops to it, any
// other user already is unprivileged.
bool CanRunUnprivileged() {
  if (geteuid() != 0) return true;
  return access(kSetpriv, X_OK) == 0 && getpwnam(kUnprivilegedUser) != nullptr;
}

TEST_F(ExitStatusTest, EachEndHasItsStatusAndFailuresTheirLine) {
  const std::string missing = folder_.Join("missing");
  const struct Case {
    const char* name;
    std::function<void(ExitStatusTest&)> prepare;
    bool unprivileged;
    int status;
    std::vector<std::string> lines;  // each a part of a line of the standard error
  } cases[] = {
      {"a missing game folder", [](ExitStatusTest&) {}, false, 1,
       {"qvengine: the game folder " + missing + " cannot be read", "qvengine: error 104010: ["}},
      {"an empty game folder", [](ExitStatusTest& test) { fs::create_directories(test.folder_.Join("game")); },
       false, 1,
       {"qvengine: no game data in " + folder_.Join("game") + ": looked for the project table qvbin/qvcfg.qbn"}},
      {"a damaged pack",
       [](ExitStatusTest& test) { test.folder_.WriteFile("game/data.qpf", std::string(4096, 'x')); }, false, 1,
       {"qvengine: error 104120: パックファイル仕様が現在の仕様と一致しません。 ["}},
      {"a script error ends the run",
       [](ExitStatusTest& test) {
         InstallPackedGame(test.folder_, "game", [](t::ScriptBuilder& s) {
           s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("close_mode", Expr::Int(7));
         });
       },
       false, 2, {"qvengine: error 101310: [対象ファイル] start.txt [場所]", "#101310"}},
      {"a save into a folder that cannot be written",
       [](ExitStatusTest& test) {
         InstallPackedGame(test.folder_, "game", [](t::ScriptBuilder& s) {
           s.Cmd(t::kCmdSaveData).Arg("file", Expr::Str("slot")).Arg("record", Expr::Int(1)).Arg("variable",
                                                                                                  Expr::Ref(1000));
         });
         fs::permissions(test.folder_.Join("game"), fs::perms::owner_read | fs::perms::owner_exec |
                                                        fs::perms::group_read | fs::perms::group_exec |
                                                        fs::perms::others_read | fs::perms::others_exec);
       },
       true, 2, {"qvengine: error 102140: [対象ファイル] start.txt", "#102140 [SAVE] [save\\slot.sd]"}},
      {"a normal end", [](ExitStatusTest& test) { InstallPackedGame(test.folder_, "game", [](t::ScriptBuilder&) {}); },
       false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::exists(folder_.Join("game"))) fs::permissions(folder_.Join("game"), fs::perms::owner_all);
    fs::remove_all(folder_.Join("game"));
    if (c.unprivileged && !CanRunUnprivileged()) {
      std::printf("[  SKIPPED ] %s: no unprivileged user to run as\n", c.name);
      continue;
    }
    c.prepare(*this);
    const EngineEnd run = RunOn(c.name == std::string("a missing game folder") ? "missing" : "game",
                          c.unprivileged && geteuid() == 0 ? kUnprivilegedUser : nullptr);
    EXPECT_EQ(run.status, c.status) << run.errors;
    if (c.lines.empty()) {
      EXPECT_EQ(run.errors, "");
    } else {
      // Whole lines say it.
      EXPECT_TRUE(!run.errors.empty() && run.errors.back() == '\n') << run.errors;
    }
    for (const std::string& line : c.lines) EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
  }
  if (fs::exists(folder_.Join("game"))) fs::permissions(folder_.Join("game"), fs::perms::owner_all);
}

}  // namespace
}  // namespace qv
