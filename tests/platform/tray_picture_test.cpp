// The tray icon's picture at the sizes trays give their icons, its alpha
// against the two kinds of tray, and the presses and releases that become
// the tray callback's mouse messages.
#include "platform/ui/tray_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace qv::platform {
namespace {

// A 16 x 16 B, G, R, A picture in rows of `stride` bytes; the bytes past
// each row are filled with 0xEE, which no pixel may show.
struct Picture {
  // Row after row, with the padding bytes of each row included.
  std::vector<uint8_t> bytes;
  // By default the rows are packed at 64 bytes each; a larger value adds padding after each row's
  // 16 pixels.
  int stride = kTrayPictureSide * 4;
  // The returned image points into `bytes`, so this Picture must outlive it and `bytes` must not
  // be resized meanwhile. The tests therefore hold the Picture in a local variable across the
  // scaling call.
  BgraImage Image() const { return BgraImage{bytes.data(), kTrayPictureSide, kTrayPictureSide, stride}; }
};

// Quadrants red, green (top), blue, white (bottom), opaque.
Picture Quadrants(int stride) {
  // The whole buffer starts as 0xEE and the loop overwrites just the 16 pixels of each row, so
  // with a stride of 76 the last 12 bytes of a row keep the filler. A scaler that took the stride
  // for 64 would read it as pixels.
  Picture picture{std::vector<uint8_t>(static_cast<size_t>(stride * kTrayPictureSide), 0xEE), stride};
  for (int y = 0; y < kTrayPictureSide; ++y) {
    for (int x = 0; x < kTrayPictureSide; ++x) {
      uint8_t* p = &picture.bytes[static_cast<size_t>(y * stride + x * 4)];
      const bool right = x >= 8, bottom = y >= 8;
      // The colour is written as 0xRRGGBB and split from its low byte up, because the picture
      // stores blue first: red, 0xFF0000, becomes the bytes 00 00 FF and then the alpha FF.
      const uint32_t rgb = !bottom ? (right ? 0x00FF00 : 0xFF0000) : (right ? 0xFFFFFF : 0x0000FF);
      p[0] = rgb & 0xFF, p[1] = rgb >> 8 & 0xFF, p[2] = rgb >> 16 & 0xFF, p[3] = 0xFF;
    }
  }
  return picture;
}

Picture Filled(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  // Leaves `stride` at its default, which matches the packed size allocated here.
  Picture picture{std::vector<uint8_t>(static_cast<size_t>(kTrayPictureSide * kTrayPictureSide * 4))};
  for (size_t i = 0; i < picture.bytes.size(); i += 4) {
    picture.bytes[i] = b, picture.bytes[i + 1] = g, picture.bytes[i + 2] = r, picture.bytes[i + 3] = a;
  }
  return picture;
}

TEST(TrayPictureTest, EveryTraySizeKeepsTheQuadrantsInPlace) {
  // Once with packed rows and once with 12 bytes of padding; the expected pixels are the same for
  // both.
  for (const int stride : {kTrayPictureSide * 4, kTrayPictureSide * 4 + 12}) {
    const Picture picture = Quadrants(stride);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {16, 16}, {8, 8}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {24, 16}, {16, 40}}) {
      const std::vector<uint32_t> scaled = ScaleTrayPicture(picture.Image(), width, height, std::nullopt);
      ASSERT_EQ(scaled.size(), static_cast<size_t>(width * height)) << width << "x" << height;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // The border lies at half the target size, tested without a division: at width 22, x =
          // 10 gives 20 and is left, x = 11 gives 22 and is right. The listed sizes are all even,
          // so the border falls between two pixels and each pixel has one pure colour.
          const bool right = 2 * x >= width, bottom = 2 * y >= height;
          // Result words are 0xAARRGGBB, and without a tray colour the opaque pixels keep alpha
          // 0xFF.
          const uint32_t want = 0xFF000000u | (!bottom ? (right ? 0x00FF00u : 0xFF0000u) : (right ? 0xFFFFFFu : 0x0000FFu));
          ASSERT_EQ(scaled[static_cast<size_t>(y * width + x)], want)
              << width << "x" << height << " at " << x << "," << y << " stride " << stride;
        }
      }
    }
  }
}

