/*
 * Carries out the script's menu commands on a tree of menu nodes, some of which carry an item with
 * caption, flags and id. Each handler fetches its arguments before reading any, and the four menu
 * commands then resolve a path to a node through FindMenuPath. CmdMenuItem creates a missing node,
 * while showing and deleting pass over it and a query answers empty. Showing only fills a table
 * and leaves a popup request in the window procedure's state.
 */
#include "shell/menus/menu_commands.h"

#include <string>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "shell/input_poll.h"
#include "shell/menus/menu_items.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// The values are the argument positions handed to HasArg, ArgText and ArgValue, and each command
// has its own numbering: 2 is the order for the item command but the caption for the query. As
// they are passed as plain int, a name from the wrong enum still compiles.
enum MenuItemKeyword : int { kPath = 0, kCaption = 1, kOrder = 2, kVisible = 3, kEnabled = 4, kChecked = 5, kId = 6 };
enum MenuShowKeyword : int { kShowPath = 0, kShow = 1 };
enum MenuQueryKeyword : int {
  kQueryResult = 0,
  kQueryPath = 1,
  kQueryCaption = 2,
  kQueryExists = 3,
  kQueryOrder = 4,
  kQueryVisible = 5,
  kQueryEnabled = 6,
  kQueryChecked = 7,
  kQueryId = 8,
};

// A menu node a keyword names, resolved under the current menu folder.
struct MenuPath {
  std::string path;
  FindMode mode = FindMode::kLeaf;
  // Stays null when the search finds nothing at the path, which is not an error.
  ObjectNode* node = nullptr;
};

// False after a reported error in the name.
bool FindMenuPath(Engine& engine, int keyword, FindMode mode_for_group_path, MenuPath& out) {
  const ObjectPathKind kind =
      ResolveObjectPath(engine, out.path, ArgText(engine, keyword), engine.core.objects.menu_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  // Only a path that resolves as a group is searched in the caller's mode; others are looked up as
  // a leaf. Success means that the name could be resolved, so callers must still test the node for
  // null.
  out.mode = kind == ObjectPathKind::kGroup ? mode_for_group_path : FindMode::kLeaf;
  out.node = FindObjectByPath(engine.core.objects.menu.root(), out.path, out.mode);
  return true;
}

std::string_view NameOf(Engine& engine, int command) { return CommandName(engine.script->commands, command); }

// The order keyword with its operator, from the node's order (its low 32
// bits) or 1 for a new node; subtracting, multiplying and dividing never
// go below 1.
int64_t OrderFrom(Engine& engine, const ObjectNode* node) {
  // Call this only when the order keyword is present, since its slot is read without a null test.
  // A node of order 5 less 9 gives 1, not -4.
  const int64_t base = node != nullptr ? static_cast<int32_t>(node->priority) : 1;
  const ArgSlot* order = FindArg(engine, kOrder);
  return ApplyAssignOpFloor(order->descriptor.assign_op, base, order->value, 1);
}

// Answers 0, 0.0 or an empty text, as the result variable's type asks.
void WriteNoAnswer(Engine& engine, const LastVariableRef& target) {
  const VariableRecord* variable = FindVariable(engine, target.variable);
  // A variable that is not found takes the number branch.
  if (variable != nullptr && variable->type == VariableType::kString) {
    WriteStringElement(engine, target.variable, target.element, "");
  } else {
    WriteNumberElement(engine, target.variable, target.element, 0);
  }
}

}  // namespace

int CmdMenuItem(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMenuItem) != 0) return kFailed;
  MenuPath target;
  if (!FindMenuPath(engine, kPath, FindMode::kGroup, target)) return kFailed;
  ObjectNode* node = target.node;
  const bool has_order = HasArg(engine, kOrder);
  // Worked out before the node is touched, because the operator starts from its present order. The
  // -1 is not used as an order: without the keyword a new node is refused and an existing one
  // keeps its own.
  const int64_t order = has_order ? OrderFrom(engine, node) : -1;
  MenuItem* item = MenuItemOf(node);
  if (node == nullptr) {
    // Caption and order are both demanded before anything is created, so a command refused here
    // leaves no half-made node in the tree.
    if (!HasArg(engine, kCaption)) {
      ShowScriptErrorF(engine, kMenuItemNoCaptionMessage, StopRun::kYes, NameOf(engine, kCommandMenuItem),
                       target.path);
      return kFailed;
    }
    if (!has_order) {
      ShowScriptErrorF(engine, kNoPriorityMessage, StopRun::kYes, NameOf(engine, kCommandMenuItem));
      return kFailed;
    }
    node = CreateObjectAtPath(engine, engine.core.objects.menu, target.path, target.mode == FindMode::kGroup, order);
    item = AttachMenuItem(engine, node, ArgText(engine, kCaption));
    if (item == nullptr) return kFailed;
  } else {
    if (has_order) SetNodePriority(node, order);
    if (HasArg(engine, kCaption)) {
      // A node made without an item (a menu folder) takes one now.
      if (item == nullptr) item = AttachMenuItem(engine, node, ArgText(engine, kCaption));
      if (item == nullptr) return kFailed;
      SetMenuCaption(*item, ArgText(engine, kCaption));
    }
  }
  // A menu folder without an item, given no caption, can only have its order changed; the keywords
  // below would have nowhere to be stored.
  if (item == nullptr) return kNextInstruction;
  // Keywords that are not given leave their fields as they were. The values are narrowed to the
  // field, so a visible value of 256 is stored as 0.
  if (HasArg(engine, kVisible)) item->visible = static_cast<uint8_t>(ArgValue(engine, kVisible));
  if (HasArg(engine, kEnabled)) item->enabled = static_cast<uint16_t>(ArgValue(engine, kEnabled));
  if (HasArg(engine, kChecked)) item->checked = static_cast<uint8_t>(ArgValue(engine, kChecked));
  if (HasArg(engine, kId)) item->command_id = ArgValue(engine, kId);
  return kNextInstruction;
}

