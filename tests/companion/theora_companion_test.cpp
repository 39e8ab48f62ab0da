// The video companion on movies written by our own encoder helper: the
// row kernel against its reference, frames decoded in and out of order
// with their colours, the sound track's position, and damaged files.
#include "companion/theora_companion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "companion/ogg_demux.h"
#include "companion/ycbcr_rows.h"
#include "tools/damaged_files.h"
#include "tools/ogv_writer.h"

namespace qv::companion {
namespace {

// --- the row kernel ----------------------------------------------------------

struct RowCase {
  // Picture column of the first pixel. The test moves the luma pointer forward by it but leaves
  // the chroma pointers at the start of their planes. An odd value with shift 1 begins in the
  // middle of a pair sharing one chroma sample.
  int32_t x0;
  int32_t width;
  int32_t chroma_shift;
};

TEST(YcbcrRowsTest, TheFastPathGivesTheReferenceBytesAtEveryWidthAndOffset) {
  std::mt19937 random(7);
  std::vector<uint8_t> luma(600), cb(600), cr(600);
  for (auto* plane : {&luma, &cb, &cr}) {
    for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
  }
  // The extremes of every input, where the clamps work.
  for (int i = 0; i < 8; ++i) {
    // The three patterns repeat at different lengths, so high and low values meet in several
    // combinations: index 0 holds 0, 0, 255 and index 1 holds 255, 255, 0.
    luma[i] = i % 2 ? 255 : 0;
    cb[i] = i % 3 ? 255 : 0;
    cr[i] = i % 4 ? 0 : 255;
  }
  // Widths such as 7, 8, 9, 15, 17 and 33 lie on or beside multiples of 8, where a kernel working
  // in groups has leftovers. The furthest column reached is 7 + 300 = 307, well inside the 600
  // samples of a plane.
  const RowCase cases[] = {{0, 1, 1},  {1, 1, 1},  {0, 7, 1},   {1, 8, 1},   {3, 17, 1}, {0, 64, 1},
                           {5, 250, 1}, {0, 9, 0}, {1, 15, 0},  {7, 300, 0}, {2, 33, 1}, {0, 0, 1}};
  for (const RowCase& c : cases) {
    YcbcrRow row{luma.data() + c.x0, cb.data(), cr.data(), c.x0, c.width, c.chroma_shift};
    // Four bytes of 0xEE follow the row and are compared too, so a fast path that writes beyond
    // width × 4 bytes is caught. At width 0 they are the whole buffer.
    std::vector<uint8_t> expected(static_cast<size_t>(c.width) * 4 + 4, 0xEE), actual = expected;
    YcbcrRowReference(row, expected.data());
    YcbcrRowFast(row, actual.data());
    EXPECT_EQ(actual, expected) << "x0 " << c.x0 << " width " << c.width << " shift " << c.chroma_shift;
  }
}

TEST(YcbcrRowsTest, TheReferenceIsWithinOneOfTheRealValuedColours) {
  // Steps of 5 and 15 both divide 255, so the loops reach 0 and 255 on each axis without trying
  // all 16 million combinations.
  for (int y = 0; y < 256; y += 5) {
    for (int cb = 0; cb < 256; cb += 15) {
      for (int cr = 0; cr < 256; cr += 15) {
        uint8_t bgra[4];
        YcbcrPixelReference(y, cb, cr, bgra);
        // BT.601 video range: luma 16 to 235 stretches to 0 to 255, since 1.164383 × 219 is about
        // 255, and chroma is centred on 128. Results can leave the byte range, as luma 0 gives
        // about -18.6, hence the clamp before comparing. The order is blue, green, red.
        const double luma = 1.164383 * (y - 16);
        const double exact[3] = {luma + 2.017232 * (cb - 128), luma - 0.391762 * (cb - 128) - 0.812968 * (cr - 128),
                                 luma + 1.596027 * (cr - 128)};
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(bgra[c], std::clamp(exact[c], 0.0, 255.0), 1.0) << y << " " << cb << " " << cr << " " << c;
        }
        EXPECT_EQ(bgra[3], 255);
      }
    }
  }
}

// --- movies ----------------------------------------------------------------

// Frame f of the test movies is one flat colour.
tools::YcbcrColour FrameColour(int32_t frame) {
  // The remainders keep y within 40 to 219, cb within 60 to 199 and cr within 61 to 200. Frame 0
  // is 40, 60, 200 and frame 1 is 77, 113, 171, so showing a neighbouring frame by mistake is
  // noticed.
  return {static_cast<uint8_t>(40 + (frame * 37) % 180), static_cast<uint8_t>(60 + (frame * 53) % 140),
          static_cast<uint8_t>(200 - (frame * 29) % 140)};
}

// Uses the reference conversion, so a movie test measures coding loss and frame choice rather than
// a second colour formula.
std::array<uint8_t, 4> ExpectedPixel(int32_t frame) {
  const tools::YcbcrColour colour = FrameColour(frame);
  std::array<uint8_t, 4> bgra{};
  YcbcrPixelReference(colour.y, colour.cb, colour.cr, bgra.data());
  return bgra;
}

// The position is ignored, so subsampled chroma has no edges to blur and any pixel can stand for
// the frame.
std::vector<uint8_t> FlatMovie(tools::OgvSpec spec) {
  return tools::WriteOgv(spec, [](int32_t frame, int32_t, int32_t) { return FrameColour(frame); });
}

// The engine's side of the calls: the file image, and a frame buffer
// whose rows are handed out as the engine hands them out.
struct Receiver {
  std::vector<uint8_t> file;
  int32_t width = 0, height = 0;
  // Lets tests tell that a good load announces the size once and a refused one not at all.
  int size_calls = 0;
  std::vector<uint8_t> pixels{};

