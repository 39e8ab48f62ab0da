// The JPEG frame-sequence writer as game descriptions use it: the
// jpegseqfile statement's file, its header and tables, and the refusals of
// bad statements. (The engine's tests read the writer's files back.)
#include "tools/jpeg_sequence_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/game_description.h"

namespace qv::tools {
namespace {

uint32_t U32At(const std::vector<uint8_t>& file, size_t at) {
  return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

std::vector<uint8_t> NoFiles(const std::string&) { return {}; }

TEST(JpegSequenceWriterTest, TheStatementWritesTheAnimationWithItsTables) {
  const GameData game = ParseGameDescription("jpegseqfile anim\\spin.jsq 24 16 5 alpha\n", NoFiles);
  const std::vector<uint8_t>& file = game.extra_files.at("anim\\spin.jsq");
  EXPECT_EQ(file, GeneratedJpegSequenceFile("24 16 5 alpha"));
  ASSERT_GT(file.size(), 32u + 12 * 5);
  EXPECT_EQ(U32At(file, 8), 5u);
  EXPECT_EQ(U32At(file, 12), 1u);  // alpha images
  EXPECT_EQ(U32At(file, 16), 24u);
  EXPECT_EQ(U32At(file, 20), 16u);
  EXPECT_EQ(U32At(file, 24), 5u);
  // The frames follow the tables one after the other, each with its alpha
  // image, and end with the file.
  size_t next = 32 + 12 * 5;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(U32At(file, 32 + 4 * i), next) << i;
    EXPECT_GT(U32At(file, 32 + 4 * (10 + i)), 0u) << i;
    next += U32At(file, 32 + 4 * (5 + i)) + U32At(file, 32 + 4 * (10 + i));
  }
  EXPECT_EQ(next, file.size());
  // Without "alpha": no alpha images and the flag 0.
  const std::vector<uint8_t> opaque = GeneratedJpegSequenceFile("24 16 5");
  EXPECT_EQ(U32At(opaque, 12), 0u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(U32At(opaque, 32 + 4 * (10 + i)), 0u) << i;
  // A path given twice is refused.
  EXPECT_THROW(ParseGameDescription("jpegseqfile a.jsq 4 4 1\njpegseqfile a.jsq 4 4 1\n", NoFiles), DescriptionError);
}

class BadJpegSequenceStatementTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadJpegSequenceStatementTest, NamesItsLine) {
  try {
    ParseGameDescription(std::string("title \"x\"\n") + GetParam(), NoFiles);
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& e) {
    EXPECT_EQ(e.line(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, BadJpegSequenceStatementTest,
                         ::testing::Values("jpegseqfile\n", "jpegseqfile a.jsq 4 4\n", "jpegseqfile a.jsq 0 4 2\n",
                                           "jpegseqfile a.jsq 4 2000 2\n", "jpegseqfile a.jsq 4 4 0\n",
                                           "jpegseqfile a.jsq 4 4 601\n", "jpegseqfile a.jsq 4 4 2 grey\n",
                                           "jpegseqfile a.jsq 4 4 2 alpha 1\n"));

}  // namespace
}  // namespace qv::tools
