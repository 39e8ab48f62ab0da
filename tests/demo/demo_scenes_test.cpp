// The demo's scenes, end to end and headless: the built engine runs the
// built demo game while the scripted user (QV_EVENTS) presses Space, holds
// an arrow key, tilts a pad, moves the mouse and clicks; the frames it
// dumps (QV_DUMP_FRAMES) show the picture until the first press, then the
// input scene with its box and marker where the input put them, then (after
// the other scenes, a name typed into the name scene among them) the
// picture again, then the input scene as it was left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/demo/demo_run.h"
#include "tools/generated_images.h"

namespace qv::test::demo {
namespace {

// The input scene's images, as demo/game.qvd makes them.
constexpr uint32_t kBoxColour = 0x30C060;
constexpr int32_t kBoxSide = 64, kMarkerSide = 24;

const tools::GeneratedImage kNight{tools::GeneratedKind::kGradient, kWidth, kHeight, 0x102040, 0x304060,
                                   tools::GeneratedAxis::kVertical};

struct InputScene {
  int32_t box_x, box_y;        // the box's top-left corner
  int32_t pointer_x, pointer_y;  // the marker's centre
};

// Empty when `frame` shows the night sky with the box at its place and the
// marker centred on the pointer: every pixel outside the marker is the box
// or the sky exactly, and the marker's centre is white.
std::string InputSceneMismatch(const platform::ClientPixels& frame, const InputScene& scene) {
  if (frame.width != kWidth || frame.height != kHeight) return "size";
  const auto at = [&frame](int32_t x, int32_t y) { return &frame.bgra[(static_cast<size_t>(y) * kWidth + x) * 4]; };
  const auto inside = [](int32_t x, int32_t y, int32_t left, int32_t top, int32_t side) {
    return x >= left && y >= top && x < left + side && y < top + side;
  };
  const int32_t marker_left = scene.pointer_x - kMarkerSide / 2, marker_top = scene.pointer_y - kMarkerSide / 2;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      if (inside(x, y, marker_left, marker_top, kMarkerSide)) continue;
      uint8_t expected[4];
      if (inside(x, y, scene.box_x, scene.box_y, kBoxSide)) {
        expected[0] = kBoxColour & 0xFF;
        expected[1] = (kBoxColour >> 8) & 0xFF;
        expected[2] = (kBoxColour >> 16) & 0xFF;
      } else {
        tools::GeneratedPixel(kNight, x, y, expected);
      }
      const uint8_t* p = at(x, y);
      if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2]) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[2]) + " " +
               std::to_string(p[1]) + " " + std::to_string(p[0]);
      }
    }
  }
  const uint8_t* centre = at(scene.pointer_x, scene.pointer_y);
  if (centre[0] != 255 || centre[1] != 255 || centre[2] != 255) return "the marker's centre is not white";
  return "";
}