int CmdMenuShow(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMenuShow) != 0) return kFailed;
  MenuPath target;
  if (!FindMenuPath(engine, kShowPath, FindMode::kAnyKind, target)) return kFailed;
  // FindMenuPath looks up a path that is not a group as a leaf only. This second search takes any
  // kind, so that such a path can name a menu folder as well.
  target.node = FindObjectByPath(engine.core.objects.menu.root(), target.path, FindMode::kAnyKind);
  // Only the value 1 shows the menu; another value, a missing keyword or an unknown path ends the
  // command without an error.
  if (target.node == nullptr || !HasArg(engine, kShow) || ArgValue(engine, kShow) != 1) return kNextInstruction;
  BuildPopupTable(engine, kMenuSetTable, target.node);
  // Under the pointer, as a point of the main window's client: the game's
  // cursor is in game pixels, which a scaled window does not show one to
  // one. A platform that cannot tell where the pointer is gets the game's
  // cursor.
  const WindowRecord& main_window = engine.windows.windows[0];
  // The fallback point is worked out in either case, since it is an argument of value_or, but it
  // is used only when the platform gives no point.
  const platform::ScreenPoint at = PointerInClient(engine, 0).value_or(
      GamePointInMainClient(engine, main_window.cursor_x, main_window.cursor_y));
  // This only records the request, after the table has been built for it. A second show before the
  // request is taken replaces the point of the first.
  engine.shell->procedure.popup = PopupRequest{1, at.x, at.y};
  return kNextInstruction;
}

int CmdMenuDelete(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMenuDelete) != 0) return kFailed;
  MenuPath target;
  if (!FindMenuPath(engine, kPath, FindMode::kGroup, target)) return kFailed;
  if (target.node == nullptr) return kNextInstruction;
  // A group goes with everything beneath it, a leaf goes alone. The node pointer must not be used
  // after either call.
  if (target.node->group) {
    MenuDeleteTree(target.node);
  } else {
    MenuNodeFree(target.node);
  }
  return kNextInstruction;
}

int CmdMenuQuery(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandMenuQuery) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, kQueryResult);
  MenuPath target;
  if (!FindMenuPath(engine, kQueryPath, FindMode::kGroup, target)) return kFailed;
  // Tested after the path is resolved, so a bad name is reported even when no result variable was
  // given.
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef& out = result->variable;
  const MenuItem* item = MenuItemOf(target.node);
  // This also answers the existence query with 0, or with an empty text for a string variable. A
  // folder that carries no item counts as not existing here.
  if (item == nullptr) {
    WriteNoAnswer(engine, out);
    return kNextInstruction;
  }
  const VariableRecord* variable = FindVariable(engine, out.variable);
  const bool text_variable = variable != nullptr && variable->type == VariableType::kString;
  if (HasArg(engine, kQueryExists)) {
    if (text_variable) {
      ShowScriptError(engine, kWrongVariableTypeMessage, StopRun::kYes);
    } else {
      WriteNumberElement(engine, out.variable, out.element, 1);
    }
    return kNextInstruction;
  }
  // The order of the rows decides when several keywords are given, as only the first match is
  // written: a query for both order and id answers the order.
  const struct {
    int keyword;
    int64_t value;
  } numbers[] = {{kQueryVisible, item->visible},
                 {kQueryEnabled, item->enabled},
                 {kQueryOrder, target.node->priority},
                 {kQueryChecked, item->checked},
                 {kQueryId, item->command_id}};
  for (const auto& number : numbers) {
    if (!HasArg(engine, number.keyword)) continue;
    WriteNumberElement(engine, out.variable, out.element, number.value);
    return kNextInstruction;
  }
  // Reached only when none of the keywords above was given. A variable that is not a string keeps
  // its value, without an error.
  if (HasArg(engine, kQueryCaption) && text_variable) {
    WriteStringElement(engine, out.variable, out.element, item->caption);
  }
  return kNextInstruction;
}

// 66 to 68 are kept for the scripts that name them: they read their
// arguments and do nothing.
template <int kCommand>
int CmdReadArgumentsOnly(Engine& engine) {
  // The command number is a template argument because a handler receives nothing but the engine;
  // each number thus gets a function of its own for the table.
  return FetchCommandArgs(engine, kCommand) != 0 ? kFailed : kNextInstruction;
}

// Only the slots named here are written; the other entries of the table stay as they were.
void InstallMenuCommands(CommandHandlerTable& handlers) {
  handlers[kCommandMenuItem] = CmdMenuItem;
  handlers[kCommandMenuShow] = CmdMenuShow;
  handlers[kCommandMenuDelete] = CmdMenuDelete;
  handlers[kCommandMenuQuery] = CmdMenuQuery;
  handlers[kCommandNop66] = CmdReadArgumentsOnly<kCommandNop66>;
  handlers[kCommandNop67] = CmdReadArgumentsOnly<kCommandNop67>;
  handlers[kCommandNop68] = CmdReadArgumentsOnly<kCommandNop68>;
  handlers[kCommandMouse] = CmdMouse;
  handlers[kCommandTrayIcon] = CmdTrayIcon;
}

}  // namespace qv
