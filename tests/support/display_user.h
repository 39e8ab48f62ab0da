// The start every display test that acts as the user shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::test {

// Skips the test without an X display or without xdotool (the user's keys
// and clicks), fails it when the display cannot be opened, and otherwise
// leaves the user at the display in `x`. A fixture's SetUp returns when `x`
// stays empty.
inline void OpenDisplayUser(std::optional<XUser>& x) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  x = XUser::Open();
  ASSERT_TRUE(x.has_value()) << "cannot open the X display";
}

}  // namespace qv::test
