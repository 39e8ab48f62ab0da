// End to end: a compiled script loads three PNG layers with command 1 (one
// with opacity and a blend mode, one through a mask), a frame runs, and the
// main window's composed frame equals a composition computed here from the
// blend formulas and the PNG writer's own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "engine/frame_loop.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/image_files.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr int32_t kWidth = 96, kHeight = 64;

int64_t Floor(int64_t a, int64_t b) { return static_cast<int64_t>(std::floor(static_cast<double>(a) / b)); }

t::ImagePixels RandomImage(int32_t width, int32_t height, uint32_t seed, bool with_alpha, bool grey = false) {
  t::ImagePixels image(width, height);
  uint32_t state = seed;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t b = next();
      image.Set(x, y, b, grey ? b : next(), grey ? b : next(), with_alpha ? next() : 255);
    }
  }
  return image;
}

// The pixel a decoder stores: fully transparent ones become 128, 128, 128, 0.
std::array<int, 4> Stored(const t::ImagePixels& image, int32_t x, int32_t y) {
  const uint8_t* p = image.At(x, y);
  if (p[3] == 0) return {128, 128, 128, 0};
  return {p[0], p[1], p[2], p[3]};
}

class CompositorScriptTest : public test::InterpreterFixture {
 protected:
  bool LoadAndRunFrame(const std::function<void(B&)>& body) {
    B s;
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    t::GameData game;
    game.scripts.push_back({"start.txt", 0, s.Build()});
    game.extra_files = files;
    WindowRecord& window = engine().windows.windows[0];
    window.width = kWidth;
    window.height = kHeight;
    window.visible = 1;
    if (!LoadGame(game)) {
      ADD_FAILURE() << "load: " << TakeReport();
      return false;
    }
    engine().core.files.search.image_extension_order = {2, 1, 3, 0, 0, 0, 0, 0};
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    if (RunFrame(engine())) {
      ADD_FAILURE() << "frame: " << TakeReport();
      return false;
    }
    return true;
  }

  std::map<std::string, std::vector<uint8_t>> files;
};

t::InstructionBuilder Cg(B& s, std::string_view name, std::string_view file, int64_t priority) {
  return s.Cmd(t::kCmdCg)
      .Arg("name", Expr::Str(name))
      .Arg("file", Expr::Str(file))
      .Arg("priority", Expr::Int(priority));
}

