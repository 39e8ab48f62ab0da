/*
 * Finds the item a menu choice selects, and wraps a back end's menus and cursor for use from other
 * threads. Each wrapper method hands a lambda to the shared MainThreadCalls, which runs it on the
 * main thread while the caller waits. After Stop, calls from other threads no longer reach the
 * host, and those with a result return a fixed fallback.
 */
#include "platform/menus.h"

#include <utility>

namespace qv::platform {

namespace {

using VisitedSlots = std::array<bool, kMenuTableSlots>;

// Walks the menu of `slot` and its sub-menus, each slot once: a table whose
// slots refer to each other in a ring is never followed round.
const MenuEntry* FindItemIn(const MenuTable& table, int slot, uint32_t id, VisitedSlots& visited) {
  // A slot number outside the table counts as an empty menu, so the walk goes on with the next
  // entry.
  if (slot < 0 || slot >= kMenuTableSlots || visited[static_cast<size_t>(slot)]) return nullptr;
  visited[static_cast<size_t>(slot)] = true;
  const MenuSlot& menu = table.slots[static_cast<size_t>(slot)];
  for (const MenuEntry& entry : menu.entries) {
    // An entry with a sub-menu is only a way down; its own id never matches. The search goes depth
    // first, so among duplicate ids the first in menu order wins.
    if (entry.submenu >= 0) {
      if (const MenuEntry* found = FindItemIn(table, entry.submenu, id, visited)) return found;
    } else if (!entry.caption.empty() && entry.enabled && entry.id == id) {
      return &entry;
    }
  }
  return nullptr;
}

class MainThreadMenus final : public Menus {
 public:
  MainThreadMenus(std::unique_ptr<Menus> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  void SetMenuBar(int host, const MenuTable* bar) override {
    // Capturing by reference works because Run returns only once the lambda has finished or been
    // refused, so the arguments outlive it.
    calls_->Run([&] { host_->SetMenuBar(host, bar); });
  }
  void ShowMenuStrip(bool shown) override {
    calls_->Run([&] { host_->ShowMenuStrip(shown); });
  }
  int MenuBarHeight() override {
    return calls_->Ask([&] { return host_->MenuBarHeight(); }, 0);
  }
  uint32_t TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) override {
    // A refused call reads as no choice made. The fallback is spelled uint32_t{0} because Ask
    // deduces its result type from it, and a plain 0 would make that int.
    return calls_->Ask([&] { return host_->TrackPopup(table, slot, client_point); }, uint32_t{0});
  }
  bool ShowTrayIcon(const BgraImage* icon, std::string_view tooltip) override {
    return calls_->Ask([&] { return host_->ShowTrayIcon(icon, tooltip); }, false);
  }
  void RemoveTrayIcon() override {
    calls_->Run([&] { host_->RemoveTrayIcon(); });
  }

 private:
  std::unique_ptr<Menus> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

class MainThreadCursor final : public Cursor {
 public:
  MainThreadCursor(std::unique_ptr<Cursor> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  void ShowCursor(bool show) override {
    calls_->Run([&] { host_->ShowCursor(show); });
  }
  void SetSystemCursor(SystemCursor shape) override {
    calls_->Run([&] { host_->SetSystemCursor(shape); });
  }
  bool SetPictureCursor(const BgraImage& picture, int hot_x, int hot_y) override {
    return calls_->Ask([&] { return host_->SetPictureCursor(picture, hot_x, hot_y); }, false);
  }
  void MoveCursor(int window, ScreenPoint client_point) override {
    calls_->Run([&] { host_->MoveCursor(window, client_point); });
  }
  CursorFacts Facts() override {
    // When refused, the caller gets the default facts: show count 0 and the arrow.
    return calls_->Ask([&] { return host_->Facts(); }, CursorFacts{});
  }

 private:
  std::unique_ptr<Cursor> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

const MenuEntry* FindChoosableItem(const MenuTable& table, int slot, uint32_t id) {
  // Every search needs its own cleared marks, as slots left marked would be skipped.
  VisitedSlots visited{};
  return FindItemIn(table, slot, id, visited);
}

std::unique_ptr<Menus> CreateMainThreadMenus(std::unique_ptr<Menus> host, std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadMenus>(std::move(host), std::move(calls));
}

std::unique_ptr<Cursor> CreateMainThreadCursor(std::unique_ptr<Cursor> host, std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadCursor>(std::move(host), std::move(calls));
}

}  // namespace qv::platform
