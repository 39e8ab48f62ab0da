// Named shared memory blocks, in one process and across processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/shared_memory.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

// The names are unique per run so that parallel runs never meet.
class SharedMemoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<SharedMemory> memory_ = CreatePosixSharedMemory();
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
  auto held = memory_->TryLock(name);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(memory_->TryLock(name), nullptr);
  EXPECT_EQ(CreatePosixSharedMemory()->TryLock(name), nullptr);
  // Another process is refused too, and a holder that dies releases it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CreatePosixSharedMemory()->TryLock(name) == nullptr ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  held.reset();
  const std::string lock_file = "/dev/shm" + SharedMemoryHostName(name, geteuid()) + ".lock";
  EXPECT_FALSE(std::filesystem::exists(lock_file));

  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto lock = CreatePosixSharedMemory()->TryLock(name);
    _exit(lock == nullptr ? 1 : 0);  // killed with the lock: no destructor runs
  }
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto after_kill = memory_->TryLock(name);
  EXPECT_NE(after_kill, nullptr);
}

TEST(PosixSharedMemoryTest, AnotherProcessSeesTheBytes) {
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
