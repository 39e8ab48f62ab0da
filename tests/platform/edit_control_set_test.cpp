// The edit controls' model every back end shares: what the user's clicks,
// keys and text post to the window (the control's id and notification in
// the command message), and rectangles no screen could show.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/edit_control_set.h"

namespace qv::platform {
namespace {

// A notification as posted: the control's id and the code.
struct Notice {
  int id;
  uint16_t code;
  bool operator==(const Notice&) const = default;
};

// Takes messages until the queue is empty, so a call yields what was posted since the last one, in
// posting order. Messages of other kinds are dropped, not put back: after this call a pending
// paint message is gone too.
std::vector<Notice> TakeNotices(MessageQueue& queue) {
  std::vector<Notice> notices;
  while (std::optional<WindowMessage> message = queue.Take()) {
    if (message->kind != MessageKind::kCommand) continue;
    // A command packs two 16-bit values into wparam, the control's id in the low half and the code
    // in the high half: code c from control 9 arrives as (c << 16) | 9.
    notices.push_back({static_cast<int>(message->wparam & 0xFFFF), static_cast<uint16_t>(message->wparam >> 16)});
  }
  return notices;
}

TEST(EditControlSetTest, TheUsersClicksKeysAndTextNotifyTheWindow) {
  MessageQueue queue;
  EditControlSet set(queue);
  // Control 7 above control 9; 9 takes at most 4 bytes from typing.
  set.Create({0, Rect{0, 0, 100, 20}, "a", 7, 0});
  set.Create({0, Rect{0, 30, 100, 20}, "", 9, 4});
  // Throws away whatever creation posted, so the first step is compared with an empty queue.
  TakeNotices(queue);
  constexpr uint16_t kSet = kEditNotifySetFocus, kKill = kEditNotifyKillFocus, kUpdate = kEditNotifyUpdate,
                     kChange = kEditNotifyChange, kMax = kEditNotifyMaxText;
  // `taken` is the result the input call must return, and `notices` is the whole list it must
  // post, order included.
  struct Step {
    const char* what;
    std::function<bool()> act;
    bool taken;
    std::vector<Notice> notices;
  };
  // The steps run in order on one set, and each starts from the focus and text the last one left.
  // The limit counts CP932 bytes: "あb" takes 2 + 1 = 3 of the 4, so of "cd" the c still fits and
  // the d brings kMax; then "e" finds no room and brings kMax alone. Backspace takes the c away
  // again. A click at y 25 falls between control 7, which ends at 20, and control 9, which starts
  // at 30.
  const Step steps[] = {
      {"text with no control focused", [&] { return set.Type(0, "x"); }, false, {}},
      {"a click into 7", [&] { return set.Click(0, {50, 10}); }, true, {{7, kSet}}},
      {"a click into 9", [&] { return set.Click(0, {50, 40}); }, true, {{7, kKill}, {9, kSet}}},
      {"typing", [&] { return set.Type(0, "あb"); }, true, {{9, kUpdate}, {9, kChange}}},
      {"past the limit", [&] { return set.Type(0, "cd"); }, true, {{9, kUpdate}, {9, kChange}, {9, kMax}}},
      {"nothing fits", [&] { return set.Type(0, "e"); }, true, {{9, kMax}}},
      {"a key that edits nothing", [&] { return set.PressKey(0, 0x41, false, false); }, true, {}},
      {"backspace", [&] { return set.PressKey(0, 0x08, false, false); }, true, {{9, kUpdate}, {9, kChange}}},
      {"another window's click", [&] { return set.Click(1, {50, 40}); }, false, {}},
      {"tab", [&] { return set.PressKey(0, 0x09, false, false); }, true, {{9, kKill}}},
      {"a key with no control focused", [&] { return set.PressKey(0, 0x08, false, false); }, false, {}},
      {"a click into 9 again", [&] { return set.Click(0, {1, 31}); }, true, {{9, kSet}}},
      {"a click on the game", [&] { return set.Click(0, {50, 25}); }, false, {{9, kKill}}},
      {"and again", [&] { return set.Click(0, {50, 25}); }, false, {}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.act(), step.taken) << step.what;
    EXPECT_EQ(TakeNotices(queue), step.notices) << step.what;
  }
  // Handles count up from 1 in the order of creation, so 2 is control 9. The literal is split
  // because "\xA0b" would be read as one hex escape.
  EXPECT_EQ(set.Text(2), "\x82\xA0" "b");
  EXPECT_EQ(set.Text(1), "a");
}

// A text the engine sets may pass the typing limit; the engine's own calls
// report their notifications to the caller and post nothing.
TEST(EditControlSetTest, TheEnginesCallsAnswerTheirNotifications) {
  MessageQueue queue;
  EditControlSet set(queue);
  const EditControlHandle control = set.Create({0, Rect{0, 0, 100, 20}, "", 2, 4});
  EXPECT_EQ(set.SetText(control, "longer than four"), (std::vector<uint16_t>{kEditNotifyUpdate, kEditNotifyChange}));
  EXPECT_EQ(set.SetFocus(control, true), (std::vector<uint16_t>{kEditNotifySetFocus}));
  // Focusing a control that already has the focus is answered with the same notification again,
  // not with an empty list.
  EXPECT_EQ(set.SetFocus(control, true), (std::vector<uint16_t>{kEditNotifySetFocus}));
  EXPECT_TRUE(set.Facts(control).focused);
  EXPECT_EQ(set.SetFocus(control, false), (std::vector<uint16_t>{kEditNotifyKillFocus}));
  // Besides proving that no command was posted, this empties the queue, so the paint message taken
  // at the end can only come from Close.
  EXPECT_EQ(TakeNotices(queue), std::vector<Notice>{});
  EXPECT_EQ(set.Text(control), "longer than four");
  set.Close(control);
  EXPECT_FALSE(set.Facts(control).exists);
  // A closed handle is answered, not a fault: no notifications here, and below no text at all
  // rather than an empty one.
  EXPECT_EQ(set.SetText(control, "x"), std::vector<uint16_t>{});
  EXPECT_EQ(set.Text(control), std::nullopt);
  // Closing asks the window to paint what the control covered.
  std::optional<WindowMessage> paint = queue.Take();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->kind, MessageKind::kPaint);
}

// The rectangle asked for is reported back unchanged, while the form made for drawing has its
// sides held between 0 and kMostDrawnSide. Width -1 and height INT_MIN both become 0, and 200 by
// 24 stays as it is.
TEST(EditControlSetTest, ARectangleNoScreenHoldsIsDrawnOnlyUpToAScreensSize) {
  MessageQueue queue;
  EditControlSet set(queue);
  const struct {
    Rect rect;
    int drawn_width, drawn_height;
  } cases[] = {
      {{0, 0, INT_MAX, INT_MAX}, kMostDrawnSide, kMostDrawnSide},
      {{INT_MIN, -5, -1, INT_MIN}, 0, 0},
      {{10, 20, 200, 24}, 200, 24},
  };
  for (const auto& c : cases) {
    const EditControlHandle control = set.Create({0, c.rect, "x", 2, 256});
    ASSERT_NE(control, 0u);
    EXPECT_EQ(set.Facts(control).rect, c.rect);
    // Relies on new controls being added at the end of the list, since the controls of earlier
    // cases are still open.
    const DialogForm& form = set.Controls().back().form;
    EXPECT_EQ(form.width, c.drawn_width);
    EXPECT_EQ(form.height, c.drawn_height);
  }
  // The rectangle is an ordinary one; window number 4 is what gets refused, and handle 0 is the
  // answer for a control that was not made.
  EXPECT_EQ(set.Create({4, Rect{0, 0, 10, 10}, "", 2, 0}), 0u);
}

}  // namespace
}  // namespace qv::platform
