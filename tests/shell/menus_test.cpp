// Menus, popup menus, the tray icon and the cursor, run as compiled scripts
// on the headless desktop: the menu tables built from the menu tree, the
// slot limit, popups answered by the scripted user through the frame loop,
// menu-bar choices from the scripted events, and the cursor's counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_pump.h"
#include "engine/frame_loop.h"
#include "platform/null/null_menus.h"
#include "platform/null/null_monitors.h"
#include "shell/screen_modes.h"
#include "shell/menus/menu_items.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using platform::MenuTable;
using test::kIntVar;
using test::kTextVar;
using Expr = tools::Expr;
using B = tools::ScriptBuilder;
using tools::AssignOp;

// System variable 132: the last menu command.
constexpr uint16_t kSvMenuCommand = 132;

// MENU path=... caption=... order=...
tools::InstructionBuilder Menu(B& s, std::string_view path) {
  // Only the path is set, so a test can change one property of an existing item by chaining just
  // that keyword.
  return s.Cmd(tools::kCmdMenuItem).Arg("path", Expr::Str(path));
}
// Gives the caption and the order, which a new item cannot do without. A path ending in a slash
// makes a group, any other path a leaf.
tools::InstructionBuilder Item(B& s, std::string_view path, std::string_view caption, int64_t order, int64_t id = 0) {
  return Menu(s, path).Arg("caption", Expr::Str(caption)).Arg("order", Expr::Int(order)).Arg("id", Expr::Int(id));
}

// A table's menu as text, sub-menus in braces: "File{Save(1)|-|Quit(3)}".
// Disabled items are marked "~", checked ones "*".
std::string Describe(const MenuTable& table, int slot, int depth = 0) {
  // The depth check ends the recursion if sub-menus ever refer back to each other; a slot outside
  // the table also gives "?" instead of a read past the array.
  if (slot < 0 || slot >= platform::kMenuTableSlots || depth > platform::kMenuTableSlots) return "?";
  std::string text;
  for (const platform::MenuEntry& entry : table.slots[static_cast<size_t>(slot)].entries) {
    if (!text.empty()) text += '|';
    // Tested before the sub-menu and the id, so a separator shows as "-" whatever else its entry
    // carries.
    if (entry.caption.empty()) {
      text += '-';
      continue;
    }
    // One operand has to be a std::string, since two string literals cannot be added. A disabled
    // and checked item reads "~*caption".
    text += (entry.enabled ? "" : "~") + std::string(entry.checked ? "*" : "") + entry.caption;
    // A negative value means no sub-menu; otherwise it is the slot in the same table that holds
    // the sub-menu's entries. The id is printed for plain items only.
    if (entry.submenu >= 0) {
      text += "{" + Describe(table, entry.submenu, depth + 1) + "}";
    } else {
      text += "(" + std::to_string(entry.id) + ")";
    }
  }
  return text;
}

class MenusTest : public test::WindowFixture {
 protected:
  // A reference into the engine's live state, so each call sees what the latest build left there.
  const MenuTable& Table(int table) { return engine().shell->menus.tables[static_cast<size_t>(table)]; }

  // Replaces the headless menus with ones that take `answers`.
  void AnswerPopupsWith(std::string_view answers) {
    // The new menus write to the same transcript, so TranscriptWith still finds their popups.
    // Tests call this before the first Turn, so that the answers are in place when a popup asks
    // for one.
    platform().menus = platform::CreateMainThreadMenus(
        std::make_unique<platform::NullMenus>(platform().transcript, std::make_shared<platform::AnswerQueue>(answers)),
        platform().main_thread);
  }

  // One turn of the main loop: the host's events and messages, then a frame.
  void Turn() {
    // The order matters: events become messages, the messages are drained, and only then do the
    // scripts run. A message posted during a frame therefore waits for the next Turn, which is why
    // a popup's choice is seen one turn late.
    platform().windows->PumpEvents();
    DrainMessages(engine());
    RunFrame(engine());
  }

  // Returns the matching lines, each with a line break, or an empty string when there are none.
  // The kind is searched for with its quotes, so "menubar" cannot match a longer kind that merely
  // begins with it.
  std::string TranscriptWith(std::string_view kind) {
    std::string lines;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find("\"kind\":\"" + std::string(kind) + "\"") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }

  // Asks the host's cursor and not the shell's own state, so it shows what has really been
  // applied.
  platform::CursorFacts Cursor() { return platform().cursor->Facts(); }
};

// --- the tables built from the tree ---------------------------------------------

