// The SDL clipboard on a real X display: the engine's CP932 text reaches
// the desktop as UTF-8, and the desktop's text comes back in CP932.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/text_encoding.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"

namespace qv::platform {
namespace {

TEST(SdlClipboardTest, TextCrossesToTheDesktopAndBack) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
  PlatformOptions options;
  options.backend = Backend::kSdl;
  std::string error;
  std::unique_ptr<Platform> platform = CreatePlatform(options, &error);
  ASSERT_NE(platform, nullptr) << error;
  Clipboard& clipboard = *platform->clipboard;

  ASSERT_TRUE(clipboard.SetText(*Utf8ToCp932("日本語のテキスト")));
  char* desktop = SDL_GetClipboardText();
  ASSERT_NE(desktop, nullptr);
  EXPECT_STREQ(desktop, "日本語のテキスト");
  SDL_free(desktop);

  ASSERT_EQ(SDL_SetClipboardText("コピー😀済み"), 0);
  EXPECT_EQ(clipboard.GetText(), *Utf8ToCp932("コピー") + "?" + *Utf8ToCp932("済み"));
}

}  // namespace
}  // namespace qv::platform
