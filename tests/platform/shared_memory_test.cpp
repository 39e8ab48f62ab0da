// Named shared memory blocks, in one process and across processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/shared_memory.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

using Outcome = SharedLockAttempt::Outcome;

// Without a private folder: the machine-wide shared memory names. The names
// are unique per run so that parallel runs never meet.
class SharedMemoryTest : public ::testing::Test {
 protected:
  SharedMemoryTest() {
    environment_.Set("XDG_RUNTIME_DIR", std::nullopt);
    memory_ = CreatePosixSharedMemory();
  }
  test::ScopedEnvironment environment_;
  std::unique_ptr<SharedMemory> memory_;
  std::string Name(std::string_view base) const {
    return std::string(base) + "-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

TEST_F(SharedMemoryTest, OpeningTwiceSharesTheBytes) {
  const std::string name = Name(test::Cp932("Global\\共有:Block"));
  auto first = memory_->Open(name, 4096);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), 4096u);
  EXPECT_EQ(first->data()[0], 0);
  EXPECT_EQ(first->data()[4095], 0);
  std::memcpy(first->data() + 100, "shared", 6);

  auto second = memory_->Open(name, 1024);  // a smaller view of the same block
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->size(), 1024u);
  EXPECT_EQ(std::memcmp(second->data() + 100, "shared", 6), 0);
  second->data()[0] = 7;
  EXPECT_EQ(first->data()[0], 7);

  EXPECT_EQ(memory_->Open(name, 8192), nullptr);  // larger than the block
  auto other = memory_->Open(name + "2", 16);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->data()[0], 0);
}

TEST_F(SharedMemoryTest, ABlockEndsWithItsLastRegion) {
  const std::string name = Name("Reopened");
  {
    auto region = memory_->Open(name, 64);
    ASSERT_NE(region, nullptr);
    std::memset(region->data(), 0xAB, 64);
  }
  auto again = memory_->Open(name, 128);
  ASSERT_NE(again, nullptr);
  for (size_t i = 0; i < 128; ++i) ASSERT_EQ(again->data()[i], 0) << i;
}

TEST_F(SharedMemoryTest, RefusesImpossibleSizes) {
  EXPECT_EQ(memory_->Open(Name("Empty"), 0), nullptr);
  EXPECT_EQ(memory_->Open(Name("Huge"), SIZE_MAX / 2), nullptr);
}

TEST_F(SharedMemoryTest, CreateIsExclusiveAndRemoveDropsALeftName) {
  const std::string name = Name("Exclusive");
  auto first = memory_->Create(name, 64);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(memory_->Create(name, 64), nullptr);
  first->data()[3] = 9;
  // A name left behind is removed; the open region keeps its bytes, and the
  // name can be made afresh.
  EXPECT_TRUE(memory_->Remove(name));
  EXPECT_FALSE(memory_->Remove(name));
  EXPECT_EQ(first->data()[3], 9);
  auto fresh = memory_->Create(name, 64);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->data()[3], 0);
}

