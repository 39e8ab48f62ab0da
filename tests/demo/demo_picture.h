// The picture the demo game (demo/game.qvd) shows after a number of frames,
// computed here from the generator's pixels and the blend formulas, without
// the engine: the end-to-end tests compare the engine's frame with it. The
// layers below must stay in step with the description; DemoImagesMatch
// checks the images, the tests check positions and modes on the records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/game_builder.h"
#include "tools/generated_images.h"

namespace qv::test::demo {

constexpr int32_t kWidth = 640, kHeight = 480;

enum class Draw { kCopy, kAdd, kMultiply, kScreen, kRuleMask, kSourceAlpha, kHidden };

struct DemoLayer {
  const char* name;  // the CG's name under W0, and cg\NAME.png its file
  tools::GeneratedImage image;
  int32_t x, y;
  int opacity;
  Draw draw;
  int blend_mode;  // the record's BlendMode byte
};

using G = tools::GeneratedKind;
using A = tools::GeneratedAxis;

// Bottom to top, as the script layers.txt makes them.
inline const std::vector<DemoLayer>& DemoLayers() {
  static const std::vector<DemoLayer> layers = {
      {"sky", {.kind = G::kGradient, .width = 640, .height = 480, .first = 0x203060, .second = 0xE09050,
               .axis = A::kVertical}, 0, 0, 256, Draw::kCopy, 0},
      {"tiles", {.kind = G::kChecker, .width = 200, .height = 150, .first = 0x402010, .second = 0x103048,
                 .cell = 25}, 30, 30, 256, Draw::kAdd, 1},
      {"shade", {.kind = G::kGradient, .width = 200, .height = 150, .first = 0xFFFFFF, .second = 0x3070E0},
       200, 60, 200, Draw::kMultiply, 3},
      {"glow", {.kind = G::kGradient, .width = 200, .height = 150, .first = 0x000000, .second = 0x60C0F0,
                .axis = A::kVertical}, 410, 30, 192, Draw::kScreen, 5},
      {"rule", {.kind = G::kRamp, .width = 240, .height = 120}, 0, 0, 256, Draw::kHidden, 0},
      {"wipe", {.kind = G::kChecker, .width = 240, .height = 120, .first = 0xF0F0F0, .second = 0xC02040,
                .cell = 40}, 200, 250, 240, Draw::kRuleMask, 0},
      {"disc", {.kind = G::kDisc, .width = 96, .height = 96, .first = 0xFFE070, .radius = 44, .softness = 10},
       16, 340, 224, Draw::kSourceAlpha, 0},
  };
  return layers;
}

// The wipe's rule: progress and softness.
constexpr int kRuleProgress = 128, kRuleSoftness = 8;
// The disc starts at x = 16 and moves 4 pixels a frame; past 640 it goes
// back by 736 (its width plus the window's).
inline int32_t DiscX(int64_t frames) {
  int64_t x = 16;
  for (int64_t i = 0; i < frames; ++i) {
    x += 4;
    if (x > 640) x -= 736;
  }
  return static_cast<int32_t>(x);
}

// Empty when every demo image in the game's files is the generated one.
inline std::string DemoImagesMismatch(const tools::GameData& game) {
  for (const DemoLayer& layer : DemoLayers()) {
    const std::string path = std::string("cg\\") + layer.name + ".png";
    auto it = game.extra_files.find(path);
    if (it == game.extra_files.end()) return path + " is missing";
    if (it->second != tools::GeneratedImageFile(layer.image, path)) return path + " differs from the layer table";
  }
  return "";
}

// The layers' pixels, made once.
inline const tools::ImagePixels& LayerPixels(size_t index) {
  static const std::vector<tools::ImagePixels> pixels = [] {
    std::vector<tools::ImagePixels> all;
    for (const DemoLayer& layer : DemoLayers()) all.push_back(tools::GenerateImage(layer.image));
    return all;
  }();
  return pixels.at(index);
}

inline int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

// The frame as B, G, R per pixel. The top layer (the disc, drawn with its
// own alpha) is rounded one of two ways by the processor's pixel routines:
// d + ⌊(s − d)·(k + 1)/256⌋ or ⌊s·(k + 1)/256⌋ + ⌊d·(256 − k)/256⌋; `other`
// holds the second for the top layer's rectangle where the first is in
// `bgr`.
struct Picture {
  std::vector<int> bgr;
  int32_t other_left = 0, other_top = 0, other_width = 0, other_height = 0;
  std::vector<int> other;
  // The faded copy's pixels as the oldest processor set's rule-mask routine
  // takes them in 8-byte groups, d + ⌊s·w/256⌋ − ⌊d·w/256⌋, where `bgr`
  // has d − ⌊(d − s)·w/256⌋; -1 outside the copy.
  std::vector<int> grouped;

