// QCG files through LoadImageByType, decoded on the calling thread (one
// worker) and on two pool workers: the same pixels either way, and the
// same box and failure for a damaged half. Files come from tools/qcg_writer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "cg/qcg_image.h"
#include "tests/cg/image_fixture.h"
#include "tools/qcg_writer.h"

namespace qv {
namespace {

using tools::QcgMethod;
using tools::QcgOptions;

constexpr QcgMethod kMethods[] = {QcgMethod::kRaw, QcgMethod::kZlib, QcgMethod::kSnappy, QcgMethod::kWebp};

// A picture with smooth areas, noise and clear pixels (whose colour a
// lossless store keeps).
tools::ImagePixels Picture(int32_t width, int32_t height) {
  tools::ImagePixels image(width, height);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint8_t alpha = x % 9 == 0 ? 0 : static_cast<uint8_t>(255 - y % 64);
      image.Set(x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y), static_cast<uint8_t>(noise >> 24), alpha);
    }
  }
  return image;
}

// What the loader makes of `image`: every clear pixel 0x00808080.
std::vector<uint8_t> Normalised(const tools::ImagePixels& image) {
  std::vector<uint8_t> out = image.bgra;
  for (size_t i = 0; i < out.size(); i += 4) {
    if (out[i + 3] == 0) std::memcpy(&out[i], "\x80\x80\x80\x00", 4);
  }
  return out;
}

class QcgDecoderTest : public test::ImageFixture, public ::testing::WithParamInterface<int> {
 protected:
  // 1: the calling thread decodes; 2: two pool workers.
  void UseWorkers(int workers) {
    if (workers > 1) {
      ASSERT_EQ(engine().worker_pool.Start(workers), workers);
    }
  }
  static constexpr const char* kHalfBoxes[] = {"", "Uncompress Status Error 1.", "Uncompress Status Error 2."};
};

TEST_P(QcgDecoderTest, EveryMethodGivesThePixelsItStores) {
  UseWorkers(GetParam());
  const tools::ImagePixels image = Picture(67, 45);
  for (QcgMethod method : kMethods) {
    // Splits at the top, inside and at the bottom of the image.
    for (int32_t split : {-1, 0, 1, 44, 45}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(method) << " split " << split);
      // A WebP half of no rows cannot be made; the writer stores it empty.
      const std::vector<uint8_t> file = tools::WriteQcg(image, QcgOptions{method, split});
      ASSERT_EQ(LoadQcgBytes("p.png", file), 0) << TakeReport();
      ASSERT_EQ(record_.width, 67);
      ASSERT_EQ(record_.height, 45);
      EXPECT_EQ(record_.has_transparency, 1);
      EXPECT_TRUE(Bytes() == Normalised(image));
    }
  }
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(TranscriptCount("Error"), 0u);
}

TEST_P(QcgDecoderTest, ARawFourByTwoLoadsItsBytesWithTheTransparencyFlag) {
  UseWorkers(GetParam());
  tools::ImagePixels image(4, 2);
  for (size_t i = 0; i < image.bgra.size(); ++i) image.bgra[i] = static_cast<uint8_t>(i * 8 + 1);
  ASSERT_EQ(LoadQcgBytes("tiny.png", tools::WriteQcg(image, {QcgMethod::kRaw})), 0);
  EXPECT_EQ(Bytes(), image.bgra);
  EXPECT_EQ(record_.has_transparency, 1);
}

// A damaged half fails the same way on one thread or two workers.
TEST_P(QcgDecoderTest, ADamagedHalfShowsItsBoxAndFails) {
  UseWorkers(GetParam());
  const tools::ImagePixels image = Picture(40, 30);
  for (QcgMethod method : {QcgMethod::kZlib, QcgMethod::kSnappy, QcgMethod::kWebp}) {
    for (int half : {1, 2}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(method) << " half " << half);
      std::vector<uint8_t> file = tools::WriteQcg(image, {method});
      const size_t half1_stored = LoadU32Le(file.data() + 36);
      const size_t start = half == 1 ? 56 : 56 + half1_stored;
      // Wreck the half's first bytes (its stream header).
      for (size_t i = start; i < start + 8; ++i) file[i] ^= 0xA5;
      const size_t boxes_before = TranscriptCount(kHalfBoxes[half]);
      EXPECT_EQ(LoadQcgBytes("bad.png", file), -1);
      EXPECT_EQ(TranscriptCount(kHalfBoxes[half]), boxes_before + 1);
    }
  }
}

