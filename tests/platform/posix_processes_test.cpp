// Starting host programs from engine command lines.
#include <gtest/gtest.h>

#include "platform/posix/posix_processes.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using test::Cp932;

TEST(SplitCommandLineTest, SplitsAsTheOriginalPlatform) {
  struct Case {
    const char* line;  // UTF-8 here, CP932 when split
    std::vector<std::string> words;
  };
  // Backslashes are literal unless a quote follows them. Before a quote, each pair gives one
  // backslash and an odd one left over makes the quote literal: three backslashes and a quote give
  // one backslash and a quote. Inside quotes, a doubled quote stands for one.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"tool.exe", {"tool.exe"}},
      {"  tool.exe  a\tb  ", {"tool.exe", "a", "b"}},
      {"\"C:\\Program Files\\tool.exe\" x", {"C:\\Program Files\\tool.exe", "x"}},
      {"C:\\dir\\tool.exe \"two words\" \"\"", {"C:\\dir\\tool.exe", "two words", ""}},
      {"p a\\\\b \\\"q\\\" a\\\\\\\"b", {"p", "a\\\\b", "\"q\"", "a\\\"b"}},
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},
      {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
      {"p ab\"c d\"e", {"p", "abc de"}},
      // ソ ends in 0x5C: not a backslash before the quote.
      {"\"ソフト\\表示.exe\" \"ソ\" 表\"", {"ソフト\\表示.exe", "ソ", "表"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> expected;
    // The expected words are converted just like the line, because splitting works on CP932 bytes
    // and returns CP932 words.
    for (const std::string& word : c.words) expected.push_back(Cp932(word));
    EXPECT_EQ(SplitCommandLine(Cp932(c.line)), expected);
  }
}

class PosixProcessesTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialised from top to bottom, files_ needs the
  // folder of temp_, and processes_ is created from files_.
  qv::test::TempFolder temp_;
  FileSystem files_{temp_.path()};
  std::unique_ptr<Processes> processes_ = CreatePosixProcesses(files_);
};

TEST_F(PosixProcessesTest, StartsAProgramNamedByAnEnginePath) {
  // Writes its arguments, one a line.
  const std::string marker = temp_.Join("marker.txt");
  // The script is stored in mixed case but launched in lower case with a backslash, so the launch
  // succeeds only if the program name goes through the path mapping.
  test::WriteScript(temp_, "Tools/Make_Marker.SH", test::WriteArgumentsLine(marker));
  const std::string line = "tools\\make_marker.sh \"two words\" 画像 a\\\"b";
  ASSERT_TRUE(processes_->Launch(Cp932(line)));
  // Launch does not wait for the program to end, so the test has to wait for its output.
  ASSERT_TRUE(test::WaitForFile(temp_, "marker.txt"));
  const std::vector<uint8_t> written = temp_.ReadFile("marker.txt");
  // The quoted pair stays one argument, the CP932 name reaches the program as UTF-8, and the
  // escaped quote arrives without its backslash.
  EXPECT_EQ(std::string(written.begin(), written.end()), "two words\n画像\na\"b\n");
}

TEST_F(PosixProcessesTest, AbsoluteEnginePathsWork) {
  test::WriteScript(temp_, "run.sh", ": > \"$1\"\n");
  const std::string program = FileSystem::ToEnginePath(temp_.Join("RUN.SH")).value();
  // The program is quoted in case the folder's path contains a space. The argument is a host path
  // and must reach the script unchanged.
  ASSERT_TRUE(processes_->Launch("\"" + program + "\" " + temp_.Join("done")));
  EXPECT_TRUE(test::WaitForFile(temp_, "done"));
}

TEST_F(PosixProcessesTest, ProgramsThatCannotStartReportFailure) {
  temp_.WriteFile("not_executable.sh", "#!/bin/sh\n");
  temp_.WriteFile("folder/x", "");
  // The cases fail for different reasons: no such file, no execute permission, a folder, and lines
  // that hold no program word at all.
  for (const char* line : {"missing.exe", "not_executable.sh", "folder", "", "  "}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(processes_->Launch(line));
  }
}

TEST_F(PosixProcessesTest, StartsHostProgramsWithExactArgumentsAndNamesTheEditor) {
  const std::string args = test::WriteScript(temp_, "args.sh", test::WriteArgumentsLine(temp_.Join("out")));
  // These arguments are neither split nor passed through a shell, so the quotes and $HOME must
  // come out literally.
  const std::vector<std::string> argv = {args, "a \"b\" $HOME", "/jl=12"};
  ASSERT_TRUE(processes_->LaunchProgram(argv));
  ASSERT_TRUE(test::WaitForFile(temp_, "out"));
  const std::vector<uint8_t> written = temp_.ReadFile("out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "a \"b\" $HOME\n/jl=12\n");
  EXPECT_FALSE(processes_->LaunchProgram(std::vector<std::string>{temp_.Join("missing")}));
  EXPECT_FALSE(processes_->LaunchProgram(std::vector<std::string>{}));

  test::ScopedEnvironment environment;
  environment.Set("VISUAL", std::nullopt);
  environment.Set("EDITOR", std::nullopt);
  EXPECT_EQ(processes_->TextEditorFor("/x.txt"), std::nullopt);
  environment.Set("EDITOR", "nano");
  EXPECT_EQ(processes_->TextEditorFor("/x.txt"), "nano");
  // EDITOR is still set to nano, so this shows that VISUAL takes precedence.
  environment.Set("VISUAL", "/usr/bin/TeraPad.exe");
  EXPECT_EQ(processes_->TextEditorFor("/x.txt"), "/usr/bin/TeraPad.exe");
}

}  // namespace
}  // namespace qv::platform
