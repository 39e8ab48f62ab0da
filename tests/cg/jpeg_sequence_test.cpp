// JPEG frame sequences: the file reader and its unscrambling against the
// tools' writer, and JPEGSEQ, JPEGSEQFREE and JPEGSEQINFO run as compiled
// scripts on sequences the writer made, damaged ones included.
#include "cg/jpeg_sequence/jpeg_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/jpeg_sequence/sequence_alpha_row.h"
#include "cg/jpeg_sequence/sequence_file.h"
#include "cg/jpeg_sequence/sequence_unscramble.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/damaged_files.h"
#include "tools/expr.h"
#include "tools/image_files.h"
#include "tools/jpeg_sequence_writer.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr uint16_t kIntVar = 1000;
constexpr uint16_t kRealVar = 1001;
constexpr uint16_t kTextVar = 1002;
constexpr uint16_t kArrayVar = 1003;  // 4 integers
constexpr uint16_t kRanVar = 1004;

// Frame i of the test sequences: (8 + 8i) x 8 pixels of one colour, so
// that its size tells which frame is shown and its colour confirms it.
constexpr uint8_t kFrameBlue[] = {200, 30, 90};
t::ImagePixels FlatFrame(int i) { return t::ImagePixels(8 + 8 * i, 8, kFrameBlue[i % 3], 100, 50); }

std::vector<uint8_t> ThreeFrames() {
  t::JpegSequenceOptions options;
  options.quality = 100;
  options.header_values = {11, -22, 33};
  return t::WriteJpegSequence({FlatFrame(0), FlatFrame(1), FlatFrame(2)}, options);
}

// A picture whose left half is clear and right half opaque, 16-pixel
// blocks so that JPEG keeps the values.
t::ImagePixels HalfClear(int32_t width, int32_t height) {
  t::ImagePixels picture(width, height, 10, 20, 30);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width / 2; ++x) picture.At(x, y)[3] = 0;
  }
  return picture;
}

bool Near(int a, int b, int tolerance = 3) { return std::abs(a - b) <= tolerance; }

// --- the file and its scramble ---------------------------------------------

TEST(SequenceScrambleTest, SixteenKeyBytesRepeatFromEachImagesStart) {
  const uint8_t scrambled[17] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10};
  uint8_t out[17];
  std::memset(out, 0xAA, sizeof out);
  UnscrambleSequenceImage(scrambled, out, sizeof out);
  for (uint8_t byte : out) EXPECT_EQ(byte, 0);

  // The writer's scramble is the reader's unscramble, at every length.
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 999u}) {
    std::vector<uint8_t> image(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    t::ScrambleSequenceImage(image);
    UnscrambleSequenceImage(image.data(), image.data(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin())) << length;
  }
}

// The word-at-a-time unscrambling and the SSE2 alpha row against their
// scalar references, at every length round their block sizes and at odd
// addresses.
TEST(SequenceKernelsTest, FastPathsMatchTheirScalarReferences) {
  std::vector<uint8_t> source(300);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  for (size_t offset : {0u, 1u, 3u}) {
    for (size_t length = 0; length <= 70; ++length) {
      const uint8_t* in = source.data() + offset;
      std::vector<uint8_t> fast(length + 1, 0xEE), reference(length + 1, 0xEE);
      UnscrambleSequenceImage(in, fast.data(), length);
      UnscrambleSequenceImageScalar(in, reference.data(), length);
      ASSERT_EQ(fast, reference) << offset << " " << length;

      std::vector<uint8_t> pixels(source.begin(), source.begin() + static_cast<ptrdiff_t>(length * 4 + 8));
      std::vector<uint8_t> expected = pixels;
      SetAlphaRow(in + 100, pixels.data() + offset, length);
      SetAlphaRowScalar(in + 100, expected.data() + offset, length);
      ASSERT_EQ(pixels, expected) << offset << " " << length;
    }
  }
}

