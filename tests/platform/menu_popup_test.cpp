// Popup menus without a display: keyboard and mouse through a cascade, and
// menus kept on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/menu_popup.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

using test::Cp932;

int TenPixelsEach(std::string_view utf8) {
  int count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count * 10;
}

MenuEntry Item(uint32_t id, const std::string& caption, bool enabled = true, int submenu = -1) {
  MenuEntry entry;
  entry.id = id;
  entry.caption = caption;
  entry.enabled = enabled;
  entry.submenu = submenu;
  return entry;
}

// Slot 0: File, a separator, a sub-menu, a greyed item, a checked item;
// slot 1 the sub-menu's two items.
MenuTable SampleTable() {
  MenuTable table;
  table.slots[0].made = true;
  table.slots[0].entries = {Item(1, Cp932("ファイル(&F)")), Item(0, ""), Item(2, Cp932("サイズ(&S)"), true, 1),
                            Item(3, Cp932("灰色"), false), Item(4, "&Quit\tAlt+F4")};
  table.slots[0].entries[4].checked = true;
  table.slots[1].made = true;
  table.slots[1].entries = {Item(10, "640x480"), Item(11, "1280x960")};
  return table;
}

const FormRect kScreen{0, 0, 1280, 1024};

TEST(MenuPopupTest, KeysWalkTheCascade) {
  using K = FormKey;
  struct Case {
    std::vector<K> keys;
    bool closed;
    uint32_t id;
  };
  const Case cases[] = {
      {{K::kDown, K::kEnter}, true, 1},
      {{K::kDown, K::kDown, K::kRight, K::kEnter}, true, 10},  // the separator is skipped
      {{K::kDown, K::kDown, K::kEnter, K::kDown, K::kEnter}, true, 11},
      {{K::kDown, K::kDown, K::kRight, K::kLeft, K::kDown, K::kEnter}, false, 0},  // back out; the greyed item
      {{K::kUp, K::kEnter}, true, 4},  // from nothing selected, Up takes the last
      {{K::kDown, K::kDown, K::kRight, K::kEscape, K::kEscape}, true, 0},
      {{K::kEscape}, true, 0},
      {{K::kEnd, K::kDown, K::kEnter}, true, 1},  // wraps round
  };
  const MenuTable table = SampleTable();
  for (const Case& c : cases) {
    PopupState state = OpenPopup(table, 0, 100, 100, kScreen, TenPixelsEach);
    PopupOutcome outcome;
    for (K key : c.keys) outcome = PressPopupKey(state, key);
    EXPECT_EQ(outcome.closed, c.closed) << c.keys.size();
    EXPECT_EQ(outcome.id, c.id) << c.keys.size();
  }
}

TEST(MenuPopupTest, MnemonicsChooseAndOpen) {
  const MenuTable table = SampleTable();
  PopupState state = OpenPopup(table, 0, 100, 100, kScreen, TenPixelsEach);
  EXPECT_EQ(PressPopupMnemonic(state, 'q').id, 4u);
  state = OpenPopup(table, 0, 100, 100, kScreen, TenPixelsEach);
  EXPECT_FALSE(PressPopupMnemonic(state, 's').closed);
  ASSERT_EQ(state.open.size(), 2u);
  EXPECT_EQ(state.open[1].selected, 0);
}

TEST(MenuPopupTest, ClicksAndHoverFollowThePointer) {
  const MenuTable table = SampleTable();
  PopupState state = OpenPopup(table, 0, 100, 100, kScreen, TenPixelsEach);
  const OpenMenu root = state.open[0];  // a copy: opening sub-menus moves the list
  auto centre = [](const OpenMenu& menu, int row) {
    const FormRect& r = menu.rows[static_cast<size_t>(row)];
    return std::pair{menu.rect.x + r.x + r.width / 2, menu.rect.y + r.y + r.height / 2};
  };
  // Hovering the sub-menu row opens it beside the menu.
  const auto [sx, sy] = centre(root, 2);
  HoverPopup(state, sx, sy);
  ASSERT_EQ(state.open.size(), 2u);
  EXPECT_GE(state.open[1].rect.x, root.rect.x + root.rect.width - 3);
  // Clicks on the separator and the greyed item choose nothing.
  const auto [px, py] = centre(state.open[0], 1);
  EXPECT_FALSE(ClickPopup(state, px, py).closed);
  const auto [gx, gy] = centre(state.open[0], 3);
  EXPECT_FALSE(ClickPopup(state, gx, gy).closed);
  EXPECT_EQ(state.open.size(), 1u);  // the sub-menu closed as the pointer left its row
  HoverPopup(state, sx, sy);
  const auto [ix, iy] = centre(state.open[1], 1);
  EXPECT_EQ(ClickPopup(state, ix, iy).id, 11u);
  // Outside every menu: dismissed.
  EXPECT_EQ(ClickPopup(state, 5, 5).closed, true);
  EXPECT_EQ(ClickPopup(state, 5, 5).id, 0u);
}