// Names carry the user: no other user's block shares them. A block of the
// user's name that is not private to the user (made by someone else, or
// readable by others) is refused, so nothing can be fed through it.
TEST_F(SharedMemoryTest, BlocksAreTheUsersOwn) {
  const std::string name = Name("Private");
  const std::string host_name = SharedMemoryHostName(name, geteuid());
  EXPECT_EQ(host_name.rfind("/qvengine-u" + std::to_string(geteuid()) + "-", 0), 0u) << host_name;
  EXPECT_NE(SharedMemoryHostName(name, geteuid() + 1), host_name);
  {
    auto mine = memory_->Create(name, 16);
    ASSERT_NE(mine, nullptr);
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + host_name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  const int planted = shm_open(host_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(planted, 0);
  ASSERT_EQ(ftruncate(planted, 16), 0);
  ASSERT_EQ(fchmod(planted, 0666), 0);
  EXPECT_EQ(memory_->Open(name, 16), nullptr);
  if (geteuid() == 0) {  // as root, also a block that another user owns
    ASSERT_EQ(fchmod(planted, 0600), 0);
    ASSERT_EQ(fchown(planted, 65534, 65534), 0);
    EXPECT_EQ(memory_->Open(name, 16), nullptr);
  }
  close(planted);
  EXPECT_TRUE(memory_->Remove(name));
}

TEST_F(SharedMemoryTest, ALockHasOneHolderAndGoesWithIt) {
  const std::string name = Name("Lock");
  auto held = memory_->TryLock(name).lock;
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(memory_->TryLock(name).outcome, Outcome::kHeldByAnother);
  EXPECT_EQ(CreatePosixSharedMemory()->TryLock(name).outcome, Outcome::kHeldByAnother);
  // Another process is refused too, and a holder that dies releases it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CreatePosixSharedMemory()->TryLock(name).outcome == Outcome::kHeldByAnother ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  held.reset();
  const std::string lock_file = "/dev/shm" + SharedMemoryHostName(name, geteuid()) + ".lock";
  EXPECT_FALSE(std::filesystem::exists(lock_file));

  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto lock = CreatePosixSharedMemory()->TryLock(name).lock;
    _exit(lock == nullptr ? 1 : 0);  // killed with the lock: no destructor runs
  }
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto after_kill = memory_->TryLock(name);
  EXPECT_EQ(after_kill.outcome, Outcome::kTaken);
  EXPECT_NE(after_kill.lock, nullptr);
}

// In the machine-wide namespace a lock name that another user made first
// cannot be made ours: that is told apart from a lock another game holds.
TEST_F(SharedMemoryTest, AForeignLockObjectIsNotAHolder) {
  const std::string name = Name("BlockedLock");
  const test::ForeignSharedObject planted(name, ".lock");
  ASSERT_TRUE(planted.planted());
  const SharedLockAttempt attempt = memory_->TryLock(name);
  EXPECT_EQ(attempt.outcome, Outcome::kCannotBeMade);
  EXPECT_EQ(attempt.lock, nullptr);
  EXPECT_TRUE(planted.LeftAlone());
}

// A private runtime folder for one test, named by $XDG_RUNTIME_DIR.
class PrivateFolderTest : public ::testing::Test {
 protected:
  PrivateFolderTest() {
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path());
  }
  std::string Name(std::string_view base) const {
    return std::string(base) + "-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::string Folder() const { return runtime_.Join("qvengine-shared"); }

  qv::test::TempFolder runtime_;
  test::ScopedEnvironment environment_;
};

// With a private folder, names another user made in the machine-wide
// namespace do not matter: blocks and locks are files only the user can
// name, shared with the user's other processes, and gone when closed.
TEST_F(PrivateFolderTest, BlocksAndLocksLiveInThePrivateFolder) {
  EXPECT_EQ(PrivateSharedMemoryFolder(), Folder());
  const std::string name = Name("Handed");
  const test::ForeignSharedObject planted_block(name, "");
  const test::ForeignSharedObject planted_lock(name, ".lock");
  ASSERT_TRUE(planted_block.planted() && planted_lock.planted());
  auto memory = CreatePosixSharedMemory();

  auto lock = memory->TryLock(name);
  ASSERT_EQ(lock.outcome, Outcome::kTaken);
  EXPECT_EQ(memory->TryLock(name).outcome, Outcome::kHeldByAnother);
  auto block = memory->Create(name, 256);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory->Create(name, 256), nullptr);
  struct stat info {};
  ASSERT_EQ(stat(Folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 2);  // the block and the lock

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto shared = CreatePosixSharedMemory();
    auto view = shared->Open(name, 256);
    if (view) std::memcpy(view->data() + 10, "from child", 10);
    _exit(view && shared->TryLock(name).outcome == Outcome::kHeldByAnother ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::memcmp(block->data() + 10, "from child", 10), 0);

  block.reset();
  lock.lock.reset();
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
  EXPECT_TRUE(planted_block.LeftAlone());
  EXPECT_TRUE(planted_lock.LeftAlone());
}

// $XDG_RUNTIME_DIR is trusted only when it is an absolute path to a folder,
// not a link, that is the user's own and closed to others.
TEST_F(PrivateFolderTest, AnUntrustworthyRuntimeFolderFallsBack) {
  runtime_.WriteFile("open/x", "");
  chmod(runtime_.Join("open").c_str(), 0755);
  runtime_.WriteFile("a file", "");
  mkdir(runtime_.Join("private").c_str(), 0700);
  ASSERT_EQ(symlink(runtime_.Join("private").c_str(), runtime_.Join("link").c_str()), 0);
  const std::string cases[] = {runtime_.Join("open"), runtime_.Join("a file"), runtime_.Join("link"),
                               runtime_.Join("missing"), "relative", ""};
  for (const std::string& runtime : cases) {
    environment_.Set("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(PrivateSharedMemoryFolder(), "") << runtime;
  }
  environment_.Set("XDG_RUNTIME_DIR", runtime_.Join("private") + "/");
  EXPECT_EQ(PrivateSharedMemoryFolder(), runtime_.Join("private/qvengine-shared"));
  if (geteuid() == 0) {  // as root, a folder that another user owns
    chown(runtime_.Join("private").c_str(), 65534, 65534);
    EXPECT_EQ(PrivateSharedMemoryFolder(), "");
  }
}

// Something other than a private folder of the user's in the folder's
// place (a file, a link, an open folder) is neither used nor replaced:
// every block and lock is refused, the lock as one that cannot be made.
TEST_F(PrivateFolderTest, AnUnusablePrivateFolderRefusesEverything) {
  mkdir(runtime_.Join("elsewhere").c_str(), 0700);
  const std::string name = Name("Refused");
  const std::function<void()> plants[] = {
      [&] { runtime_.WriteFile("qvengine-shared", "planted"); },
      [&] { symlink(runtime_.Join("elsewhere").c_str(), Folder().c_str()); },
      [&] {
        mkdir(Folder().c_str(), 0700);
        chmod(Folder().c_str(), 0777);
      },
  };
  for (const auto& plant : plants) {
    std::filesystem::remove(Folder());
    plant();
    const std::filesystem::file_status planted = std::filesystem::symlink_status(Folder());
    auto memory = CreatePosixSharedMemory();
    EXPECT_EQ(memory->Open(name, 64), nullptr);
    EXPECT_EQ(memory->Create(name, 64), nullptr);
    EXPECT_FALSE(memory->Remove(name));
    const SharedLockAttempt attempt = memory->TryLock(name);
    EXPECT_EQ(attempt.outcome, Outcome::kCannotBeMade);
    EXPECT_EQ(attempt.lock, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(runtime_.Join("elsewhere")));
    const std::filesystem::file_status after = std::filesystem::symlink_status(Folder());
    EXPECT_EQ(after.type(), planted.type());
    EXPECT_EQ(after.permissions(), planted.permissions());
  }
}

TEST(PosixSharedMemoryTest, AnotherProcessSeesTheBytes) {
  test::ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", std::nullopt);
  auto memory = CreatePosixSharedMemory();
  const std::string name = "CrossProcess-" + std::to_string(getpid());
  auto region = memory->Open(name, 256);
  ASSERT_NE(region, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto view = CreatePosixSharedMemory()->Open(name, 256);
    if (view) std::memcpy(view->data() + 10, "from child", 10);
    _exit(view ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::memcmp(region->data() + 10, "from child", 10), 0);
}

}  // namespace
}  // namespace qv::platform