TEST(SequenceFileTest, FramesAndAlphaImagesComeBackAsWritten) {
  const std::vector<t::SequenceImages> images = {{{1, 2, 3, 4, 5}, {}}, {{9, 8, 7}, {6, 5}}, {{0}, {1, 2, 3}}};
  const std::vector<uint8_t> file = t::AssembleJpegSequence(images, {1, {7, 8, 9}});
  // The file holds them scrambled.
  EXPECT_EQ(file[32 + 36], 1 ^ 0x10);

  JpegSequence sequence;
  ASSERT_EQ(ReadSequenceFile(file, sequence), SequenceFileFault::kNone);
  EXPECT_EQ(sequence.frame_count, 3);
  EXPECT_EQ(sequence.alpha_flag, 1);
  EXPECT_EQ(sequence.header_values, (std::array<int32_t, 3>{7, 8, 9}));
  for (size_t i = 0; i < images.size(); ++i) {
    const auto frame = sequence.FrameImage(i);
    const auto alpha = sequence.AlphaImage(i);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end()), images[i].jpeg) << i;
    EXPECT_EQ(std::vector<uint8_t>(alpha.begin(), alpha.end()), images[i].alpha) << i;
  }
}

// Two table entries naming the same bytes each unscramble them from the
// file: unscrambling in place would hand the second frame its scrambled
// bytes back.
TEST(SequenceFileTest, FramesSharingBytesEachGetThemUnscrambled) {
  std::vector<uint8_t> file = t::AssembleJpegSequence({{{1, 2, 3, 4}, {}}, {{5}, {}}}, {});
  StoreU32Le(file.data() + 36, LoadU32Le(file.data() + 32));  // frame 1 starts where frame 0 does
  StoreU32Le(file.data() + 44, 4);
  JpegSequence sequence;
  ASSERT_EQ(ReadSequenceFile(file, sequence), SequenceFileFault::kNone);
  for (size_t i = 0; i < 2; ++i) {
    const auto frame = sequence.FrameImage(i);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end()), (std::vector<uint8_t>{1, 2, 3, 4})) << i;
  }
}

// --- the commands ------------------------------------------------------------

class JpegSequenceTest : public test::InterpreterFixture {
 protected:
  // A game whose "SYSTEM" task runs `body` once with `files_` in its
  // folder, the layer tree's first nodes made; nothing runs yet.
  bool Load(const std::function<void(B&)>& body) {
    t::GameData game = RunOnceGame(body, kRanVar);
    // The file and memory messages have built-in texts.
    game.messages = {{101250, "#101250 %s %s"}, {101140, "#101140"}};
    game.definitions.insert(
        game.definitions.end(),
        {{t::VariableScope::kGlobal, 1, 0, kIntVar, t::VariableType::kInt, {}, int64_t{99}},
         {t::VariableScope::kGlobal, 1, 0, kRealVar, t::VariableType::kReal, {}, 9.5},
         {t::VariableScope::kGlobal, 1, 0, kTextVar, t::VariableType::kString, {}, Expr::Str("old").bytes()},
         {t::VariableScope::kGlobal, 1, 0, kArrayVar, t::VariableType::kInt, {4}, int64_t{99}}});
    game.extra_files = files_;
    if (!LoadGame(game)) return false;
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
    return AttachLayerRootRecords(engine());
  }
  bool Run(const std::function<void(B&)>& body) {
    if (!Load(body)) return false;
    Pass();
    return true;
  }

  ObjectNode* Node(std::string_view name) {
    return FindObjectByPath(engine().core.objects.cg.root(), "W0/" + std::string(name), FindMode::kLeaf);
  }
  CgRecord& Record(std::string_view name) { return *CgRecordOf(Node(name)); }
  CgRecord& W0() { return *CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0", FindMode::kGroup)); }
  static const uint8_t* Pixel(const CgRecord& record, int32_t x, int32_t y) {
    return record.pixels + (static_cast<size_t>(y) * record.width + x) * 4;
  }
  // The text of the one error dialog shown (as the transcript writes it,
  // with "\\n" for a line break) after any script position; empty when
  // none or more than one was shown.
  std::string ErrorShown() {
    std::vector<std::string> texts;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find(R"("kind":"error")") == std::string::npos) continue;
      constexpr std::string_view kPositionEnd = "[内容]\\n\\n", kTextStart = R"("text":")";
      const size_t position_end = line.find(kPositionEnd);
      const size_t from = position_end != std::string::npos ? position_end + kPositionEnd.size()
                                                            : line.find(kTextStart) + kTextStart.size();
      const size_t end = line.rfind(R"(","answer")");
      if (end == std::string::npos || end < from) return "<" + line + ">";
      texts.push_back(line.substr(from, end - from));
    }
    return texts.size() == 1 ? texts[0] : "";
  }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  std::map<std::string, std::vector<uint8_t>> files_;
};

