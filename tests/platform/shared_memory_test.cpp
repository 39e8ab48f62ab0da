// Named shared memory blocks, in one process and across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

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
