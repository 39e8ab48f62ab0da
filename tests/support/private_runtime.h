// A runtime folder ($XDG_RUNTIME_DIR) of a test's own, made with mode 0700.
// The engine keeps per-user state there: the compiler hand-over's blocks
// and its lock. With a folder of its own, a test neither sees nor is
// blocked by what a killed development-mode run or another checkout's tests
// of the same user left or hold at the same time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace qv::test {

// Points $XDG_RUNTIME_DIR at a fresh private folder while it lives, then
// puts the old value back. Make it before the engine whose platform should
// use it.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder();
  ~PrivateRuntimeFolder();
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

  const std::string& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::optional<std::string> saved_;
};

// The same for a whole test program, for the programs whose engines start
// in process and hand over: register it with
// ::testing::AddGlobalTestEnvironment(new test::PrivateRuntimeEnvironment).
class PrivateRuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { folder_ = std::make_unique<PrivateRuntimeFolder>(); }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<PrivateRuntimeFolder> folder_;
};

// The private runtime folder of the engine processes a test program starts
// (made on first use, removed when the program ends).
const std::string& ProcessRuntimeFolder();

}  // namespace qv::test