TEST_F(MenusTest, TheMenuBarFollowsTheTreeInOrderWithItsStates) {
  // The whole tree is made first and the bar last, because the table is built from the tree as it
  // stands when WINDOW runs.
  ASSERT_TRUE(Run([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    // Made out of order: the order keyword sorts them.
    Item(s, "Bar/Window/", "Window", 2);
    Item(s, "Bar/File/", "File", 1);
    Item(s, "Bar/File/Quit", "Quit", 9, 3);
    Item(s, "Bar/File/Save", "Save", 1, 1);
    Item(s, "Bar/File/Load", "Load", 2, 2).Arg("enabled", Expr::Int(0));
    Item(s, "Bar/File/Line", "", 5, 77);
    // The id is 2^32 + 16. The table keeps its low 32 bits, hence the 16 in the expected text.
    Item(s, "Bar/Window/Small", "640", 1, 0x100000010).Arg("checked", Expr::Int(1));
    // Only 1 is a check mark.
    Item(s, "Bar/Window/Large", "1280", 2, 17).Arg("checked", Expr::Int(2));
    // A hidden group takes its whole sub-menu with it.
    Item(s, "Bar/Debug/", "Debug", 3);
    Item(s, "Bar/Debug/Dump", "Dump", 1, 50);
    // The group is made visible and hidden by a second command, which names only the keyword it
    // changes.
    Menu(s, "Bar/Debug/").Arg("visible", Expr::Int(0));
    // An empty caption is a separator, even over children.
    Item(s, "Bar/Gap/", "", 4);
    Item(s, "Bar/Gap/Lost", "Lost", 1, 60);
    // A group without children is a plain item.
    Item(s, "Bar/Help/", "Help", 5, 90);
    test::Window(s, 0).Arg("menu", Expr::Str("Bar/"));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Describe(Table(kMenuBarTable), 0),
            "File{Save(1)|~Load(2)|-|Quit(3)}|Window{*640(16)|1280(17)}|-|Help(90)");
  // The hidden sub-menu took no slot: File 1, Window 2.
  EXPECT_TRUE(Table(kMenuBarTable).slots[2].made);
  EXPECT_FALSE(Table(kMenuBarTable).slots[3].made);
  // The stored name is the full path, with the start-up group in front and the closing slash
  // removed.
  EXPECT_EQ(record(0).menu_name, "M0/Bar");
  // The transcript gives the top level only and marks an entry that opens a sub-menu with ">".
  EXPECT_NE(TranscriptWith("menubar").find("\"window\":\"0\",\"menu\":\"File>|Window>|-|Help\""), std::string::npos)
      << TranscriptWith("menubar");
}

TEST_F(MenusTest, AnEmptyMenuNameTakesTheBarAwayAndAMissingOneIsReported) {
  ASSERT_TRUE(Run([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    Item(s, "Bar/Quit", "Quit", 1, 3);
    test::Window(s, 0).Arg("menu", Expr::Str("Bar/"));
    // Taking the bar away also clears its table, which is why slot 0 is no longer made at the end.
    test::Window(s, 0).Arg("menu", Expr::Str(""));
    test::SetMark(s, 1);
    // The missing menu stops the script here. The second mark is never set, so the mark stays at
    // 1.
    test::Window(s, 0).Arg("menu", Expr::Str("Nowhere/"));
    test::SetMark(s, 2);
  }));
  EXPECT_EQ(TranscriptCount("#101250 WINDOW M0/Nowhere"), 1u);
  EXPECT_EQ(Mark(), 1);
  EXPECT_FALSE(Table(kMenuBarTable).slots[0].made);
  const std::string bars = TranscriptWith("menubar");
  EXPECT_NE(bars.find("\"menu\":\"Quit\""), std::string::npos) << bars;
  EXPECT_NE(bars.find("\"menu\":\"none\""), std::string::npos) << bars;
}

// A table holds its top menu and 126 sub-menus; the menu that needs a 127th
// is not put on the window, and a popup shows what was filled.
TEST_F(MenusTest, The127thSubMenuIsRefused) {
  // The script is empty because the groups are made by direct calls below, which lets one loop
  // build both the flat and the nested trees.
  ASSERT_TRUE(Load([](B&) {}));
  struct Case {
    const char* name;
    int submenus;
    bool nested;
    bool attached;
  };
  const Case cases[] = {
      {"126 side by side", 126, false, true},
      {"127 side by side", 127, false, false},
      {"126 nested", 126, true, true},
      {"127 nested", 127, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four cases share one engine and one tree, so each needs a top group of its own, such as
    // "M0/Side126" or "M0/Nest127".
    const std::string top = std::string("M0/") + (c.nested ? "Nest" : "Side") + std::to_string(c.submenus);
    ObjectNode* root = CreateObjectAtPath(engine(), engine().core.objects.menu, top, true, 1);
    ASSERT_NE(AttachMenuItem(engine(), root, "top"), nullptr);
    std::string parent = top;
    for (int i = 0; i < c.submenus; ++i) {
      const std::string group = parent + "/g" + std::to_string(i);
      ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.menu, group, true, i + 1);
      ASSERT_NE(AttachMenuItem(engine(), node, "g"), nullptr);
      // Each group gets a child because a group without children is a plain item and would take no
      // slot.
      ASSERT_NE(AttachMenuItem(engine(), CreateObjectAtPath(engine(), engine().core.objects.menu, group + "/x", false, 1),
                               "x"),
                nullptr);
      // Nested groups go one below the other, as in g0/g1/g2; otherwise the parent stays the top
      // group and they all lie side by side.
      if (c.nested) parent = group;
    }
    // The transcript still holds the bars of earlier cases, so only its growth tells whether this
    // one was attached.
    const size_t bars_before = TranscriptWith("menubar").size();
    // The result is 0 for the refused menu too, so the refusal has to be read from the transcript.
    EXPECT_EQ(BuildMenuBar(engine(), top, 0), 0);
    EXPECT_EQ(TranscriptWith("menubar").size() > bars_before, c.attached);
    // The top menu is slot 0 and the sub-menus follow from slot 1, so the 126th lands in slot 126
    // in every case.
    EXPECT_EQ(Table(kMenuBarTable).slots[126].made, true);
    // Slot 127 is filled only by the sub-menu that is one too many; a made slot 127 therefore goes
    // together with a bar that was not attached.
    EXPECT_EQ(Table(kMenuBarTable).slots[127].made, !c.attached);

    // The popup of the same menu has its slot 0 for "MENUSET": one fewer.
    BuildPopupTable(engine(), kMenuSetTable, FindObjectByPath(engine().core.objects.menu.root(), top, FindMode::kGroup));
    // With "MENUSET" in slot 0 the top menu moves to slot 1 and its sub-menus start at slot 2. The
    // 126th already reaches slot 127, so this holds for all four cases.
    EXPECT_TRUE(Table(kMenuSetTable).slots[127].made);
    EXPECT_EQ(Table(kMenuSetTable).slots[0].entries.at(0).caption, "MENUSET");
  }
}

// --- MENU, MENUINFO and MENUDEL ------------------------------------------------

struct OrderCase {
  const char* name;
  // Applied to the order the item already has, which the test sets to 5.
  AssignOp op;
  int64_t operand;
  // The order read back afterwards, which is 1 wherever the arithmetic gives less.
  int64_t order;
};
class MenuOrderTest : public MenusTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MenuOrderTest, WorksFromTheItemsOrderAndNeverGoesBelowOne) {
  {
    const OrderCase& c = GetParam();
    ASSERT_TRUE(Run([&](B& s) {
      Item(s, "Item", "Item", 5);
      Menu(s, "Item").Arg("order", Expr::Int(c.operand), c.op);
      // The result is read back through a script query, so the test covers what a script would see
      // and not just the stored field.
      s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(kIntVar)).Arg("path", Expr::Str("Item")).Arg("order", Expr::Int(1));
    }));
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(IntResult(), c.order);
  }
}