TEST(TrayPictureTest, AlphaIsBlendedOntoTheTrayOrKeptForAnAlphaVisual) {
  struct Case {
    std::string name;
    uint8_t b, g, r, a;
    // The tray colour to blend onto, as 0xRRGGBB; nullopt asks for premultiplied pixels that keep
    // their alpha.
    std::optional<uint32_t> over;
    uint32_t want;
  };
  // Alpha 0x80 is 128 of 255. Red 255 over black gives 255 * 128 / 255 = 128, or 0x80; over white,
  // red stays 255 while green and blue keep 255 * 127 / 255 = 127, or 0x7F. Blended results carry
  // alpha 0xFF; the premultiplied one carries 0x80 in both alpha and red.
  const std::vector<Case> cases = {
      {"opaque over grey", 0x10, 0x20, 0x30, 0xFF, 0xC0C0C0, 0xFF302010},
      {"transparent over grey shows the grey", 0x10, 0x20, 0x30, 0x00, 0xC0C0C0, 0xFFC0C0C0},
      {"half red over black", 0x00, 0x00, 0xFF, 0x80, 0x000000, 0xFF800000},
      {"half red over white", 0x00, 0x00, 0xFF, 0x80, 0xFFFFFF, 0xFFFF7F7F},
      {"half red premultiplied", 0x00, 0x00, 0xFF, 0x80, std::nullopt, 0x80800000},
      {"transparent premultiplied is nothing", 0x40, 0x50, 0x60, 0x00, std::nullopt, 0x00000000},
  };
  // A transparent pixel in an otherwise written alpha channel: the one
  // opaque pixel keeps the picture from counting as alpha-less.
  for (const Case& c : cases) {
    Picture picture = Filled(c.b, c.g, c.r, c.a);
    // The last byte is the alpha of the bottom right pixel. The check below reads the top left
    // one, which at 16 x 16 keeps the case's own alpha.
    picture.bytes[picture.bytes.size() - 1] = 0xFF;
    const std::vector<uint32_t> scaled = ScaleTrayPicture(picture.Image(), 16, 16, c.over);
    ASSERT_FALSE(scaled.empty()) << c.name;
    EXPECT_EQ(scaled[0], c.want) << c.name << std::hex << " got 0x" << scaled[0];
  }
}

TEST(TrayPictureTest, APictureThatNeverWroteItsAlphaIsOpaque) {
  // Alpha is 0 in every pixel here, unlike the previous test, where a single opaque pixel makes
  // the zeros count as real transparency.
  const Picture picture = Filled(0x10, 0x20, 0x30, 0x00);
  // Opaque pixels hide the tray colour, so both modes must give the same word.
  for (const std::optional<uint32_t> over : {std::optional<uint32_t>(0xC0C0C0), std::optional<uint32_t>()}) {
    const std::vector<uint32_t> scaled = ScaleTrayPicture(picture.Image(), 24, 24, over);
    ASSERT_EQ(scaled.size(), 24u * 24u);
    for (const uint32_t word : scaled) ASSERT_EQ(word, 0xFF302010u);
  }
}

TEST(TrayPictureTest, NoPixelsForSizesOrPicturesThatHoldNone) {
  const Picture picture = Quadrants(kTrayPictureSide * 4);
  // Zero and negative values are tried on each side separately, so a check of one side alone would
  // not pass.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 16}, {16, 0}, {-4, 16}, {16, -1}}) {
    EXPECT_TRUE(ScaleTrayPicture(picture.Image(), width, height, std::nullopt).empty()) << width << "x" << height;
  }
  // A default-made image yields an empty result even though the target size and the tray colour
  // are usable.
  EXPECT_TRUE(ScaleTrayPicture(BgraImage{}, 16, 16, 0xC0C0C0).empty());
}