// A 1 x 1 CG "seq" at 10, 20.
void BlankCg(B& s, std::string_view name = "seq") {
  s.Cmd(t::kCmdCg)
      .Arg("name", Expr::Str(name))
      .Arg("file", Expr::Str(""))
      .Arg("priority", Expr::Int(1))
      .Arg("x", Expr::Int(10))
      .Arg("y", Expr::Int(20));
}
t::InstructionBuilder JpegSeq(B& s, std::string_view file, int64_t frame, std::string_view name = "seq") {
  return s.Cmd(t::kCmdJpegSequence)
      .Arg("name", Expr::Str(name))
      .Arg("file", Expr::Str(file))
      .Arg("frame", Expr::Int(frame));
}
t::InstructionBuilder SeqInfo(B& s, uint16_t result, std::string_view name = "seq") {
  return s.Cmd(t::kCmdJpegSequenceInfo).Arg("name", Expr::Str(name)).Arg("result", Expr::Var(result));
}

struct ClampCase {
  int64_t asked;
  int shown;
};
class FrameClampTest : public JpegSequenceTest, public ::testing::WithParamInterface<ClampCase> {};

// Frames below 0 show the first, frames past the count the last; the CG
// takes the frame's size and colour.
TEST_P(FrameClampTest, ShowsTheClampedFrame) {
  files_["anim\\three.jsq"] = ThreeFrames();
  const int64_t asked = GetParam().asked;
  // The name is lower-cased and "/" becomes "\".
  ASSERT_TRUE(Run([&](B& s) {
    BlankCg(s);
    JpegSeq(s, "ANIM/Three.JSQ", asked);
  }));
  ASSERT_EQ(TakeReport(), "");
  const int shown = GetParam().shown;
  const CgRecord& record = Record("seq");
  ASSERT_EQ(record.width, FlatFrame(shown).width);
  ASSERT_EQ(record.height, 8);
  EXPECT_EQ(record.has_transparency, 0);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{record.width - 1, 7}}) {
    const uint8_t* pixel = Pixel(record, x, y);
    EXPECT_TRUE(Near(pixel[0], kFrameBlue[shown]) && Near(pixel[1], 100) && Near(pixel[2], 50));
    EXPECT_EQ(pixel[3], 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameClampTest,
                         ::testing::Values(ClampCase{std::numeric_limits<int64_t>::min(), 0}, ClampCase{-1, 0},
                                           ClampCase{0, 0}, ClampCase{1, 1}, ClampCase{2, 2}, ClampCase{3, 2},
                                           ClampCase{std::numeric_limits<int64_t>::max(), 2}));

// A 1 x 1 CG takes a 320 x 240 frame's size, and both areas are redrawn;
// a smaller frame afterwards redraws the larger area it leaves.
TEST_F(JpegSequenceTest, TheCgTakesEachFramesSizeAndBothAreasAreRedrawn) {
  t::JpegSequenceOptions options;
  files_["big.jsq"] = t::WriteJpegSequence({t::ImagePixels(320, 240, 1, 2, 3), t::ImagePixels(16, 16, 4, 5, 6)});
  ASSERT_TRUE(Load([](B& s) {
    BlankCg(s);
    s.Wait(1);
    JpegSeq(s, "big.jsq", 0);
    s.Wait(1);
    JpegSeq(s, "big.jsq", 1);
  }));
  Pass();
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  Pass();
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").width, 320);
  EXPECT_EQ(Record("seq").height, 240);
  EXPECT_EQ(Record("seq").allocated_width, 320);
  EXPECT_EQ(W0().dirty_rect.left, 10);
  EXPECT_EQ(W0().dirty_rect.top, 20);
  EXPECT_EQ(W0().dirty_rect.right, 329);
  EXPECT_EQ(W0().dirty_rect.bottom, 259);

  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  Pass();
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").width, 16);
  EXPECT_EQ(Record("seq").height, 16);
  EXPECT_EQ(W0().dirty_rect.right, 329);
  EXPECT_EQ(W0().dirty_rect.bottom, 259);
}

struct AlphaCase {
  const char* name;
  uint32_t alpha_flag;
  int32_t alpha_width, alpha_height;  // of the alpha image; 0: none
  bool colour_alpha;                  // the alpha image has three channels
  uint8_t transparency;               // the CG's flag afterwards
  bool alpha_written;                 // the left half of the frame became clear
};
class AlphaTest : public JpegSequenceTest, public ::testing::WithParamInterface<AlphaCase> {};

// The alpha image gives the A bytes where it covers the frame and is one
// grey channel; the flag follows the file's alpha flag being exactly 1.
TEST_P(AlphaTest, TheAlphaImageGivesTheABytes) {
  const AlphaCase& c = GetParam();
  constexpr int32_t kWidth = 32, kHeight = 16;
  std::vector<uint8_t> alpha;
  if (c.alpha_width > 0) {
    const t::ImagePixels mask = HalfClear(c.alpha_width, c.alpha_height);
    alpha = c.colour_alpha ? t::ColourJpeg(mask, 100) : t::AlphaJpeg(mask, 100);
  }
  files_["a.jsq"] =
      t::AssembleJpegSequence({{t::ColourJpeg(HalfClear(kWidth, kHeight), 100), alpha}}, {c.alpha_flag, {}});
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "a.jsq", 0);
  }));
  ASSERT_EQ(TakeReport(), "");
  const CgRecord& record = Record("seq");
  ASSERT_EQ(record.width, kWidth);
  ASSERT_EQ(record.height, kHeight);
  EXPECT_EQ(record.has_transparency, c.transparency);
  // The alpha image's left half is clear: where it covers the frame that
  // is what the frame shows; everything else stays opaque.
  const int32_t clear_right = c.alpha_written ? std::min(kWidth, c.alpha_width / 2) : 0;
  const int32_t clear_bottom = c.alpha_written ? std::min(kHeight, c.alpha_height) : 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool clear = x < clear_right && y < clear_bottom;
      ASSERT_TRUE(Near(Pixel(record, x, y)[3], clear ? 0 : 255)) << x << "," << y << " " << int(Pixel(record, x, y)[3]);
    }
  }
  EXPECT_TRUE(Near(Pixel(record, kWidth - 1, 0)[0], 10));  // the colour is the frame's
}

