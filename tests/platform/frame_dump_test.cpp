// QV_DUMP_FRAME: a window's client written as PNG and read back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/frame_dump.h"
#include "platform/null/null_windows.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

struct DecodedPng {
  int width = 0;
  int height = 0;
  // -1 is no PNG color type, so a value that was never set cannot pass for a real one.
  int color_type = -1;
  int bit_depth = 0;
  // Rows from the top down, three bytes a pixel, with no padding between rows.
  std::vector<uint8_t> rgb;
};

std::optional<DecodedPng> ReadPng(const std::string& path) {
  png_image image{};
  // libpng's simplified reader refuses an image whose version is not set; the other fields must
  // start at zero.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  DecodedPng decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  // Must come before the format is overwritten below: until then it describes the file, afterwards
  // the layout asked for. It looks at alpha alone, so any file without alpha counts as RGB here.
  decoded.color_type = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
  image.format = PNG_FORMAT_RGB;
  // The size follows from the format just set, so the order matters: 5 x 3 pixels of RGB need 45
  // bytes.
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) return std::nullopt;
  return decoded;
}

TEST(FrameDumpTest, WritesTheClientAsRgbPng) {
  test::TempFolder folder;
  std::unique_ptr<MessageQueue> queue = CreateNullMessageQueue(0);
  NullWindows windows(*queue);
  CreateWindowRequest request;
  request.client_width = 5;
  request.client_height = 3;
  ASSERT_TRUE(windows.Create(0, request));
  // B, G, R, A of a 2 x 2 picture presented at (1, 1).
  const std::vector<uint8_t> picture = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4};
  // The stride is 8 bytes, two pixels of four. The whole picture goes to (1, 1), which leaves the
  // top row, the left column and the last two columns of the 5 x 3 client untouched.
  windows.Present(0, BgraImage{picture.data(), 2, 2, 8}, {0, 0, 2, 2}, {1, 1});

  std::string error;
  const std::string path = folder.Join("frame.png");
  ASSERT_TRUE(DumpWindowFrame(windows, 0, path, &error)) << error;
  const std::optional<DecodedPng> png = ReadPng(path);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 5);
  EXPECT_EQ(png->height, 3);
  EXPECT_EQ(png->color_type, PNG_COLOR_TYPE_RGB);
  // What the picture does not cover is expected to be black.
  std::vector<uint8_t> expected(5 * 3 * 3, 0);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* pixel = &expected[(static_cast<size_t>(y) * 5 + x) * 3];
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
  };
  // The first pixel's bytes 10, 20, 30 are blue, green, red and so come out as 30, 20, 10. The
  // picture's alpha values 0, 128, 255 and 4 change nothing: the colors arrive unblended.
  put(1, 1, 30, 20, 10);
  put(2, 1, 60, 50, 40);
  put(1, 2, 90, 80, 70);
  put(2, 2, 3, 2, 1);
  EXPECT_EQ(png->rgb, expected);
}

TEST(FrameDumpTest, ReportsWhatCannotBeWritten) {
  test::TempFolder folder;
  std::unique_ptr<MessageQueue> queue = CreateNullMessageQueue(0);
  NullWindows windows(*queue);
  std::string error;
  // No window exists yet, so the dump fails before it makes a file, and the message names the
  // window.
  EXPECT_FALSE(DumpWindowFrame(windows, 0, folder.Join("none.png"), &error));
  EXPECT_NE(error.find("window 0"), std::string::npos);
  EXPECT_FALSE(folder.Exists("none.png"));

  CreateWindowRequest request;
  request.client_width = 4;
  request.client_height = 4;
  ASSERT_TRUE(windows.Create(0, request));
  // The window exists now, which leaves the missing folder as the cause of the failure.
  EXPECT_FALSE(DumpWindowFrame(windows, 0, folder.Join("no/such/folder/frame.png"), &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos);

  // Eight bytes cannot hold 16 pixels, so the writer has to compare the buffer with the size it
  // claims before reading rows from it.
  ClientPixels short_buffer{4, 4, std::vector<uint8_t>(8)};
  EXPECT_FALSE(WriteClientPng(short_buffer, folder.Join("short.png"), &error));
  EXPECT_FALSE(folder.Exists("short.png"));
}

}  // namespace
}  // namespace qv::platform
