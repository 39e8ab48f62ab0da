// The fast colour rows give exactly the bytes of their scalar references:
// every colour for sepia, every level for brightness and threshold, and
// rows of every length and alignment so that the scalar tail is covered.
#include "cg/effects/colour_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qv::effects {
namespace {

using RowWithLevel = void (*)(uint8_t*, const uint8_t*, int64_t, uint32_t);
using PlainRow = void (*)(uint8_t*, const uint8_t*, int64_t);

struct RowPair {
  const char* name;
  RowWithLevel fast, reference;
  bool uses_level;
};

// The rows without a level, given one they ignore.
template <PlainRow Row>
void IgnoringLevel(uint8_t* out, const uint8_t* in, int64_t count, uint32_t) {
  Row(out, in, count);
}

const RowPair kRows[] = {
    {"brightness", BrightnessRow, BrightnessRowReference, true},
    {"threshold", ThresholdRow, ThresholdRowReference, true},
    {"negative", IgnoringLevel<NegativeRow>, IgnoringLevel<NegativeRowReference>, false},
    {"sepia", IgnoringLevel<SepiaRow>, IgnoringLevel<SepiaRowReference>, false},
};

// Levels 0..300 and the far ends of 32 bits.
std::vector<uint32_t> Levels() {
  std::vector<uint32_t> levels;
  for (uint32_t level = 0; level <= 300; ++level) levels.push_back(level);
  for (uint32_t level : {383u, 384u, 65535u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) levels.push_back(level);
  return levels;
}

TEST(ColourRowsTest, FastRowsMatchTheirReferencesForEveryLevelLengthAndAlignment) {
  std::mt19937 random(5);
  std::vector<uint8_t> in(4 * 64 + 4);
  for (uint8_t& byte : in) byte = static_cast<uint8_t>(random());
  for (const RowPair& row : kRows) {
    for (uint32_t level : row.uses_level ? Levels() : std::vector<uint32_t>{0}) {
      for (int64_t count = 0; count <= 37; count += level % 7 == 0 ? 1 : 9) {
        for (int offset : {0, 1, 4}) {  // unaligned by a byte and by a pixel
          std::vector<uint8_t> fast(in.size(), 0xEE), reference(in.size(), 0xEE);
          row.fast(fast.data() + offset, in.data() + offset, count, level);
          row.reference(reference.data() + offset, in.data() + offset, count, level);
          ASSERT_EQ(fast, reference) << row.name << " level " << level << " count " << count << " offset " << offset;
        }
      }
    }
  }
}

TEST(ColourRowsTest, FastRowsMatchTheirReferencesOnEveryColour) {
  // All 2^24 colours, each alpha value somewhere among them.
  std::vector<uint8_t> in(65536 * 4), fast(in.size()), reference(in.size());
  for (int red = 0; red < 256; ++red) {
    for (int i = 0; i < 65536; ++i) {
      in[i * 4] = static_cast<uint8_t>(i), in[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
      in[i * 4 + 2] = static_cast<uint8_t>(red), in[i * 4 + 3] = static_cast<uint8_t>(i + red);
    }
    for (const RowPair& row : kRows) {
      for (uint32_t level : row.uses_level ? std::vector<uint32_t>{0, 37, 128, 200, 256} : std::vector<uint32_t>{0}) {
        row.fast(fast.data(), in.data(), 65536, level);
        row.reference(reference.data(), in.data(), 65536, level);
        ASSERT_EQ(fast, reference) << row.name << " red " << red << " level " << level;
      }
    }
  }
}

TEST(ColourRowsTest, ThresholdWorksInPlace) {
  std::vector<uint8_t> row = {10, 20, 30, 1, 200, 200, 200, 2, 90, 90, 90, 3, 0, 0, 0, 4, 255, 255, 255, 5};
  ThresholdRow(row.data(), row.data(), 5, 30);
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 0, 1, 255, 255, 255, 2, 255, 255, 255, 3, 0, 0, 0, 4, 255, 255, 255, 5}));
}

}  // namespace
}  // namespace qv::effects