  // The second rounding of pixel (x, y), or null outside the rectangle.
  const int* Other(int32_t x, int32_t y) const {
    if (x < other_left || y < other_top || x >= other_left + other_width || y >= other_top + other_height) {
      return nullptr;
    }
    return &other[(static_cast<size_t>(y - other_top) * other_width + (x - other_left)) * 3];
  }
};

// A source byte s over d through a rule byte m at the progress, softness
// and opacity.
inline int RuleMaskBlend(int s, int d, int m, int progress, int softness, int opacity) {
  const int ramp = std::min(m * softness / 2 + softness / 2 * progress + progress - 128 * softness, 255) + 1;
  const int w = FloorDiv(int64_t{ramp} * opacity, 256);
  return w > 1 ? d + FloorDiv(int64_t{s - d} * w, 256) : d;
}

// Draws layer `index` at x = `left` into the picture.
inline void DrawLayer(Picture& picture, size_t index, int32_t left) {
  const DemoLayer& layer = DemoLayers()[index];
  if (layer.draw == Draw::kHidden) return;
  const tools::ImagePixels& rule = LayerPixels(4);
  const tools::ImagePixels& source = LayerPixels(index);
  if (layer.draw == Draw::kSourceAlpha) {
    picture.other_left = left;
    picture.other_top = layer.y;
    picture.other_width = source.width;
    picture.other_height = source.height;
    picture.other.assign(static_cast<size_t>(source.width) * source.height * 3, 0);
  }
  for (int32_t sy = 0; sy < source.height; ++sy) {
    for (int32_t sx = 0; sx < source.width; ++sx) {
      const int32_t x = left + sx, y = layer.y + sy;
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
      const uint8_t* s = source.At(sx, sy);
      int* d = &picture.bgr[(static_cast<size_t>(y) * kWidth + x) * 3];
      const int op = layer.opacity;
      for (int c = 0; c < 3; ++c) {
        switch (layer.draw) {
          case Draw::kCopy:
            d[c] = s[c];
            break;
          case Draw::kAdd:
            d[c] = std::min(s[c] + d[c], 255);
            break;
          case Draw::kMultiply:
            d[c] += FloorDiv(int64_t{s[c] * d[c] / 255 - d[c]} * op, 256);
            break;
          case Draw::kScreen:
            d[c] += FloorDiv(int64_t{s[c] + d[c] - s[c] * d[c] / 255 - d[c]} * op, 256);
            break;
          case Draw::kRuleMask:
            d[c] = RuleMaskBlend(s[c], d[c], rule.At(sx, sy)[0], kRuleProgress, kRuleSoftness, op);
            break;
          case Draw::kSourceAlpha: {
            // A clear pixel is stored as grey 128 with alpha 0.
            const int a = s[3], sc = a == 0 ? 128 : s[c];
            const int k = a * op / 256;
            int* o = &picture.other[(static_cast<size_t>(sy) * source.width + sx) * 3];
            o[c] = sc * (k + 1) / 256 + d[c] * (256 - k) / 256;
            d[c] += FloorDiv(int64_t{sc - d[c]} * (k + 1), 256);
            break;
          }
          case Draw::kHidden:
            break;
        }
      }
    }
  }
}

// Every layer below the disc: the same in every frame, made once.
inline const Picture& StillLayers() {
  static const Picture still = [] {
    Picture picture;
    picture.bgr.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    for (size_t index = 0; index + 1 < DemoLayers().size(); ++index) {
      DrawLayer(picture, index, DemoLayers()[index].x);
    }
    return picture;
  }();
  return still;
}

// --- The layers the script makes with command 2 -----------------------------

// "soft": the wipe's checker through a box blur of radius 6 (horizontal,
// then vertical; each window cut to the image, each mean truncated, the
// alpha kept), faded in through the rule from progress 0, 8 more a frame.
constexpr int32_t kSoftX = -40, kSoftY = 190, kSoftRadius = 6, kFadeStep = 8;
// "sepia": the sky's rectangle 440, 200 .. 599, 299 in sepia, shown where
// it was taken from.
constexpr int32_t kSepiaLeft = 440, kSepiaTop = 200, kSepiaWidth = 160, kSepiaHeight = 100;

inline int FadeProgress(int64_t frames) { return static_cast<int>(std::min<int64_t>(frames * kFadeStep, 256)); }

// One pass of the box blur over B, G, R along x (dx = 1) or y.
inline tools::ImagePixels BoxBlurPass(const tools::ImagePixels& image, int radius, bool along_x) {
  tools::ImagePixels out = image;
  const int32_t length = along_x ? image.width : image.height;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const int32_t at = along_x ? x : y;
      const int32_t first = std::max(at - radius, 0), last = std::min(at + radius, length - 1);
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int32_t i = first; i <= last; ++i) sum += along_x ? image.At(i, y)[c] : image.At(x, i)[c];
        out.At(x, y)[c] = static_cast<uint8_t>(sum / (last - first + 1));
      }
    }
  }
  return out;
}

