// The headless windows: state, messages, shapes and the client pixels that
// presents write.
#include <gtest/gtest.h>

#include <vector>

#include "platform/null/null_windows.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

// A width x height picture whose pixel (x, y) is B = x, G = y, R = 7, A = 0.
struct Picture {
  Picture(int w, int h) : width(w), height(h), bgra(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* pixel = &bgra[(static_cast<size_t>(y) * w + x) * 4];
        pixel[0] = static_cast<uint8_t>(x);
        pixel[1] = static_cast<uint8_t>(y);
        pixel[2] = 7;
        pixel[3] = 0;
      }
    }
  }
  BgraImage image() const { return BgraImage{bgra.data(), width, height, ptrdiff_t{width} * 4}; }
  int width, height;
  std::vector<uint8_t> bgra;
};

// B, G, R, A of a client pixel.
std::vector<int> PixelAt(const ClientPixels& client, int x, int y) {
  const uint8_t* pixel = &client.bgra[(static_cast<size_t>(y) * client.width + x) * 4];
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

class NullWindowsTest : public ::testing::Test {
 protected:
  // Every message posted since the last call.
  std::vector<WindowMessage> Messages() {
    std::vector<WindowMessage> list;
    while (std::optional<WindowMessage> message = queue->Take()) list.push_back(*message);
    return list;
  }
  static bool Has(const std::vector<WindowMessage>& list, MessageKind kind, int window, int64_t wparam = -1) {
    for (const WindowMessage& message : list) {
      if (message.kind == kind && message.window == window && (wparam < 0 || message.wparam == wparam)) return true;
    }
    return false;
  }
  bool Create(int window, int width, int height, WindowStyle style = {},
              std::optional<ScreenPoint> position = std::nullopt) {
    CreateWindowRequest request;
    request.client_width = width;
    request.client_height = height;
    request.style = style;
    request.position = position;
    request.title = "t";
    return windows.Create(window, request);
  }

  std::unique_ptr<MessageQueue> queue = CreateNullMessageQueue(0);
  NullWindows windows{*queue};
};

TEST_F(NullWindowsTest, CreatesHiddenWindowsWithTheirFrameAndPlace) {
  const std::string title = test::Cp932("メイン");
  CreateWindowRequest request;
  request.client_width = 640;
  request.client_height = 480;
  request.title = title;
  ASSERT_TRUE(windows.Create(0, request));
  WindowInfo info = windows.Info(0);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.visible);
  EXPECT_EQ(info.title, "メイン");
  EXPECT_EQ(info.client_width, 640);
  EXPECT_EQ(info.client_height, 480);
  // Centred by the client size in the work area; the caption frame around.
  EXPECT_EQ(info.outer, (Rect{640, 280, 646, 509}));
  EXPECT_EQ(FrameSizeOf(info).width, 6);
  EXPECT_EQ(FrameSizeOf(info).height, 29);
  // A new client is black.
  EXPECT_EQ(PixelAt(*windows.ReadClient(0), 639, 479), (std::vector<int>{0, 0, 0, 255}));

  ASSERT_TRUE(Create(1, 128, 128, WindowStyle{WindowFrame::kPopup}, ScreenPoint{0, 0}));
  EXPECT_EQ(windows.Info(1).outer, (Rect{0, 0, 128, 128}));
  ASSERT_TRUE(Create(2, 100, 100, WindowStyle{WindowFrame::kCaption, true}, ScreenPoint{5, 5}));
  EXPECT_EQ(windows.Info(2).outer, (Rect{5, 5, 116, 139}));
  EXPECT_TRUE(Messages().empty());  // hidden windows say nothing yet

  // Refused: an index outside 0..3, a window made twice, a size not positive.
  EXPECT_FALSE(Create(4, 10, 10));
  EXPECT_FALSE(Create(-1, 10, 10));
  EXPECT_FALSE(Create(0, 10, 10));
  EXPECT_FALSE(Create(3, 0, 10));
  EXPECT_FALSE(Create(3, 10, -1));
  EXPECT_FALSE(Create(3, 100000, 10));
  EXPECT_FALSE(windows.Info(3).exists);
  EXPECT_FALSE(windows.Info(7).exists);
  EXPECT_EQ(windows.Move(3, 0, 0), WindowResult::kFailed);
  EXPECT_EQ(windows.ReadClient(9), std::nullopt);

  windows.Destroy(1);
  EXPECT_FALSE(windows.Info(1).exists);
  EXPECT_TRUE(Create(1, 64, 64));  // the index can be used again
}