INSTANTIATE_TEST_SUITE_P(Images, AlphaTest,
                         ::testing::Values(AlphaCase{"SameSize", 1, 32, 16, false, 1, true},
                                           AlphaCase{"NoAlphaFlag", 0, 32, 16, false, 0, false},
                                           AlphaCase{"LargerThanTheFrame", 1, 64, 48, false, 1, true},
                                           AlphaCase{"SmallerThanTheFrame", 1, 16, 8, false, 1, true},
                                           AlphaCase{"ColourAlphaImage", 1, 32, 16, true, 1, false},
                                           AlphaCase{"NoAlphaImage", 1, 0, 0, false, 1, false},
                                           AlphaCase{"FlagTwoDecodesButStaysOpaque", 2, 32, 16, false, 0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct StepCase {
  const char* name;
  std::function<void(B&)> body;  // after a blank "seq"
  int32_t width;                 // of the CG afterwards (frame i: 8 + 8i)
  int64_t frames;                // JPEGSEQINFO's frame count afterwards
};
class StepTest : public JpegSequenceTest, public ::testing::WithParamInterface<StepCase> {};

// Loading and showing each run only when their keyword is given.
TEST_P(StepTest, RunsOnlyTheStepsGiven) {
  files_["three.jsq"] = ThreeFrames();
  files_["two.jsq"] = t::WriteJpegSequence({FlatFrame(2), FlatFrame(0)});
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    GetParam().body(s);
    SeqInfo(s, kIntVar).Arg("frames", Expr::Int(1));
  }));
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").width, GetParam().width);
  EXPECT_EQ(ReadIntElement(engine(), kIntVar, 0), GetParam().frames);
}

const auto kFileOnly = [](B& s, std::string_view file) {
  s.Cmd(t::kCmdJpegSequence).Arg("name", Expr::Str("seq")).Arg("file", Expr::Str(file));
};
const auto kFrameOnly = [](B& s, int64_t frame) {
  s.Cmd(t::kCmdJpegSequence).Arg("name", Expr::Str("seq")).Arg("frame", Expr::Int(frame));
};

