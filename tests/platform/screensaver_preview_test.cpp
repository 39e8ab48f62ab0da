// The headless host's foreign window as QV_PREVIEW_WINDOW names it.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/screensaver_preview.h"
#include "platform/selector/platform_selector.h"

namespace qv::platform {
namespace {

// The accepted form is id:WIDTHxHEIGHT, the id in decimal or 0x hexadecimal and not zero. The
// cases probe the limits of a side: 1 and 16384 pass, 0 and 16385 do not. Nothing may follow the
// height, not even a space.
TEST(ForeignWindow, TheVariableNamesAnIdAndASize) {
  struct Case {
    const char* text;
    std::optional<ForeignWindow> expected;
  };
  const Case cases[] = {
      {"77:64x48", ForeignWindow{77, 64, 48}},
      {"0x4a00003:1x16384", ForeignWindow{0x4a00003, 1, 16384}},
      {"0:64x48", std::nullopt},
      {"77:0x48", std::nullopt},
      {"77:64x16385", std::nullopt},
      {"77:64", std::nullopt},
      {"77 64x48", std::nullopt},
      {"77:64x48 ", std::nullopt},
      {"-1:64x48", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ForeignWindow> parsed = ParseForeignWindow(c.text);
    // Stops the test at the first mismatch, so below this line either both values exist or neither
    // does, and reading them is valid.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->id, c.expected->id) << c.text;
    EXPECT_EQ(parsed->width, c.expected->width) << c.text;
    EXPECT_EQ(parsed->height, c.expected->height) << c.text;
  }
}

TEST(ForeignWindow, ABadValueStopsThePlatformWithItsName) {
  PlatformOptions options;
  // Lacks a height, one of the forms the table above refuses.
  options.preview_window = "77:64";
  std::string error;
  EXPECT_EQ(CreatePlatform(options, &error), nullptr);
  // Looks for the variable's name alone, which leaves the rest of the message free to change.
  EXPECT_NE(error.find("QV_PREVIEW_WINDOW"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv::platform