TEST_F(NullWindowsTest, ShowingActivatesAndAsksForPaint) {
  ASSERT_TRUE(Create(0, 320, 240));
  ASSERT_TRUE(Create(1, 128, 128));
  EXPECT_EQ(windows.Show(0, ShowCommand::kShow), WindowResult::kOk);
  std::vector<WindowMessage> messages = Messages();
  EXPECT_TRUE(Has(messages, MessageKind::kActivate, 0, 1));
  EXPECT_TRUE(Has(messages, MessageKind::kPaint, 0));
  EXPECT_TRUE(windows.Info(0).visible);
  EXPECT_TRUE(windows.Info(0).active);

  // Another window takes the activation away.
  windows.Show(1, ShowCommand::kShow);
  messages = Messages();
  EXPECT_TRUE(Has(messages, MessageKind::kActivate, 0, 0));
  EXPECT_TRUE(Has(messages, MessageKind::kActivate, 1, 1));
  EXPECT_FALSE(windows.Info(0).active);

  // Minimised: deactivated, the state reported; restored: active and painted.
  windows.Show(1, ShowCommand::kMinimize);
  messages = Messages();
  EXPECT_TRUE(Has(messages, MessageKind::kActivate, 1, 0));
  EXPECT_TRUE(Has(messages, MessageKind::kShowState, 1, static_cast<int64_t>(ShowState::kMinimized)));
  EXPECT_EQ(windows.Info(1).show_state, ShowState::kMinimized);
  windows.Show(1, ShowCommand::kRestore);
  messages = Messages();
  EXPECT_TRUE(Has(messages, MessageKind::kShowState, 1, static_cast<int64_t>(ShowState::kNormal)));
  EXPECT_TRUE(Has(messages, MessageKind::kPaint, 1));
  EXPECT_TRUE(windows.Info(1).active);

  windows.Show(1, ShowCommand::kHide);
  EXPECT_FALSE(windows.Info(1).visible);
  EXPECT_TRUE(Has(Messages(), MessageKind::kActivate, 1, 0));
}

TEST_F(NullWindowsTest, MaximiseFillsTheWorkAreaAndRestoreGoesBack) {
  ASSERT_TRUE(Create(0, 640, 480, WindowStyle{WindowFrame::kCaption, true}, ScreenPoint{100, 100}));
  windows.Show(0, ShowCommand::kMaximize);
  WindowInfo info = windows.Info(0);
  EXPECT_EQ(info.show_state, ShowState::kMaximized);
  EXPECT_EQ(info.outer, kNullWorkArea);
  EXPECT_EQ(info.client_width, 1920 - 16);
  EXPECT_TRUE(Has(Messages(), MessageKind::kSize, 0, 1920 - 16));
  windows.Show(0, ShowCommand::kRestore);
  info = windows.Info(0);
  EXPECT_EQ(info.outer, (Rect{100, 100, 656, 519}));
  EXPECT_EQ(info.client_width, 640);
  EXPECT_TRUE(Has(Messages(), MessageKind::kSize, 0, 640));
}

TEST_F(NullWindowsTest, MoveResizeStyleAndTitle) {
  ASSERT_TRUE(Create(0, 64, 48, {}, ScreenPoint{10, 20}));
  EXPECT_EQ(windows.Move(0, -30, 40), WindowResult::kOk);
  EXPECT_EQ(windows.Info(0).outer.x, -30);
  EXPECT_TRUE(Has(Messages(), MessageKind::kMove, 0, -30));
  windows.Move(0, -30, 40);
  EXPECT_TRUE(Messages().empty());  // no move, no message

  // A resize keeps what the client showed where it stays inside.
  const Picture picture(64, 48);
  windows.Present(0, picture.image(), {0, 0, 64, 48}, {0, 0});
  EXPECT_EQ(windows.ResizeClient(0, 80, 30), WindowResult::kOk);
  std::vector<WindowMessage> messages = Messages();
  EXPECT_TRUE(Has(messages, MessageKind::kSize, 0, 80));
  EXPECT_TRUE(Has(messages, MessageKind::kPaint, 0));
  const ClientPixels client = *windows.ReadClient(0);
  EXPECT_EQ(client.width, 80);
  EXPECT_EQ(client.height, 30);
  EXPECT_EQ(PixelAt(client, 63, 29), (std::vector<int>{63, 29, 7, 255}));
  EXPECT_EQ(PixelAt(client, 64, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(windows.Info(0).outer, (Rect{-30, 40, 86, 59}));
  EXPECT_EQ(windows.ResizeClient(0, 0, 30), WindowResult::kFailed);

  // A new style keeps the client and the corner; the frame follows.
  EXPECT_EQ(windows.SetStyle(0, WindowStyle{WindowFrame::kPopup}), WindowResult::kOk);
  EXPECT_EQ(windows.Info(0).outer, (Rect{-30, 40, 80, 30}));
  EXPECT_EQ(windows.Info(0).style.frame, WindowFrame::kPopup);

  EXPECT_EQ(windows.SetTitle(0, test::Cp932("タイトル ")), WindowResult::kOk);
  EXPECT_EQ(windows.Info(0).title, "タイトル ");
  // Bytes with no character become U+FFFD in the host's title.
  windows.SetTitle(0, std::string("\x81", 1));
  EXPECT_EQ(windows.Info(0).title, "\xEF\xBF\xBD");

  EXPECT_EQ(windows.Flash(0, 3, 500), WindowResult::kOk);
  EXPECT_EQ(windows.FlashCount(0), 3);
  windows.Flash(0, 0, 0);
  EXPECT_EQ(windows.FlashCount(0), 0);
}

TEST_F(NullWindowsTest, StackingOrder) {
  ASSERT_TRUE(Create(0, 10, 10));
  ASSERT_TRUE(Create(1, 10, 10));
  ASSERT_TRUE(Create(2, 10, 10));
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(windows.SetZOrder(2, ZOrder::kBehind, 0), WindowResult::kOk);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(windows.SetZOrder(2, ZOrder::kTopmost), WindowResult::kOk);
  EXPECT_TRUE(windows.Info(2).style.topmost);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{2, 1, 0}));
  // An ordinary window brought to the top stays under the topmost one.
  windows.SetZOrder(0, ZOrder::kTop);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{2, 0, 1}));
  windows.Activate(1);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{2, 1, 0}));
  windows.SetZOrder(2, ZOrder::kNotTopmost);
  EXPECT_FALSE(windows.Info(2).style.topmost);
  windows.SetZOrder(2, ZOrder::kBottom);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{1, 0, 2}));
  // Behind itself or a window that does not exist: refused.
  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kBehind, 1), WindowResult::kFailed);
  EXPECT_EQ(windows.SetZOrder(1, ZOrder::kBehind, 3), WindowResult::kFailed);
  windows.Destroy(0);
  EXPECT_EQ(windows.StackingOrder(), (std::vector<int>{1, 2}));
}

