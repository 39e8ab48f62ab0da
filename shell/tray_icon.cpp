/*
 * Carries out the script command that shows or removes the tray icon and fills its popup menu.
 * CmdTrayIcon resolves the icon layer first, then stores the tooltip, shows or removes the icon,
 * and builds the menu last. The tooltip and the shown flag live in the shell's TrayIconState, so
 * they last from one command to the next.
 */
#include "shell/tray_icon.h"

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

enum TrayKeyword : int { kShow = 0, kTooltip = 1, kIcon = 2, kMenu = 3 };

// The icon's picture from the layer, or null for the program's icon (no
// layer, or one of another size, which is told in a box).
const CgRecord* IconPicture(Engine& engine, const ObjectNode* layer_node) {
  const CgRecord* layer = CgRecordOf(layer_node);
  if (layer == nullptr || !HoldsPixelsOfItsSize(*layer)) return nullptr;
  // A 32 x 32 layer, for instance, brings up the box, and the icon then appears with the program's
  // picture; the checks above fall back to that picture without a message.
  if (layer->width != kTrayIconSide || layer->height != kTrayIconSide) {
    ShowMessageF(engine, std::nullopt, BuiltinText("ICON ERR.\r\nレイヤサイズが %dx%d ではありません。"),
                 kTrayIconSide, kTrayIconSide);
    return nullptr;
  }
  return layer;
}

void ShowTrayIcon(Engine& engine, const ObjectNode* layer_node) {
  TrayIconState& tray = engine.shell->tray;
  const CgRecord* picture = IconPicture(engine, layer_node);
  platform::BgraImage icon;
  // The last value is the length of a row: 16 pixels of 4 bytes, 64 bytes.
  if (picture != nullptr) icon = {picture->pixels, kTrayIconSide, kTrayIconSide, kTrayIconSide * 4};
  // Without a notification area the icon is simply not there.
  engine.platform.menus->ShowTrayIcon(picture != nullptr ? &icon : nullptr, tray.tooltip);
  tray.shown = 1;
}

}  // namespace

void RemoveTrayIcon(Engine& engine) {
  TrayIconState& tray = engine.shell->tray;
  // The flag makes a repeated call do nothing. The tooltip is kept for the next time the icon is
  // shown.
  if (tray.shown == 0) return;
  tray.shown = 0;
  engine.platform.menus->RemoveTrayIcon();
}

int CmdTrayIcon(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandTrayIcon) != 0) return kFailed;
  const ObjectNode* layer_node = nullptr;
  if (HasArg(engine, kIcon)) {
    CgName name;
    if (!ResolveCgName(engine, ArgText(engine, kIcon), name)) return kFailed;
    layer_node = FindObjectByPath(engine.core.objects.cg.root(), name.path, FindMode::kAnyKind);
    // A name that leads to no layer ends the command here, before the tooltip, icon or menu has
    // been touched.
    if (CgRecordOf(layer_node) == nullptr) return kNextInstruction;
  }
  if (HasArg(engine, kTooltip)) {
    const std::string_view tooltip = ArgText(engine, kTooltip);
    // This has to come before ShowTrayIcon, which reads the stored text. Without the keyword, the
    // earlier tooltip is used again.
    engine.shell->tray.tooltip.assign(tooltip.substr(0, SjisCutLength(tooltip, kTrayTooltipLimit)));
  }
  if (ArgValue(engine, kShow) == 1) {
    ShowTrayIcon(engine, layer_node);
  } else {
    RemoveTrayIcon(engine);
  }
  if (HasArg(engine, kMenu)) {
    std::string path;
    if (ResolveObjectPath(engine, path, ArgText(engine, kMenu), engine.core.objects.menu_folder, false) ==
        ObjectPathKind::kError) {
      // The icon and tooltip changes made above stay in effect although the command fails.
      return kFailed;
    }
    // A path that finds no object leaves the popup table as it was.
    if (const ObjectNode* menu = FindObjectByPath(engine.core.objects.menu.root(), path, FindMode::kAnyKind)) {
      BuildPopupTable(engine, kTrayMenuTable, menu);
    }
  }
  return kNextInstruction;
}

}  // namespace qv
