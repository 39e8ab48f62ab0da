// The four writers, each read back through LoadImageByType.
#include "cg/image_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/text_encoding.h"
#include "cg/writer_support.h"
#include "tests/cg/image_fixture.h"
#include "tests/support/read_only_folder.h"

namespace qv {
namespace {

// Checks the BMP, PNG, JPEG and WebP writers by saving records built in memory, then loading the
// files again or comparing their raw bytes. Source turns a pixel list, often one from Picture,
// into a record; a writer saves it; Load fills record_, which ExpectLoaded compares with the same
// list. Failure tests replace encoder functions in the engine's companions, or spoil the path or
// the record, then expect -1 and look at what is left on disk. record_ is shared by all loads of a
// test, so the loops reset it before each one.
class ImageWritersTest : public test::ImageFixture {
 protected:
  // A record of width x height pixels, 0xAARRGGBB each from `pixels`.
  static CgRecord Source(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    CgRecord record;
    CgSetPixels(record, AllocatePixelBuffer(width, height), width, height);
    // The list must hold exactly width x height values: a longer one would run past the buffer, a
    // shorter one would leave its tail unset. On a little-endian machine the bytes land as B, G,
    // R, A.
    std::memcpy(record.pixels, pixels.data(), pixels.size() * 4);
    return record;
  }

  // A picture with smooth colours and a few transparent pixels.
  static std::vector<uint32_t> Picture(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Mixes three alphas: along row 0, x = 0 and 7 are clear, x = 3 and 6 half transparent, x
        // = 1 and 2 opaque.
        const uint32_t alpha = (x + y) % 7 == 0 ? 0 : (x % 3 == 0 ? 0x80 : 0xFF);
        const uint32_t rgb = (uint32_t(x * 255 / width) << 16) | (uint32_t(y * 255 / height) << 8) | 0x40;
        // Clear pixels all carry the same grey, not the gradient. ExpectLoaded compares colour
        // under alpha 0 too, so this grey must come back as well.
        pixels.push_back(alpha == 0 ? 0x00808080 : (alpha << 24) | rgb);
      }
    }
    return pixels;
  }

  // The pixels as they came back, with the source's alpha restored where a
  // format drops it.
  void ExpectLoaded(const std::vector<uint32_t>& expected, int tolerance, bool with_alpha) {
    // Keeps only the largest channel difference, so a bad picture gives one failure here instead
    // of one for each pixel.
    size_t worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      // The list runs row by row from the top: with a width of 37, index 40 is x = 3, y = 1.
      const uint32_t got = Pixel(static_cast<int32_t>(i % record_.width), static_cast<int32_t>(i / record_.width));
      if (!with_alpha) {
        EXPECT_EQ(got >> 24, 255u) << i;
      }
      // Shifts 0, 8 and 16 pick blue, green and red; 24, the alpha, is compared only when the
      // format keeps it.
      for (int shift = 0; shift < (with_alpha ? 32 : 24); shift += 8) {
        const int difference = std::abs(int((got >> shift) & 255) - int((expected[i] >> shift) & 255));
        worst = std::max<size_t>(worst, static_cast<size_t>(difference));
      }
    }
    EXPECT_LE(worst, static_cast<size_t>(tolerance));
  }
};

TEST_F(ImageWritersTest, ThreeByTwoBmpIsTheSeventyEightByteFile) {
  const CgRecord source = Source(3, 2, {0x00808080, 0xFF010203, 0x80040506, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112});
  ASSERT_EQ(SaveBMP(engine(), source, "small.bmp"), 0);
  // A row is 3 x 3 = 9 bytes, padded with zeros to 12, so the file is 54 + 2 x 12 = 78 bytes. The
  // half-transparent 0x80040506 is stored as 06 05 04: its colour is not scaled by its alpha.
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                      // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,                    // size, width, height, planes, bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the rest zero
      0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,         // bottom row first
      0x80, 0x80, 0x80, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0, 0,  // transparent pixel keeps its grey
  };
  EXPECT_EQ(ReadGameFile("small.bmp"), expected);
}

TEST_F(ImageWritersTest, BmpRoundTripDropsOnlyTheAlpha) {
  // An odd width makes the row padding matter: 37 x 3 = 111 bytes, padded to 112.
  const std::vector<uint32_t> pixels = Picture(37, 11);
  ASSERT_EQ(SaveBMP(engine(), Source(37, 11, pixels), "round.bmp"), 0);
  ASSERT_EQ(Load("round.bmp"), 0);
  ExpectLoaded(pixels, 0, false);
}