TEST(TrayPictureTest, TheProgramsOwnIconIsAPictureWithTransparentCorners) {
  const BgraImage& icon = ProgramTrayPicture();
  ASSERT_EQ(icon.width, kTrayPictureSide);
  ASSERT_EQ(icon.height, kTrayPictureSide);
  // Scaling to the picture's own side gives one word per source pixel, and nullopt keeps the
  // alpha, so the counts below describe the icon itself.
  const std::vector<uint32_t> scaled = ScaleTrayPicture(icon, 16, 16, std::nullopt);
  ASSERT_EQ(scaled.size(), 256u);
  // A fully transparent premultiplied pixel is the word 0; indexes 0 and 255 are the top left and
  // bottom right corners.
  EXPECT_EQ(scaled[0], 0u);
  EXPECT_EQ(scaled[255], 0u);
  int opaque = 0, white = 0;
  for (const uint32_t word : scaled) {
    // The shift binds tighter than the comparison, so this adds 1 for each pixel whose alpha is
    // 0xFF. White pixels below must be opaque too and are counted in both sums.
    opaque += word >> 24 == 0xFF;
    white += word == 0xFFFFFFFF;
  }
  EXPECT_GT(opaque, 200);
  EXPECT_GT(white, 10);          // the mark shows
  EXPECT_LT(white, opaque / 2);  // on a coloured tile
}

TEST(TrayClicksTest, PressesAndReleasesBecomeTheCallbacksMouseMessages) {
  using Button = TrayButtonEvent::Button;
  const auto press = [](Button button, uint32_t ms, int x = 5, int y = 5) {
    return TrayButtonEvent{button, true, ms, x, y};
  };
  const auto release = [](Button button, uint32_t ms, int x = 5, int y = 5) {
    return TrayButtonEvent{button, false, ms, x, y};
  };
  struct Case {
    std::string name;
    std::vector<TrayButtonEvent> events;
    std::vector<int64_t> want;
  };
  const Button left = Button::kLeft, right = Button::kRight;
  // The cases fix the limits: a second press 400 ms after the first still makes a double-click,
  // 401 ms does not; a move of 4 and 2 pixels is tolerated, one of 10 is not. In the wrap-around
  // case the unsigned difference 0x40 - 0xFFFFFF00 is 0x140, or 320 ms, so the presses still pair.
  const std::vector<Case> cases = {
      {"a left click", {press(left, 1000), release(left, 1050)}, {kMouseLeftDown, kMouseLeftUp}},
      {"a double-click",
       {press(left, 1000), release(left, 1050), press(left, 1300), release(left, 1350)},
       {kMouseLeftDown, kMouseLeftUp, kMouseLeftDoubleClick, kMouseLeftUp}},
      {"exactly the double-click time",
       {press(left, 1000), press(left, 1400)},
       {kMouseLeftDown, kMouseLeftDoubleClick}},
      {"too slow for a double-click",
       {press(left, 1000), release(left, 1050), press(left, 1401), release(left, 1450)},
       {kMouseLeftDown, kMouseLeftUp, kMouseLeftDown, kMouseLeftUp}},
      {"moved away between the clicks",
       {press(left, 1000, 2, 2), press(left, 1100, 12, 2)},
       {kMouseLeftDown, kMouseLeftDown}},
      {"within the slop",
       {press(left, 1000, 2, 2), press(left, 1100, 6, 0)},
       {kMouseLeftDown, kMouseLeftDoubleClick}},
      {"a third press starts anew",
       {press(left, 1000), press(left, 1100), press(left, 1200), press(left, 1300)},
       {kMouseLeftDown, kMouseLeftDoubleClick, kMouseLeftDown, kMouseLeftDoubleClick}},
      {"across the server clock's wrap-around",
       {press(left, 0xFFFFFF00u), press(left, 0x40)},
       {kMouseLeftDown, kMouseLeftDoubleClick}},
      {"a right click", {press(right, 1000), release(right, 1050)}, {kMouseRightDown, kMouseRightUp}},
      {"a right click between two left presses ends the double-click",
       {press(left, 1000), press(right, 1100), release(right, 1150), press(left, 1200)},
       {kMouseLeftDown, kMouseRightDown, kMouseRightUp, kMouseLeftDown}},
      {"other buttons are not reported",
       {press(Button::kOther, 1000), release(Button::kOther, 1050)},
       {}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, since it remembers earlier presses and one left over could pair
    // with the next case's first.
    TrayClicks clicks;
    std::vector<int64_t> got;
    for (const TrayButtonEvent& event : c.events) {
      // An event that yields no message adds nothing, so the comparison below checks count and
      // order together.
      if (std::optional<int64_t> message = clicks.Take(event)) got.push_back(*message);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace qv::platform