  // Gives a short count at the end of the file and 0 outside it: in a 100-byte file, 64 bytes
  // asked for at offset 90 yield 10. Subtracting the offset from the size avoids a sum of offset
  // and count that could overflow.
  static int64_t Read(void* self, uint8_t* destination, int64_t offset, int64_t count) {
    auto& file = static_cast<Receiver*>(self)->file;
    if (offset < 0 || offset >= static_cast<int64_t>(file.size())) return 0;
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(file.size()) - offset);
    std::memcpy(destination, file.data() + offset, static_cast<size_t>(n));
    return n;
  }
  static int64_t Size(void* self) { return static_cast<int64_t>(static_cast<Receiver*>(self)->file.size()); }
  // Rows are packed at 4 bytes a pixel. Height is 0 until FrameSize has run, so a row asked for
  // earlier gets null.
  static uint8_t* Row(void* self, int32_t row) {
    auto* receiver = static_cast<Receiver*>(self);
    if (row < 0 || row >= receiver->height) return nullptr;
    return receiver->pixels.data() + static_cast<size_t>(row) * receiver->width * 4;
  }
  static void FrameSize(void* self, int32_t width, int32_t height) {
    auto* receiver = static_cast<Receiver*>(self);
    receiver->width = width;
    receiver->height = height;
    ++receiver->size_calls;
    // Zero filling also clears alpha, so a pixel the decoder leaves unwritten fails the later
    // check for alpha 255.
    receiver->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  }
  // Does no range check: the position must lie in the picture, and FrameSize must have run.
  std::array<uint8_t, 4> At(int32_t x, int32_t y) const {
    std::array<uint8_t, 4> pixel{};
    std::memcpy(pixel.data(), pixels.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return pixel;
  }
};

// Owns both handles and frees them at the end of the scope. It must not be copied, or they would
// be freed twice. Tests declare the receiver first, so it outlives the handles that were given its
// address.
struct MovieHandles {
  TheoraMovie* movie = TheoraMCreate();
  TheoraSound* sound = TheoraWCreate();
  ~MovieHandles() {
    TheoraMFree(movie);
    TheoraWFree(sound);
  }
  // The receiver is passed twice, once as the context for the file callbacks and once for the
  // picture callbacks.
  int32_t Load(Receiver& receiver) {
    return TheoraMLoad(movie, &receiver, &Receiver::Read, &Receiver::Size, &receiver, &Receiver::Row,
                       &Receiver::FrameSize, 0);
  }
};

// Looks at the four corners and the centre, since a wrong picture offset would show first at the
// edges. Colours may differ by 6 for lossy coding, but alpha must be exact.
void ExpectFrameShown(const Receiver& receiver, int32_t frame) {
  const std::array<uint8_t, 4> expected = ExpectedPixel(frame);
  for (const auto& [x, y] : {std::pair{0, 0}, {receiver.width - 1, 0}, {0, receiver.height - 1},
                             {receiver.width / 2, receiver.height / 2}, {receiver.width - 1, receiver.height - 1}}) {
    const std::array<uint8_t, 4> actual = receiver.At(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 6) << "frame " << frame << " at " << x << "," << y;
    EXPECT_EQ(actual[3], 255);
  }
}

struct FormatCase {
  tools::OgvChroma chroma;
  int32_t width, height, pic_x, pic_y;
};

TEST(TheoraCompanionTest, EveryPixelFormatAndPictureOffsetDecodesToTheFrameColours) {
  // Theora codes frames in multiples of 16 pixels. The first case fits exactly, while 37 pixels at
  // offset 3 end at column 40 and need a coded width of at least 48. Odd offsets also start the
  // picture inside a shared chroma sample.
  const FormatCase cases[] = {{tools::OgvChroma::k420, 64, 48, 0, 0},
                              {tools::OgvChroma::k420, 37, 23, 3, 5},
                              {tools::OgvChroma::k422, 50, 30, 1, 2},
                              {tools::OgvChroma::k444, 33, 17, 7, 1}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.chroma) << " " << c.width << "x" << c.height);
    tools::OgvSpec spec;
    spec.chroma = c.chroma;
    spec.width = c.width;
    spec.height = c.height;
    spec.pic_x = c.pic_x;
    spec.pic_y = c.pic_y;
    spec.frames = 12;
    // Predicted frames need the frames before them back to a key frame. With an interval of 4, the
    // jump from 2 to 6 crosses a key frame, and going from 11 back to 3 means decoding again from
    // an earlier one.
    spec.keyframe_interval = 4;
    Receiver receiver{FlatMovie(spec)};
    MovieHandles handles;
    ASSERT_EQ(handles.Load(receiver), kTheoraOk);
    EXPECT_EQ(receiver.size_calls, 1);
    EXPECT_EQ((std::array{receiver.width, receiver.height}), (std::array{c.width, c.height}));
    EXPECT_EQ(TheoraMTotalFrame(handles.movie), 12);
    // In order, then skipping ahead past key frames, then backwards.
    for (int32_t frame : {0, 1, 2, 6, 11, 3, 0, 9}) {
      ASSERT_EQ(TheoraMDecodeFrame(handles.movie, frame), 1) << frame;
      EXPECT_EQ(TheoraMNowFrame(handles.movie), frame);
      ExpectFrameShown(receiver, frame);
    }
    // The frame already written is no new picture; frames outside none.
    EXPECT_EQ(TheoraMDecodeFrame(handles.movie, 9), 0);
    EXPECT_EQ(TheoraMDecodeFrame(handles.movie, 12), 0);
    EXPECT_EQ(TheoraMDecodeFrame(handles.movie, -1), 0);
  }
}