TEST_F(ImageWritersTest, PngRoundTripIsExact) {
  const std::vector<uint32_t> pixels = Picture(37, 11);
  CgRecord source = Source(37, 11, pixels);
  source.has_transparency = 1;
  // The level may change the file's size but not its pixels, so each one has to give an exact
  // result.
  for (int level : {0, 5, 9}) {
    ASSERT_EQ(SavePNG(engine(), source, "round.png", level), 0);
    // Without the reset, the picture from the previous level could satisfy the checks below.
    record_ = CgRecord();
    ASSERT_EQ(Load("round.png"), 0) << TakeReport();
    EXPECT_EQ(record_.has_transparency, 1);
    ExpectLoaded(pixels, 0, true);
  }
  // Without the flag the file has no alpha channel.
  source.has_transparency = 0;
  // The source pixels still hold alphas of 0 and 0x80; the flag alone decides that they are
  // dropped.
  ASSERT_EQ(SavePNG(engine(), source, "opaque.png", 5), 0);
  ASSERT_EQ(Load("opaque.png"), 0);
  EXPECT_EQ(record_.has_transparency, 0);
  ExpectLoaded(pixels, 0, false);
}

TEST_F(ImageWritersTest, JpegRoundTripStaysClose) {
  // A smooth opaque picture: JPEG keeps no alpha and blurs sharp edges.
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < 48; ++y) {
    // The ranges keep each channel within its byte: 63 x 4 = 252, 47 x 5 = 235 and 63 + 47 = 110.
    // A larger value would spill into the next channel.
    for (uint32_t x = 0; x < 64; ++x) pixels.push_back(0xFF000000u | (x * 4 << 16) | (y * 5 << 8) | (x + y));
  }
  for (int quality : {100, 90}) {
    SCOPED_TRACE(quality);
    ASSERT_EQ(SaveJPEG(engine(), Source(64, 48, pixels), "round.jpg", quality), 0);
    record_ = CgRecord();
    ASSERT_EQ(Load("round.jpg"), 0) << TakeReport();
    // Even quality 100 is not exact, as JPEG rounds in its colour conversion and transform, so a
    // small difference is allowed there and a larger one at 90.
    ExpectLoaded(pixels, quality == 100 ? 8 : 24, false);
  }
}

TEST_F(ImageWritersTest, WebpRoundTripIsExactWhenLossless) {
  const std::vector<uint32_t> pixels = Picture(37, 11);
  // Quality 101 asks for lossless coding. Source does not set has_transparency, yet the alpha is
  // expected back, whereas the PNG writer needs the flag.
  ASSERT_EQ(SaveWEBP(engine(), Source(37, 11, pixels), "round.webp", 101), 0);
  ASSERT_EQ(Load("round.webp"), 0) << TakeReport();
  ExpectLoaded(pixels, 0, true);

  // Lossy pixels differ from the source, so only the loading and the width are checked.
  ASSERT_EQ(SaveWEBP(engine(), Source(37, 11, pixels), "lossy.webp", 90), 0);
  ASSERT_EQ(Load("lossy.webp"), 0) << TakeReport();
  EXPECT_EQ(record_.width, 37);
}

// What the WebP writer asked of the encoder.
struct EncodeCall {
  size_t capacity = 0;
  int32_t method = 0;
  int32_t quality = 0;
};
EncodeCall g_encode_call;

size_t RecordingEncode(const uint8_t* /*pixels*/, uint8_t* output, size_t capacity, int32_t /*width*/,
                       int32_t /*height*/, int32_t method, int32_t quality) {
  g_encode_call = {capacity, method, quality};
  output[0] = 'W';
  output[capacity - 1] = 'P';  // the whole buffer is there
  // The result is the number of bytes used. The writer must save just that many, so the file holds
  // 'W' and not the 'P' at the buffer's end.
  return 1;
}

TEST_F(ImageWritersTest, WebpOutputBufferAndQuality) {
  // The capacity is 1.2 times the raw 4 bytes per pixel, but at least 1048576. For 100 x 100 that
  // is 48000, raised to the minimum; 1000 x 1000 gives 4800000; 8192 x 8192 gives 322122547.2, cut
  // to a whole number.
  EXPECT_EQ(WebpOutputCapacity(100, 100), 1048576u);
  EXPECT_EQ(WebpOutputCapacity(1000, 1000), 4800000u);
  EXPECT_EQ(WebpOutputCapacity(8192, 8192), 322122547u);

  engine().core.companions.webp_encode = RecordingEncode;
  ASSERT_EQ(SaveWEBP(engine(), Source(1000, 1000, std::vector<uint32_t>(1000000, 0xFF000000)), "big.webp", 101), 0);
  EXPECT_EQ(g_encode_call.capacity, 4800000u);
  EXPECT_EQ(g_encode_call.method, 6);
  // 101 reaches the encoder as -1, its mark for lossless, while the 0 further down is passed on
  // unchanged.
  EXPECT_EQ(g_encode_call.quality, -1);
  EXPECT_EQ(ReadGameFile("big.webp"), std::vector<uint8_t>{'W'});
  ASSERT_EQ(SaveWEBP(engine(), Source(100, 100, std::vector<uint32_t>(10000, 0xFF000000)), "small.webp", 0), 0);
  EXPECT_EQ(g_encode_call.capacity, 1048576u);
  EXPECT_EQ(g_encode_call.quality, 0);
}