INSTANTIATE_TEST_SUITE_P(
    Keywords, StepTest,
    ::testing::Values(
        // The CG keeps its picture.
        StepCase{"FileAloneShowsNothing", [](B& s) { kFileOnly(s, "three.jsq"); }, 1, 3},
        StepCase{"FrameAloneShowsFromTheSequenceHeld",
                 [](B& s) {
                   JpegSeq(s, "three.jsq", 0);
                   kFrameOnly(s, 2);
                 },
                 24, 3},
        StepCase{"ANewFileKeepsTheFrameShown",
                 [](B& s) {
                   JpegSeq(s, "three.jsq", 1);
                   kFileOnly(s, "two.jsq");
                 },
                 16, 2},
        StepCase{"AFrameAfterANewFileComesFromIt",
                 [](B& s) {
                   JpegSeq(s, "three.jsq", 1);
                   kFileOnly(s, "two.jsq");
                   kFrameOnly(s, 1);
                 },
                 8, 2},
        // Without a sequence a frame shows nothing.
        StepCase{"FrameAloneWithoutASequence", [](B& s) { kFrameOnly(s, 1); }, 1, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// JPEGSEQINFO writes the first query given; without a sequence 0, in an
// integer or real variable alike.
TEST_F(JpegSequenceTest, InfoAnswersTheFirstQueryGiven) {
  files_["three.jsq"] = ThreeFrames();
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    BlankCg(s, "plain");
    SeqInfo(s, kRealVar, "plain").Arg("frames", Expr::Int(1));
    JpegSeq(s, "three.jsq", 0);
    for (int i = 0; i < 4; ++i) {
      const char* query[] = {"frames", "header1", "header2", "header3"};
      s.Cmd(t::kCmdJpegSequenceInfo)
          .Arg("name", Expr::Str("seq"))
          .Arg("result", Expr::Element(kArrayVar, {Expr::Int(i)}))
          .Arg(query[i], Expr::Int(1))
          .Arg("header3", Expr::Int(1));
    }
    // No query: nothing is written.
    SeqInfo(s, kIntVar);
  }));
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(ReadRealElement(engine(), kRealVar, 0), 0.0);
  const int64_t expected[] = {3, 11, -22, 33};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadIntElement(engine(), kArrayVar, i), expected[i]) << i;
  EXPECT_EQ(ReadIntElement(engine(), kIntVar, 0), 99);
}

// JPEGSEQFREE drops the sequence; the CG keeps the last frame.
TEST_F(JpegSequenceTest, FreeKeepsTheLastFrameShown) {
  files_["three.jsq"] = ThreeFrames();
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "three.jsq", 1);
    s.Cmd(t::kCmdJpegSequenceFree).Arg("name", Expr::Str("seq"));
    SeqInfo(s, kIntVar).Arg("frames", Expr::Int(1));
  }));
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").sequence, nullptr);
  EXPECT_EQ(Record("seq").width, 16);
  EXPECT_EQ(ReadIntElement(engine(), kIntVar, 0), 0);
}

TEST_F(JpegSequenceTest, InfoIntoATextVariableIsReported) {
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    SeqInfo(s, kTextVar).Arg("frames", Expr::Int(1));
  }));
  EXPECT_EQ(ErrorShown(), "#101140");
}

struct MissingCgCase {
  const char* name;
  std::function<void(B&)> body;
  const char* report;
};
class MissingCgTest : public JpegSequenceTest, public ::testing::WithParamInterface<MissingCgCase> {};