// From 5: 5 - 5 = 0, 5 - 9 = -4 and 5 * 0 = 0 are all raised to 1, and 5 / 2 drops its remainder
// and gives 2. Dividing by zero leaves the 5 as it was.
INSTANTIATE_TEST_SUITE_P(Cases, MenuOrderTest,
                         ::testing::Values(OrderCase{"Set", AssignOp::kSet, 7, 7},
                                           OrderCase{"Add", AssignOp::kAdd, 2, 7},
                                           OrderCase{"SubtractToZero", AssignOp::kSubtract, 5, 1},
                                           OrderCase{"SubtractBelowZero", AssignOp::kSubtract, 9, 1},
                                           OrderCase{"Multiply", AssignOp::kMultiply, 3, 15},
                                           OrderCase{"MultiplyByZero", AssignOp::kMultiply, 0, 1},
                                           OrderCase{"Divide", AssignOp::kDivide, 2, 2},
                                           OrderCase{"DivideByZero", AssignOp::kDivide, 0, 5}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MenusTest, ANewItemNeedsACaptionAndAnOrder) {
  // The texts must be added before Run, as they belong to the game the script runs in. The number
  // in each text is what the transcript is searched for.
  adjust_game = [](tools::GameData& game) {
    game.messages.push_back({100260, "#100260 %s %s"});
    game.messages.push_back({100240, "#100240 %s"});
  };
  ASSERT_TRUE(Run([](B& s) {
    // The caption is missing, which is reported with the command and the full path. The script
    // stops here, so the command below it does not run.
    Menu(s, "Plain").Arg("order", Expr::Int(1));
    Menu(s, "Plain").Arg("caption", Expr::Str("Plain"));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(TranscriptCount("#100260 MENU M0/Plain"), 1u);
  // The task stopped at the first: a second run shows the other message.
  EXPECT_EQ(Mark(), 0);
  // The refused command leaves no object behind under the name it was given.
  EXPECT_EQ(FindObjectByPath(engine().core.objects.menu.root(), "M0/Plain", FindMode::kLeaf), nullptr);
}

TEST_F(MenusTest, ANewItemWithoutAnOrderIsReported) {
  adjust_game = [](tools::GameData& game) { game.messages.push_back({100240, "#100240 %s"}); };
  // The caption is present, so only the missing order is left to be reported, and again no object
  // is made.
  ASSERT_TRUE(Run([](B& s) { Menu(s, "Plain").Arg("caption", Expr::Str("Plain")); }));
  EXPECT_EQ(TranscriptCount("#100240 MENU"), 1u);
  EXPECT_EQ(FindObjectByPath(engine().core.objects.menu.root(), "M0/Plain", FindMode::kLeaf), nullptr);
}

// The result variable and the expected value go together: `text` is null for a keyword that
// answers a number, and then `number` is compared.
struct QueryCase {
  const char* keyword;
  uint16_t variable;
  int64_t number;
  const char* text;
};
class MenuQueryTest : public MenusTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(MenuQueryTest, AnswersTheKeywordGiven) {
  const QueryCase& c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    // Visible is 0, checked 1, the order 4 and the id 2^33, so most keywords would give a wrong
    // answer if they read another's field.
    Item(s, "Save", "Save", 4, int64_t{1} << 33).Arg("visible", Expr::Int(0)).Arg("checked", Expr::Int(1));
    // The keyword under test is passed with 1, which asks for that property; the answer goes into
    // the result variable.
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(c.variable)).Arg("path", Expr::Str("Save")).Arg(c.keyword, Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  if (c.text != nullptr) {
    EXPECT_EQ(TextResult(), c.text);
  } else {
    EXPECT_EQ(IntResult(), c.number);
  }
}

// An enabled item answers 256 where the other flags answer 1. The id 2^33 comes back whole,
// although a menu table holds only 32 bits of an id.
INSTANTIATE_TEST_SUITE_P(Keywords, MenuQueryTest,
                         ::testing::Values(QueryCase{"exists", kIntVar, 1, nullptr},
                                           QueryCase{"visible", kIntVar, 0, nullptr},
                                           QueryCase{"enabled", kIntVar, 256, nullptr},
                                           QueryCase{"order", kIntVar, 4, nullptr},
                                           QueryCase{"checked", kIntVar, 1, nullptr},
                                           QueryCase{"id", kIntVar, int64_t{1} << 33, nullptr},
                                           QueryCase{"caption", kTextVar, 0, "Save"}),
                         [](const auto& param_info) { return std::string(param_info.param.keyword); });

// The start-up group "M0" carries an item captioned "M0", found by its
// absolute path and, with the menu folder emptied, by its plain one.
struct StartUpGroupCase {
  const char* name;
  const char* path;
  bool empty_folder;
  QueryCase query;
};
class StartUpMenuGroupTest : public MenusTest, public ::testing::WithParamInterface<StartUpGroupCase> {};

TEST_P(StartUpMenuGroupTest, AnswersAsAnItem) {
  const StartUpGroupCase& c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    // This has to come before the query, because the folder is put in front of a path without a
    // leading colon. With the folder left at "M0", the path "M0/" would look for a group inside
    // the start-up group.
    if (c.empty_folder) s.Assign(Expr::Var(131), Expr::Str(""));
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(c.query.variable)).Arg("path", Expr::Str(c.path))
        .Arg(c.query.keyword, Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  if (c.query.text != nullptr) {
    EXPECT_EQ(TextResult(), c.query.text);
  } else {
    EXPECT_EQ(IntResult(), c.query.number);
  }
}

// The start-up group's order is 0, a value that the MENU keyword cannot reach because it stops at
// 1. Its id and check mark are 0 as well, and it is visible and enabled.
INSTANTIATE_TEST_SUITE_P(
    Keywords, StartUpMenuGroupTest,
    ::testing::Values(StartUpGroupCase{"exists", ":M0/", false, {"exists", kIntVar, 1, nullptr}},
                      StartUpGroupCase{"caption", ":M0/", false, {"caption", kTextVar, 0, "M0"}},
                      StartUpGroupCase{"visible", ":M0/", false, {"visible", kIntVar, 1, nullptr}},
                      StartUpGroupCase{"enabled", ":M0/", false, {"enabled", kIntVar, 256, nullptr}},
                      StartUpGroupCase{"order", ":M0/", false, {"order", kIntVar, 0, nullptr}},
                      StartUpGroupCase{"checked", ":M0/", false, {"checked", kIntVar, 0, nullptr}},
                      StartUpGroupCase{"id", ":M0/", false, {"id", kIntVar, 0, nullptr}},
                      StartUpGroupCase{"existsFromTheEmptyFolder", "M0/", true, {"exists", kIntVar, 1, nullptr}},
                      StartUpGroupCase{"captionFromTheEmptyFolder", "M0/", true, {"caption", kTextVar, 0, "M0"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MenusTest, MenuOnTheStartUpGroupChangesItsItem) {
  ASSERT_TRUE(Run([](B& s) {
    // Without a caption: only an existing item can take these.
    Menu(s, ":M0/").Arg("enabled", Expr::Int(0)).Arg("checked", Expr::Int(1)).Arg("id", Expr::Int(41));
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(kIntVar)).Arg("path", Expr::Str(":M0/")).Arg("id", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(IntResult(), 41);
  const ObjectNode* group = FindObjectByPath(engine().core.objects.menu.root(), "M0", FindMode::kGroup);
  const MenuItem* item = MenuItemOf(group);
  // An assertion, because the item is dereferenced in the checks that follow.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->caption, "M0");
  // Visible was not named in the command and keeps its value; only the keywords given are changed.
  EXPECT_EQ(item->visible, 1);
  EXPECT_EQ(item->enabled, 0);
  EXPECT_EQ(item->checked, 1);
  // The order stays 0, since the lower bound of 1 is applied only when an order is given.
  EXPECT_EQ(group->priority, 0);
  // Still the only "M0" under the root.
  EXPECT_EQ(engine().core.objects.menu.root()->child_count, 1);
}

TEST_F(MenusTest, MenuInfoOnAMissingItemAnswersNothingAndExistsIntoATextIsReported) {
  ASSERT_TRUE(Run([](B& s) {
    // For a missing item a number variable ends as 0 and a text variable as an empty text, and
    // neither query is reported.
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(kIntVar)).Arg("path", Expr::Str("None")).Arg("exists", Expr::Int(1));
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(kTextVar)).Arg("path", Expr::Str("None")).Arg("caption", Expr::Int(1));
    Item(s, "Save", "Save", 1);
    s.Cmd(tools::kCmdMenuQuery).Arg("result", Expr::Var(kTextVar)).Arg("path", Expr::Str("Save")).Arg("exists", Expr::Int(1));
  }));
  EXPECT_EQ(IntResult(), 0);
  EXPECT_EQ(TextResult(), "");
  // The single report comes from the last query: "exists" gives a number, which a text variable
  // cannot take.
  EXPECT_EQ(TranscriptCount("#101140"), 1u);
}

TEST_F(MenusTest, MenuDelRemovesAnItemOrAWholeGroup) {
  ASSERT_TRUE(Run([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    Item(s, "Bar/File/", "File", 1);
    Item(s, "Bar/File/Save", "Save", 1, 1);
    Item(s, "Bar/File/Sub/", "Sub", 2);
    Item(s, "Bar/File/Sub/Deep", "Deep", 1, 5);
    Item(s, "Bar/Quit", "Quit", 2, 3);
    Item(s, "Bar/Help", "Help", 3, 4);
    // Deleting the group takes everything below it, down to "Sub/Deep" two levels further.
    s.Cmd(tools::kCmdMenuDelete).Arg("path", Expr::Str("Bar/File/"));
    s.Cmd(tools::kCmdMenuDelete).Arg("path", Expr::Str("Bar/Help"));
    // Deleting a path that does not exist is passed over in silence, so the report stays empty and
    // the script goes on.
    s.Cmd(tools::kCmdMenuDelete).Arg("path", Expr::Str("Bar/Missing"));
    test::Window(s, 0).Arg("menu", Expr::Str("Bar/"));
    // The name is free again.
    Item(s, "Bar/File/", "Files", 0);
  }));
  EXPECT_EQ(TakeReport(), "");
  // The new "Files" group is missing here because it was made after WINDOW had built the bar; a
  // change to the tree does not reach a table that is already built.
  EXPECT_EQ(Describe(Table(kMenuBarTable), 0), "Quit(3)");
  EXPECT_EQ(FindObjectByPath(engine().core.objects.menu.root(), "M0/Bar/File/Sub/Deep", FindMode::kLeaf), nullptr);
  // This is the group made anew under the old name, which shows that the deletion left nothing in
  // its way.
  EXPECT_NE(MenuItemOf(FindObjectByPath(engine().core.objects.menu.root(), "M0/Bar/File", FindMode::kGroup)), nullptr);
}

// Captions hold 260 bytes and tooltips 63: a longer text is cut before a
// double-byte character that would not fit whole.
struct CutCase {
  // The last two members are the numbers of bytes expected to remain, not the numbers of
  // characters.
  const char* name;
  std::string text;
  size_t caption;
  size_t tooltip;
};
class TextCutTest : public MenusTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TextCutTest, CaptionsAndTooltipsEndOnCharacterBoundaries) {
  const CutCase& c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    Item(s, "Long", c.text, 1);
    Item(s, "Other", "x", 2);
    // The first command cuts the caption of a new item, this one that of an existing item; both
    // have to give the same text.
    Menu(s, "Other").Arg("caption", Expr::Str(c.text));
    s.Cmd(tools::kCmdTrayIcon).Arg("show", Expr::Int(1)).Arg("tooltip", Expr::Str(c.text));
  }));
  EXPECT_EQ(TakeReport(), "");
  for (const char* path : {"M0/Long", "M0/Other"}) {
    const MenuItem* item = MenuItemOf(FindObjectByPath(engine().core.objects.menu.root(), path, FindMode::kLeaf));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->caption, c.text.substr(0, c.caption)) << path;
  }
  EXPECT_EQ(engine().shell->tray.tooltip, c.text.substr(0, c.tooltip));
}

const std::string kKana = "\x82\xa0";  // one double-byte character
// Returns `count` characters, which is twice as many bytes.
std::string Kana(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kKana;
  return text;
}

// After 259 single bytes the kana would fill bytes 260 and 261, so the caption ends at 259. After
// 62 it would fill 63 and 64, so the tooltip ends at 62 while the 65-byte caption stays whole. 200
// kana are cut to 130 in the caption (260 bytes) and to 31 in the tooltip (62 bytes).
INSTANTIATE_TEST_SUITE_P(
    Texts, TextCutTest,
    ::testing::Values(CutCase{"SingleBytes", std::string(300, 'a'), 260, 63},
                      CutCase{"ACharacterAcrossTheCaptionsEnd", std::string(259, 'a') + kKana, 259, 63},
                      CutCase{"ACharacterAcrossTheTooltipsEnd", std::string(62, 'a') + kKana + "b", 65, 62},
                      CutCase{"DoubleBytesOnly", Kana(200), 260, 62}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- popups and menu-bar choices through the frame loop -------------------------

// MENUSHOW at frame 1; the scripted user answers; the script copies the
// menu command (system variable 132) into a variable every frame.
struct PopupCase {
  const char* name;
  const char* answer;
  int64_t command;
  // What the transcript notes as the answer, which differs from `answer` when the menu cannot
  // accept it.
  const char* recorded;
};
class PopupTest : public MenusTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, TheChoiceReachesTheScriptAsTheMenuCommand) {
  const PopupCase& c = GetParam();
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Pop/", "Pop", 1);
    Item(s, "Pop/Twelve", "Twelve", 1, 12);
    Item(s, "Pop/Thirteen", "Thirteen", 2, 13).Arg("enabled", Expr::Int(0));
    Item(s, "Pop/More/", "More", 3);
    Item(s, "Pop/More/TwentyOne", "TwentyOne", 1, 21);
    // A cancelled popup gives 0, so the command starts at -1 to tell a cancel from a popup that
    // has not answered yet.
    s.Assign(Expr::Var(kSvMenuCommand), Expr::Int(-1));
    s.Cmd(tools::kCmdMenuShow).Arg("path", Expr::Str("Pop/")).Arg("show", Expr::Int(1));
    s.Label("LOOP");
    s.Assign(Expr::Var(kIntVar), Expr::Var(kSvMenuCommand));
    s.Wait(1);
    s.Jump("LOOP");
  }));
  AnswerPopupsWith(c.answer);
  // Frame 1 shows the popup after its scripts and posts the choice; the
  // next turn delivers it, and frame 2's script sees it.
  Turn();
  // The script copied the command before the popup was shown, so it still holds the starting
  // value.
  EXPECT_EQ(IntResult(), -1);
  Turn();
  EXPECT_EQ(IntResult(), c.command);
  const std::string popups = TranscriptWith("popup");
  // In the transcript, brackets mark a disabled entry and ">" one that opens a sub-menu.
  EXPECT_NE(popups.find("\"menu\":\"Twelve|[Thirteen]|More>\""), std::string::npos) << popups;
  EXPECT_NE(popups.find("\"answer\":\"" + std::string(c.recorded) + "\""), std::string::npos) << popups;
}

// An answer that names a disabled item, an item not in the menu or a button of a box, and no
// answer at all, each count as a cancel and give command 0.
INSTANTIATE_TEST_SUITE_P(Answers, PopupTest,
                         ::testing::Values(PopupCase{"AnItem", "item:12", 12, "item:12"},
                                           PopupCase{"AnItemInASubMenu", "item:21", 21, "item:21"},
                                           PopupCase{"Cancel", "cancel", 0, "cancel"},
                                           PopupCase{"ADisabledItem", "item:13", 0, "cancel"},
                                           PopupCase{"AnItemNotInTheMenu", "item:99", 0, "cancel"},
                                           PopupCase{"AnAnswerForABox", "yes", 0, "cancel"},
                                           PopupCase{"NoAnswer", "", 0, "cancel"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MenusTest, MenuShowOnAMissingMenuOrWithoutShowOneShowsNothing) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Pop/", "Pop", 1);
    Item(s, "Pop/Twelve", "Twelve", 1, 12);
    // An unknown menu does not stop the script, as the mark set after the three commands shows.
    s.Cmd(tools::kCmdMenuShow).Arg("path", Expr::Str("Nowhere/")).Arg("show", Expr::Int(1));
    // Only 1 shows the popup; 2 and a missing keyword do nothing.
    s.Cmd(tools::kCmdMenuShow).Arg("path", Expr::Str("Pop/")).Arg("show", Expr::Int(2));
    s.Cmd(tools::kCmdMenuShow).Arg("path", Expr::Str("Pop/"));
    test::SetMark(s, 1);
  }));
  // An answer is ready, so a popup shown by mistake would find one and appear in the transcript.
  AnswerPopupsWith("item:12");
  Turn();
  Turn();
  EXPECT_EQ(Mark(), 1);
  EXPECT_EQ(TranscriptWith("popup"), "");
}

