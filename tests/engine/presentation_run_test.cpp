// Presentation in the running engine: paint requests answered through the
// window procedure, the game thread's last window call served at shutdown,
// and the QV_DUMP_FRAME picture of a headless run.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/message_pump.h"
#include "engine/frame_loop.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "tests/render/presentation_fixture.h"

namespace qv {
namespace {

using test::kHeight;
using test::kWidth;

// The presentation fixture with the tables start-up installs: the paint
// messages reach the presentation through the window procedure.
class PresentationRunTest : public test::PresentationTest {
 protected:
  void SetUp() override {
    PresentationTest::SetUp();
    InstallEngineLayers(engine());
  }
};

TEST_F(PresentationRunTest, AChangedRootAsksForAPaintThatPresentsTheFrame) {
  ASSERT_NE(Root().changed, 0);
  EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
  // Only a paint request so far; the main thread presents when it takes it.
  EXPECT_EQ(windows().PresentCount(0), 0u);
  DrainMessages(engine());
  EXPECT_EQ(windows().PresentCount(0), 1u);
  EXPECT_EQ(ClientBgr(0, 0, kWidth, kHeight), RootBgr());
  // The whole frame was presented, and the root stays changed so that the
  // next drawn frame asks again.
  EXPECT_EQ(Root().present_rect.left, 0);
  EXPECT_EQ(Root().present_rect.right, kWidth - 1);
  EXPECT_EQ(Root().present_rect.bottom, kHeight - 1);
  EXPECT_EQ(Root().changed, 1);

  scene_.EndFrame();  // ResetDirtyRects clears the changed byte
  RepaintWindow(engine(), 0);
  EXPECT_EQ(Root().changed, 1);
  EXPECT_EQ(PaintRequests(), std::vector<int>{});
  EXPECT_EQ(RequestWindowPaint(engine(), 0), 0);
  EXPECT_EQ(PaintRequests(), std::vector<int>{0});
}

TEST_F(PresentationRunTest, ShutdownServesTheGameThreadsLastWindowCall) {
  // Every drawn frame paints the window black, a call that the game thread
  // hands to the main thread and waits for.
  Root().visible = 0;
  engine().run.flags.game_thread_mode = true;
  StartGameThread(engine());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The main thread stops taking messages and shuts down: it must still
  // serve the waiting call, or the game thread never ends.
  engine().run.flags.quit.store(true);
  ShutdownEngine(engine());
  EXPECT_EQ(engine().run.flags.game_thread_state.load(), kGameThreadEnded);
  EXPECT_FALSE(engine().frame.game_thread.joinable());
}

// --- A headless run and its QV_DUMP_FRAME picture ------------------------

std::optional<std::vector<uint8_t>> ReadPngRgb(const std::string& path, int32_t width, int32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  if (image.width != static_cast<uint32_t>(width) || image.height != static_cast<uint32_t>(height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> bgr(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bgr.data(), 0, nullptr) == 0) return std::nullopt;
  return bgr;
}

TEST_F(PresentationRunTest, AHeadlessRunPresentsEveryDrawnFrameAndDumpsTheLast) {
  ObjectNode* moving = scene_.Layer("W0/moving", 0, 0, 8, 8, 0xFF20C040, 5);
  ASSERT_NE(moving, nullptr);
  uint64_t presents = windows().PresentCount(0);
  for (int frame = 0; frame < 3; ++frame) {
    CgRecordOf(moving)->x += 5;
    InvalidateLayer(engine(), moving);
    ASSERT_FALSE(RunFrame(engine()));
    // The main loop's turn: the host's events, then the messages.
    engine().platform.windows->PumpEvents();
    DrainMessages(engine());
    EXPECT_GT(windows().PresentCount(0), presents) << "frame " << frame;
    presents = windows().PresentCount(0);
    EXPECT_EQ(ClientBgr(0, 0, kWidth, kHeight), RootBgr()) << "frame " << frame;
  }
  EXPECT_EQ(CgRecordOf(moving)->x, 15);

  const std::string path = scene_.fixture().root.Join("frame.png");
  scene_.fixture().platform().dump_frame_path = path;
  ShutdownEngine(engine());
  const std::optional<std::vector<uint8_t>> png = ReadPngRgb(path, kWidth, kHeight);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(*png, RootBgr());
}

}  // namespace
}  // namespace qv
