#include "tests/support/private_runtime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace qv::test {

PrivateRuntimeFolder::PrivateRuntimeFolder() {
  // mkdtemp makes it 0700 already; say so, the engine trusts nothing else.
  if (chmod(folder_.path().c_str(), 0700) != 0) ADD_FAILURE() << "cannot close " << folder_.path();
  if (const char* old = getenv("XDG_RUNTIME_DIR")) saved_ = old;
  setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
  if (saved_) {
    setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

const std::string& ProcessRuntimeFolder() {
  static const TempFolder folder;  // 0700 from mkdtemp
  return folder.path();
}

}  // namespace qv::test