TEST(TheoraCompanionTest, PicturesAreWrittenTopDownOrBottomUpAsAsked) {
  tools::OgvSpec spec;
  spec.width = 32;
  spec.height = 32;
  spec.frames = 1;
  // Dark on top, light at the bottom.
  const auto file = tools::WriteOgv(spec, [](int32_t, int32_t, int32_t y) {
    // Chroma 128 is neutral, so the halves are greys of about 16 and 238, and one channel compared
    // with 100 tells them apart.
    return tools::YcbcrColour{static_cast<uint8_t>(y < 16 ? 30 : 220), 128, 128};
  });
  for (int32_t top_down : {1, 0}) {
    Receiver receiver{file};
    MovieHandles handles;
    TheoraMSetVRevers(handles.movie, top_down);
    ASSERT_EQ(handles.Load(receiver), kTheoraOk);
    ASSERT_EQ(TheoraMDecodeFrame(handles.movie, 0), 1);
    const bool dark_first = receiver.At(5, 2)[1] < 100;
    EXPECT_EQ(dark_first, top_down == 1);
    // Rows 2 and 29 mirror each other in a picture of 32 rows, so they must fall in opposite
    // halves; a uniform picture would fail here.
    EXPECT_NE(receiver.At(5, 2)[1] < 100, receiver.At(5, 29)[1] < 100);
  }
}