TEST_F(MenusTest, AMenuBarChoiceFromTheEventsReachesTheScript) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    Item(s, "Bar/File/", "File", 1);
    Item(s, "Bar/File/Save", "Save", 1, 101);
    test::Window(s, 0).Arg("menu", Expr::Str("Bar/"));
    s.Label("LOOP");
    s.Assign(Expr::Var(kIntVar), Expr::Var(kSvMenuCommand));
    s.Wait(1);
    s.Jump("LOOP");
  }));
  // The line asks for the menu choice with id 101 at time 3. After two turns the script must still
  // see 0, and after four it must see 101.
  std::optional<std::vector<platform::ScriptedEvent>> events =
      platform::ParseScriptedEvents("3 menu 101\n", "events.txt", nullptr);
  ASSERT_TRUE(events.has_value());
  host().SetScriptedEvents(std::move(*events));
  // The observer is the headless menus': give it the bar.
  for (int frame = 0; frame < 2; ++frame) Turn();
  EXPECT_EQ(IntResult(), 0);
  for (int frame = 0; frame < 2; ++frame) Turn();
  EXPECT_EQ(IntResult(), 101);
}

// In full screen the bar goes on the menu strip, which shows while the
// cursor is in the top rows (the headless bar is 20 pixels high) and,
// when it goes, has the game area under it drawn again.
TEST_F(MenusTest, TheFullScreenStripFollowsTheCursorAtTheTop) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    Item(s, "Bar/Quit", "Quit", 1, 3);
    // The loop keeps the script running without doing anything, so the menu state changes only
    // through the calls below.
    s.Label("WAIT_FULL");
    s.Wait(1);
    s.Jump("WAIT_FULL");
  }));
  MenuState& menus = engine().shell->menus;
  Turn();
  // Windowed: the strip is put away at once.
  EXPECT_EQ(menus.strip_shown, 0);
  // The flag is set by hand, without a change of screen mode, because BuildMenuBar uses it to
  // choose between the window and the strip.
  engine().shell->screen.fullscreen = 1;
  ASSERT_EQ(BuildMenuBar(engine(), "M0/Bar", 0), 0);
  EXPECT_NE(TranscriptWith("menubar").find("\"window\":\"strip\",\"menu\":\"Quit\""), std::string::npos)
      << TranscriptWith("menubar");
  CgRecord* shown = CgRecordOf(record(0).shown_group);
  ASSERT_NE(shown, nullptr);
  struct Step {
    int32_t cursor_y;
    uint8_t strip_shown;
    bool redrawn;
  };
  // Row 19 is the last of the bar's 20 rows and shows the strip; row 20 is the first below it and
  // puts the strip away, which asks for the redraw. At 100 and 300 the strip was already away, so
  // nothing is drawn again.
  const Step steps[] = {{100, 0, false}, {19, 1, false}, {0, 1, false}, {20, 0, true}, {300, 0, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.cursor_y);
    record(0).cursor_y = step.cursor_y;
    // Cleared before each step, so that a 1 afterwards can only come from this call.
    shown->whole_area = 0;
    PeekFullscreenMenu(engine());
    EXPECT_EQ(menus.strip_shown, step.strip_shown);
    EXPECT_EQ(shown->whole_area == 1, step.redrawn);
  }
}

