// Whole-file writes are durable: the new bytes are synced before the rename
// makes them the file, and the folder after it. The program is linked with
// fsync and rename wrapped (-Wl,--wrap), so the test sees every call the
// file system makes and can make a sync fail as a failing disk does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::string> g_calls;
bool g_fail_file_sync = false;

std::string PathOfDescriptor(int fd) {
  char target[PATH_MAX] = {};
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
}

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_fsync(int fd) {
  const std::string path = PathOfDescriptor(fd);
  g_calls.push_back("fsync " + path);
  if (g_fail_file_sync && path.find(".qvtmp-") != std::string::npos) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
  g_calls.push_back(std::string("rename ") + from + " " + to);
  return __real_rename(from, to);
}

namespace qv::platform {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The two ways a file is replaced whole: from bytes in memory, and as a
// copy of another file.
struct Replacement {
  const char* name;
  bool (*replace)(const FileSystem& files);
};
const Replacement kReplacements[] = {
    {"write", [](const FileSystem& files) { return files.WriteWholeFile("save\\slot.sd", Bytes("new save")); }},
    {"copy", [](const FileSystem& files) { return files.CopyFile("new.sd", "save\\slot.sd"); }},
};

class DurableWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_fail_file_sync = false;
    temp_.WriteFile("save/slot.sd", "old save");
    folder_ = std::filesystem::canonical(temp_.Join("save")).string();
  }
  void TearDown() override { g_fail_file_sync = false; }
  void ExpectSyncedRename(const Replacement& replacement);

  qv::test::TempFolder temp_;
  FileSystem files_{temp_.path()};
  std::string folder_;
};

TEST_F(DurableWriteTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  temp_.WriteFile("new.sd", "new save");
  for (const Replacement& replacement : kReplacements) {
    SCOPED_TRACE(replacement.name);
    temp_.WriteFile("save/slot.sd", "old save");
    g_calls.clear();
    ExpectSyncedRename(replacement);
  }
}

void DurableWriteTest::ExpectSyncedRename(const Replacement& replacement) {
  ASSERT_TRUE(replacement.replace(files_));
  ASSERT_EQ(g_calls.size(), 3u) << ::testing::PrintToString(g_calls);
  // The synced file is the temporary one, renamed over the save.
  const std::string synced = g_calls[0].substr(std::string("fsync ").size());
  const std::string prefix = folder_ + "/slot.sd.qvtmp-";
  ASSERT_EQ(synced.rfind(prefix, 0), 0u) << g_calls[0];
  const std::string target = temp_.Join("save/slot.sd");
  EXPECT_EQ(g_calls[1], "rename " + target + synced.substr(prefix.size() - 7) + " " + target);
  EXPECT_EQ(g_calls[2], "fsync " + folder_);
  EXPECT_EQ(temp_.ReadFile("save/slot.sd"), Bytes("new save"));
}

TEST_F(DurableWriteTest, AFailedSyncKeepsTheOldFileAndLeavesNoTemporaryFile) {
  temp_.WriteFile("new.sd", "new save");
  g_fail_file_sync = true;
  for (const Replacement& replacement : kReplacements) {
    SCOPED_TRACE(replacement.name);
    g_calls.clear();
    errno = 0;
    EXPECT_FALSE(replacement.replace(files_));
    EXPECT_EQ(errno, EIO);
    for (const std::string& call : g_calls) EXPECT_EQ(call.rfind("rename", 0), std::string::npos) << call;
    EXPECT_EQ(temp_.ReadFile("save/slot.sd"), Bytes("old save"));
    EXPECT_EQ(files_.ListDirectory("save")->size(), 1u);
  }
}

}  // namespace
}  // namespace qv::platform