TEST(DemoScenesTest, InputMovesThroughTheScenesAndMovesTheBoxAndMarker) {
  TempFolder folder;
  const std::string game = MakeDemoFolder(folder);
  const std::string frames = folder.Join("frames");
  std::filesystem::create_directory(frames);
  folder.WriteFile("events.txt",
                   "# The pointer moves over the picture: scene 1 does not mind.\n"
                   "10 mouse move 300 200\n"
                   "# Space: the input scene.\n"
                   "25 key down 0x20\n26 key up 0x20\n"
                   "# The right arrow held ten frames: 40 pixels right.\n"
                   "30 key down 0x27\n40 key up 0x27\n"
                   "# A pad tilted up five frames: 20 pixels up.\n"
                   "45 joy 0 plug\n46 joy 0 axis 1 0\n51 joy 0 axis 1 0x7FFF\n"
                   "55 mouse move 100 400\n"
                   "# A click: the message window, whose first two pages\n"
                   "# take a key each; the third key leaves it.\n"
                   "60 mouse down left\n61 mouse up left\n"
                   "64 key down 0x20\n65 key up 0x20\n"
                   "68 key down 0x20\n69 key up 0x20\n"
                   "72 key down 0x20\n73 key up 0x20\n"
                   "# The effects, then the QCG pictures, the video, the JPEG\n"
                   "# sequence, the name (typed, Enter takes it), then the\n"
                   "# picture again.\n"
                   "76 key down 0x20\n77 key up 0x20\n"
                   "80 key down 0x20\n81 key up 0x20\n"
                   "82 key down 0x20\n83 key up 0x20\n"
                   "84 key down 0x20\n85 key up 0x20\n"
                   "86 text Taro\n"
                   "87 key down 0x0D\n88 key up 0x0D\n"
                   "90 key down 0x20\n91 key up 0x20\n"
                   "# Enter: the input scene again, the box where it was left.\n"
                   "94 key down 0x0D\n");
  const EngineRun run = RunEngine(folder, game,
                                  {{"QV_PLATFORM", "null"},
                                   {"QV_CLOCK", "virtual"},
                                   {"QV_FRAMES", "96"},
                                   {"QV_EVENTS", folder.Join("events.txt")},
                                   {"QV_DUMP_FRAMES", frames}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const auto frame = [&frames](int number) {
    char name[24];
    std::snprintf(name, sizeof name, "/%06d.png", number);
    std::optional<platform::ClientPixels> picture = ReadPng(frames + name);
    EXPECT_TRUE(picture.has_value()) << name;
    return picture.value_or(platform::ClientPixels{});
  };

  for (const int number : {20, 24}) {
    const platform::ClientPixels picture = frame(number);
    EXPECT_EQ(PictureMismatch(ExpectedPicture(number), picture.width, picture.height, picture.bgra.data()), "")
        << "frame " << number;
  }
  struct Shown {
    int frame;
    InputScene scene;
  };
  const Shown shown[] = {
      {25, {288, 208, 300, 200}},  // set up in the frame of the press
      {30, {292, 208, 300, 200}},
      {39, {328, 208, 300, 200}},
      {44, {328, 208, 300, 200}},
      {48, {328, 196, 300, 200}},
      {54, {328, 188, 300, 200}},
      {59, {328, 188, 100, 400}},
  };
  for (const Shown& s : shown) EXPECT_EQ(InputSceneMismatch(frame(s.frame), s.scene), "") << "frame " << s.frame;

  // The scenes between: none shows the input scene's box.
  for (const int number : {62, 70, 75, 79}) {
    EXPECT_NE(InputSceneMismatch(frame(number), {328, 188, 100, 400}), "") << "frame " << number;
  }
  // The QCG scene shows its sky from the game's pack: the generated sky's
  // pixels where nothing covers it.
  const platform::ClientPixels qcg = frame(79);
  ASSERT_EQ(qcg.width, kWidth);
  const tools::ImagePixels sky = tools::GenerateImage(DemoLayers().front().image);
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{600, 20}}) {
    EXPECT_EQ(std::memcmp(&qcg.bgra[(static_cast<size_t>(y) * kWidth + x) * 4], sky.At(x, y), 3), 0) << x << ", " << y;
  }
  // Back in the picture after the other scenes: the sky again where the
  // input scene's night was, no box and no marker.
  const platform::ClientPixels back = frame(92);
  // A run that ended early dumped no such frame: fail here, not read past it.
  ASSERT_EQ(back.width, kWidth);
  ASSERT_EQ(back.height, kHeight);
  const Picture still = ExpectedPicture(24);
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{330, 190}, std::pair{100, 400}}) {
    const uint8_t* p = &back.bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
    const int* expected = &still.bgr[(static_cast<size_t>(y) * kWidth + x) * 3];
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{expected[0], expected[1], expected[2]}))
        << x << ", " << y;
  }
  EXPECT_EQ(InputSceneMismatch(frame(95), {328, 188, 100, 400}), "");
}

}  // namespace
}  // namespace qv::test::demo
