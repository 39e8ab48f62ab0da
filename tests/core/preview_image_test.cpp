// The screensaver's stored preview picture: a sound 24-bit BMP gives its
// pixels in order whichever way its rows are stored; every header that
// would make the copy read past the bytes, or misread them, is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/preview_image.h"
#include "tools/image_files.h"

namespace qv {
namespace {

// 5 x 3 (rows of 15 bytes padded to 16), every pixel its own colour.
tools::ImagePixels Picture() {
  tools::ImagePixels pixels(5, 3);
  for (int y = 0; y < 3; ++y) {
    // The first two components hold the column and the row, so pixel (4, 2) is 40, 100, 7, and a
    // row or column out of place changes the compared bytes.
    for (int x = 0; x < 5; ++x) pixels.Set(x, y, static_cast<uint8_t>(10 * x), static_cast<uint8_t>(50 * y), 7);
  }
  return pixels;
}

TEST(PreviewImage, BottomUpAndTopDownRowsGiveThePictureTopRowFirst) {
  for (bool top_down : {false, true}) {
    const std::vector<uint8_t> bmp = tools::WriteBmp(Picture(), {.bits_per_pixel = 24, .top_down = top_down});
    const std::optional<PreviewPicture> decoded = DecodePreviewImage(bmp);
    ASSERT_TRUE(decoded.has_value()) << top_down;
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 3);
    // A picture read in the wrong row order would have the right size and still fail here, since
    // row y carries 50 * y.
    EXPECT_EQ(decoded->bgra, Picture().bgra) << top_down;
  }
}

TEST(PreviewImage, HeadersThatDoNotDescribeTheBytesAreRefused) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // The offset and the value are captured by copy because the returned edit runs later, after
  // put32 has returned. It overwrites four bytes in place, so the file keeps its length and just
  // the header disagrees with the rows.
  auto put32 = [](size_t at, uint32_t value) { return Edit([=](std::vector<uint8_t>& b) { StoreU32Le(&b[at], value); }); };
  struct Case {
    const char* label;
    Edit edit;
    bool accepted;
  };
  // The sound file is 54 bytes of headers and 3 rows of 16, 102 in all. A height of 4 would need
  // 64 bytes of rows where 48 are stored. The byte removed from the end is mere padding, yet the
  // last row must still have its full 16.
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, true},
      {"padding of the last row missing", [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
      {"extra bytes after the rows", [](std::vector<uint8_t>& b) { b.push_back(0); }, true},
      {"shorter than the headers", [](std::vector<uint8_t>& b) { b.erase(b.begin() + 53, b.end()); }, false},
      {"info header of another size", put32(14, 124), false},
      {"32 bits per pixel", [](std::vector<uint8_t>& b) { b[28] = 32; }, false},
      {"run-length compressed", put32(30, 1), false},
      {"width 0", put32(18, 0), false},
      {"negative width", put32(18, static_cast<uint32_t>(-5)), false},
      {"height 0", put32(22, 0), false},
      {"height of the smallest integer", put32(22, 0x80000000u), false},
      {"one row more than stored", put32(22, 4), false},
      {"one row more, top-down", put32(22, static_cast<uint32_t>(-4)), false},
      {"width far beyond the rows", put32(18, 0x7FFFFFFF), false},
      {"both sizes huge", [&](std::vector<uint8_t>& b) { StoreU32Le(&b[18], 0x7FFFFFFF), StoreU32Le(&b[22], 0x7FFFFFFF); },
       false},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh file, so one broken field cannot hide or cause the result of
    // another.
    std::vector<uint8_t> bmp = tools::WriteBmp(Picture());
    c.edit(bmp);
    EXPECT_EQ(DecodePreviewImage(bmp).has_value(), c.accepted) << c.label;
  }
}

}  // namespace
}  // namespace qv