TEST(TheoraCompanionTest, TheSoundTrackReportsItsLengthAndPosition) {
  tools::OgvSpec spec;
  spec.frames = 45;
  spec.sound_rate = 22050;
  spec.sound_channels = 2;
  Receiver receiver{FlatMovie(spec)};
  MovieHandles handles;
  ASSERT_EQ(TheoraWLoad(handles.sound, &receiver, &Receiver::Read, &Receiver::Size), kTheoraOk);
  TheoraSoundInfo info{};
  ASSERT_EQ(TheoraWInfo(handles.sound, &info), 0);
  EXPECT_EQ((std::array{info.channels, info.rate}), (std::array{2, 22050}));
  // 45 frames at 30 a second last 1.5 seconds, which is 33075 samples. Samples are counted per
  // channel, so the stereo buffer below needs two values for each.
  EXPECT_EQ(TheoraWTotalSample(handles.sound), 45 * 22050 / 30);
  EXPECT_EQ(TheoraWNowSample(handles.sound), 0);
  std::vector<int16_t> pcm(2 * 1000);
  EXPECT_EQ(TheoraWDecodeSample(handles.sound, pcm.data(), 1000), 1000);
  EXPECT_EQ(TheoraWNowSample(handles.sound), 1000);
  // The tone is there (a quarter of full scale).
  int peak = 0;
  // Widening to int first lets -32768 have a positive absolute value. A quarter of full scale is
  // about 8192, so the limit of 6000 leaves room for coding loss.
  for (int16_t sample : pcm) peak = std::max(peak, std::abs(int{sample}));
  EXPECT_GT(peak, 6000);
  // Without a destination the samples are skipped, yet the position still moves: 1000 + 5000 =
  // 6000.
  EXPECT_EQ(TheoraWDecodeSample(handles.sound, nullptr, 5000), 5000);
  EXPECT_EQ(TheoraWNowSample(handles.sound), 6000);
  // To the end and no further.
  EXPECT_EQ(TheoraWDecodeSample(handles.sound, nullptr, 1 << 30), 45 * 22050 / 30 - 6000);
  EXPECT_EQ(TheoraWNowSample(handles.sound), 45 * 22050 / 30);
  // The video stream opens beside it.
  EXPECT_EQ(handles.Load(receiver), kTheoraOk);
}

TEST(TheoraCompanionTest, AMovieWithoutASoundTrackHasAnEmptyOne) {
  tools::OgvSpec spec;
  spec.frames = 3;
  Receiver receiver{FlatMovie(spec)};
  MovieHandles handles;
  // The failed load must leave the handle usable as an empty track, and must not keep the video of
  // the same file from loading.
  EXPECT_EQ(TheoraWLoad(handles.sound, &receiver, &Receiver::Read, &Receiver::Size), kTheoraNoStream);
  EXPECT_EQ(TheoraWNowSample(handles.sound), 0);
  EXPECT_EQ(TheoraWDecodeSample(handles.sound, nullptr, 100), 0);
  EXPECT_EQ(handles.Load(receiver), kTheoraOk);
}

// --- damaged files -------------------------------------------------------------

struct DamageCase {
  const char* what;
  std::vector<uint8_t> file;
  int32_t result;
};