struct HostileCase {
  const char* name;
  size_t field;     // a 32-bit field of the header to overwrite
  uint32_t value;
  int result;
  const char* box;     // shown, or ""
  const char* report;  // the numbered message, or ""
};

// Sizes and offsets are checked against the file and the image: a file
// that lies about them fails, and nothing past either is touched.
TEST_P(QcgDecoderTest, SizesThatLieAreRefusedWithoutReadingPastTheFile) {
  UseWorkers(GetParam());
  const HostileCase cases[] = {
      {"half 1 stored past the file", 36, 0x7FFFFFF0u, -1, "Uncompress Status Error 1.", ""},
      {"half 2 stored past the file", 52, 0x10000u, -1, "Uncompress Status Error 2.", ""},
      {"half 1 output past the image", 32, 0xFFFFFFF0u, -1, "Uncompress Status Error 1.", ""},
      {"half 2 output past the image", 48, 40 * 30 * 4, -1, "Uncompress Status Error 2.", ""},
      {"half 1 stored wraps half 2's offset", 36, 0xFFFFFFFFu, -1, "Uncompress Status Error 1.", ""},
      {"too wide", 4, 8193, -1, "", "E100091"},
      {"negative height", 8, 0xFFFFFFFFu, -1, "", "E100091"},
      {"no width", 4, 0, -1, "File Check Error.", ""},
      {"unknown method", 16, 7, 0, "", ""},
  };
  const std::vector<uint8_t> good = tools::WriteQcg(Picture(40, 30), {QcgMethod::kZlib});
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    StoreU32Le(file.data() + c.field, c.value);
    const size_t boxes_before = c.box[0] != '\0' ? TranscriptCount(c.box) : 0;
    EXPECT_EQ(LoadQcgBytes("lies.png", file), c.result);
    EXPECT_EQ(TakeReport(), c.report);
    if (c.box[0] != '\0') {
      EXPECT_EQ(TranscriptCount(c.box), boxes_before + 1);
    }
  }
  // An unknown method decodes nothing: the image stays clear.
  EXPECT_EQ(record_.width, 40);
  EXPECT_EQ(Pixel(5, 5), 0x00808080u);
}

TEST_P(QcgDecoderTest, AnotherMagicShowsTheBoxAndStillDecodes) {
  UseWorkers(GetParam());
  const tools::ImagePixels image = Picture(9, 4);
  std::vector<uint8_t> file = tools::WriteQcg(image, {QcgMethod::kSnappy});
  std::memcpy(file.data(), "GCQ!", 4);
  ASSERT_EQ(LoadQcgBytes("magic.png", file), 0);
  EXPECT_EQ(TranscriptCount("File Check Error."), 1u);
  EXPECT_TRUE(Bytes() == Normalised(image));
  // Shorter than its header: nothing to decode.
  EXPECT_EQ(LoadQcgBytes("short.png", std::vector<uint8_t>(file.begin(), file.begin() + 55)), -1);
  EXPECT_EQ(TranscriptCount("File Check Error."), 2u);
}

// The type a pack or cache entry carries decides the decoder, whatever
// its name says.
TEST_P(QcgDecoderTest, AnEntryOfTheQcgTypeDecodesAsQcgUnderAnyName) {
  UseWorkers(GetParam());
  const tools::ImagePixels image = Picture(8, 8);
  CacheFile("packed.png", kFileTypeQcg, tools::WriteQcg(image, {QcgMethod::kZlib}));
  ASSERT_EQ(Load("packed"), 0) << TakeReport();
  EXPECT_TRUE(Bytes() == Normalised(image));
}

INSTANTIATE_TEST_SUITE_P(Workers, QcgDecoderTest, ::testing::Values(1, 2),
                         [](const auto& param_info) { return std::to_string(param_info.param) + "Workers"; });

}  // namespace
}  // namespace qv
