// A window carrying a menu bar above the engine's client: the sizes the
// engine sees and asks for, and where the pointer's events go, including a
// drag that starts in the game and crosses into the bar.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/ui/menu_bar_frame.h"

namespace qv::platform {
namespace {

constexpr MenuBarFrame kWithoutBar{0};
constexpr MenuBarFrame kWithBar{20};

TEST(MenuBarFrameTest, TheClientKeepsItsSizeWhateverTheBar) {
  struct Case {
    MenuBarFrame frame;
    int host_width, host_height;
    HostSize client;
  };
  const Case cases[] = {
      {kWithoutBar, 640, 480, {640, 480}},
      {kWithBar, 640, 500, {640, 480}},
      {kWithBar, 640, 20, {640, 0}},   // only the bar
      {kWithBar, 640, 7, {640, 0}},    // shrunk below the bar: no client, never a negative one
      {kWithBar, 0, 0, {0, 0}},
      {kWithBar, 100, INT_MIN, {100, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientSizeOfHost(c.frame, c.host_width, c.host_height), c.client) << c.host_height;
  }
  // What the engine asks for is what it reads back.
  for (const MenuBarFrame frame : {kWithoutBar, kWithBar}) {
    for (const HostSize client : {HostSize{640, 480}, HostSize{1, 1}, HostSize{960, 720}}) {
      const HostSize host = HostSizeForClient(frame, client.width, client.height);
      EXPECT_EQ(host.height, client.height + frame.bar_height);
      EXPECT_EQ(ClientSizeOfHost(frame, host.width, host.height), client);
    }
  }
  EXPECT_EQ(HostSizeForClient(kWithBar, 1, INT_MAX).height, INT_MAX);
  // The client's origin lies under the bar.
  EXPECT_EQ(HostPointOfClient(kWithBar, ScreenPoint{5, 0}).y, 20);
  EXPECT_EQ(HostPointOfClient(kWithoutBar, ScreenPoint{5, 7}).y, 7);
}

// Each step of a pointer sequence and where it must land.
struct Step {
  PointerAction action;
  int button;
  int x, y;  // host point
  PointerPart part;
  int routed_y;
};

void Play(const char* what, const MenuBarFrame& frame, const std::vector<Step>& steps) {
  PointerCapture capture;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const PointerRoute route = RoutePointer(frame, capture, step.action, step.button, step.x, step.y);
    EXPECT_EQ(route.part, step.part) << what << ", step " << i;
    EXPECT_EQ(route.x, step.x) << what << ", step " << i;
    EXPECT_EQ(route.y, step.routed_y) << what << ", step " << i;
  }
}

TEST(MenuBarFrameTest, PointerOverTheBarIsTheBarsAndTheClientIsShiftedUnderIt) {
  using enum PointerAction;
  using enum PointerPart;
  Play("rows at the edge", kWithBar,
       {{kMove, 0, 3, 0, kBar, 0}, {kMove, 0, 3, 19, kBar, 19}, {kMove, 0, 3, 20, kClient, 0},
        {kMove, 0, 3, 499, kClient, 479}});
  Play("no bar", kWithoutBar, {{kMove, 0, 3, 0, kClient, 0}, {kPress, 1, 3, 0, kClient, 0}, {kRelease, 1, 3, 0, kClient, 0}});
  Play("a click on a title", kWithBar, {{kPress, 1, 30, 10, kBar, 10}, {kRelease, 1, 30, 10, kBar, 10}});
  // A drag begun in the game keeps the pointer until its button is let go:
  // the engine sees the move above its client and the release.
  Play("a drag from the game into the bar", kWithBar,
       {{kPress, 1, 50, 100, kClient, 80},
        {kMove, 0, 50, 5, kClient, -15},
        {kRelease, 1, 50, 5, kClient, -15},
        {kMove, 0, 50, 5, kBar, 5}});
  Play("two buttons held", kWithBar,
       {{kPress, 1, 50, 100, kClient, 80},
        {kPress, 3, 50, 90, kClient, 70},
        {kRelease, 1, 50, 2, kClient, -18},
        {kMove, 0, 50, 2, kClient, -18},
        {kRelease, 3, 50, 2, kClient, -18},
        {kPress, 1, 50, 2, kBar, 2}});
  // Out-of-range button numbers neither capture nor break anything.
  Play("strange buttons", kWithBar, {{kPress, 40, 50, 100, kClient, 80}, {kMove, 0, 50, 2, kBar, 2}});
}

}  // namespace
}  // namespace qv::platform