TEST_F(ImageWritersTest, AFailedEncodingIsNotASavedFile) {
  // A size of 0 is how the WebP encoder reports failure.
  engine().core.companions.webp_encode = [](const uint8_t*, uint8_t*, size_t, int32_t, int32_t, int32_t,
                                            int32_t) -> size_t { return 0; };
  EXPECT_EQ(SaveWEBP(engine(), Source(2, 2, std::vector<uint32_t>(4, 0xFF000000)), "failed.webp", 90), -1);
  EXPECT_EQ(TranscriptCount("エンコードエラー."), 1u);
  EXPECT_FALSE(fixture_.root.Exists("Game Folder/failed.webp"));

  // The PNG encoder reports the other way round: a result other than 0 is a failure.
  engine().core.companions.png_encode = [](std::FILE*, const uint8_t*, int32_t, int32_t, uint8_t, int32_t) {
    return 1;
  };
  EXPECT_EQ(SavePNG(engine(), Source(2, 2, std::vector<uint32_t>(4, 0xFF000000)), "failed.png", 5), -1);
}

TEST_F(ImageWritersTest, PathsAreEnginePaths) {
  // "\" separators, any letter case for existing folders, CP932 names.
  fixture_.root.WriteFile("Game Folder/Shots/keep", "");
  // SHOTS has to find the existing Shots folder; a second folder differing only in case would fail
  // the check below.
  const std::string name = "SHOTS\\" + BuiltinText("画像") + ".bmp";
  ASSERT_EQ(SaveBMP(engine(), Source(1, 1, {0xFF102030}), name), 0);
  EXPECT_TRUE(fixture_.root.Exists("Game Folder/Shots/画像.bmp"));
}

TEST_F(ImageWritersTest, UncreatableFilesShowTheirBoxes) {
  const CgRecord source = Source(1, 1, {0xFF102030});
  // The writers do not create missing folders, so opening the file fails for each format.
  const std::string path = "missing\\folder\\x";
  EXPECT_EQ(SaveBMP(engine(), source, path + ".bmp"), -1);
  EXPECT_EQ(SaveJPEG(engine(), source, path + ".jpg", 90), -1);
  // The transcript holds escaped text, a line break as \r\n and a backslash doubled, and the C++
  // literal escapes each backslash once more.
  EXPECT_EQ(TranscriptCount("File Create Error.\\r\\n\\r\\nmissing\\\\folder\\\\x.bmp"), 1u);
  EXPECT_EQ(TranscriptCount("File Create Error.\\r\\n\\r\\nmissing\\\\folder\\\\x.jpg"), 1u);
  EXPECT_EQ(SaveWEBP(engine(), source, path + ".webp", 90), -1);
  EXPECT_EQ(TranscriptCount("[SaveWEBP] File Create Error.\\r\\n\\r\\nmissing\\\\folder\\\\x.webp"), 1u);
  EXPECT_EQ(SavePNG(engine(), source, path + ".png", 5), -1);
  EXPECT_EQ(TranscriptCount("[SavePNG] File Create Error."), 1u);
}