TEST_F(NullWindowsTest, ShapesAreKeptAndCleared) {
  ASSERT_TRUE(Create(0, 32, 32));
  EXPECT_EQ(windows.Shape(0), std::nullopt);
  const std::vector<ShapeRect> shape = {{0, 0, 32, 1}, {4, 1, 8, 2}, {10, 1, 32, 2}};
  EXPECT_EQ(windows.SetShape(0, shape), WindowResult::kOk);
  EXPECT_EQ(windows.Shape(0), shape);
  // An empty list: nothing of the window is visible, which is not "no shape".
  EXPECT_EQ(windows.SetShape(0, {}), WindowResult::kOk);
  ASSERT_TRUE(windows.Shape(0).has_value());
  EXPECT_TRUE(windows.Shape(0)->empty());
  EXPECT_EQ(windows.ClearShape(0), WindowResult::kOk);
  EXPECT_EQ(windows.Shape(0), std::nullopt);
  // A malformed rectangle refuses the whole list.
  const std::vector<ShapeRect> bad = {{0, 0, 4, 4}, {5, 0, 5, 4}};
  EXPECT_EQ(windows.SetShape(0, bad), WindowResult::kFailed);
  EXPECT_EQ(windows.Shape(0), std::nullopt);
  EXPECT_EQ(windows.SetShape(1, shape), WindowResult::kFailed);
}

TEST_F(NullWindowsTest, PresentAndFillWriteTheClientOneToOne) {
  ASSERT_TRUE(Create(0, 40, 30));
  const Picture picture(50, 20);
  // The whole client, then a part placed elsewhere and clipped at the edge.
  EXPECT_EQ(windows.Present(0, picture.image(), {0, 0, 40, 20}, {0, 0}), WindowResult::kOk);
  EXPECT_EQ(windows.Present(0, picture.image(), {10, 5, 20, 10}, {30, 25}), WindowResult::kOk);
  ClientPixels client = *windows.ReadClient(0);
  EXPECT_EQ(PixelAt(client, 0, 0), (std::vector<int>{0, 0, 7, 255}));   // alpha is not kept
  EXPECT_EQ(PixelAt(client, 39, 19), (std::vector<int>{39, 19, 7, 255}));
  EXPECT_EQ(PixelAt(client, 5, 22), (std::vector<int>{0, 0, 0, 255}));  // below the picture: black
  EXPECT_EQ(PixelAt(client, 30, 25), (std::vector<int>{10, 5, 7, 255}));
  EXPECT_EQ(PixelAt(client, 39, 29), (std::vector<int>{19, 9, 7, 255}));

  EXPECT_EQ(windows.FillBlack(0, {-5, -5, 10, 8}), WindowResult::kOk);
  client = *windows.ReadClient(0);
  EXPECT_EQ(PixelAt(client, 4, 2), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(client, 5, 2), (std::vector<int>{5, 2, 7, 255}));
  EXPECT_EQ(PixelAt(client, 4, 3), (std::vector<int>{4, 3, 7, 255}));

  // A present wholly outside is no error; a broken image is.
  EXPECT_EQ(windows.Present(0, picture.image(), {0, 0, 10, 10}, {40, 0}), WindowResult::kOk);
  BgraImage broken = picture.image();
  broken.stride = 4;
  EXPECT_EQ(windows.Present(0, broken, {0, 0, 10, 10}, {0, 0}), WindowResult::kFailed);
  broken = picture.image();
  broken.pixels = nullptr;
  EXPECT_EQ(windows.Present(0, broken, {0, 0, 10, 10}, {0, 0}), WindowResult::kFailed);
  EXPECT_EQ(windows.Present(2, picture.image(), {0, 0, 10, 10}, {0, 0}), WindowResult::kFailed);
  EXPECT_EQ(windows.PresentCount(0), 3u);
  // Presenting writes nothing but pixels: no message per frame.
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace qv::platform
