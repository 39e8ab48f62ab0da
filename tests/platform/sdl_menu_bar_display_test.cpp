// The menu bar of an SDL window and the full-screen menu strip on a real X
// display (scripts/run-display-tests.sh starts Xvfb): the window grows by
// the bar and the engine's client keeps its size, place and pointer
// coordinates below it; the user's clicks and keys (through xdotool, as a
// user's) open the drop-downs and choose, and the choice arrives as the
// menu command. Screenshots of the open drop-downs stay in
// menu-bar-screenshots/ next to the test program, their paths printed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_dump.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_dialog_window.h"
#include "platform/selector/platform_selector.h"
#include "platform/ui/menu_popup.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/display_waits.h"
#include "tests/support/temp_folder.h"
#include "tests/support/display_user.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::platform {
namespace {

using qv::platform::test::Cp932;
using qv::platform::test::Eventually;
using qv::test::Xdotool;
using qv::test::XUser;
using qv::test::XWindowId;

constexpr int kClientWidth = 640, kClientHeight = 480;
constexpr char kPopupTitle[] = "qv popup menu";

MenuEntry Item(uint32_t id, const char* utf8, int submenu = -1) {
  MenuEntry entry;
  entry.id = id;
  entry.caption = Cp932(utf8);
  entry.submenu = submenu;
  return entry;
}

// ファイル: セーブ, a greyed ロード, a separator, 終了; 表示: two checked
// sizes; a greyed 設定 with a menu; ヘルプ: a command on the bar itself.
MenuTable GameMenu() {
  MenuTable table;
  table.slots[0].made = true;
  table.slots[0].entries = {Item(0, "ファイル(&F)", 1), Item(0, "表示(&V)", 2), Item(0, "設定(&O)", 3),
                            Item(99, "ヘルプ(&H)")};
  table.slots[0].entries[2].enabled = false;
  table.slots[3].made = true;
  table.slots[3].entries = {Item(301, "音量")};
  table.slots[1].made = true;
  table.slots[1].entries = {Item(101, "セーブ(&S)"), Item(102, "ロード(&L)"), Item(0, ""), Item(109, "終了(&X)")};
  table.slots[1].entries[1].enabled = false;
  table.slots[2].made = true;
  table.slots[2].entries = {Item(201, "640 x 480"), Item(202, "960 x 720")};
  table.slots[2].entries[0].checked = true;
  return table;
}

// The centre of each title of the bar, in bar coordinates.
std::vector<ScreenPoint> TitleCentres(const MenuTable& table) {
  UiFont* font = SdlDialogFont();
  std::vector<ScreenPoint> centres;
  if (font == nullptr) return centres;
  for (const FormRect& title : LayOutMenuBar(table, 0, [font](std::string_view text) { return font->Width(text); })) {
    centres.push_back(ScreenPoint{title.x + title.width / 2, title.height / 2});
  }
  return centres;
}

// The y of the middle of row `row` of an open menu (none of the rows
// above it separators).
int RowMiddle(int row) { return 2 + row * kMenuRowHeight + kMenuRowHeight / 2; }

// The SDL window of this process with this title (SDL numbers its windows
// from 1).
SDL_Window* SdlWindowTitled(const std::string& title) {
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window != nullptr && title == SDL_GetWindowTitle(window)) return window;
  }
  return nullptr;
}

std::string ScreenshotPath(const std::string& name) { return qv::test::KeptScreenshotPath("menu-bar-screenshots", name); }

class SdlMenuBarDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::test::OpenDisplayUser(x_);
    if (!x_) return;
    PlatformOptions options;
    options.backend = Backend::kSdl;
    std::string error;
    platform_ = CreatePlatform(options, &error);
    ASSERT_NE(platform_, nullptr) << error;
    title_ = "qv menu bar owner " + std::to_string(getpid());
    CreateWindowRequest request;
    request.client_width = kClientWidth;
    request.client_height = kClientHeight;
    request.position = ScreenPoint{30, 40};
    request.title = title_;
    ASSERT_TRUE(platform_->windows->Create(0, request));
    platform_->windows->Show(0, ShowCommand::kShow);
    ASSERT_TRUE(Eventually([&] {
      platform_->windows->PumpEvents();
      const std::vector<XWindowId> found = x_->FindWindows(title_);
      if (found.empty()) return false;
      window_ = found.back();
      return true;
    }));
    // No window manager gives the focus: the user clicks into the window.
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(window_)));
    table_ = GameMenu();
    titles_ = TitleCentres(table_);
    ASSERT_EQ(titles_.size(), 4u);
  }

  void PresentBlue() {
    std::vector<uint8_t> frame(static_cast<size_t>(kClientWidth) * kClientHeight * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
      frame[i] = 0x90;
      frame[i + 1] = 0x30;
      frame[i + 2] = 0x30;
      frame[i + 3] = 255;
    }
    ASSERT_EQ(platform_->windows->Present(0, BgraImage{frame.data(), kClientWidth, kClientHeight, kClientWidth * 4},
                                          {0, 0, kClientWidth, kClientHeight}, {0, 0}),
              WindowResult::kOk);
  }

  // Pumps until `done` holds, taking the messages: the first of `kind`
  // is kept in `seen`.
  bool PumpUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      platform_->windows->PumpEvents();
      while (std::optional<WindowMessage> message = platform_->messages->Take()) messages_.push_back(*message);
      return done();
    });
  }
  std::optional<WindowMessage> Seen(MessageKind kind) const {
    for (const WindowMessage& message : messages_) {
      if (message.kind == kind) return message;
    }
    return std::nullopt;
  }

  // Runs `user` on a thread of its own while this (the main) thread pumps
  // the windows' events, inside which the menus run their loops, until a
  // menu command arrives: its id, or nullopt.
  std::optional<int64_t> ChooseWhile(const std::function<void()>& user) {
    std::atomic<bool> finished{false};
    std::thread helper([&] {
      user();
      finished = true;
    });
    const bool arrived = PumpUntil([&] { return Seen(MessageKind::kCommand).has_value(); });
    helper.join();
    if (!arrived) return std::nullopt;
    return Seen(MessageKind::kCommand)->wparam;
  }

  // The first popup menu window once it is up and drawn.
  std::optional<XWindowId> WaitForPopup() {
    std::optional<XWindowId> popup;
    qv::test::PollUntil([&] {
      const std::vector<XWindowId> found = x_->FindWindows(kPopupTitle);
      if (!found.empty()) popup = found.front();
      return popup.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return popup;
  }

  // Keeps the screen's part round `area` as a PNG for a person.
  void Photograph(const Rect& area, const std::string& name) {
    if (!qv::test::HaveProgram("xwd")) return;
    qv::test::TempFolder folder;
    const std::optional<ClientPixels> screen = qv::test::Screenshot("-root", folder);
    ASSERT_TRUE(screen.has_value());
    ClientPixels part;
    const int left = std::max(0, area.x), top = std::max(0, area.y);
    part.width = std::min(area.width, screen->width - left);
    part.height = std::min(area.height, screen->height - top);
    for (int y = 0; y < part.height; ++y) {
      const auto row = screen->bgra.begin() + (static_cast<std::ptrdiff_t>(top + y) * screen->width + left) * 4;
      part.bgra.insert(part.bgra.end(), row, row + part.width * 4);
    }
    const std::string path = ScreenshotPath(name);
    std::string error;
    ASSERT_TRUE(WriteClientPng(part, path, &error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
  }

  void Click(XWindowId window, int x, int y) {
    EXPECT_TRUE(Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                        std::to_string(y) + " click 1"));
  }

  std::optional<XUser> x_;
  std::unique_ptr<Platform> platform_;
  std::string title_;
  XWindowId window_ = 0;
  MenuTable table_;
  std::vector<ScreenPoint> titles_;
  std::vector<WindowMessage> messages_;
};

TEST_F(SdlMenuBarDisplayTest, TheWindowGrowsByTheBarAndTheClientKeepsItsGeometry) {
  const std::optional<Rect> before = x_->Geometry(window_);
  ASSERT_TRUE(before.has_value());
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  PresentBlue();
  const WindowInfo info = platform_->windows->Info(0);
  EXPECT_EQ(info.client_width, kClientWidth);
  EXPECT_EQ(info.client_height, kClientHeight);
  const Rect host = *x_->Geometry(window_);
  ASSERT_TRUE(info.client_origin.has_value());
  EXPECT_EQ(info.client_origin->x, host.x);
  EXPECT_EQ(info.client_origin->y, host.y + kMenuBarHeight);
  // The bar's face on top, the game's picture below it, and the read-back
  // is the game's picture only.
  std::optional<ClientPixels> shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = x_->Capture(window_);
    return shot.has_value() && shot->bgra[(static_cast<size_t>(kMenuBarHeight) * shot->width + 5) * 4] == 0x90;
  }));
  EXPECT_EQ(shot->bgra[(static_cast<size_t>(5) * shot->width + 400) * 4], 0xF2) << "the bar's face";
  const std::optional<ClientPixels> client = platform_->windows->ReadClient(0);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->height, kClientHeight);
  EXPECT_EQ(client->bgra[0], 0x90);
  // The pointer over the game, in client coordinates; over the bar, the
  // game hears nothing.
  messages_.clear();
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(window_) + " 400 8"));
  ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(window_) + " 100 120"));
  ASSERT_TRUE(PumpUntil([&] {
    const std::optional<WindowMessage> move = Seen(MessageKind::kMouseMove);
    return move.has_value();
  }));
  const WindowMessage move = *Seen(MessageKind::kMouseMove);
  EXPECT_EQ(move.wparam, 100);
  EXPECT_EQ(move.lparam, 120 - kMenuBarHeight);
  // The engine's limits are outer sizes, which hold the bar as Info's do
  // (there is no frame without a window manager): the client keeps them
  // when the bar goes.
  ASSERT_EQ(platform_->windows->SetSizeLimits(0, FrameSize{200, 150 + kMenuBarHeight}, FrameSize{1000, 750 + kMenuBarHeight}),
            WindowResult::kOk);
  SDL_Window* sdl_window = SdlWindowTitled(title_);
  ASSERT_NE(sdl_window, nullptr);
  int limit_width = 0, limit_height = 0;
  SDL_GetWindowMinimumSize(sdl_window, &limit_width, &limit_height);
  EXPECT_EQ(limit_height, 150 + kMenuBarHeight);
  SDL_GetWindowMaximumSize(sdl_window, &limit_width, &limit_height);
  EXPECT_EQ(limit_height, 750 + kMenuBarHeight);
  // The engine's size requests are the client's.
  ASSERT_EQ(platform_->windows->ResizeClient(0, 320, 240), WindowResult::kOk);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == 240 + kMenuBarHeight; }));
  EXPECT_EQ(platform_->windows->Info(0).client_height, 240);
  // Without the bar the window is the client again.
  platform_->menus->SetMenuBar(0, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == 240; }));
  EXPECT_EQ(platform_->windows->Info(0).client_height, 240);
  EXPECT_EQ(platform_->windows->Info(0).client_origin->y, x_->Geometry(window_)->y);
  SDL_GetWindowMinimumSize(sdl_window, &limit_width, &limit_height);
  EXPECT_EQ(limit_height, 150);
  SDL_GetWindowMaximumSize(sdl_window, &limit_width, &limit_height);
  EXPECT_EQ(limit_width, 1000);
  EXPECT_EQ(limit_height, 750);
}