// Entering full screen moves the bar from the window to the strip, and
// leaving it moves it back.
TEST_F(MenusTest, FullScreenMovesTheBarToTheStripAndBack) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Bar/", "Bar", 1);
    Item(s, "Bar/Quit", "Quit", 1, 3);
    test::Window(s, 0).Arg("menu", Expr::Str("Bar/"));
    test::Window(s, 0).Arg("fullscreen", Expr::Int(1));
    // The wait puts entering and leaving full screen into separate frames, so each Pass below
    // makes one change that can be checked alone.
    s.Wait(1);
    test::Window(s, 0).Arg("fullscreen", Expr::Int(0));
  }));
  // Installed before the first Pass, so that the switch to full screen finds a single 1920 x 1080
  // monitor, the same size as the geometry set by hand below.
  platform().monitors = platform::CreateMainThreadMonitors(platform::CreateNullMonitors({{0, 0, 1920, 1080}}, host()),
                                                           platform().main_thread);
  engine().core.system.desktop_bits_per_pixel = 32;
  ScreenGeometry& screen = engine().shell->screen;
  screen.client = {640, 480};
  screen.monitor_size = {1920, 1080};
  ASSERT_TRUE(ReallocatePresentationBuffer(engine(), 640, 480));
  Pass();
  ASSERT_EQ(screen.fullscreen, 1);
  Pass();
  ASSERT_EQ(screen.fullscreen, 0);
  EXPECT_EQ(TakeReport(), "");
  std::vector<std::string> bars;
  for (const std::string& line : fixture_.transcript()) {
    if (line.find("\"kind\":\"menubar\"") == std::string::npos) continue;
    // Keeps only the part from the window on, so the comparison does not depend on the fields
    // before it.
    bars.push_back(line.substr(line.find("\"window\"")));
  }
  // In both directions the old place loses the bar before the new one gets it: a "none" stands
  // between every two bars.
  const std::vector<std::string> expected = {
      "\"window\":\"0\",\"menu\":\"Quit\"}",     "\"window\":\"0\",\"menu\":\"none\"}",
      "\"window\":\"strip\",\"menu\":\"Quit\"}", "\"window\":\"strip\",\"menu\":\"none\"}",
      "\"window\":\"0\",\"menu\":\"Quit\"}"};
  EXPECT_EQ(bars, expected);
}