// Each command reports a CG that does not exist, a missing name too.
TEST_P(MissingCgTest, IsReportedWithTheCommandAndPath) {
  files_["three.jsq"] = ThreeFrames();
  ASSERT_TRUE(Run(GetParam().body));
  EXPECT_EQ(ErrorShown(), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MissingCgTest,
    ::testing::Values(
        MissingCgCase{"Show", [](B& s) { JpegSeq(s, "three.jsq", 0, "nothing"); }, "#101250 JPEGSEQ W0/nothing"},
        MissingCgCase{
            "Free",
            [](B& s) { s.Cmd(t::kCmdJpegSequenceFree).Arg("name", Expr::Str("nothing")).Arg("number", Expr::Int(2)); },
            "#101250 JPEGSEQFREE W0/nothing.2"},
        MissingCgCase{"Info", [](B& s) { SeqInfo(s, kIntVar, "nothing"); }, "#101250 JPEGSEQINFO W0/nothing"},
        MissingCgCase{"NoName", [](B& s) { s.Cmd(t::kCmdJpegSequence).Arg("file", Expr::Str("three.jsq")); },
                      "#101250 JPEGSEQ W0/"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- damaged files -------------------------------------------------------------

// A valid two-frame file changed by `damage`.
std::vector<uint8_t> Damaged(const std::function<void(std::vector<uint8_t>&)>& damage) {
  std::vector<uint8_t> file = t::WriteJpegSequence({t::ImagePixels(8, 8), t::ImagePixels(8, 8)});
  damage(file);
  return file;
}

struct HostileCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
};
class HostileFileTest : public JpegSequenceTest, public ::testing::WithParamInterface<HostileCase> {};

// Each is refused as unreadable by name; the CG and the sequence it held
// stay as they were.
TEST_P(HostileFileTest, IsRefusedAsUnreadable) {
  files_["good.jsq"] = ThreeFrames();
  files_["bad.jsq"] = Damaged(GetParam().damage);
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "good.jsq", 2);
    JpegSeq(s, "bad.jsq", 0);
  }));
  EXPECT_EQ(ErrorShown(), "[bad.jsq]ファイルを\\n読み込めませんでした。");
  EXPECT_EQ(Record("seq").width, 24);
  EXPECT_EQ(Record("seq").sequence, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HostileFileTest,
    ::testing::Values(
        HostileCase{"ShortHeader", [](auto& f) { f.resize(31); }},
        HostileCase{"ZeroFrames", [](auto& f) { StoreU32Le(f.data() + 8, 0); }},
        HostileCase{"TruncatedTable", [](auto& f) { f.resize(32 + 12 * 2 - 1); }},
        HostileCase{"CountPastTheTables", [](auto& f) { StoreU32Le(f.data() + 8, 0x7FFFFFFF); }},
        HostileCase{"NegativeCount", [](auto& f) { StoreU32Le(f.data() + 8, 0xFFFFFFFF); }},
        HostileCase{"OffsetPastTheEnd", [](auto& f) { StoreU32Le(f.data() + 36, static_cast<uint32_t>(f.size())); }},
        HostileCase{"SizePastTheEnd", [](auto& f) { StoreU32Le(f.data() + 44, LoadU32Le(f.data() + 44) + 1); }},
        // 32-bit sums of these wrap round to small numbers.
        HostileCase{"SizeWrapsRound", [](auto& f) { StoreU32Le(f.data() + 40, 0xFFFFFFF0); }},
        HostileCase{"AlphaSizeWrapsRound",
                    [](auto& f) { StoreU32Le(f.data() + 48, 0x100000000ull - LoadU32Le(f.data() + 40)); }},
        HostileCase{"FramesAddUpPastTheFile",
                    [](auto& f) {
                      // Both frames name the whole file after the tables.
                      const uint32_t rest = static_cast<uint32_t>(f.size()) - 56;
                      for (size_t at : {32u, 36u}) StoreU32Le(f.data() + at, 56);
                      for (size_t at : {40u, 44u}) StoreU32Le(f.data() + at, rest);
                    }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(JpegSequenceTest, AMissingFileIsReportedByName) {
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "gone.jsq", 0);
  }));
  // The first report is shown; the second follows it into the log.
  EXPECT_EQ(ErrorShown(), "[gone.jsq]ファイルが\\n存在しません。");
  EXPECT_NE(TakeReport().find(*Utf8ToCp932("ファイルを\n読み込めませんでした")), std::string::npos);
  EXPECT_EQ(Record("seq").width, 1);
}

