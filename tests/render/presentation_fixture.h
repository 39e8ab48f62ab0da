// A 64 x 48 main window made as start-up makes it, with a random picture
// composed into its root, for the tests of presentation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "platform/null/null_windows.h"
#include "render/compositor.h"
#include "pixels/frame_scaling.h"
#include "render/presentation.h"
#include "shell/shell_state.h"
#include "shell/shell_state.h"
#include "shell/window_creation.h"
#include "tests/render/compositor_scene.h"

namespace qv::test {

using platform::MessageKind;

inline constexpr int32_t kWidth = 64, kHeight = 48;

class PresentationTest : public ::testing::Test {
 protected:
  PresentationTest() : scene_(kWidth, kHeight) { AttachShellState(engine()); }

  void SetUp() override {
    ASSERT_TRUE(scene_.ok());
    ASSERT_NE(scene_.fixture().null_windows(), nullptr);
    ASSERT_EQ(ResizePresentationBuffer(engine().shell->screen, kWidth, kHeight), OutputBufferResult::kOk);
    engine().shell->screen.client = {kWidth, kHeight};
    MakeWindow(0, kWidth, kHeight);
    std::mt19937 random(7);
    scene_.RandomLayer("W0/picture", 0, 0, kWidth, kHeight, random);
    // Composed as a drawn frame composes it; the root stays changed until
    // the frame's end.
    scene_.BeginFrame();
    ASSERT_EQ(RenderWindow(engine(), 0), 0);
    Messages();  // what creating the windows posted
  }

  Engine& engine() { return scene_.engine(); }
  platform::NullWindows& windows() { return *scene_.fixture().null_windows(); }
  CgRecord& Root() { return scene_.Root(); }

  // A window as start-up or the window command makes it: the host window,
  // the created state and the back record.
  void MakeWindow(int window, int32_t width, int32_t height) {
    WindowRecord& record = engine().windows.windows[static_cast<size_t>(window)];
    record.width = width;
    record.height = height;
    record.visible = 1;
    platform::CreateWindowRequest request;
    request.client_width = width;
    request.client_height = height;
    ASSERT_TRUE(windows().Create(window, request));
    engine().windows.created_state[static_cast<size_t>(window)] = kWindowCreated;
    ASSERT_EQ(AllocWindowBackBuffer(engine(), window, width, height), 0);
  }

  // The messages waiting, taken.
  std::vector<platform::WindowMessage> Messages() {
    std::vector<platform::WindowMessage> messages;
    while (std::optional<platform::WindowMessage> message = engine().platform.messages->Take()) {
      messages.push_back(*message);
    }
    return messages;
  }
  std::vector<int> PaintRequests() {
    std::vector<int> windows;
    for (const platform::WindowMessage& message : Messages()) {
      if (message.kind == MessageKind::kPaint) windows.push_back(message.window);
    }
    return windows;
  }

  platform::ClientPixels Client(int window = 0) { return windows().ReadClient(window).value(); }

  // Fills the client with a colour that presentation never makes.
  void MarkClient(int window) {
    const platform::ClientPixels client = Client(window);
    const std::vector<uint8_t> marks(client.bgra.size(), 0x5A);
    windows().Present(window, {marks.data(), client.width, client.height, ptrdiff_t{client.width} * 4},
                      {0, 0, client.width, client.height}, {0, 0});
  }

  // The BGR bytes of a w x h rectangle of an image (alpha left out: a
  // screen is opaque).
  static std::vector<uint8_t> Bgr(const uint8_t* pixels, int32_t stride_pixels, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    std::vector<uint8_t> bgr;
    for (int32_t row = y; row < y + height; ++row) {
      for (int32_t column = x; column < x + width; ++column) {
        const uint8_t* p = pixels + (static_cast<size_t>(row) * stride_pixels + column) * 4;
        bgr.insert(bgr.end(), p, p + 3);
      }
    }
    return bgr;
  }
  std::vector<uint8_t> ClientBgr(int32_t x, int32_t y, int32_t width, int32_t height, int window = 0) {
    const platform::ClientPixels client = Client(window);
    return Bgr(client.bgra.data(), client.width, x, y, width, height);
  }
  std::vector<uint8_t> RootBgr() { return Bgr(Root().pixels, kWidth, 0, 0, kWidth, kHeight); }

  // Scales the root into a buffer of its own with one of the scalers.
  std::vector<uint8_t> Scaled(PresentScaler scaler, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4 * (height + 1) + 4);
    ScaleRequest request{pixels.data(), Root().pixels, 0, 0, (kWidth - 1) * 100, (kHeight - 1) * 100,
                         kWidth, kHeight, width * 100, height * 100};
    WorkerPool no_workers;
    switch (scaler) {
      case PresentScaler::kBilinear: ScaleBilinear(request); break;
      case PresentScaler::kBilinearThreaded: EXPECT_TRUE(ScaleBilinearThreaded(no_workers, request)); break;
      default: {
        request = {pixels.data(), Root().pixels, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight, width, height};
        EXPECT_TRUE(ScaleNearestThreaded(no_workers, request));
      }
    }
    return Bgr(pixels.data(), width, 0, 0, width, height);
  }

  test::CompositorScene scene_;
};

}  // namespace qv::test