TEST_F(SdlMenuBarDisplayTest, AClickOpensATitleAndAClickChoosesButNeverAGreyedItem) {
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  PresentBlue();
  bool greyed_kept_open = false;
  const std::optional<int64_t> chosen = ChooseWhile([&] {
    Click(window_, titles_[0].x, titles_[0].y);
    const std::optional<XWindowId> popup = WaitForPopup();
    if (!popup) return;
    const Rect place = x_->Geometry(*popup).value_or(Rect{});
    const Rect host = x_->Geometry(window_).value_or(Rect{});
    Photograph(Rect{host.x, host.y, host.width, 200}, "menu-bar-open");
    Click(*popup, 40, RowMiddle(1));  // ロード is greyed: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    greyed_kept_open = !x_->FindWindows(kPopupTitle).empty();
    // The drop-down hangs under its title.
    EXPECT_EQ(place.y, host.y + kMenuBarHeight);
    Click(*popup, 40, RowMiddle(0));  // セーブ
  });
  EXPECT_TRUE(greyed_kept_open);
  EXPECT_EQ(chosen, 101);
  // The bar's choice is not a click on the game.
  EXPECT_FALSE(Seen(MessageKind::kLeftButtonDown).has_value());
}

TEST_F(SdlMenuBarDisplayTest, HoverMovesBetweenTitlesWhileOneIsOpen) {
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  const std::optional<int64_t> chosen = ChooseWhile([&] {
    Click(window_, titles_[0].x, titles_[0].y);
    if (!WaitForPopup()) return;
    // Onto 表示: its drop-down replaces ファイル's.
    Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(titles_[1].x) + " " +
            std::to_string(titles_[1].y));
    std::optional<XWindowId> popup;
    qv::test::PollUntil([&] {
      const std::vector<XWindowId> found = x_->FindWindows(kPopupTitle);
      const Rect host = x_->Geometry(window_).value_or(Rect{});
      if (found.size() == 1 && x_->Geometry(found[0]).value_or(Rect{}).x > host.x + titles_[0].x) popup = found[0];
      return popup.has_value();
    });
    if (!popup) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Click(*popup, 40, RowMiddle(1));  // 960 x 720
  });
  EXPECT_EQ(chosen, 202);
}

// The pointer passing over a command on the bar does not run it, and the
// arrows pass over a greyed title without opening its menu.
TEST_F(SdlMenuBarDisplayTest, PassingOverACommandOrAGreyedTitleChoosesNothing) {
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  bool greyed_opened = true;
  const std::optional<int64_t> chosen = ChooseWhile([&] {
    Click(window_, titles_[0].x, titles_[0].y);
    if (!WaitForPopup()) return;
    Xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(titles_[3].x) + " " +
            std::to_string(titles_[3].y));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Xdotool("key Left");  // to the greyed 設定: highlighted, no menu
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    greyed_opened = !x_->FindWindows(kPopupTitle).empty();
    Xdotool("key Left");  // to 表示, whose first item is highlighted
    if (!WaitForPopup()) return;
    Xdotool("key Return");
  });
  EXPECT_FALSE(greyed_opened);
  EXPECT_EQ(chosen, 201);
}

