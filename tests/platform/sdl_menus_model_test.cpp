// The SDL menus under SDL's dummy video driver, which tests and headless
// runs use and nobody sees: a menu bar stays the engine's model (the window
// keeps its size and the client its place), no strip window is made, and
// nothing covers the top of the screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/selector/platform_selector.h"

namespace qv::platform {
namespace {

int SdlWindowCount() {
  int count = 0;
  for (Uint32 id = 1; id < 256; ++id) count += SDL_GetWindowFromID(id) != nullptr ? 1 : 0;
  return count;
}

TEST(SdlMenusModelTest, AMenuBarUnderADriverNobodySeesChangesNoWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PlatformOptions options;
  options.backend = Backend::kSdl;
  std::string error;
  std::unique_ptr<Platform> platform = CreatePlatform(options, &error);
  ASSERT_NE(platform, nullptr) << error;
  CreateWindowRequest request;
  request.client_width = 320;
  request.client_height = 240;
  request.position = ScreenPoint{0, 0};
  request.title = "model menus";
  ASSERT_TRUE(platform->windows->Create(0, request));
  platform->windows->Show(0, ShowCommand::kShow);
  MenuTable table;
  table.slots[0].made = true;
  MenuEntry file;
  file.caption = "File";
  file.submenu = 1;
  table.slots[0].entries = {file};
  table.slots[1].made = true;
  MenuEntry save;
  save.id = 101;
  save.caption = "Save";
  table.slots[1].entries = {save};

  const int windows_before = SdlWindowCount();
  platform->menus->SetMenuBar(0, &table);
  platform->menus->SetMenuBar(kMenuStripHost, &table);
  platform->menus->ShowMenuStrip(true);
  platform->windows->PumpEvents();
  EXPECT_EQ(SdlWindowCount(), windows_before) << "a strip window was made";
  EXPECT_EQ(platform->menus->MenuBarHeight(), 0);
  const WindowInfo info = platform->windows->Info(0);
  EXPECT_EQ(info.client_width, 320);
  EXPECT_EQ(info.client_height, 240);
  EXPECT_EQ(info.outer.height, 240);
  ASSERT_TRUE(info.client_origin.has_value());
  EXPECT_EQ(info.client_origin->y, info.outer.y);
  // A present lands at the client's top, where no bar is.
  std::vector<uint8_t> frame(320 * 240 * 4, 0x55);
  ASSERT_EQ(platform->windows->Present(0, BgraImage{frame.data(), 320, 240, 320 * 4}, {0, 0, 320, 240}, {0, 0}),
            WindowResult::kOk);
  const std::optional<ClientPixels> read = platform->windows->ReadClient(0);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->height, 240);
  EXPECT_EQ(read->bgra[0], 0x55);
  platform->menus->SetMenuBar(0, nullptr);
  EXPECT_EQ(platform->windows->Info(0).client_height, 240);
}

}  // namespace
}  // namespace qv::platform
