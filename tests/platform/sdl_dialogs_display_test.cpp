// The engine's own dialogs on a real X display: each is shown over its
// main window, photographed for a person to look at (the PNG stays in the
// test's output folder, its path printed), and answered as a user would,
// with keys and clicks through the X server and the input method's text
// pushed as SDL delivers it.
#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/frame_dump.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_menu_window.h"
#include "platform/selector/platform_selector.h"
#include "platform/ui/menu_popup.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_user.h"
#include "tests/support/xwd_screenshot.h"

namespace qv::platform {
namespace {

using test::Cp932;
using qv::test::XUser;
using qv::test::XWindowId;

// The screenshots go next to the test program, where a person finds them.
std::string ScreenshotPath(const std::string& name) { return qv::test::KeptScreenshotPath("dialog-screenshots", name); }

void PushText(Uint32 type, const char* utf8) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_TEXTINPUT) {
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
  } else {
    std::strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
  }
  SDL_PushEvent(&event);
}

constexpr uint8_t kOwnerBlue = 0x90;

class SdlDialogsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (scripts/run-display-tests.sh gives one)";
    std::optional<XUser> opened = XUser::Open();
    ASSERT_TRUE(opened.has_value());
    x_.emplace(std::move(*opened));
    PlatformOptions options;
    options.backend = Backend::kSdl;
    std::string error;
    platform_ = CreatePlatform(options, &error);
    ASSERT_NE(platform_, nullptr) << error;
    CreateWindowRequest request;
    request.client_width = 640;
    request.client_height = 480;
    request.position = ScreenPoint{20, 20};
    owner_title_ = "qv dialog owner " + std::to_string(getpid());
    request.title = owner_title_;
    ASSERT_TRUE(platform_->windows->Create(0, request));
    platform_->windows->Show(0, ShowCommand::kShow);
    platform_->windows->PumpEvents();
    // A frame of one colour, to tell the owner from what lies over it.
    std::vector<uint8_t> frame(640 * 480 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
      frame[i] = kOwnerBlue;
      frame[i + 1] = 0x30;
      frame[i + 2] = 0x30;
      frame[i + 3] = 255;
    }
    platform_->windows->Present(0, BgraImage{frame.data(), 640, 480, 640 * 4}, {0, 0, 640, 480}, {0, 0});
  }

  // Runs `user` on a thread of its own once a window titled `title` is up,
  // while this (the main) thread runs the dialog through `show`.
  template <typename Show>
  auto WithUser(const std::string& title, const std::function<void(XUser&, XWindowId)>& user, Show show) {
    std::atomic<bool> found{false};
    std::thread helper([&] {
      for (int turn = 0; turn < 500 && !found; ++turn) {
        const std::vector<XWindowId> windows = x_->FindWindows(title);
        if (!windows.empty()) {
          // Drawn once the first paint has reached the server.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          found = true;
          user(*x_, windows.back());
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    auto result = show();
    helper.join();
    EXPECT_TRUE(found) << "no window titled " << title;
    return result;
  }

  // Keeps a screenshot and checks that something was drawn in it: the
  // light grey face of a dialog or menu and some dark text.
  void Photograph(XUser& x, XWindowId window, const std::string& name) {
    const std::optional<ClientPixels> shot = x.Capture(window);
    ASSERT_TRUE(shot.has_value());
    const std::string path = ScreenshotPath(name);
    std::string error;
    ASSERT_TRUE(WriteClientPng(*shot, path, &error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
    int face = 0, ink = 0;
    for (size_t i = 0; i + 3 < shot->bgra.size(); i += 4) {
      const uint8_t b = shot->bgra[i];
      if (b >= 0xE0 && b <= 0xF8 && shot->bgra[i + 1] == b && shot->bgra[i + 2] == b) ++face;
      if (shot->bgra[i] < 0x40 && shot->bgra[i + 1] < 0x40 && shot->bgra[i + 2] < 0x40) ++ink;
    }
    EXPECT_GT(face, shot->width * shot->height / 10) << name;
    EXPECT_GT(ink, 40) << name;
    last_shot_ = *shot;
  }

  std::optional<XUser> x_;
  std::string owner_title_;
  std::unique_ptr<Platform> platform_;
  ClientPixels last_shot_;
};

TEST_F(SdlDialogsDisplayTest, MessageBoxIsAnsweredByArrowAndEnter) {
  const std::string title = "確認 " + std::to_string(getpid());
  const std::string title_cp932 = Cp932(title);
  const std::string text = Cp932("セーブデータを上書きしますか？\n元のデータは失われます。");
  const DialogAnswer answer = WithUser(
      title,
      [&](XUser& x, XWindowId window) {
        Photograph(x, window, "message-box");
        x.PressKey(window, XK_Right);  // from Yes to No
        x.PressKey(window, XK_Return);
      },
      [&] {
        return platform_->dialogs->ShowMessageBox(
            {title_cp932, text, MessageBoxButtons::kYesNoCancel, MessageBoxIcon::kQuestion, 0});
      });
  EXPECT_EQ(answer, DialogAnswer::kNo);
}

TEST_F(SdlDialogsDisplayTest, MessageBoxButtonAnswersAClick) {
  const std::string title = "エラー " + std::to_string(getpid());
  const std::string title_cp932 = Cp932(title);
  const DialogAnswer answer = WithUser(
      title,
      [&](XUser& x, XWindowId window) {
        Photograph(x, window, "retry-box");
        // Retry and Cancel sit centred at the bottom; Cancel is the right one.
        const std::optional<Rect> place = x.Geometry(window);
        ASSERT_TRUE(place.has_value());
        // A press sent by another client, where the pointer is not.
        x.Click(window, place->width / 2 + 40, place->height - 12 - 11);
      },
      [&] {
        return platform_->dialogs->ShowMessageBox(
            {title_cp932, Cp932("ファイルを開けませんでした。"), MessageBoxButtons::kRetryCancel, MessageBoxIcon::kError, 0});
      });
  EXPECT_EQ(answer, DialogAnswer::kCancel);
}

// Japanese text through the input method: a composition shown at the
// caret, then the committed text, into the engine as CP932.
TEST_F(SdlDialogsDisplayTest, InputDialogTakesInputMethodText) {
  const std::string title = "名前入力 " + std::to_string(getpid());
  const std::string title_cp932 = Cp932(title), prompt = Cp932("主人公の名前を入力してください"), initial = Cp932("太郎");
  const std::optional<std::string> entered = WithUser(
      title,
      [&](XUser& x, XWindowId window) {
        x.PressKey(window, XK_BackSpace);  // "太郎" loses "郎", a whole character
        PushText(SDL_TEXTEDITING, "はなこ");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Photograph(x, window, "input-dialog-composing");
        PushText(SDL_TEXTINPUT, "花子");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Photograph(x, window, "input-dialog");
        x.PressKey(window, XK_Escape);  // does nothing: only OK closes it
        x.PressKey(window, XK_Return);
      },
      [&] {
        TextInputRequest request{title_cp932, prompt, initial};
        request.limit = 16;
        return platform_->dialogs->AskText(request);
      });
  EXPECT_EQ(entered, Cp932("太花子"));
}

TEST_F(SdlDialogsDisplayTest, TextEntryDialogCancelsWithEscape) {
  // The dialog's title is fixed: "編集".
  const std::optional<std::string> entered = WithUser(
      "編集",
      [&](XUser& x, XWindowId window) {
        PushText(SDL_TEXTINPUT, "追記");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Photograph(x, window, "text-entry-dialog");
        x.PressKey(window, XK_Escape);
      },
      [&] { return platform_->dialogs->EditText({Cp932("一行目"), 256}); });
  EXPECT_EQ(entered, std::nullopt);
}

TEST_F(SdlDialogsDisplayTest, ErrorDialogOpensTheEditorFromItsButton) {
  const std::string title = "スクリプトエラー " + std::to_string(getpid());
  const std::string title_cp932 = Cp932(title);
  const std::string text = Cp932("[対象ファイル]\nmain.txt\n\n[場所]\n12 行目\n\n[内容]\n\n変数が見つかりません。");
  const ErrorDialogResult result = WithUser(
      title,
      [&](XUser& x, XWindowId window) {
        Photograph(x, window, "error-dialog");
        // Round from the editor button by the close button and the report.
        for (int tab = 0; tab < 3; ++tab) x.PressKey(window, XK_Tab);
        x.PressKey(window, XK_Return);
      },
      [&] { return platform_->dialogs->ShowErrorDialog({title_cp932, text, EditorButton::kEnabled}); });
  EXPECT_EQ(result, ErrorDialogResult::kOpenEditor);
}

TEST_F(SdlDialogsDisplayTest, FolderChooserDescendsAndChooses) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("qv-folder-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "セーブ");
  const std::optional<std::string> chosen = WithUser(
      "フォルダの選択",
      [&](XUser& x, XWindowId window) {
        x.PressKey(window, XK_Down);  // past ".." to "セーブ/"
        x.PressKey(window, XK_Return);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Photograph(x, window, "folder-chooser");
        x.PressKey(window, XK_Tab);  // the list, the Up button, then OK
        x.PressKey(window, XK_Tab);
        x.PressKey(window, XK_Return);
      },
      [&] {
        const std::string start = FileSystem::ToEnginePath(root.string()).value();
        return platform_->dialogs->ChooseFolder({"", start});
      });
  EXPECT_EQ(chosen, FileSystem::ToEnginePath((root / "セーブ").string()));
  std::filesystem::remove_all(root);
}

MenuEntry MenuItem(uint32_t id, const char* utf8, int submenu = -1) {
  MenuEntry entry;
  entry.id = id;
  entry.caption = Cp932(utf8);
  entry.submenu = submenu;
  return entry;
}

// A right-click menu of the demo's kind, through the platform's menus: the
// keys walk into its sub-menu and choose there.
TEST_F(SdlDialogsDisplayTest, PopupMenuIsChosenWithArrowKeys) {
  MenuTable table;
  table.slots[0].made = true;
  table.slots[0].entries = {MenuItem(1, "セーブ(&S)"), MenuItem(2, "ロード(&L)"), MenuItem(0, ""),
                            MenuItem(3, "画面サイズ(&W)", 1), MenuItem(4, "終了(&X)\tAlt+F4")};
  table.slots[0].entries[1].enabled = false;
  table.slots[1].made = true;
  table.slots[1].entries = {MenuItem(10, "640x480"), MenuItem(11, "1280x960")};
  table.slots[1].entries[0].checked = true;
  const uint32_t chosen = WithUser(
      "qv popup menu",
      [&](XUser& x, XWindowId window) {
        x.PressKey(window, XK_Down);  // セーブ
        x.PressKey(window, XK_Down);  // past the greyed ロード and the separator
        x.PressKey(window, XK_Down);
        x.PressKey(window, XK_Right);  // the sub-menu opens on its first item
        x.PressKey(window, XK_Down);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Photograph(x, window, "popup-menu");
        // The whole cascade, as a person sees it.
        const std::vector<XWindowId> menus = x.FindWindows("qv popup menu");
        EXPECT_EQ(menus.size(), 2u);
        for (XWindowId menu : menus) {
          if (menu != window) Photograph(x, menu, "popup-submenu");
        }
        x.PressKey(window, XK_Return);
      },
      [&] { return platform_->menus->TrackPopup(table, 0, ScreenPoint{200, 150}); });
  EXPECT_EQ(chosen, 11u);
}

// The menu strip along the top of the screen: F10's way in opens the first
// menu; Right goes on to the next one, whose item is chosen with Enter. The
// screenshot shows the bar with its open drop-down.
TEST_F(SdlDialogsDisplayTest, MenuBarDropDownIsChosenWithKeys) {
  if (!qv::test::HaveProgram("xwd")) GTEST_SKIP() << "xwd is not installed (x11-apps)";
  MenuTable table;
  table.slots[0].made = true;
  table.slots[0].entries = {MenuItem(0, "ファイル(&F)", 1), MenuItem(0, "表示(&V)", 2), MenuItem(99, "ヘルプ(&H)")};
  table.slots[1].made = true;
  table.slots[1].entries = {MenuItem(1, "セーブ(&S)"), MenuItem(2, "ロード(&L)"), MenuItem(0, ""), MenuItem(3, "終了(&X)")};
  table.slots[2].made = true;
  table.slots[2].entries = {MenuItem(20, "ウィンドウ"), MenuItem(21, "フルスクリーン")};
  table.slots[2].entries[0].checked = true;
  SdlMenuBar bar(0, 0, 480);
  bar.SetMenu(&table);
  bar.Show(true);
  const uint32_t chosen = WithUser(
      "qv popup menu",
      [&](XUser& x, XWindowId window) {
        x.PressKey(window, XK_Right);  // from ファイル's menu to 表示's, in a window of its own
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<XWindowId> opened = x.FindWindows("qv popup menu");
        ASSERT_EQ(opened.size(), 1u);
        x.PressKey(opened[0], XK_Down);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        qv::test::TempFolder folder;
        const std::optional<ClientPixels> screen = qv::test::Screenshot("-root", folder);
        ASSERT_TRUE(screen.has_value());
        // The top-left corner, where the bar and its drop-down are.
        ClientPixels corner;
        corner.width = std::min(480, screen->width);
        corner.height = std::min(140, screen->height);
        for (int y = 0; y < corner.height; ++y) {
          const auto row = screen->bgra.begin() + static_cast<std::ptrdiff_t>(y) * screen->width * 4;
          corner.bgra.insert(corner.bgra.end(), row, row + corner.width * 4);
        }
        // Where the first drop-down was, the owner shows its frame again.
        const uint8_t* uncovered = &screen->bgra[(static_cast<size_t>(100) * screen->width + 30) * 4];
        EXPECT_EQ(uncovered[0], kOwnerBlue);
        const std::string path = ScreenshotPath("menu-bar");
        std::string error;
        ASSERT_TRUE(WriteClientPng(corner, path, &error)) << error;
        std::printf("screenshot: %s\n", path.c_str());
        // The drop-down hangs under its title, not under the first one.
        const std::vector<XWindowId> menus = x.FindWindows("qv popup menu");
        ASSERT_EQ(menus.size(), 1u);
        const std::optional<Rect> place = x.Geometry(menus[0]);
        ASSERT_TRUE(place.has_value());
        EXPECT_GT(place->x, 40);
        EXPECT_EQ(place->y, kMenuBarHeight);
        x.PressKey(menus[0], XK_Return);
      },
      [&] { return bar.Track(0, true); });
  EXPECT_EQ(chosen, 21u);
}

}  // namespace
}  // namespace qv::platform