TEST(TheoraCompanionTest, DamagedFilesAreRefusedBeforeAnyRowIsAskedFor) {
  tools::OgvSpec spec;
  spec.width = 40;
  spec.height = 24;
  spec.pic_x = 4;
  spec.frames = 10;
  spec.sound_rate = 11025;
  const std::vector<uint8_t> good = FlatMovie(spec);
  // Cutting at 60 bytes leaves no complete first page, so no stream is found, while 300 bytes are
  // enough to recognise the video but not to finish its headers. The header cases start from a
  // good file and change only the fields named; 0xFFFF blocks of 16 pixels would make a side of
  // 1048560.
  const std::vector<DamageCase> cases = {
      {"empty", {}, kTheoraBadFile},
      {"not Ogg", std::vector<uint8_t>(500, 0x41), kTheoraNoStream},
      {"first page cut", tools::Truncated(good, 60), kTheoraNoStream},
      {"headers cut short", tools::Truncated(good, 300), kTheoraBadHeader},
      {"huge frame", tools::WithOgvHeader(good, {.frame_width_blocks = 0xFFFF, .frame_height_blocks = 0xFFFF}),
       kTheoraTooLarge},
      {"picture wider than the frame", tools::WithOgvHeader(good, {.pic_width = 4000}), kTheoraBadHeader},
      {"picture offset past the frame", tools::WithOgvHeader(good, {.pic_x = 200}), kTheoraBadHeader},
      {"empty picture", tools::WithOgvHeader(good, {.pic_height = 0}), kTheoraBadHeader},
      {"reserved pixel format", tools::WithOgvHeader(good, {.pixel_format = 1}), kTheoraBadHeader},
  };
  for (const DamageCase& c : cases) {
    Receiver receiver{c.file};
    MovieHandles handles;
    // After a refusal the handle must answer as an empty movie, and asking it for a frame must do
    // nothing.
    EXPECT_EQ(handles.Load(receiver), c.result) << c.what;
    EXPECT_EQ(receiver.size_calls, 0) << c.what;
    EXPECT_EQ(TheoraMExists(handles.movie), 0) << c.what;
    EXPECT_EQ(TheoraMTotalFrame(handles.movie), 0) << c.what;
    EXPECT_EQ(TheoraMDecodeFrame(handles.movie, 0), 0) << c.what;
  }
}

TEST(TheoraCompanionTest, ATruncatedMovieKeepsTheFramesItHolds) {
  tools::OgvSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.frames = 30;
  // The highest quality and a moving picture spread the data over many frames, so that each cut
  // leaves some frames and loses others.
  spec.quality = 63;
  const std::vector<uint8_t> good = tools::WriteOgv(spec, [&spec](int32_t frame, int32_t x, int32_t y) {
    return tools::MovingSquarePicture(spec, frame, x, y);
  });
  // Even one missing byte leaves the last Ogg page incomplete, and the packets that end in it are
  // lost with it.
  for (size_t cut : {size_t{1}, good.size() / 4, good.size() / 3}) {
    Receiver receiver{tools::Truncated(good, good.size() - cut)};
    MovieHandles handles;
    ASSERT_EQ(handles.Load(receiver), kTheoraOk) << cut;
    const int32_t frames = TheoraMTotalFrame(handles.movie);
    EXPECT_GT(frames, 0) << cut;
    EXPECT_LT(frames, 30) << cut;
    // The total may count only frames that are really there, so each of them has to decode as a
    // new picture.
    for (int32_t frame = 0; frame < frames; ++frame) EXPECT_EQ(TheoraMDecodeFrame(handles.movie, frame), 1);
  }
}

TEST(OggDemuxTest, BitFlipsAnywhereNeverBreakTheDemultiplexer) {
  tools::OgvSpec spec;
  spec.frames = 8;
  spec.sound_rate = 8000;
  const std::vector<uint8_t> good = FlatMovie(spec);
  OggMovieStreams streams;
  DemultiplexOggMovie(good, streams);
  ASSERT_TRUE(streams.video.present);
  ASSERT_TRUE(streams.sound.present);
  // A Theora stream opens with three header packets, for identification, comments and setup,
  // followed here by one packet for each of the 8 frames.
  EXPECT_EQ(streams.video.packets.size(), 3u + 8u);
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> damaged = good;
    for (int flip = 0; flip < 4; ++flip) damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 << (random() % 8));
    Receiver receiver{damaged};
    MovieHandles handles;
    // Damage may or may not be noticed, so results are not checked; the test passes by getting
    // through all rounds. The sound is tried even when the video is refused.
    if (handles.Load(receiver) == kTheoraOk) {
      for (int32_t frame = 0; frame < TheoraMTotalFrame(handles.movie); ++frame) TheoraMDecodeFrame(handles.movie, frame);
    }
    if (TheoraWLoad(handles.sound, &receiver, &Receiver::Read, &Receiver::Size) == kTheoraOk) {
      TheoraWDecodeSample(handles.sound, nullptr, 1 << 20);
    }
  }
}

}  // namespace
}  // namespace qv::companion