inline const tools::ImagePixels& SoftPixels() {
  static const tools::ImagePixels soft =
      BoxBlurPass(BoxBlurPass(LayerPixels(5), kSoftRadius, true), kSoftRadius, false);
  return soft;
}

// Sepia of one opaque pixel (B, G, R).
inline std::array<int, 3> Sepia(const uint8_t* p) {
  const int64_t t = (117 * int64_t{p[0]} + 601 * int64_t{p[1]} + 306 * int64_t{p[2]}) * 1024;
  return {static_cast<int>(std::clamp<int64_t>((t - 46347025) / (1 << 20), 0, 255)),
          static_cast<int>(std::clamp<int64_t>((t - 287585) / (1 << 20), 0, 255)),
          static_cast<int>(std::min<int64_t>(255, (t + 18748416) >> 20))};
}

inline void DrawEffectLayers(Picture& picture, int64_t frames) {
  const tools::ImagePixels& sky = LayerPixels(0);
  for (int32_t y = kSepiaTop; y < kSepiaTop + kSepiaHeight; ++y) {
    for (int32_t x = kSepiaLeft; x < kSepiaLeft + kSepiaWidth; ++x) {
      const std::array<int, 3> sepia = Sepia(sky.At(x, y));
      std::copy(sepia.begin(), sepia.end(), &picture.bgr[(static_cast<size_t>(y) * kWidth + x) * 3]);
    }
  }
  const tools::ImagePixels& soft = SoftPixels();
  const tools::ImagePixels& rule = LayerPixels(4);
  const int progress = FadeProgress(frames);
  picture.grouped.assign(picture.bgr.size(), -1);
  for (int32_t sy = 0; sy < soft.height; ++sy) {
    for (int32_t sx = 0; sx < soft.width; ++sx) {
      const int32_t x = kSoftX + sx, y = kSoftY + sy;
      if (x < 0 || x >= kWidth) continue;
      const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
      int* d = &picture.bgr[at];
      const int m = rule.At(sx, sy)[0];
      const int w = std::min(m * kRuleSoftness / 2 + kRuleSoftness / 2 * progress + progress - 128 * kRuleSoftness,
                             255) + 1;
      for (int c = 0; c < 3; ++c) {
        const int s = soft.At(sx, sy)[c];
        picture.grouped[at + c] = w > 1 ? std::min(d[c] + (s * w >> 8) - (d[c] * w >> 8), 255) : d[c];
        // Rounded toward the source.
        if (w > 1) d[c] -= FloorDiv(int64_t{d[c] - s} * w, 256);
      }
    }
  }
}

inline Picture ExpectedPicture(int64_t frames) {
  Picture picture = StillLayers();
  DrawEffectLayers(picture, frames);
  DrawLayer(picture, DemoLayers().size() - 1, DiscX(frames));
  return picture;
}

// Empty when the B, G, R bytes of `bgra` (rows top-down, 4 bytes a pixel)
// show the picture in rows first_row..end_row − 1: each pixel either
// rounding, all three channels alike. Otherwise the count of wrong pixels
// and the first few.
inline std::string PictureMismatch(const Picture& picture, int32_t width, int32_t height, const uint8_t* bgra,
                                   int32_t first_row = 0, int32_t end_row = kHeight) {
  if (width != kWidth || height != kHeight) {
    return "size " + std::to_string(width) + " x " + std::to_string(height);
  }
  std::ostringstream out;
  size_t wrong = 0;
  for (size_t i = static_cast<size_t>(first_row) * kWidth; i < static_cast<size_t>(end_row) * kWidth; ++i) {
    const uint8_t* p = bgra + i * 4;
    const auto matches = [&](const int* v) { return v != nullptr && p[0] == v[0] && p[1] == v[1] && p[2] == v[2]; };
    const int32_t x = static_cast<int32_t>(i % kWidth), y = static_cast<int32_t>(i / kWidth);
    if (matches(&picture.bgr[i * 3]) || matches(picture.Other(x, y))) continue;
    if (!picture.grouped.empty() && picture.grouped[i * 3] >= 0 && matches(&picture.grouped[i * 3])) continue;
    if (++wrong <= 5) {
      out << " (" << i % kWidth << ", " << i / kWidth << "): " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]}
          << " not " << picture.bgr[i * 3] << " " << picture.bgr[i * 3 + 1] << " " << picture.bgr[i * 3 + 2] << ";";
    }
  }
  if (wrong == 0) return "";
  return std::to_string(wrong) + " pixels differ:" + out.str();
}

}  // namespace qv::test::demo