// --- the cursor -------------------------------------------------------------------

TEST_F(MenusTest, TheCursorCounterMovesOncePerRequestAppliedInAFrame) {
  // The mode each frame gives, and the host's show counter after it.
  struct Step {
    int64_t mode;
    int show_count;
  };
  // Asking for the same mode twice moves the counter once: the second 0 leaves it at -1 and does
  // not take it to -2. Modes 1 and 2 both bring it back to 0, where the pointer shows.
  const Step steps[] = {{0, -1}, {0, -1}, {2, 0}, {2, 0}, {0, -1}, {1, 0}, {1, 0}};
  ASSERT_TRUE(Load([&](B& s) {
    for (const Step& step : steps) {
      s.Cmd(tools::kCmdMouse).Arg("mode", Expr::Int(step.mode));
      s.Wait(1);
    }
  }));
  // A frame's request reaches the host in the next frame's input step.
  Turn();
  int frame = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(frame++);
    // The shell's own flag already follows the request made in the last frame, while the host's
    // counter catches up only in the Turn below.
    EXPECT_EQ(engine().shell->cursor.visible, step.show_count >= 0 ? 1 : 0);
    Turn();
    EXPECT_EQ(Cursor().show_count, step.show_count);
  }
  // Mode 0 and 2 turn auto-hide off, 1 on.
  EXPECT_EQ(engine().shell->cursor.auto_hide.mode, 1);
}

