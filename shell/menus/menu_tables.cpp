/*
 * Turns nodes of the menu tree into tables of numbered slots, where an entry that opens a sub-menu
 * carries the slot number of that sub-menu. BuildMenuBar and BuildPopupTable clear a table, make
 * its first slots, set the shared submenu_counter to the slot to fill and call FillMenu, which
 * takes further slots from the counter as it descends. As one counter serves all tables, one build
 * has to end before the next begins. The per-frame functions work on built tables:
 * PeekFullscreenMenu shows or hides the strip by the cursor row, and ShowPendingPopup tracks a
 * requested popup and posts the choice as a command message.
 */
#include "shell/menus/menu_tables.h"

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "shell/menus/menu_items.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

using platform::MenuEntry;
using platform::MenuSlot;
using platform::MenuTable;

// Neither engine.shell nor the range of `table` is checked here: callers pass a MenuTableIndex
// below kMenuTableCount.
MenuTable& TableOf(Engine& engine, int table) { return engine.shell->menus.tables[static_cast<size_t>(table)]; }

// A new empty menu in `slot` (CreateMenu); false when the table has no
// such slot.
bool MakeMenu(MenuTable& table, int32_t slot) {
  if (slot < 0 || slot >= platform::kMenuTableSlots) return false;
  MenuSlot& menu = table.slots[static_cast<size_t>(slot)];
  menu.made = true;
  menu.entries.clear();
  return true;
}

// Any non-zero `enabled` counts as enabled, while a check mark needs exactly 1. The id keeps the
// low 32 bits, so a command_id of 0x100000005 is reported as 5.
MenuEntry EntryOf(const MenuItem& item) {
  MenuEntry entry;
  entry.id = static_cast<uint32_t>(item.command_id);
  entry.caption = item.caption;
  entry.enabled = item.enabled != 0;
  entry.checked = item.checked == 1;
  // A separator is never chosen.
  if (entry.caption.empty()) entry.enabled = false;
  return entry;
}

// The main window's shown group is composed again as a whole (the area
// the strip covered).
void RedrawShownGroup(Engine& engine) {
  // With no group shown there is nothing to compose.
  CgRecord* group = CgRecordOf(engine.windows.windows[0].shown_group);
  if (group == nullptr) return;
  group->changed = 1;
  group->whole_area = 1;
  group->rect_valid = 1;
  group->dirty_rect = WholeImageRect(*group);
}

}  // namespace

// Depth first: a sub-menu and everything below it get their slots before the next sibling. A bar
// with File (holding Recent) and Edit gives File slot 1, Recent slot 2 and Edit slot 3.
int FillMenu(Engine& engine, int table, const ObjectNode* node) {
  MenuState& menus = engine.shell->menus;
  // The slot is taken before any test, so a null node also uses one up and leaves its menu empty.
  const int32_t slot = menus.submenu_counter++;
  if (slot >= kMenuSlotLimit) return -1;
  MenuTable& built = TableOf(engine, table);
  if (node == nullptr) return 0;
  for (const ObjectNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    const MenuItem* item = MenuItemOf(child);
    // A node without an item (a folder made before any item) shows nothing.
    if (item == nullptr || item->visible == 0) continue;
    MenuEntry entry = EntryOf(*item);
    // A group without children becomes a plain item, and a group without a caption a separator
    // whose children are not shown.
    const bool opens_menu = !entry.caption.empty() && child->group && child->first_child != nullptr;
    if (!opens_menu) {
      built.slots[static_cast<size_t>(slot)].entries.push_back(std::move(entry));
      continue;
    }
    // The counter is read but not advanced: the recursive call below takes this same number as its
    // own slot. MakeMenu has to come before that call, which only appends to the slot.
    entry.submenu = menus.submenu_counter;
    if (!MakeMenu(built, entry.submenu)) return -1;
    built.slots[static_cast<size_t>(slot)].entries.push_back(std::move(entry));
    if (FillMenu(engine, table, child) != 0) return -1;
  }
  return 0;
}

void DestroyMenuTable(Engine& engine, int table) { TableOf(engine, table) = MenuTable{}; }

// `host` is used as given, whatever the screen mode, so a bar can be taken off the place it was
// put on before the mode changed.
void TakeMenuBarOff(Engine& engine, int host) {
  if (engine.platform.menus != nullptr) engine.platform.menus->SetMenuBar(host, nullptr);
}