// Every way a save can fail after the file existed: the old file keeps its
// bytes and no temporary file stays beside it.
TEST_F(ImageWritersTest, AFailedSaveKeepsTheOldFile) {
  const CgRecord source = Source(8, 8, std::vector<uint32_t>(64, 0xFF336699));
  // Gives the four writers one signature, with quality or level fixed in the lambdas, so that one
  // loop can run them all.
  struct Writer {
    const char* name;
    std::function<int(Engine&, const CgRecord&, std::string_view)> save;
  };
  const Writer writers[] = {
      {"kept.bmp", [](Engine& e, const CgRecord& r, std::string_view p) { return SaveBMP(e, r, p); }},
      {"kept.png", [](Engine& e, const CgRecord& r, std::string_view p) { return SavePNG(e, r, p, 5); }},
      {"kept.jpg", [](Engine& e, const CgRecord& r, std::string_view p) { return SaveJPEG(e, r, p, 90); }},
      {"kept.webp", [](Engine& e, const CgRecord& r, std::string_view p) { return SaveWEBP(e, r, p, 101); }},
  };
  // Run after each group of failures. The name check finds a leftover temporary file, and the
  // count finds a lost old file or any other extra one.
  auto folder_holds_only_old_files = [&] {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixture_.root.Join("Game Folder/shots"))) {
      EXPECT_EQ(entry.path().filename().string().find(".qvtmp-"), std::string::npos) << entry.path();
      ++count;
    }
    EXPECT_EQ(count, std::size(writers));
  };
  // The old files have to be in place before the folder becomes read-only.
  for (const Writer& writer : writers) fixture_.root.WriteFile(std::string("Game Folder/shots/") + writer.name, "old");

  {
    // The guard lives only for this block, since the encoder failures further down need a folder
    // that can be written to.
    const test::ReadOnlyFolder read_only(fixture_.root.Join("Game Folder/shots"));
    for (const Writer& writer : writers) {
      SCOPED_TRACE(writer.name);
      EXPECT_EQ(writer.save(engine(), source, std::string("shots\\") + writer.name), -1);
      EXPECT_EQ(ReadGameFile(std::string("shots/") + writer.name), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
  }
  // One box from each writer; the WebP and PNG boxes contain the same words after their prefix.
  EXPECT_EQ(TranscriptCount("File Create Error."), 4u);
  folder_holds_only_old_files();

  // Encoders that fail half-way write nothing either.
  engine().core.companions.png_encode = [](std::FILE* file, const uint8_t*, int32_t, int32_t, uint8_t, int32_t) {
    // Part of a file is really written before the failure, so the old bytes survive only if the
    // encoder is given a different file from kept.png.
    std::fputs("\x89PNG half", file);
    return 1;
  };
  engine().core.companions.webp_encode = [](const uint8_t*, uint8_t*, size_t, int32_t, int32_t, int32_t,
                                            int32_t) -> size_t { return 0; };
  EXPECT_EQ(SavePNG(engine(), source, "shots\\kept.png", 5), -1);
  EXPECT_EQ(SaveWEBP(engine(), source, "shots\\kept.webp", 90), -1);
  EXPECT_EQ(ReadGameFile("shots/kept.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadGameFile("shots/kept.webp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  folder_holds_only_old_files();
}

// A size beyond the buffer the record was allocated for is never read: the
// rows would run past the buffer (the sanitizer reports any byte read).
TEST_F(ImageWritersTest, ARecordLargerThanItsBufferWritesNothing) {
  struct Claim {
    const char* name;
    int32_t width, height;
  };
  // The buffer holds 4 x 4 = 16 pixels. The claims exceed it in width alone, in height alone and
  // in both, so checking one dimension is not enough.
  for (const Claim claim : {Claim{"wider", 64, 4}, Claim{"taller", 4, 64}, Claim{"both", 40, 40}}) {
    SCOPED_TRACE(claim.name);
    CgRecord source = Source(4, 4, std::vector<uint32_t>(16, 0xFF102030));
    // Changed after Source has allocated the buffer, so the record's size and its allocation
    // disagree.
    source.width = claim.width;
    source.height = claim.height;
    EXPECT_EQ(SaveBMP(engine(), source, "grown.bmp"), -1);
    EXPECT_EQ(SaveJPEG(engine(), source, "grown.jpg", 90), -1);
    EXPECT_EQ(SaveWEBP(engine(), source, "grown.webp", 101), -1);
    EXPECT_EQ(SavePNG(engine(), source, "grown.png", 5), -1);
    for (const char* file : {"grown.bmp", "grown.jpg", "grown.webp", "grown.png"}) {
      EXPECT_FALSE(fixture_.root.Exists(std::string("Game Folder/") + file)) << file;
    }
  }
  // The refusal is silent: callers learn of it only from the -1.
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ImageWritersTest, ARecordWithoutPixelsWritesNothing) {
  // A default record has no pixel buffer, so each writer must return -1 before touching the
  // pixels.
  const CgRecord empty;
  EXPECT_EQ(SaveBMP(engine(), empty, "e.bmp"), -1);
  EXPECT_EQ(SaveJPEG(engine(), empty, "e.jpg", 90), -1);
  EXPECT_EQ(SaveWEBP(engine(), empty, "e.webp", 90), -1);
  EXPECT_EQ(SavePNG(engine(), empty, "e.png", 5), -1);
}

}  // namespace
}  // namespace qv