struct ShapeCase {
  const char* name;
  int64_t number;
  platform::SystemCursor shape;
};
class SystemCursorTest : public MenusTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SystemCursorTest, NumbersNameTheSystemShapes) {
  ASSERT_TRUE(Run([](B& s) { s.Cmd(tools::kCmdMouse).Arg("system_cursor", Expr::Int(GetParam().number)); }));
  EXPECT_EQ(Cursor().shape, GetParam().shape);
  EXPECT_FALSE(Cursor().from_picture);
}

// Help at 13 is a named shape, while 14 and -1 lie outside the names and fall back to the arrow.
INSTANTIATE_TEST_SUITE_P(Numbers, SystemCursorTest,
                         ::testing::Values(ShapeCase{"IBeam", 1, platform::SystemCursor::kIBeam},
                                           ShapeCase{"Cross", 3, platform::SystemCursor::kCross},
                                           ShapeCase{"Help", 13, platform::SystemCursor::kHelp},
                                           ShapeCase{"FourteenIsTheArrow", 14, platform::SystemCursor::kArrow},
                                           ShapeCase{"NegativeIsTheArrow", -1, platform::SystemCursor::kArrow}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MenusTest, ACursorFromALayerAndAMovedPointer) {
  ASSERT_TRUE(Load([](B& s) {
    s.Cmd(tools::kCmdMouse).Arg("layer", Expr::Str("pointer")).Arg("hot_x", Expr::Int(5)).Arg("hot_y", Expr::Int(40));
    // The missing layer is not reported, and the picture set by the command before it stays in
    // use.
    s.Cmd(tools::kCmdMouse).Arg("layer", Expr::Str("missing"));
    s.Cmd(tools::kCmdMouse).Arg("x", Expr::Int(30)).Arg("y", Expr::Int(20));
  }));
  // Made after Load and before Pass, so it exists when the script runs. The script's "pointer" is
  // found as "W0/pointer".
  ASSERT_NE(MakeLayer("W0/pointer", 24, 32, [](int32_t, int32_t) { return 0xFF112233u; }), nullptr);
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_TRUE(Cursor().from_picture);
  EXPECT_EQ(Cursor().picture_width, 24);
  EXPECT_EQ(Cursor().picture_height, 32);
  // A hot spot below the picture is taken to its last row.
  EXPECT_EQ(Cursor().hot_x, 5);
  // The script asked for row 40 of a picture 32 rows high, so the hot spot becomes row 31.
  EXPECT_EQ(Cursor().hot_y, 31);
  EXPECT_EQ(record(0).cursor_x, 30);
  EXPECT_EQ(record(0).cursor_y, 20);
}

// --- the tray icon ------------------------------------------------------------------

TEST_F(MenusTest, TheTrayIconTakesA16Square) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Tray/", "Tray", 1);
    Item(s, "Tray/Open", "Open", 1, 7);
    s.Cmd(tools::kCmdTrayIcon).Arg("show", Expr::Int(1)).Arg("icon", Expr::Str("icon16")).Arg("menu", Expr::Str("Tray/"));
    // The 32 x 32 layer is refused and the program's icon takes its place, but the rest of the
    // command still counts: the tooltip is set.
    s.Cmd(tools::kCmdTrayIcon).Arg("show", Expr::Int(1)).Arg("icon", Expr::Str("icon32")).Arg("tooltip", Expr::Str("Game"));
    // A missing layer ends the command before anything is done.
    s.Cmd(tools::kCmdTrayIcon).Arg("show", Expr::Int(0)).Arg("icon", Expr::Str("missing"));
    test::SetMark(s, 1);
  }));
  ASSERT_NE(MakeLayer("W0/icon16", 16, 16, [](int32_t, int32_t) { return 0xFF0000FFu; }), nullptr);
  ASSERT_NE(MakeLayer("W0/icon32", 32, 32, [](int32_t, int32_t) { return 0xFF0000FFu; }), nullptr);
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Mark(), 1);
  // The last command asked for 0, but it ended at its missing layer, so the icon is still shown.
  EXPECT_EQ(engine().shell->tray.shown, 1);
  // The menu came with the first command and stays, although the second one named none. It hangs
  // below the "MENUSET" entry, as in any popup table.
  EXPECT_EQ(Describe(Table(kTrayMenuTable), 0), "MENUSET{Open(7)}");
  const std::string trays = TranscriptWith("tray");
  EXPECT_NE(trays.find("\"icon\":\"layer\""), std::string::npos) << trays;
  EXPECT_NE(trays.find("\"icon\":\"program\",\"tooltip\":\"Game\""), std::string::npos) << trays;
  // One error for the three commands: it belongs to the 32 x 32 layer, and the missing layer adds
  // none.
  EXPECT_EQ(TranscriptCount("ICON ERR."), 1u);
  EXPECT_EQ(TranscriptCount("16x16"), 1u);
}