TEST_F(CompositorScriptTest, ThreePngLayersComposeAsTheFormulasSay) {
  const t::ImagePixels background = RandomImage(kWidth, kHeight, 1, false);
  t::ImagePixels over = RandomImage(50, 30, 2, true);
  over.Set(0, 0, 9, 9, 9, 0);  // one fully transparent pixel
  const t::ImagePixels fade = RandomImage(40, 30, 3, false);
  const t::ImagePixels rule = RandomImage(40, 30, 4, false, true);
  files["bg.png"] = t::WritePng(background, {t::PngColour::kRgb});
  files["over.png"] = t::WritePng(over, {t::PngColour::kRgba});
  files["fade.png"] = t::WritePng(fade, {t::PngColour::kRgb});
  files["rule.png"] = t::WritePng(rule, {t::PngColour::kGrey});

  constexpr int kOverX = -6, kOverY = 5, kOverOpacity = 180;
  constexpr int kFadeX = 70, kFadeY = 20, kFadeOpacity = 230, kProgress = 120, kSoftness = 64;
  ASSERT_TRUE(LoadAndRunFrame([&](B& s) {
    Cg(s, "bg", "bg.png", 1);
    Cg(s, "rule", "rule.png", 0).Arg("visible", Expr::Int(0));
    Cg(s, "over", "over.png", 2)
        .Arg("x", Expr::Int(kOverX))
        .Arg("y", Expr::Int(kOverY))
        .Arg("opacity", Expr::Int(kOverOpacity))
        .Arg("blend", Expr::Int(3));  // multiply
    Cg(s, "fade", "fade.png", 3)
        .Arg("x", Expr::Int(kFadeX))
        .Arg("y", Expr::Int(kFadeY))
        .Arg("opacity", Expr::Int(kFadeOpacity))
        .Arg("mask", Expr::Str("rule"))
        .Arg("rule", Expr::Int(kProgress))
        .Arg("softness", Expr::Int(kSoftness));
  }));
  ASSERT_EQ(TakeReport(), "");

  // The loaded layers carry what the keywords and the images gave them.
  const auto layer = [&](const char* path) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), path, FindMode::kLeaf));
  };
  ASSERT_NE(layer("W0/over"), nullptr);
  ASSERT_NE(layer("W0/fade"), nullptr);
  EXPECT_EQ(layer("W0/over")->has_transparency, 1);
  EXPECT_EQ(layer("W0/over")->blend_mode, 3);
  EXPECT_EQ(layer("W0/fade")->has_transparency, 0);
  EXPECT_EQ(layer("W0/fade")->mask_path, "rule");

  // The background is opaque and covers the frame: it is copied.
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) std::memcpy(&frame[(y * kWidth + x) * 4], background.At(x, y), 4);
  }
  const std::vector<uint8_t> plain_background = frame;
  // Multiply with source alpha below full opacity: f = ⌊(a·op + op)/256⌋,
  // B, G, R become d + ⌊(⌊s·d/255⌋ − d)·f/256⌋.
  for (int32_t y = std::max(0, kOverY); y < std::min(kHeight, kOverY + over.height); ++y) {
    for (int32_t x = std::max(0, kOverX); x < std::min(kWidth, kOverX + over.width); ++x) {
      uint8_t* d = &frame[(y * kWidth + x) * 4];
      const std::array<int, 4> s = Stored(over, x - kOverX, y - kOverY);
      const int64_t f = Floor(int64_t{s[3]} * kOverOpacity + kOverOpacity, 256);
      for (int c = 0; c < 3; ++c) {
        const int64_t l = s[c] * d[c] / 255;
        d[c] = static_cast<uint8_t>(d[c] + Floor((l - d[c]) * f, 256));
      }
    }
  }
  // Normal through the rule below full opacity: w = the ramp weight of the
  // rule's B byte scaled by the opacity; B, G, R become d + ⌊(s − d)·w/256⌋
  // where w > 1.
  for (int32_t y = std::max(0, kFadeY); y < std::min(kHeight, kFadeY + fade.height); ++y) {
    for (int32_t x = std::max(0, kFadeX); x < std::min(kWidth, kFadeX + fade.width); ++x) {
      uint8_t* d = &frame[(y * kWidth + x) * 4];
      const std::array<int, 4> s = Stored(fade, x - kFadeX, y - kFadeY);
      const int m = Stored(rule, x - kFadeX, y - kFadeY)[0];
      const int64_t ramp =
          std::min<int64_t>(
              Floor(int64_t{m} * kSoftness, 2) + (kSoftness / 2) * kProgress + kProgress - 128 * kSoftness, 255) +
          1;
      const int64_t w = Floor(ramp * kFadeOpacity, 256);
      if (w <= 1) continue;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + Floor((s[c] - d[c]) * w, 256));
    }
  }

  const CgRecord& root = *CgRecordOf(engine().windows.windows[0].shown_group);
  ASSERT_EQ(root.width, kWidth);
  ASSERT_EQ(root.height, kHeight);
  const std::vector<uint8_t> composed(root.own_buffer.get(), root.own_buffer.get() + frame.size());
  EXPECT_TRUE(composed == frame);
  // Both upper layers changed the frame (so the comparison is not empty).
  size_t over_changed = 0, fade_changed = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool changed = std::memcmp(&frame[(y * kWidth + x) * 4], &plain_background[(y * kWidth + x) * 4], 4) != 0;
      (x >= kFadeX && y >= kFadeY ? fade_changed : over_changed) += changed ? 1 : 0;
    }
  }
  EXPECT_GT(over_changed, 1000u);
  EXPECT_GT(fade_changed, 100u);
  // The frame was presented and its rectangles reset.
  EXPECT_EQ(root.rect_valid, 0);
}

}  // namespace
}  // namespace qv
