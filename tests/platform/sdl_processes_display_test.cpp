// The SDL back end's processes in a real run: the error dialog's editor
// button opens the user's editor ($VISUAL, else $EDITOR), a command line
// starts its program, a watched program runs and is waited for, and with a
// transcript file every request is recorded as well. The programs are
// stand-in shell scripts that leave files behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "platform/shared_memory.h"
#include "platform/posix/posix_processes.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using Words = std::vector<std::string>;

class SdlProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  }

  std::unique_ptr<Platform> MakeSdlPlatform(const std::string& transcript_path = "") {
    PlatformOptions options;
    options.backend = Backend::kSdl;
    options.transcript_path = transcript_path;
    std::string error;
    std::unique_ptr<Platform> platform = CreatePlatform(options, &error);
    EXPECT_NE(platform, nullptr) << error;
    EXPECT_TRUE(platform == nullptr || platform->backend == Backend::kSdl);
    return platform;
  }

  std::string Written(const std::string& relative) {
    const std::vector<uint8_t> bytes = temp_.ReadFile(relative);
    return std::string(bytes.begin(), bytes.end());
  }

  qv::test::TempFolder temp_;
};

TEST_F(SdlProcessesTest, TheEditorButtonOpensTheUsersEditor) {
  struct Case {
    const char* name;
    bool visual;  // the stand-in editor is $VISUAL, else $EDITOR
  };
  for (const Case c : {Case{"VISUAL", true}, Case{"EDITOR", false}}) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string("opened-") + c.name;
    const std::string editor = test::WriteScript(temp_, std::string("editors/") + c.name + " editor",
                                                 test::WriteArgumentsLine(temp_.Join(out)));
    test::ScopedEnvironment environment;
    environment.Set("VISUAL", c.visual ? std::optional<std::string>(editor) : std::nullopt);
    // $VISUAL wins over an $EDITOR that would open nothing.
    environment.Set("EDITOR", c.visual ? std::optional<std::string>("/nonexistent/editor") : editor);
    std::unique_ptr<Platform> platform = MakeSdlPlatform();
    ASSERT_NE(platform, nullptr);

    // As the error dialog's button asks: the editor, its line-jump option,
    // the script's host path.
    const std::string script = temp_.Join("Game Folder/start up.txt");
    const std::optional<std::string> named = platform->processes->TextEditorFor(script);
    ASSERT_EQ(named, editor);
    ASSERT_TRUE(platform->processes->LaunchProgram(Words{*named, "/jl=40", script}));
    ASSERT_TRUE(test::WaitForFile(temp_, out));
    EXPECT_EQ(Written(out), "/jl=40\n" + script + "\n");
  }
}

TEST_F(SdlProcessesTest, ACommandLineStartsItsProgram) {
  std::unique_ptr<Platform> platform = MakeSdlPlatform();
  ASSERT_NE(platform, nullptr);
  test::WriteScript(temp_, "Tools/Touch It.sh", ": > \"$1\"\n");
  // The engine's form: an engine path of any letter case, quoted.
  const std::string program = FileSystem::ToEnginePath(temp_.Join("TOOLS/touch it.SH")).value();
  ASSERT_TRUE(platform->processes->Launch("\"" + program + "\" \"" + temp_.Join("touched") + "\""));
  EXPECT_TRUE(test::WaitForFile(temp_, "touched"));
  EXPECT_FALSE(platform->processes->Launch("\"" + program + ".missing\""));
}

TEST_F(SdlProcessesTest, AWatchedProgramRunsAndTheBlocksAreTheHosts) {
  std::unique_ptr<Platform> platform = MakeSdlPlatform();
  ASSERT_NE(platform, nullptr);
  const std::string program = test::WriteScript(temp_, "compiler.sh", ": > \"$1\"\n");
  std::unique_ptr<WatchedProcess> child = platform->processes->StartWatched(Words{program, temp_.Join("done")});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(test::Eventually([&] { return child->HasEnded(); }));
  EXPECT_TRUE(temp_.Exists("done"));

  // The compiler's hand-over in small: another process writes into a block
  // the engine made, opening it by its name.
  const std::string block = "sdl-processes-" + std::to_string(getpid());
  std::unique_ptr<SharedRegion> region = platform->shared_memory->Open(block, 64);
  ASSERT_NE(region, nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::unique_ptr<SharedRegion> view = CreatePosixSharedMemory()->Open(block, 64);
    if (view) std::memcpy(view->data(), "compiled", 8);
    _exit(view ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(region->data()), 8), "compiled");
}

TEST_F(SdlProcessesTest, RequestsAreRecordedOnlyWithATranscriptFile) {
  const std::string program = test::WriteScript(temp_, "mark.sh", ": > \"$1\"\n");
  const Words first = {program, temp_.Join("first")};
  {
    std::unique_ptr<Platform> platform = MakeSdlPlatform(temp_.Join("transcript.jsonl"));
    ASSERT_NE(platform, nullptr);
    ASSERT_TRUE(platform->processes->LaunchProgram(first));
    EXPECT_TRUE(test::WaitForFile(temp_, "first"));  // recorded and really started
  }
  EXPECT_EQ(Written("transcript.jsonl"),
            "{\"kind\":\"process\",\"command\":" + JsonQuote(QuoteCommandLine(first)) + "}\n");

  std::unique_ptr<Platform> quiet = MakeSdlPlatform();
  ASSERT_NE(quiet, nullptr);
  ASSERT_TRUE(quiet->processes->LaunchProgram(Words{program, temp_.Join("second")}));
  EXPECT_TRUE(test::WaitForFile(temp_, "second"));
  EXPECT_TRUE(quiet->transcript->Lines().empty());
}

}  // namespace
}  // namespace qv::platform
