/*
 * Answers the engine's menu and cursor calls without a desktop. A menu table set for a host is
 * copied into an array slot, where RecordMenuBarChoice later looks up the caption of a scripted
 * choice. A popup is settled within the call: one answer is taken from the queue, checked against
 * the menu, and the outcome goes to the transcript. Cursor calls write no transcript line; they
 * update the stored facts, and a move is passed on to the headless windows when there are any.
 */
#include "platform/null/null_menus.h"

#include "base/text_encoding.h"
#include "platform/null/null_windows.h"

namespace qv::platform {

namespace {

// The strip takes the place after the last window. The host must have passed ValidHost, since a
// negative one would turn into a huge index.
size_t BarIndex(int host) {
  return host == kMenuStripHost ? static_cast<size_t>(kEngineWindowCount) : static_cast<size_t>(host);
}

bool ValidHost(int host) { return host == kMenuStripHost || (host >= 0 && host < kEngineWindowCount); }

// The menu of `slot` as one line: "Save|-|Quit>" (a separator "-", a
// sub-menu marked ">", a disabled item in brackets).
std::string DescribeMenu(const MenuTable& table, int slot) {
  std::string text;
  if (slot < 0 || slot >= kMenuTableSlots) return text;
  for (const MenuEntry& entry : table.slots[static_cast<size_t>(slot)].entries) {
    if (!text.empty()) text += '|';
    if (entry.caption.empty()) {
      text += '-';
      continue;
    }
    std::string caption = Cp932ToUtf8Lossy(entry.caption);
    // Brackets go on before the ">" mark, so a disabled sub-menu "Load" reads "[Load]>".
    if (!entry.enabled) caption = "[" + caption + "]";
    text += caption;
    if (entry.submenu >= 0) text += '>';
  }
  return text;
}

}  // namespace

// A missing transcript is replaced by a private one, so the methods record without a null check; a
// missing answer queue stays null and TrackPopup tests for it.
NullMenus::NullMenus(std::shared_ptr<Transcript> transcript, std::shared_ptr<AnswerQueue> answers)
    : transcript_(transcript ? std::move(transcript) : std::make_shared<Transcript>()), answers_(std::move(answers)) {}

void NullMenus::SetMenuBar(int host, const MenuTable* bar) {
  if (!ValidHost(host)) return;
  if (bar != nullptr) {
    bars_[BarIndex(host)] = *bar;
  } else {
    bars_[BarIndex(host)].reset();
  }
  transcript_->Record("menubar", {{"window", host == kMenuStripHost ? "strip" : std::to_string(host)},
                                  {"menu", bar != nullptr ? DescribeMenu(*bar, 0) : "none"}});
}

const MenuTable* NullMenus::MenuBar(int host) const {
  if (!ValidHost(host)) return nullptr;
  const std::optional<MenuTable>& bar = bars_[BarIndex(host)];
  return bar ? &*bar : nullptr;
}

// The answer is the next scripted one: `item:ID` chooses an item the menu
// offers; `cancel`, any other answer, an item the menu does not offer (or
// a disabled one) and the end of the list close it with nothing chosen.
uint32_t NullMenus::TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) {
  // The answer is used up before it is checked, so one that does not suit this menu is not left
  // for the next popup or dialog.
  std::optional<ScriptedAnswer> scripted = answers_ ? answers_->Next() : std::nullopt;
  uint32_t chosen = 0;
  if (scripted && scripted->kind == ScriptedAnswer::Kind::kItem &&
      FindChoosableItem(table, slot, scripted->item) != nullptr) {
    chosen = scripted->item;
  }
  transcript_->Record("popup", {{"menu", DescribeMenu(table, slot)},
                                {"x", std::to_string(client_point.x)},
                                {"y", std::to_string(client_point.y)},
                                {"answer", chosen != 0 ? "item:" + std::to_string(chosen) : "cancel"}});
  return chosen;
}

// The picture itself is not kept; it only decides between "layer" and "program". A repeated call
// replaces the tooltip and records again.
bool NullMenus::ShowTrayIcon(const BgraImage* icon, std::string_view tooltip) {
  tray_shown_ = true;
  tray_tooltip_ = std::string(tooltip);
  transcript_->Record("tray", {{"icon", icon != nullptr ? "layer" : "program"},
                               {"tooltip", Cp932ToUtf8Lossy(tooltip)}});
  return true;
}

void NullMenus::RemoveTrayIcon() {
  if (!tray_shown_) return;
  tray_shown_ = false;
  transcript_->Record("tray", {{"icon", "removed"}, {"tooltip", ""}});
}

// The strip is searched only when window 0 has no bar at all. An item found in neither case is
// still recorded, with an empty caption.
void NullMenus::RecordMenuBarChoice(int64_t id) {
  const MenuTable* bar = MenuBar(0);
  if (bar == nullptr) bar = MenuBar(kMenuStripHost);
  const MenuEntry* item = bar != nullptr ? FindChoosableItem(*bar, 0, static_cast<uint32_t>(id)) : nullptr;
  transcript_->Record("menu", {{"id", std::to_string(id)},
                               {"caption", item != nullptr ? Cp932ToUtf8Lossy(item->caption) : std::string()}});
}

void NullCursor::SetSystemCursor(SystemCursor shape) {
  facts_.shape = shape;
  facts_.from_picture = false;
}

// An unusable picture is refused before any fact changes, so the earlier cursor stays in force.
bool NullCursor::SetPictureCursor(const BgraImage& picture, int hot_x, int hot_y) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return false;
  facts_.from_picture = true;
  facts_.picture_width = picture.width;
  facts_.picture_height = picture.height;
  facts_.hot_x = hot_x;
  facts_.hot_y = hot_y;
  return true;
}

void NullCursor::MoveCursor(int window, ScreenPoint client_point) {
  last_move_ = std::make_pair(window, client_point);
  if (windows_ != nullptr) windows_->MovePointerToClient(window, client_point);
}

}  // namespace qv::platform
