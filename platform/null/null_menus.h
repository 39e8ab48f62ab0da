// The headless menus and cursor: menu bars and the tray icon are kept in
// memory, a popup menu is answered from the scripted answers (`item:ID`
// or `cancel`), a menu-bar choice comes from the scripted events, and each
// of them, and each menu bar put on a window, is written to the
// transcript. The cursor keeps its show counter and shape for tests to
// read, and moves the headless pointer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/answers.h"
#include "platform/menus.h"
#include "platform/transcript.h"

namespace qv::platform {

class NullMenus final : public Menus {
 public:
  NullMenus(std::shared_ptr<Transcript> transcript, std::shared_ptr<AnswerQueue> answers);

  void SetMenuBar(int host, const MenuTable* bar) override;
  void ShowMenuStrip(bool shown) override { strip_shown_ = shown; }
  int MenuBarHeight() override { return kNullMenuBarHeight; }
  uint32_t TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) override;
  bool ShowTrayIcon(const BgraImage* icon, std::string_view tooltip) override;
  void RemoveTrayIcon() override;

  // The user chooses item `id` of the main window's menu bar (QV_EVENTS
  // `menu ID`); recorded with the item's caption when the bar has it.
  void RecordMenuBarChoice(int64_t id);

  // For tests: what the desktop shows.
  const MenuTable* MenuBar(int host) const;
  bool StripShown() const { return strip_shown_; }
  bool TrayIconShown() const { return tray_shown_; }
  const std::string& TrayTooltip() const { return tray_tooltip_; }

  static constexpr int kNullMenuBarHeight = 20;

 private:
  std::shared_ptr<Transcript> transcript_;
  std::shared_ptr<AnswerQueue> answers_;
  // The bars of the four windows and of the strip (last).
  std::array<std::optional<MenuTable>, kEngineWindowCount + 1> bars_;
  bool strip_shown_ = false;
  bool tray_shown_ = false;
  std::string tray_tooltip_;
};

class NullWindows;

class NullCursor final : public Cursor {
 public:
  // Pointer moves go to `windows` (which must outlive the cursor); without
  // them they are only noted.
  explicit NullCursor(NullWindows* windows = nullptr) : windows_(windows) {}
  void ShowCursor(bool show) override { facts_.show_count += show ? 1 : -1; }
  void SetSystemCursor(SystemCursor shape) override;
  bool SetPictureCursor(const BgraImage& picture, int hot_x, int hot_y) override;
  void MoveCursor(int window, ScreenPoint client_point) override;
  CursorFacts Facts() override { return facts_; }

  // For tests: where the engine last put the pointer (window, client point).
  std::optional<std::pair<int, ScreenPoint>> LastMove() const { return last_move_; }

 private:
  NullWindows* windows_;
  CursorFacts facts_;
  std::optional<std::pair<int, ScreenPoint>> last_move_;
};

}  // namespace qv::platform
