// The programs the engine waits for (the script compiler): started with
// exactly their arguments, watched without blocking, stopped when asked or
// when released, always reaped; and started on every back end, the
// headless one too.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/null/null_platform.h"
#include "platform/posix/child_process.h"
#include "platform/posix/posix_processes.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using Words = std::vector<std::string>;

// An ended and reaped process is gone; a zombie would still answer.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class ChildProcessTest : public ::testing::Test {
 protected:
  // A script that writes its process id to "pid" (after `first`, before
  // `then`), so that the test can see the process itself.
  std::string PidScript(const std::string& first, const std::string& then) {
    const std::string pid = temp_.Join("pid");
    return test::WriteScript(temp_, "child.sh",
                             first + "echo $$ > '" + pid + ".part' && mv '" + pid + ".part' '" + pid + "'\n" + then);
  }
  pid_t WrittenPid() {
    if (!test::WaitForFile(temp_, "pid")) return -1;
    const std::vector<uint8_t> text = temp_.ReadFile("pid");
    return static_cast<pid_t>(std::stol(std::string(text.begin(), text.end())));
  }

  qv::test::TempFolder temp_;
};

TEST_F(ChildProcessTest, AnEndedProgramIsReportedAndReaped) {
  const std::string script = PidScript("", test::WriteArgumentsLine(temp_.Join("out")));
  std::unique_ptr<WatchedProcess> child = StartChildProcess(Words{script, "two words", "$HOME", "a\"b"});
  ASSERT_NE(child, nullptr);
  const pid_t pid = WrittenPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(test::Eventually([&] { return child->HasEnded(); }));
  EXPECT_TRUE(Gone(pid));
  EXPECT_TRUE(child->HasEnded());  // and stays ended
  const std::vector<uint8_t> written = temp_.ReadFile("out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "two words\n$HOME\na\"b\n");
}

TEST_F(ChildProcessTest, StoppingEndsARunningProgram) {
  struct Case {
    const char* name;
    const char* first;  // before the process id is written
  };
  // A program that ignores the polite request is ended all the same.
  const Case cases[] = {{"polite", ""}, {"ignores SIGTERM", "trap '' TERM\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(temp_.Join("pid").c_str());
    std::unique_ptr<WatchedProcess> child = StartChildProcess(Words{PidScript(c.first, "exec sleep 60\n")});
    ASSERT_NE(child, nullptr);
    const pid_t pid = WrittenPid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(child->HasEnded());
    child->Stop();
    EXPECT_TRUE(Gone(pid));
    EXPECT_TRUE(child->HasEnded());
    child->Stop();  // once ended, nothing more to do
  }
}

TEST_F(ChildProcessTest, ReleasingARunningProgramStopsIt) {
  std::unique_ptr<WatchedProcess> child = StartChildProcess(Words{PidScript("", "exec sleep 60\n")});
  ASSERT_NE(child, nullptr);
  const pid_t pid = WrittenPid();
  ASSERT_GT(pid, 0);
  child.reset();
  EXPECT_TRUE(Gone(pid));
}

TEST_F(ChildProcessTest, ProgramsThatCannotStartAreRefused) {
  temp_.WriteFile("not_executable.sh", "#!/bin/sh\n");
  const std::string script = test::WriteScript(temp_, "ok.sh", "exit 0\n");
  const Words cases[] = {
      {},
      {""},
      {temp_.Join("missing")},
      {temp_.Join("not_executable.sh")},
      {temp_.path()},                             // a folder
      {script, std::string("a\0b", 3)},           // a nul cannot be passed
      {"sh"},                                     // a bare name is not looked up
  };
  for (const Words& argv : cases) {
    SCOPED_TRACE(argv.empty() ? "(none)" : argv[0]);
    EXPECT_EQ(StartChildProcess(argv), nullptr);
  }
}

// Each back end's Processes starts the watched program for real; the
// headless one also records it.
class WatchedOnEveryBackEndTest : public ::testing::TestWithParam<bool> {
 protected:
  bool headless() const { return GetParam(); }
  qv::test::TempFolder temp_;
  FileSystem files_{temp_.path()};
  std::shared_ptr<Transcript> transcript_ = std::make_shared<Transcript>();
  std::unique_ptr<Processes> processes_ = headless() ? CreateNullProcesses(transcript_) : CreatePosixProcesses(files_);
};

TEST_P(WatchedOnEveryBackEndTest, TheProgramRunsAndIsWaitedFor) {
  const std::string script = test::WriteScript(temp_, "compiler.sh", test::WriteArgumentsLine(temp_.Join("out")));
  const Words argv = {script, "qv"};
  std::unique_ptr<WatchedProcess> child = processes_->StartWatched(argv);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(test::Eventually([&] { return child->HasEnded(); }));
  const std::vector<uint8_t> written = temp_.ReadFile("out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "qv\n");
  EXPECT_EQ(processes_->StartWatched(Words{temp_.Join("missing")}), nullptr);

  const auto line = [](const Words& words) {
    return "{\"kind\":\"process\",\"command\":" + JsonQuote(QuoteCommandLine(words)) + "}";
  };
  // Headless, every watched start is recorded (the real back end records
  // only with a transcript file, tested with the SDL bundle).
  if (headless()) {
    EXPECT_EQ(transcript_->Lines(), (Words{line(argv), line({temp_.Join("missing")})}));
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, WatchedOnEveryBackEndTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& kind) { return kind.param ? "Null" : "Posix"; });

}  // namespace
}  // namespace qv::platform