// A frame libjpeg refuses ends its own decoding without a message; the
// decoder still decodes the next frame.
TEST_F(JpegSequenceTest, ADamagedFrameLeavesTheDecoderReady) {
  std::vector<t::SequenceImages> images = {{t::ColourJpeg(t::ImagePixels(24, 8, 1, 2, 3)), {}},
                                           {{0xFF, 0xD8, 0xFF, 0xDB, 0x00}, {}},
                                           {t::ColourJpeg(t::ImagePixels(40, 8, 7, 8, 9)), {}}};
  // A frame cut after its header: rows are missing.
  std::vector<uint8_t> cut = t::ColourJpeg(t::ImagePixels(64, 64, 9, 9, 9));
  cut.resize(cut.size() / 2);
  images.push_back({cut, {}});
  files_["mixed.jsq"] = t::AssembleJpegSequence(images, {});
  ASSERT_TRUE(Load([](B& s) {
    BlankCg(s);
    JpegSeq(s, "mixed.jsq", 0);
    JpegSeq(s, "mixed.jsq", 1);
    s.Wait(1);
    JpegSeq(s, "mixed.jsq", 3);
    JpegSeq(s, "mixed.jsq", 2);
  }));
  Pass();
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").width, 24);  // frame 1 changed nothing
  Pass();
  ASSERT_EQ(TakeReport(), "");
  EXPECT_EQ(Record("seq").width, 40);
  EXPECT_TRUE(Near(Pixel(Record("seq"), 0, 0)[0], 7));
}

struct OversizeCase {
  int32_t width, height;
  const char* box;
};
class OversizeTest : public JpegSequenceTest, public ::testing::WithParamInterface<OversizeCase> {};

// A frame wider or taller than a CG can be shows the size box and 100010
// before any buffer is made; the CG keeps its pixels.
TEST_P(OversizeTest, IsRefusedWithTheSizeBox) {
  const OversizeCase& c = GetParam();
  files_["huge.jsq"] = t::AssembleJpegSequence(
      {{t::WriteJpeg(c.width, c.height, 1, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height, 128)), {}}},
      {});
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "huge.jsq", 0);
  }));
  EXPECT_EQ(TranscriptCount(c.box), 1u);
  EXPECT_EQ(ErrorShown(), "メモリ不足です。");
  EXPECT_EQ(Record("seq").width, 1);
  EXPECT_EQ(Record("seq").height, 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, OversizeTest,
                         ::testing::Values(OversizeCase{8193, 8, "ＣＧサイズが大きすぎます。X=8193, Y=8"},
                                           OversizeCase{8, 9000, "ＣＧサイズが大きすぎます。X=8, Y=9000"}));

t::ImagePixels Tiny() { return t::ImagePixels(8, 8); }
// The JPEG image with the data it has, claiming `side` x `side` pixels.
std::vector<uint8_t> Claiming(const std::vector<uint8_t>& jpeg, uint16_t side) {
  return t::JpegClaimingSize(jpeg, side, side);
}

struct ClaimCase {
  const char* name;
  t::SequenceImages images;
  int32_t width, height;  // of the CG afterwards
  bool refused;           // reported as an unreadable file
};
class SizeClaimTest : public JpegSequenceTest, public ::testing::WithParamInterface<ClaimCase> {};

// A frame or alpha image whose data cannot hold the picture its header
// claims (one bit for every 8 x 8 block) is refused before anything of
// that size is decoded; up to a megapixel, any image is decoded.
TEST_P(SizeClaimTest, DataMustHoldTheClaimedPicture) {
  const ClaimCase& c = GetParam();
  files_["claim.jsq"] = t::AssembleJpegSequence({c.images}, {c.images.alpha.empty() ? 0u : 1u, {}});
  ASSERT_TRUE(Run([](B& s) {
    BlankCg(s);
    JpegSeq(s, "claim.jsq", 0);
  }));
  EXPECT_EQ(ErrorShown(), c.refused ? "[claim.jsq]ファイルを\\n読み込めませんでした。" : "");
  EXPECT_EQ(Record("seq").width, c.width);
  EXPECT_EQ(Record("seq").height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Images, SizeClaimTest,
    ::testing::Values(
        ClaimCase{"AHugeFrameOfAFewBytes", {Claiming(t::ColourJpeg(Tiny()), 8000), {}}, 1, 1, true},
        ClaimCase{"AHugeAlphaImageOfAFewBytes",
                  {t::ColourJpeg(t::ImagePixels(32, 16)), Claiming(t::AlphaJpeg(Tiny()), 8000)}, 32, 16, true},
        ClaimCase{"AMegapixelIsDecodedFreely", {Claiming(t::ColourJpeg(Tiny()), 1024), {}}, 1024, 1024, false},
        ClaimCase{"ALargeFrameWithItsData", {t::ColourJpeg(t::ImagePixels(2048, 1024, 9, 9, 9)), {}}, 2048, 1024,
                  false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qv
