// The desktop's side of opening files: the program a desktop entry's Exec
// line names, the program xdg-mime associates with a file (a stand-in
// xdg-mime and desktop entries in a temporary XDG data folder), and the
// opener started with the target as its one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "platform/posix/desktop_associations.h"
#include "platform/posix/posix_processes.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

// Sets an environment variable for the test's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DesktopAssociationsTest : public ::testing::Test {
 protected:
  void Program(const std::string& relative, const std::string& body = "#!/bin/sh\nexit 0\n") {
    folder_.WriteFile(relative, body);
    chmod(folder_.Join(relative).c_str(), 0755);
  }
  // A stand-in xdg-mime: ".txt" files are text/plain, whose default is
  // viewer.desktop; ".odd" files have a type without a default.
  void InstallXdgMime() {
    Program("bin/xdg-mime",
            "#!/bin/sh\n"
            "case \"$1 $2\" in\n"
            "  'query filetype') case \"$3\" in *.txt) echo text/plain;; *) echo application/x-odd;; esac;;\n"
            "  'query default') [ \"$3\" = text/plain ] && echo 'viewer.desktop;other.desktop;';;\n"
            "esac\n"
            "exit 0\n");
  }

  test::TempFolder folder_;
  ScopedVariable path_{"PATH", folder_.Join("bin")};
  ScopedVariable data_home_{"XDG_DATA_HOME", folder_.Join("data")};
  ScopedVariable data_dirs_{"XDG_DATA_DIRS", folder_.Join("system")};
};

TEST_F(DesktopAssociationsTest, ExecLinesNameTheirProgram) {
  Program("bin/viewer");
  Program("My Apps/run it");
  const struct {
    const char* exec;
    std::optional<std::string> program;
  } cases[] = {
      {"viewer %U", folder_.Join("bin/viewer")},
      {"  viewer", folder_.Join("bin/viewer")},
      {"\"unclosed", std::nullopt},
      {"missing %f", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(ProgramOfExecLine(c.exec), c.program);
  }
  EXPECT_EQ(ProgramOfExecLine("\"" + folder_.Join("My Apps/run it") + "\" --open %f"), folder_.Join("My Apps/run it"));
  std::string escaped = folder_.Join("My Apps/run it");
  escaped.replace(escaped.find(' '), 1, "\\ ");
  escaped.replace(escaped.rfind(' '), 1, "\\ ");
  EXPECT_EQ(ProgramOfExecLine(escaped + " %f"), folder_.Join("My Apps/run it"));
  // A path that is not a program names nothing.
  folder_.WriteFile("bin/plain", "");
  EXPECT_EQ(ProgramOfExecLine(folder_.Join("bin/plain")), std::nullopt);
}

TEST_F(DesktopAssociationsTest, TheProgramForAFileComesFromItsTypesDefault) {
  Program("bin/viewer");
  Program("game/tool.sh");
  folder_.WriteFile("game/readme.txt", "");
  folder_.WriteFile("game/data.odd", "");
  // The user's entry hides the system's; only the main group's Exec counts.
  folder_.WriteFile("system/applications/viewer.desktop", "[Desktop Entry]\nExec=missing\n");
  folder_.WriteFile("data/applications/viewer.desktop",
                    "[Desktop Entry]\nName=Viewer\nExec=viewer --open %f\n[Desktop Action new]\nExec=other\n");

  // Without xdg-mime only a program answers, for itself.
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/readme.txt")), std::nullopt);
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/tool.sh")), folder_.Join("game/tool.sh"));

  InstallXdgMime();
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/readme.txt")), folder_.Join("bin/viewer"));
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/data.odd")), std::nullopt);
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/missing.txt")), std::nullopt);
  EXPECT_EQ(DesktopProgramFor(folder_.Join("game/tool.sh")), folder_.Join("game/tool.sh"));
}

TEST_F(DesktopAssociationsTest, TheOpenerGetsTheTargetAsItsOneArgument) {
  // PATH holds only the test's folder: the stand-in names its tools in full.
  const std::string out = folder_.Join("bin/opened");
  Program("bin/xdg-open",
          "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out + ".tmp'\n/bin/mv '" + out + ".tmp' '" + out + "'\n");
  FileSystem files(folder_.path());
  std::unique_ptr<Processes> processes = CreatePosixProcesses(files);
  ASSERT_TRUE(processes->OpenWithDesktop("/game/a b; $(touch pwned).html"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!folder_.Exists("bin/opened") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(folder_.Exists("bin/opened"));
  const std::vector<uint8_t> opened = folder_.ReadFile("bin/opened");
  EXPECT_EQ(std::string(opened.begin(), opened.end()), "1|/game/a b; $(touch pwned).html|");
  EXPECT_FALSE(processes->OpenWithDesktop(""));
}

}  // namespace
}  // namespace qv::platform
