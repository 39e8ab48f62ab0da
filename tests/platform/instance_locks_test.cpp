// Named single-instance locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_locks.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

// Checks that a lock name has one holder at a time, within a process and between two, and that the
// default folder follows the environment. TryAcquire gives an owning pointer, or null when
// refused, and dropping the pointer frees the name.
class InstanceLocksTest : public ::testing::Test {
 protected:
  // Must stay above locks_: members are built in declaration order and locks_ takes its path from
  // this one.
  qv::test::TempFolder temp_;
  // A folder that does not exist yet: the locks make it.
  InstanceLocks locks_{temp_.Join("locks/nested")};
};

TEST_F(InstanceLocksTest, ASecondHolderIsRefusedUntilRelease) {
  // In code page 932 the second byte of 表 and ソ is 0x5C, the backslash.
  const std::string names[] = {"QVEngine", "Global\\Game:Title", test::Cp932("表示ソフト\\ロック"), ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto first = locks_.TryAcquire(name);
    ASSERT_NE(first, nullptr);
    // Refused within the same process too, which POSIX record locks taken with fcntl would not do.
    EXPECT_EQ(locks_.TryAcquire(name), nullptr);
    first.reset();
    EXPECT_NE(locks_.TryAcquire(name), nullptr);
  }
}

TEST_F(InstanceLocksTest, NamesAndFoldersAreIndependent) {
  auto held = locks_.TryAcquire("game");
  ASSERT_NE(held, nullptr);
  // Names that only a readable file name would merge.
  EXPECT_NE(locks_.TryAcquire("Game"), nullptr);
  // These temporaries free their names at once; only "game" stays held throughout.
  EXPECT_NE(locks_.TryAcquire("game:"), nullptr);
  EXPECT_NE(locks_.TryAcquire("game?"), nullptr);
  EXPECT_NE(locks_.TryAcquire(std::string(100, 'g') + "1"), nullptr);
  auto long_name = locks_.TryAcquire(std::string(100, 'g') + "2");
  EXPECT_NE(long_name, nullptr);
  InstanceLocks other(temp_.Join("other"));
  EXPECT_NE(other.TryAcquire("game"), nullptr);
}

TEST_F(InstanceLocksTest, ALockHeldByAnotherProcessRefusesThisOne) {
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the parent's end may keep the release pipe open.
    close(release[1]);
    close(ready[0]);
    auto lock = locks_.TryAcquire("shared");
    char status = lock ? '1' : '0';
    (void)!write(ready[1], &status, 1);
    // Nothing is ever written here: the read returns at end of file.
    char ignored;
    (void)!read(release[0], &ignored, 1);  // until the parent closes its end
    // Skips destructors, so the lock ends with the process and the child leaves the shared
    // temporary folder alone.
    _exit(0);
  }
  // Without this, a child that died early would leave the read below waiting forever.
  close(ready[1]);
  close(release[0]);
  char status = 0;
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  EXPECT_EQ(status, '1');
  EXPECT_EQ(locks_.TryAcquire("shared"), nullptr);
  close(release[1]);
  int exit_status = 0;
  // Waiting first makes sure the holder is gone before the last attempt.
  ASSERT_EQ(waitpid(child, &exit_status, 0), child);
  close(ready[0]);
  // The lock went with its holder.
  EXPECT_NE(locks_.TryAcquire("shared"), nullptr);
}

// QV_LOCK_DIR wins, then XDG_RUNTIME_DIR, then /tmp with the user id to keep users apart.
TEST(InstanceLocksFolderTest, DefaultFolderFollowsTheEnvironment) {
  test::ScopedEnvironment environment;
  environment.Set("QV_LOCK_DIR", "/locks/here");
  EXPECT_EQ(InstanceLocks::DefaultFolder(), "/locks/here");
  environment.Set("QV_LOCK_DIR", std::nullopt);
  environment.Set("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(InstanceLocks::DefaultFolder(), "/run/user/1234/qvengine-locks");
  environment.Set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(InstanceLocks::DefaultFolder(), "/tmp/qvengine-locks-" + std::to_string(getuid()));
}

}  // namespace
}  // namespace qv::platform