// A right click on the tray icon shows the tray popup; the choice arrives
// as any menu command.
TEST_F(MenusTest, TheTrayIconsPopupAnswersThroughTheFrameLoop) {
  ASSERT_TRUE(Load([](B& s) {
    Item(s, "Tray/", "Tray", 1);
    Item(s, "Tray/Open", "Open", 1, 7);
    s.Cmd(tools::kCmdTrayIcon).Arg("show", Expr::Int(1)).Arg("menu", Expr::Str("Tray/"));
    s.Label("LOOP");
    s.Assign(Expr::Var(kIntVar), Expr::Var(kSvMenuCommand));
    s.Wait(1);
    s.Jump("LOOP");
  }));
  AnswerPopupsWith("item:7");
  Turn();
  // Giving the icon a menu shows nothing by itself; the popup waits for the click.
  EXPECT_EQ(TranscriptWith("popup"), "");
  platform().messages->Post(platform::WindowMessage{platform::MessageKind::kTrayNotify, 0, 123, platform::kMouseRightUp});
  // This turn delivers the click and shows the popup, and the next one delivers the choice before
  // the script copies the command.
  Turn();
  Turn();
  EXPECT_EQ(IntResult(), 7);
  // The popup that the user sees starts at the menu's own items; the "MENUSET" entry of the table
  // is not part of it.
  EXPECT_NE(TranscriptWith("popup").find("\"menu\":\"Open\""), std::string::npos) << TranscriptWith("popup");
}

}  // namespace
}  // namespace qv