TEST(MenuPopupTest, MenusStayOnTheScreen) {
  const MenuTable table = SampleTable();
  PopupState state = OpenPopup(table, 0, 1270, 1020, kScreen, TenPixelsEach);
  const FormRect root = state.open[0].rect;
  EXPECT_LE(root.x + root.width, kScreen.width);
  EXPECT_LE(root.y + root.height, kScreen.height);
  PressPopupMnemonic(state, 's');
  ASSERT_EQ(state.open.size(), 2u);
  const FormRect& sub = state.open[1].rect;
  EXPECT_LE(sub.x + sub.width, root.x + 3);  // no room on the right: opened to the left
  EXPECT_GE(sub.x, 0);
  // A slot that was never made shows nothing.
  EXPECT_TRUE(OpenPopup(table, 5, 0, 0, kScreen, TenPixelsEach).open.empty());
}

TEST(MenuPopupTest, CaptionsShowWithoutMarks) {
  struct Case {
    std::string cp932;
    std::string shown;
    size_t mnemonic;
    std::string shortcut;
  };
  const Case cases[] = {
      {"&Quit\tAlt+F4", "Quit", 0, "Alt+F4"},
      {"A&&B", "A&B", std::string::npos, ""},
      {Cp932("ファイル(&F)"), "ファイル(F)", std::string("ファイル(").size(), ""},
      // A caption cut after a lead byte shows without the broken half.
      {Cp932("表示").substr(0, 3), "表", std::string::npos, ""},
  };
  for (const Case& c : cases) {
    size_t mnemonic = 99;
    std::string shortcut;
    const std::string shown = ShownCaption(c.cp932, &mnemonic, &shortcut);
    EXPECT_EQ(shown.substr(0, c.shown.size()), c.shown) << c.shown;
    EXPECT_EQ(mnemonic, c.mnemonic) << c.shown;
    EXPECT_EQ(shortcut, c.shortcut) << c.shown;
  }
}

// A drop-down of a menu bar hands Left and Right at its first level back to
// the bar, which goes round its titles past separators.
TEST(MenuPopupTest, MenuBarTitlesAndNeighbours) {
  MenuTable table = SampleTable();
  const std::vector<FormRect> titles = LayOutMenuBar(table, 0, TenPixelsEach);
  ASSERT_EQ(titles.size(), 5u);
  EXPECT_EQ(titles[1].width, 0);  // the separator
  EXPECT_EQ(titles[2].x, titles[0].x + titles[0].width);
  EXPECT_EQ(MenuBarTitleAt(titles, titles[2].x + 1, 5), 2);
  EXPECT_EQ(MenuBarTitleAt(titles, titles[4].x + titles[4].width + 1, 5), -1);
  EXPECT_EQ(NextMenuBarTitle(table, 0, 0, 1), 2);
  EXPECT_EQ(NextMenuBarTitle(table, 0, 0, -1), 4);
  EXPECT_EQ(NextMenuBarTitle(table, 0, 2, -1), 0);

  PopupState state = OpenPopup(table, 1, 0, 20, kScreen, TenPixelsEach);
  state.from_menu_bar = true;
  EXPECT_EQ(PressPopupKey(state, FormKey::kLeft).move, -1);
  EXPECT_EQ(PressPopupKey(state, FormKey::kRight).move, 1);
  // A plain popup has no neighbours.
  PopupState popup = OpenPopup(table, 1, 0, 20, kScreen, TenPixelsEach);
  EXPECT_FALSE(PressPopupKey(popup, FormKey::kRight).closed);
  EXPECT_FALSE(PressPopupKey(popup, FormKey::kLeft).closed);
}

}  // namespace
}  // namespace qv::platform