// The engine's client points (a popup's place, the pointer it moves) lie
// below the bar.
TEST_F(SdlMenuBarDisplayTest, ClientPointsOfPopupsAndThePointerLieBelowTheBar) {
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  const Rect host = *x_->Geometry(window_);
  platform_->cursor->MoveCursor(0, ScreenPoint{50, 60});
  platform_->windows->PumpEvents();
  const std::optional<ScreenPoint> pointer = platform_->display->CursorOnDesktop();
  ASSERT_TRUE(pointer.has_value());
  EXPECT_EQ(pointer->x, host.x + 50);
  EXPECT_EQ(pointer->y, host.y + kMenuBarHeight + 60);
  std::optional<Rect> popup_place;
  std::thread helper([&] {
    if (const std::optional<XWindowId> popup = WaitForPopup()) {
      popup_place = x_->Geometry(*popup);
      Xdotool("key Escape");
    }
  });
  EXPECT_EQ(platform_->menus->TrackPopup(table_, 1, ScreenPoint{100, 120}), 0u);
  helper.join();
  ASSERT_TRUE(popup_place.has_value());
  EXPECT_EQ(popup_place->x, host.x + 100);
  EXPECT_EQ(popup_place->y, host.y + kMenuBarHeight + 120);
}

// Alt with a title's mnemonic opens it with its first item highlighted;
// arrows and Enter choose. Alt or F10 alone is the game's key.
TEST_F(SdlMenuBarDisplayTest, AltWithAMnemonicOpensATitleFromTheKeyboard) {
  platform_->menus->SetMenuBar(0, &table_);
  ASSERT_TRUE(PumpUntil([&] { return x_->Geometry(window_)->height == kClientHeight + kMenuBarHeight; }));
  PresentBlue();
  ASSERT_TRUE(Xdotool("key F10"));
  ASSERT_TRUE(PumpUntil([&] { return Seen(MessageKind::kSysKeyDown).has_value(); }));
  EXPECT_EQ(Seen(MessageKind::kSysKeyDown)->wparam, 0x79);
  EXPECT_TRUE(x_->FindWindows(kPopupTitle).empty()) << "F10 opened the menu";
  const std::optional<int64_t> chosen = ChooseWhile([&] {
    Xdotool("key alt+v");
    if (!WaitForPopup()) return;
    Xdotool("key Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Rect host = x_->Geometry(window_).value_or(Rect{});
    Photograph(Rect{host.x, host.y, host.width, 120}, "menu-bar-keyboard");
    Xdotool("key Return");
  });
  EXPECT_EQ(chosen, 202);
  // The keys the menu's loop took are not left held for the game.
  EXPECT_EQ(platform_->input->Keyboard()[0x12] & kKeyDownBit, 0);
}

// The full-screen strip: a window of its own along the top of the main
// window, whose clicks reach it through the event pump.
TEST_F(SdlMenuBarDisplayTest, TheStripIsChosenFromWithAClick) {
  platform_->menus->SetMenuBar(kMenuStripHost, &table_);
  EXPECT_EQ(platform_->menus->MenuBarHeight(), kMenuBarHeight);
  platform_->menus->ShowMenuStrip(true);
  std::optional<XWindowId> strip;
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<XWindowId> found = x_->FindWindows("qv menu bar");
    if (!found.empty()) strip = found.back();
    return strip.has_value();
  }));
  const Rect host = *x_->Geometry(window_);
  const Rect place = *x_->Geometry(*strip);
  EXPECT_EQ(place.x, host.x);
  EXPECT_EQ(place.y, host.y);
  EXPECT_EQ(place.width, host.width);
  EXPECT_EQ(place.height, kMenuBarHeight);
  // The main window keeps its size: the strip lies over it.
  EXPECT_EQ(host.height, kClientHeight);
  const std::optional<int64_t> chosen = ChooseWhile([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Click(*strip, titles_[0].x, titles_[0].y);
    const std::optional<XWindowId> popup = WaitForPopup();
    if (!popup) return;
    Photograph(Rect{host.x, host.y, host.width, 160}, "menu-strip-open");
    Click(*popup, 40, RowMiddle(0));
  });
  EXPECT_EQ(chosen, 101);
  platform_->menus->ShowMenuStrip(false);
  ASSERT_TRUE(PumpUntil([&] { return x_->FindWindows("qv menu bar").empty(); }));
}

}  // namespace
}  // namespace qv::platform