void AttachMenuBar(Engine& engine, int window, bool attach, MenuBarPlace place) {
  if (engine.platform.menus == nullptr) return;
  const MenuTable* bar = attach ? &TableOf(engine, kMenuBarTable) : nullptr;
  // Only kByScreenMode looks at the screen mode; with kWindow the bar goes to `window` even while
  // full screen is still set.
  const bool on_strip = place == MenuBarPlace::kByScreenMode && engine.shell->screen.fullscreen != 0;
  const int host = on_strip ? platform::kMenuStripHost : window;
  engine.platform.menus->SetMenuBar(host, bar);
}

int BuildMenuBar(Engine& engine, std::string_view path, int window, MenuBarPlace place) {
  MenuState& menus = engine.shell->menus;
  if (path.empty()) {
    DestroyMenuTable(engine, kMenuBarTable);
    menus.submenu_counter = 0;
    AttachMenuBar(engine, window, false, place);
    return 0;
  }
  // Looked up before anything is cleared, so a path that names no menu leaves the present table
  // and bar as they are.
  const ObjectNode* node = FindObjectByPath(engine.core.objects.menu.root(), path, FindMode::kAnyKind);
  if (node == nullptr) {
    ShowScriptErrorF(engine, kMenuMissingMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandWindow),
                     path);
    return -1;
  }
  DestroyMenuTable(engine, kMenuBarTable);
  // FillMenu takes its first slot from the counter and makes only the slots of sub-menus, so the
  // counter must be 0 and slot 0 made beforehand.
  menus.submenu_counter = 0;
  MakeMenu(TableOf(engine, kMenuBarTable), 0);
  // A menu that needs too many sub-menus is not put on the window.
  if (FillMenu(engine, kMenuBarTable, node) == 0) AttachMenuBar(engine, window, true, place);
  return 0;
}

void BuildPopupTable(Engine& engine, int table, const ObjectNode* node) {
  DestroyMenuTable(engine, table);
  MenuTable& built = TableOf(engine, table);
  MakeMenu(built, 0);
  MakeMenu(built, 1);
  // Slot 0 holds the single MENUSET entry, so filling starts at slot 1 and the node's own
  // sub-menus begin at slot 2.
  engine.shell->menus.submenu_counter = 1;
  MenuEntry menu_set;
  menu_set.id = 1;
  menu_set.caption = "MENUSET";
  menu_set.submenu = 1;
  built.slots[0].entries.push_back(std::move(menu_set));
  // A popup that needs too many sub-menus shows what was filled.
  (void)FillMenu(engine, table, node);
}

void PeekFullscreenMenu(Engine& engine) {
  if (engine.shell == nullptr || engine.platform.menus == nullptr) return;
  MenuState& menus = engine.shell->menus;
  platform::Menus& host = *engine.platform.menus;
  // Outside full screen the strip is hidden once, on the first frame that finds it shown; later
  // frames do nothing.
  if (engine.shell->screen.fullscreen == 0) {
    if (menus.strip_shown == 1) {
      menus.strip_shown = 0;
      host.ShowMenuStrip(false);
    }
    return;
  }
  const int32_t strip_height = host.MenuBarHeight();
  const int32_t cursor_y = engine.windows.windows[0].cursor_y;
  // With a strip 20 rows high, row 19 shows it and row 20 hides it. A bar table whose slot 0 was
  // never made shows no strip.
  if (cursor_y < strip_height) {
    if (menus.strip_shown == 0 && TableOf(engine, kMenuBarTable).slots[0].made) {
      menus.strip_shown = 1;
      host.ShowMenuStrip(true);
    }
    return;
  }
  if (menus.strip_shown != 0) {
    menus.strip_shown = 0;
    host.ShowMenuStrip(false);
    RedrawShownGroup(engine);
  }
}

void ShowPendingPopup(Engine& engine) {
  if (engine.shell == nullptr || engine.platform.menus == nullptr) return;
  PopupRequest& request = engine.shell->procedure.popup;
  if (request.menu != 1 && request.menu != 2) return;
  const int table = request.menu == 1 ? kMenuSetTable : kTrayMenuTable;
  // Cleared before the popup is tracked, so one request gives one popup.
  request.menu = 0;
  // The menu the top menu's first item opens.
  const MenuSlot& top = TableOf(engine, table).slots[0];
  uint32_t chosen = 0;
  if (!top.entries.empty() && top.entries.front().submenu >= 0) {
    chosen = engine.platform.menus->TrackPopup(TableOf(engine, table), top.entries.front().submenu,
                                               platform::ScreenPoint{request.x, request.y});
  }
  // Posted even when nothing was tracked or chosen; the id is then 0.
  engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kCommand, 0, chosen, 0});
}

}  // namespace qv
