// The CG commands CG (1), CGDEL (3) and CGINFO (4), run as compiled scripts
// through the interpreter, with image files written by tools/image_files.
#include "cg/cg_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/file_locator.h"
#include "core/pack_index.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/gif_writer.h"
#include "tools/image_files.h"
#include "tools/pack_writer.h"
#include "tools/qcg_writer.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;
using I = t::InstructionBuilder;

// The variables behind these numbers are defined in Load, the integers with 99 and the text with
// "old". An answer of 0, -1 or "" therefore proves that a command really wrote it.
constexpr uint16_t kIntVar = 1000;
constexpr uint16_t kTextVar = 1001;
constexpr uint16_t kIntVar2 = 1002;
constexpr uint16_t kArrayVar = 1003;  // 16 integers

// An opaque image whose pixel at x, y is B = x, G = y, R = 7.
t::ImagePixels Gradient(int32_t width, int32_t height) {
  // Coordinates are stored in single bytes, so a pixel names its own position only while width and
  // height are at most 256. The test pictures stay far below that; pixel 79, 49 reads as
  // 0xFF07314F.
  t::ImagePixels image(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7);
  }
  return image;
}

// The default of 24 bits stores no alpha. Pictures with transparent pixels must ask for 32 bits,
// or their A bytes would be lost on the way to the CG.
std::vector<uint8_t> Bmp(const t::ImagePixels& image, int bits = 24) { return t::WriteBmp(image, {bits}); }

// A test fills files_, describes its script in a lambda, and calls Run for a single pass or Load
// followed by its own Pass calls. It then looks at the layer tree and the CG records directly, or
// reads the script variables that CGINFO wrote.
class CgCommandsTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once and then idles, with
  // `files_` in its folder and the layer tree's first nodes ("W0" 640 x
  // 480). Nothing runs yet.
  bool Load(const std::function<void(B&)>& body) {
    // The body stands before the idle loop, so it runs once, pausing at each Wait(1) it contains.
    // Afterwards the task circles in IDLE, and further passes change nothing in the tree.
    B s;
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    t::GameData game;
    // Each text carries its own number, so a test can search the transcript for "#101230 CG W0/x"
    // and check both the message and its arguments. A message not listed here shows its built-in
    // text instead.
    game.messages = {{100240, "#100240 %s"},    {100243, "#100243 %s"}, {101230, "#101230 %s %s"},
                     {101250, "#101250 %s %s"}, {101280, "#101280 %s"}, {101295, "#101295 %s %s"},
                     {104030, "#104030 [%s]"},  {101140, "#101140"},    {100242, "#100242 %s"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kIntVar, t::VariableType::kInt, {}, int64_t{99}});
    game.definitions.push_back(
        {t::VariableScope::kGlobal, 1, 0, kTextVar, t::VariableType::kString, {}, Expr::Str("old").bytes()});
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kIntVar2, t::VariableType::kInt, {}, int64_t{99}});
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kArrayVar, t::VariableType::kInt, {16}, int64_t{99}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    // The files are handed over here, so a test must fill files_ before it calls Load or Run.
    game.extra_files = files_;
    if (!LoadGame(game)) return false;
    // The window needs its size before AttachLayerRootRecords runs below, because the record of
    // "W0" takes its 640 x 480 from it.
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
    // With this order set, a file name without an extension can be completed, as when a script
    // asks for "zlib" and gets "zlib.png".
    engine().core.files.search.image_extension_order = {1, 2, 3, 4, 5, 6, 0, 0};
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    return AttachLayerRootRecords(engine());
  }
  // Loads and runs one pass of the tasks.
  bool Run(const std::function<void(B&)>& body) {
    // One pass reaches only the body's first Wait, or the idle loop if it has none. A body with
    // waits of its own needs Load and one Pass for each part.
    if (!Load(body)) return false;
    Pass();
    return true;
  }

  // Paths start below the root, so they begin with "W0". The mode matters: a group is not found as
  // a leaf, and a missing node gives null.
  ObjectNode* Find(std::string_view path, FindMode mode = FindMode::kLeaf) {
    return FindObjectByPath(engine().core.objects.cg.root(), path, mode);
  }
  // The pointer leads to the live record, not a copy. A test may fetch it once and watch later
  // passes change it, as long as the CG is not deleted.
  CgRecord* Record(std::string_view path, FindMode mode = FindMode::kLeaf) { return CgRecordOf(Find(path, mode)); }
  int64_t IntResult(uint16_t variable = kIntVar) { return ReadIntElement(engine(), variable, 0); }
  std::string TextResult() {
    const std::string* text = ReadStringElement(engine(), kTextVar, 0);
    return text != nullptr ? *text : "<none>";
  }
  static uint32_t PixelOf(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    // Rows follow each other without padding, four bytes to a pixel: in an 80 wide record, pixel
    // 79, 49 starts at byte (49 * 80 + 79) * 4 = 15996. The bytes B, G, R, A read as 0xAARRGGBB on
    // a little-endian machine. The point must lie inside the record and its pixels must not be
    // null. The copy avoids an unaligned or wrongly typed read.
    std::memcpy(&value, record.pixels + (static_cast<size_t>(y) * record.width + x) * 4, 4);
    return value;
  }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    // Lines are counted, not occurrences, so a line that holds the text twice still adds 1.
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  std::map<std::string, std::vector<uint8_t>> files_;
};

// CG name=... with its further keywords.
t::InstructionBuilder Cg(B& s, std::string_view name) { return s.Cmd(t::kCmdCg).Arg("name", Expr::Str(name)); }
// The open instruction is returned so that the caller can append the keywords of the query. A text
// answer, such as a mask path or a child's name, needs kTextVar as the result.
t::InstructionBuilder CgInfo(B& s, std::string_view name, uint16_t result = kIntVar) {
  return s.Cmd(t::kCmdCgInfo).Arg("name", Expr::Str(name)).Arg("result", Expr::Var(result));
}

// --- naming and creating --------------------------------------------------

TEST_F(CgCommandsTest, ANumberedNameIsALeafUnderTheCurrentFolder) {
  // The number joins the name with a dot, giving "bg.2". No priority keyword is needed here
  // because the number supplies it; without either, a new CG is refused, as the "Missing" case
  // below shows.
  ASSERT_TRUE(Run([](B& s) { Cg(s, "bg").Arg("number", Expr::Int(2)).Arg("file", Expr::Str("")); }));
  EXPECT_EQ(TakeReport(), "");
  ObjectNode* node = Find("W0/bg.2");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->priority, 2);  // the number is the priority of a new CG
  const CgRecord& record = *CgRecordOf(node);
  // An empty file name: one transparent pixel.
  EXPECT_EQ(record.width, 1);
  EXPECT_EQ(record.height, 1);
  // A is 0 and each colour byte is 0x80. Loaded pictures get this same value wherever a pixel is
  // fully transparent, whatever colour the file gave it.
  EXPECT_EQ(PixelOf(record, 0, 0), 0x00808080u);
  EXPECT_EQ(engine().cg->layers_changed.load(), 1);
}

struct NewPriorityCase {
  // The name becomes part of the test's name in GoogleTest, so it must be unique within its suite
  // and made of letters and digits without spaces. The other case structs below follow the same
  // rule.
  const char* name;
  bool priority_given;
  AssignOp op;
  int64_t value;
  int64_t expected;  // -1: message 100240 and no CG
};
class NewPriorityTest : public CgCommandsTest, public ::testing::WithParamInterface<NewPriorityCase> {};

// The priority of a new CG: keyword 6's operator on 1 with floor 1.
TEST_P(NewPriorityTest, ComesFromTheOperatorOnOne) {
  const NewPriorityCase c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    auto cg = Cg(s, "a").Arg("file", Expr::Str(""));
    // Subtracting 5 gives 1 - 5 = -4, which is raised to 1, and adding 5 gives 6. A set skips the
    // floor, so 0 is accepted. The cast needs the engine's AssignOp and that of the tools to
    // number their operators alike.
    if (c.priority_given) cg.Arg("priority", Expr::Int(c.value), static_cast<t::AssignOp>(c.op));
  }));
  if (c.expected == -1) {
    EXPECT_EQ(TranscriptCount("#100240 CG"), 1u);
    // The refused command must not leave an empty node behind, so the tree is checked as well as
    // the message.
    EXPECT_EQ(Find("W0/a"), nullptr);
    return;
  }
  EXPECT_EQ(TakeReport(), "");
  ASSERT_NE(Find("W0/a"), nullptr);
  EXPECT_EQ(Find("W0/a")->priority, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewPriorityTest,
                         ::testing::Values(NewPriorityCase{"Missing", false, AssignOp::kSet, 0, -1},
                                           NewPriorityCase{"SetZero", true, AssignOp::kSet, 0, 0},
                                           NewPriorityCase{"SubtractFive", true, AssignOp::kSubtract, 5, 1},
                                           NewPriorityCase{"AddFive", true, AssignOp::kAdd, 5, 6}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(CgCommandsTest, APriorityChangeReSortsTheSiblings) {
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(10));
    Cg(s, "b").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(20));
    // This adds 15 to the 10 that "a" already has. The sum 25 passes the 20 of "b", so "a" has to
    // move behind it in the child list.
    Cg(s, "a").Arg("priority", Expr::Int(15), t::AssignOp::kAdd);
  }));
  EXPECT_EQ(TakeReport(), "");
  const ObjectNode* w0 = Find("W0", FindMode::kGroup);
  // The count of 2 shows that the third command changed the existing "a" and did not add a second
  // node. Siblings stand in rising priority, so the last child has the highest.
  ASSERT_EQ(w0->child_count, 2);
  EXPECT_EQ(w0->last_child->name, "a");
  EXPECT_EQ(w0->last_child->priority, 25);
}

// --- attributes -------------------------------------------------------------

TEST_F(CgCommandsTest, PositionsKeepPixelsAndHundredthsInStep) {
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("x", Expr::Int(7));
    s.Wait(1);
    // Whichever of the two keywords is given, the other field follows: x 7 makes 700 hundredths,
    // and 150 hundredths make x 1.
    Cg(s, "a").Arg("x100", Expr::Int(150));
    s.Wait(1);
    Cg(s, "a").Arg("x100", Expr::Int(-150));
    // Y keeps its low 32 bits, sign-extended: 0x1'8000'0005.
    Cg(s, "a").Arg("y", Expr::Int(0x180000005LL));
  }));
  Pass();
  // The record is fetched after the first pass, since "a" does not exist before it. The same
  // pointer then serves the later passes, which only change its fields.
  CgRecord* record = Record("W0/a");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->x, 7);
  EXPECT_EQ(record->x100, 700);
  Pass();
  EXPECT_EQ(record->x, 1);
  EXPECT_EQ(record->x100, 150);
  Pass();
  // The division drops the fraction towards zero: -150 hundredths are pixel -1, where rounding
  // down would give -2.
  EXPECT_EQ(record->x, -1);
  EXPECT_EQ(record->x100, -150);
  // The hundredths below wrap too. 0x80000000 * 100 is a multiple of 2^32 and vanishes, so only 5
  // * 100 = 500 is left. The expected value is computed with unsigned numbers because signed
  // overflow is undefined in C++.
  EXPECT_EQ(record->y, -2147483643);
  // Its hundredths are computed in 32 bits as well.
  EXPECT_EQ(record->y100, static_cast<int32_t>(0x80000005u * 100u));
  EXPECT_EQ(TakeReport(), "");
}

struct ClampCase {
  const char* name;
  int64_t start;
  AssignOp op;
  int64_t value;
  int64_t expected;
};
class OpacityTest : public CgCommandsTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(OpacityTest, IsClampedExceptForASet) {
  const ClampCase c = GetParam();
  ASSERT_TRUE(Run([&](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("opacity", Expr::Int(c.start));
    // The operator works on the start value set by the line before: 200 + 100 = 300 is capped at
    // 256, and 50 - 100 = -50 is raised to 0. A plain set of 300 is stored as it is.
    Cg(s, "a").Arg("opacity", Expr::Int(c.value), static_cast<t::AssignOp>(c.op));
  }));
  EXPECT_EQ(Record("W0/a")->opacity, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpacityTest,
                         ::testing::Values(ClampCase{"AddCapped", 200, AssignOp::kAdd, 100, 256},
                                           ClampCase{"SubtractRaised", 50, AssignOp::kSubtract, 100, 0},
                                           ClampCase{"SetKept", 0, AssignOp::kSet, 300, 300}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(CgCommandsTest, TheRemainingAttributesTakeTheirOperators) {
  ASSERT_TRUE(Run([](B& s) {
    // One command both makes the CG and sets its attributes, so each operator works on the default
    // of a new record. That is how the expected values below also pin those defaults down.
    Cg(s, "a")
        .Arg("file", Expr::Str(""))
        .Arg("priority", Expr::Int(1))
        .Arg("visible", Expr::Int(0))
        .Arg("tone", Expr::Int(0x2000000))
        .Arg("saturation", Expr::Int(300), t::AssignOp::kAdd)
        .Arg("rule", Expr::Int(10))
        .Arg("softness", Expr::Int(-3))
        .Arg("blend", Expr::Int(5))
        .Arg("scale_x", Expr::Int(2), t::AssignOp::kMultiply)
        .Arg("angle2", Expr::Int(45), t::AssignOp::kAdd)
        .Arg("place3", Expr::Int(-9))
        .Arg("resize_option", Expr::Int(5), t::AssignOp::kAdd)
        .Arg("user1", Expr::Int(11))
        .Arg("user2", Expr::Int(3), t::AssignOp::kSubtract);
  }));
  EXPECT_EQ(TakeReport(), "");
  const CgRecord& r = *Record("W0/a");
  EXPECT_EQ(r.visible, 0);
  EXPECT_EQ(r.tone, 0x2000000);  // a set is not clamped
  EXPECT_EQ(r.saturation, 256);  // 128 + 300 is capped
  EXPECT_EQ(r.rule_progress, 10);
  EXPECT_EQ(r.rule_softness, -3);
  EXPECT_EQ(r.blend_mode, 5);
  // Multiplying by 2 gives 20000, so a new record starts with a scale of 10000.
  EXPECT_EQ(r.scale_x, 20000);
  // The keywords count from 1 and the arrays from 0: "angle2" lands in angles[1] and "place3" in
  // placement[2].
  EXPECT_EQ(r.angles[1], 45.0f);
  EXPECT_EQ(r.placement[2], -9);
  // Adding 5 leaves 1, so this option does not simply keep the sum, while the -3 of user2 below is
  // stored unbounded.
  EXPECT_EQ(r.resize_option, 1);
  EXPECT_EQ(r.user_value1, 11);
  EXPECT_EQ(r.user_value2, -3);
}

// A mask path is cut at 260 bytes, never inside a double-byte character.
TEST_F(CgCommandsTest, MaskPathsAreCutToTheirBuffer) {
  // The 259 letters put the lead byte 0x82 at byte 260 and its second byte 0xA0 at byte 261. A
  // plain cut at 260 would leave half a character, so the whole character goes and 259 bytes
  // remain. The 300 single-byte letters of the second mask fill all 260.
  const std::string long_path = std::string(259, 'm') + "\x82\xa0" + "tail";
  ASSERT_TRUE(Run([&](B& s) {
    Cg(s, "a")
        .Arg("file", Expr::Str(""))
        .Arg("priority", Expr::Int(1))
        .Arg("mask", Expr::Str("rule"))
        .Arg("mask_number", Expr::Int(3));
    Cg(s, "b")
        .Arg("file", Expr::Str(""))
        .Arg("priority", Expr::Int(1))
        .Arg("mask", Expr::Str(long_path))
        .Arg("mask2", Expr::Str(std::string(300, 'n')));
    // The query reads back the stored path, in which mask and mask_number are already joined to
    // "rule.3" in the same way as a CG's name and number.
    CgInfo(s, "a", kTextVar).Arg("mask", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(TextResult(), "rule.3");
  EXPECT_EQ(Record("W0/b")->mask_path, std::string(259, 'm'));
  EXPECT_EQ(Record("W0/b")->mask2_path, std::string(260, 'n'));
}

TEST_F(CgCommandsTest, TheCaptureLayerIsSetClearedAndDroppedWithItsCg) {
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("capture", Expr::Int(1));
    s.Wait(1);
    Cg(s, "a").Arg("capture", Expr::Int(2));  // other values change nothing
    s.Wait(1);
    Cg(s, "a").Arg("capture", Expr::Int(0));
    // The layer is set again after the clearing, so the delete that follows has a capture layer to
    // drop. All three commands run within the third pass.
    Cg(s, "a").Arg("capture", Expr::Int(1));
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("a"));
  }));
  Pass();
  EXPECT_EQ(engine().cg->capture_layer, Find("W0/a"));
  Pass();
  EXPECT_EQ(engine().cg->capture_layer, Find("W0/a"));
  Pass();
  EXPECT_EQ(engine().cg->capture_layer, nullptr);
}

// --- images and canvases ----------------------------------------------------

// A 100 x 50 image into an 80 x 60 leaf: the first 80 columns, then 10
// opaque black rows.
TEST_F(CgCommandsTest, ALoadedImageIsFittedIntoTheGivenCanvas) {
  files_["pic.bmp"] = Bmp(Gradient(100, 50));
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "a")
        .Arg("file", Expr::Str("pic.bmp"))
        .Arg("priority", Expr::Int(1))
        .Arg("width", Expr::Int(80))
        .Arg("height", Expr::Int(60));
  }));
  EXPECT_EQ(TakeReport(), "");
  const CgRecord& r = *Record("W0/a");
  ASSERT_EQ(r.width, 80);
  ASSERT_EQ(r.height, 60);
  // The buffer is made for the canvas, not for the 100 wide picture.
  EXPECT_EQ(r.allocated_width, 80);
  EXPECT_EQ(PixelOf(r, 0, 0), 0xFF070000u);
  // The picture is cropped, not scaled: column 79 still holds B 79, where shrinking 100 columns to
  // 80 would put a value near 98. The A byte is 255 although the 24-bit file stores none.
  EXPECT_EQ(PixelOf(r, 79, 49), 0xFF07314Fu);  // R 7, G 49, B 79
  EXPECT_EQ(PixelOf(r, 0, 50), 0xFF000000u);
  EXPECT_EQ(PixelOf(r, 79, 59), 0xFF000000u);
}

TEST_F(CgCommandsTest, AnImageLoadsThroughEveryWriterOfTheTools) {
  // The values are B, G, R, A, so the ground colour 10, 20, 30 with A 255 reads as 0xFF1E140A.
  t::ImagePixels image(3, 2, 10, 20, 30, 255);
  // The transparent pixel is given a colour of its own, 40, 50, 60. Reading 0x00808080 later shows
  // that loading replaced it and did not merely keep what the file had.
  image.Set(2, 1, 40, 50, 60, 0);
  files_["a.bmp"] = Bmp(image, 32);
  files_["b.png"] = t::WritePng(image, {t::PngColour::kPalette, 2});
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("a.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "b").Arg("file", Expr::Str("b.png")).Arg("priority", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  for (const char* path : {"W0/a", "W0/b"}) {
    const CgRecord& r = *Record(path);
    // This stops the test before the pixel reads, which would run outside the buffer of a smaller
    // picture.
    ASSERT_EQ(r.width, 3) << path;
    EXPECT_EQ(PixelOf(r, 0, 0), 0xFF1E140Au) << path;
    EXPECT_EQ(PixelOf(r, 2, 1), 0x00808080u) << path;  // transparent, normalised
    EXPECT_EQ(r.has_transparency, 1) << path;
  }
}

// GIF and QCG pictures as CGs: the GIF's first frame on its screen with
// the other frames kept, and QCG halves decoded on two pool workers.
TEST_F(CgCommandsTest, GifAndQcgFilesLoadAsCgs) {
  std::vector<uint8_t> palette = {10, 20, 30, 200, 100, 50};  // R, G, B entries 0 and 1
  t::GifImage first;
  first.width = 3;
  first.height = 2;
  first.indices = {0, 1, 0, 1, 1, 1};
  t::GifImage second = first;
  second.indices = {1, 1, 1, 1, 1, 1};
  // The screen is 4 wide and the frames are 3, so column 3 is covered by neither and must come out
  // transparent. In the first frame index 0 is the clear colour: pixel 0, 0 is transparent, while
  // pixel 1, 0 shows entry 1, 200, 100, 50, as 0xFFC86432.
  files_["anim.gif"] = t::GifWriter(4, 2, palette)
                           .GraphicControl(1, true, 10, 0)
                           .Image(first)
                           .GraphicControl(1, false, 20, 0)
                           .Image(second)
                           .Trailer()
                           .bytes();
  t::ImagePixels picture(5, 9);
  // B and A grow down the last column, so each row has its own value and a row decoded to the
  // wrong place would show. Row 8 has B 8 * 20 = 160 and A 8 * 30 = 240.
  for (int32_t y = 0; y < 9; ++y) picture.Set(4, y, static_cast<uint8_t>(y * 20), 1, 2, static_cast<uint8_t>(y * 30));
  picture.Set(0, 0, 9, 9, 9, 0);
  // QCG pictures come as a game's packer delivers them: pack entries of
  // the QCG type under image names. A loose ".qcg" name is a name without
  // an extension, and without a completion the CG becomes the empty image.
  const std::vector<t::PackInput> entries = {
      {.name = "zlib.png", .data = t::WriteQcg(picture, {t::QcgMethod::kZlib}), .type = kFileTypeQcg, .hash = {}},
      {.name = "snappy.png",
       .data = t::WriteQcg(picture, {t::QcgMethod::kSnappy, 2}),
       .type = kFileTypeQcg,
       .hash = {}}};
  files_["pictures.qpf"] = t::WritePack(entries).bytes;
  files_["loose.qcg"] = t::WriteQcg(picture, {t::QcgMethod::kZlib});
  // The pool is started before any script runs, so the workers are there when the CG commands
  // decode the QCG pictures.
  engine().worker_pool.Start(2);
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "gif").Arg("file", Expr::Str("anim.gif")).Arg("priority", Expr::Int(1));
    // This name has no extension and is completed to the pack entry "zlib.png"; "snappy.png" below
    // is asked for by its full name.
    Cg(s, "zlib").Arg("file", Expr::Str("zlib")).Arg("priority", Expr::Int(1));
    Cg(s, "snappy").Arg("file", Expr::Str("snappy.png")).Arg("priority", Expr::Int(1));
    Cg(s, "loose").Arg("file", Expr::Str("loose.qcg")).Arg("priority", Expr::Int(1));
  }));
  // The index must be built after Load, which puts the pack into the game's folder, and before the
  // first pass, in which the scripts look up its entries.
  ASSERT_EQ(BuildPackIndex(engine()), 0);  // as start-up does
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(fixture_.transcript().size(), 0u);
  const CgRecord& loose = *Record("W0/loose");
  EXPECT_EQ((std::array{loose.width, loose.height}), (std::array{1, 1}));
  EXPECT_EQ(PixelOf(loose, 0, 0), 0x00808080u);
  const CgRecord& gif = *Record("W0/gif");
  ASSERT_EQ(gif.width, 4);
  EXPECT_EQ(PixelOf(gif, 0, 0), 0x00808080u);  // index 0 is clear in frame 0
  EXPECT_EQ(PixelOf(gif, 1, 0), 0xFFC86432u);
  EXPECT_EQ(PixelOf(gif, 3, 1), 0x00808080u);  // outside frame 0
  EXPECT_EQ(gif.has_transparency, 1);
  // Both the frame list and its second slot are checked before the delay is read through them. The
  // 20 belongs to the second frame, which shows that it was kept beside the displayed one.
  ASSERT_TRUE(gif.gif_frames && gif.gif_frames->slots[1]);
  EXPECT_EQ(gif.gif_frames->slots[1]->delay, 20);
  for (const char* path : {"W0/zlib", "W0/snappy"}) {
    const CgRecord& r = *Record(path);
    ASSERT_EQ(r.width, 5) << path;
    ASSERT_EQ(r.height, 9) << path;
    EXPECT_EQ(PixelOf(r, 0, 0), 0x00808080u) << path;  // clear, normalised
    EXPECT_EQ(PixelOf(r, 4, 8), 0xF00201A0u) << path;  // B 160, G 1, R 2, A 240
    EXPECT_EQ(PixelOf(r, 1, 8), 0xFF000000u) << path;
    EXPECT_EQ(r.has_transparency, 1) << path;
  }
}

// A group made with its size has a cleared canvas, wholly invalidated; a
// new width clears it again and composes its children anew.
TEST_F(CgCommandsTest, AGroupCanvasIsMadeAndResized) {
  // The order is B, G, R, so this is opaque red, 0xFFFF0000.
  files_["red.bmp"] = Bmp(t::ImagePixels(10, 10, 0, 0, 255));
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "grp/").Arg("width", Expr::Int(320)).Arg("height", Expr::Int(240)).Arg("priority", Expr::Int(5));
    Cg(s, "grp/red").Arg("file", Expr::Str("red.bmp")).Arg("priority", Expr::Int(1)).Arg("x", Expr::Int(4));
    s.Wait(1);
    // Only the width is given. The height stays 240, which the read of pixel 639, 239 at the end
    // relies on.
    Cg(s, "grp/").Arg("width", Expr::Int(640));
  }));
  CgRecord& w0 = *Record("W0", FindMode::kGroup);
  // Marks left over from loading are cleared, so the rectangles checked after the pass come from
  // the script's commands alone.
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  Pass();
  EXPECT_EQ(TakeReport(), "");
  ObjectNode* group = Find("W0/grp", FindMode::kGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->priority, 5);
  CgRecord& canvas = *CgRecordOf(group);
  ASSERT_EQ(canvas.width, 320);
  ASSERT_EQ(canvas.height, 240);
  EXPECT_EQ(PixelOf(canvas, 319, 239), 0u);
  EXPECT_EQ(canvas.whole_area, 1);
  // Dirty rectangles include their last pixel: a canvas 320 wide ends at 319, not 320.
  EXPECT_EQ(canvas.dirty_rect.right, 319);
  EXPECT_EQ(canvas.dirty_rect.bottom, 239);
  EXPECT_EQ(w0.changed, 1);
  EXPECT_EQ(w0.dirty_rect.right, 319);
  EXPECT_EQ(w0.dirty_rect.bottom, 239);
  EXPECT_EQ(PixelOf(canvas, 4, 0), 0u);  // nothing composed yet

  // The marks of the first pass are removed again, and whole_area by hand with them. Otherwise the
  // old values could pass for the work of the resize.
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  canvas.whole_area = 0;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  ASSERT_EQ(canvas.width, 640);
  EXPECT_EQ(canvas.allocated_width, 640);
  EXPECT_EQ(canvas.dirty_rect.right, 639);
  EXPECT_EQ(w0.dirty_rect.right, 639);
  // This pixel was still 0 after the first pass, so the resize drew it. The child stands at x 4,
  // which leaves column 3 clear.
  EXPECT_EQ(PixelOf(canvas, 4, 0), 0xFFFF0000u);  // the child, composed again
  EXPECT_EQ(PixelOf(canvas, 3, 0), 0u);
  EXPECT_EQ(PixelOf(canvas, 639, 239), 0u);
}

// A canvas that cannot be made leaves the group with the size of the
// buffer it still has.
TEST_F(CgCommandsTest, ARefusedCanvasSizeKeepsTheOldSize) {
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "grp/").Arg("width", Expr::Int(32)).Arg("height", Expr::Int(24)).Arg("priority", Expr::Int(5));
    // The missing height is taken from the present canvas, which is why the message names Y=24
    // beside the refused 8193.
    Cg(s, "grp/").Arg("width", Expr::Int(8193));
  }));
  EXPECT_EQ(TranscriptCount("X=8193, Y=24"), 1u);
  EXPECT_NE(TakeReport(), "");  // 100010, the built-in text
  const CgRecord& canvas = *Record("W0/grp", FindMode::kGroup);
  // The width must go back to that of the buffer, because pixels are addressed through it. With
  // 8193 over a buffer 32 wide, a row number would lead far outside the memory.
  EXPECT_EQ(canvas.width, 32);
  EXPECT_EQ(canvas.allocated_width, 32);
}

// A group whose canvas cannot be made does not stay in the tree.
TEST_F(CgCommandsTest, AGroupWithoutCanvasIsNotLeftBehind) {
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "big/").Arg("width", Expr::Int(9000)).Arg("height", Expr::Int(2)).Arg("priority", Expr::Int(5));
  }));
  EXPECT_EQ(TranscriptCount("X=9000, Y=2"), 1u);
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(Find("W0/big", FindMode::kGroup), nullptr);
  // The child count is checked as well as the path, so a node left under another name would also
  // be noticed.
  EXPECT_EQ(Find("W0", FindMode::kGroup)->child_count, 0);
}

// An image that failed to load ends the run and leaves a record without
// pixels; every later use of it stays safe.
TEST_F(CgCommandsTest, ACgWhoseImageFailedIsSafeToUse) {
  // The file starts with the BMP signature and ends after four bytes, so it looks like a BMP but
  // has no complete header.
  files_["bad.bmp"] = {'B', 'M', 1, 2};
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("bad.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "after").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
    s.Wait(1);
    CgInfo(s, "a").Arg("pixel", Expr::Int(1)).Arg("px", Expr::Int(0)).Arg("py", Expr::Int(0));
    CgInfo(s, "a", kIntVar2).Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(1));
    s.Cmd(t::kCmdCgInfo)
        .Arg("name", Expr::Str("a"))
        .Arg("result", Expr::Element(kArrayVar, {Expr::Int(0)}))
        .Arg("window_alpha", Expr::Int(0))
        .Arg("px", Expr::Int(0))
        .Arg("py", Expr::Int(0));
    Cg(s, "b").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("mask_cg", Expr::Str("a"));
    Cg(s, "a").Arg("mask_cg", Expr::Str("b")).Arg("x", Expr::Int(5));
  }));
  // The failed load ends the task's turn at the first command, so "after" does not exist yet. The
  // second pass resumes there and runs up to the Wait, and the third runs the queries and the
  // masks.
  Pass();
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(Find("W0/after"), nullptr);
  CgRecord* record = Record("W0/a");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->pixels, nullptr);
  // The report of the failed load is taken away here, so the empty report checked after the next
  // two passes speaks for the later commands alone.
  TakeReport();
  Pass();  // the rest of the first turn
  Pass();
  EXPECT_EQ(TakeReport(), "");
  // Each variable started with 99, so -1 is a real answer: a CG without pixels is treated like a
  // point outside the picture or a box with nothing in it.
  EXPECT_EQ(IntResult(), -1);
  EXPECT_EQ(IntResult(kIntVar2), -1);
  EXPECT_EQ(ReadIntElement(engine(), kArrayVar, 0), -1);
  // The mask had no pixels to work on, yet the rest of the same command was still carried out.
  EXPECT_EQ(record->x, 5);
  // "b" named the CG without pixels as its mask and kept its own pixel unchanged.
  EXPECT_EQ(PixelOf(*Record("W0/b"), 0, 0), 0x00808080u);
}

// Keyword 48: the mask CG's B byte becomes the A byte, also when the CG is
// its own mask (each pixel reads its B byte before its A byte changes, and
// nothing else).
TEST_F(CgCommandsTest, AMaskCgGivesItsBlueAsAlpha) {
  files_["pic.bmp"] = Bmp(Gradient(6, 4));
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "m").Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "a")
        .Arg("file", Expr::Str(""))
        .Arg("priority", Expr::Int(1))
        .Arg("width", Expr::Int(6))
        .Arg("height", Expr::Int(4));
    // Both CGs are 6 x 4 here, as a mask must have the size of its target; the next test shows
    // what happens when it has not.
    Cg(s, "a").Arg("mask_cg", Expr::Str("m"));
    Cg(s, "m").Arg("mask_cg", Expr::Str("m"));
    Cg(s, "a").Arg("mask_cg", Expr::Str("nothing"));  // ignored
  }));
  EXPECT_EQ(TakeReport(), "");
  const CgRecord& a = *Record("W0/a");
  const CgRecord& m = *Record("W0/m");
  EXPECT_EQ(a.has_transparency, 1);
  EXPECT_EQ(m.has_transparency, 1);
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(PixelOf(a, x, 3), static_cast<uint32_t>(x) << 24) << x;
    // At x 5 the expected value is 0x05070305: A takes the 5 of B, and the colour stays. Column 0
    // gets A 0 but keeps its colour 0x070300, so a mask does not turn transparent pixels into
    // 0x00808080 as loading does.
    EXPECT_EQ(PixelOf(m, x, 3), static_cast<uint32_t>(x) << 24 | 0x070300u | static_cast<uint32_t>(x)) << x;
  }
}

TEST_F(CgCommandsTest, AMaskOfAnotherSizeShowsItsBoxAndEndsTheRun) {
  files_["pic.bmp"] = Bmp(Gradient(6, 4));
  // One column less than "a" is enough for the mask to be refused.
  files_["other.bmp"] = Bmp(Gradient(5, 4));
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "m").Arg("file", Expr::Str("other.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "a").Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1)).Arg("mask_cg", Expr::Str("m"));
    Cg(s, "after").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
  }));
  EXPECT_EQ(TranscriptCount("レイヤ画像とマスクレイヤ画像のサイズが異なります。"), 1u);
  EXPECT_TRUE(engine().run.flags.quit);
  EXPECT_EQ(Find("W0/after"), nullptr);  // the task's turn ended
  // "a" stays in the tree, because its picture was loaded before the mask was looked at. Its flag
  // shows that no mask was applied.
  EXPECT_EQ(Record("W0/a")->has_transparency, 0);
}

// --- sharing and deleting ---------------------------------------------------

TEST_F(CgCommandsTest, ASharedRecordLivesUntilItsLastCgIsDeleted) {
  files_["pic.bmp"] = Bmp(Gradient(4, 4));
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1));
    Cg(s, "b").Arg("share", Expr::Str("a")).Arg("priority", Expr::Int(2)).Arg("x", Expr::Int(9));
    s.Wait(1);
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("a"));
    s.Wait(1);
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("b"));
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("b"));  // nothing left: nothing happens
  }));
  Pass();
  // The node pointers are kept because the paths stop working after the deletes. The test still
  // reads the nodes through them, to see that their payload was emptied.
  ObjectNode* a = Find("W0/a");
  ObjectNode* b = Find("W0/b");
  CgRecord* shared = CgRecordOf(a);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(CgRecordOf(b), shared);
  EXPECT_EQ(shared->reference_count, 2);
  EXPECT_EQ(shared->x, 9);  // one record: b's position is a's too
  Pass();
  EXPECT_EQ(Find("W0/a"), nullptr);
  EXPECT_EQ(a->payload.kind, PayloadKind::kNone);
  EXPECT_EQ(CgRecordOf(b), shared);
  // Deleting "a" gives up one of the two references. The record and its pixels must survive for
  // "b", and only the second delete may free them.
  EXPECT_EQ(shared->reference_count, 1);
  EXPECT_EQ(PixelOf(*shared, 3, 3), 0xFF070303u);
  Pass();
  EXPECT_EQ(Find("W0/b"), nullptr);
  EXPECT_EQ(b->payload.kind, PayloadKind::kNone);  // the record went with it
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(CgCommandsTest, DeletingAGroupFreesEveryDescendantAndBlanksItsWindow) {
  ASSERT_TRUE(Load([](B& s) {
    Cg(s, "outer/").Arg("width", Expr::Int(64)).Arg("height", Expr::Int(64)).Arg("priority", Expr::Int(1));
    Cg(s, "outer/inner/").Arg("width", Expr::Int(32)).Arg("height", Expr::Int(32)).Arg("priority", Expr::Int(1));
    Cg(s, "outer/inner/deep/").Arg("width", Expr::Int(8)).Arg("height", Expr::Int(8)).Arg("priority", Expr::Int(1));
    Cg(s, "outer/inner/deep/leaf").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
    Cg(s, "outer/inner/leaf").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(2));
    Cg(s, "outer/leaf").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("capture", Expr::Int(1));
    s.Wait(1);
    s.Cmd(t::kCmdCgDelete).Arg("name", Expr::Str("outer/"));
  }));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  // The order matters: nodes[0] is taken as the outer group and nodes[5] as the capture layer
  // further down.
  const std::vector<std::pair<std::string, FindMode>> paths = {{"W0/outer", FindMode::kGroup},
                                                               {"W0/outer/inner", FindMode::kGroup},
                                                               {"W0/outer/inner/deep", FindMode::kGroup},
                                                               {"W0/outer/inner/deep/leaf", FindMode::kLeaf},
                                                               {"W0/outer/inner/leaf", FindMode::kLeaf},
                                                               {"W0/outer/leaf", FindMode::kLeaf}};
  std::vector<ObjectNode*> nodes;
  for (const auto& [path, mode] : paths) {
    nodes.push_back(Find(path, mode));
    ASSERT_NE(nodes.back(), nullptr) << path;
  }
  ObjectNode* outer = nodes[0];
  // The second window is made to show the group by hand, in the window and in the record, so that
  // the delete has a window to blank.
  engine().windows.windows[1].shown_group = outer;
  CgRecordOf(outer)->window_shown = 1;
  ASSERT_EQ(engine().cg->capture_layer, nodes[5]);
  // With the old marks gone, the rectangle checked at the end can only come from the delete. The
  // group is 64 wide at x 0, so its last column is 63.
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);

  Pass();
  EXPECT_EQ(TakeReport(), "");
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The descendants are checked through pointers taken earlier, since their paths are gone
    // together with the group. Each must have lost its payload and its place in the tree, not only
    // the group itself.
    EXPECT_EQ(nodes[i]->payload.kind, PayloadKind::kNone) << paths[i].first;
    EXPECT_FALSE(nodes[i]->linked) << paths[i].first;
  }
  EXPECT_EQ(Find("W0", FindMode::kGroup)->child_count, 0);
  EXPECT_EQ(engine().windows.windows[1].shown_group, nullptr);
  // Only the window that showed the deleted group is blanked; the main window keeps its own root.
  EXPECT_EQ(engine().windows.windows[0].shown_group, Find("W0", FindMode::kGroup));
  EXPECT_EQ(engine().cg->capture_layer, nullptr);
  // The group's area was given back to the window root.
  EXPECT_EQ(Record("W0", FindMode::kGroup)->dirty_rect.right, 63);
}

// --- failures ---------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::function<void(B&)> script;
  const char* report;   // empty: no report
  const char* missing;  // a CG that must not be in the tree afterwards
};
class CgFailureTest : public CgCommandsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CgFailureTest, ReportsAndLeavesNoHalfMadeCg) {
  const FailureCase& c = GetParam();
  files_["pic.bmp"] = Bmp(Gradient(4, 4));
  ASSERT_TRUE(Run([&](B& s) {
    // The group is made first because some cases use it, and it has a size so that it succeeds by
    // itself. The case's script then stands between it and "after", which must never be reached.
    Cg(s, "grp/").Arg("width", Expr::Int(8)).Arg("height", Expr::Int(8)).Arg("priority", Expr::Int(1));
    c.script(s);
    Cg(s, "after").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
  }));
  if (std::string_view(c.report).empty()) {
    // A case may end the turn without any report, so silence is checked here and the missing
    // "after" below still proves that the command failed.
    EXPECT_EQ(TakeReport(), "");
  } else {
    EXPECT_EQ(TranscriptCount(c.report), 1u) << ::testing::PrintToString(fixture_.transcript());
  }
  EXPECT_EQ(Find("W0/after"), nullptr);  // the command ended the task's turn
  EXPECT_EQ(Find(c.missing), nullptr);
  // Both modes are searched because a case may fail on a leaf or on a group. Cases that leave no
  // particular CG to check name one that no script makes, such as "W0/none".
  EXPECT_EQ(Find(c.missing, FindMode::kGroup), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CgFailureTest,
    ::testing::Values(
        FailureCase{"MissingCgWithoutFile", [](B& s) { Cg(s, "x").Arg("opacity", Expr::Int(1)); }, "#101230 CG W0/x",
                    "W0/x"},
        FailureCase{"SharedCgMissing",
                    [](B& s) { Cg(s, "x").Arg("share", Expr::Str("nothing")).Arg("priority", Expr::Int(1)); },
                    "#101250 CG W0/nothing", "W0/x"},
        FailureCase{"SharingItself",
                    [](B& s) { Cg(s, "x").Arg("share", Expr::Str("x")).Arg("priority", Expr::Int(1)); },
                    "#101250 CG W0/x", "W0/x"},
        // Left open by the command: no message, but no node without record.
        FailureCase{"SharingAnEmptyName",
                    [](B& s) { Cg(s, "x").Arg("share", Expr::Str("")).Arg("priority", Expr::Int(1)); }, "", "W0/x"},
        FailureCase{"FileForANewGroup",
                    [](B& s) { Cg(s, "g2/").Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1)); },
                    "#101280 CG", "W0/g2"},
        FailureCase{"FileForAGroup", [](B& s) { Cg(s, "grp/").Arg("file", Expr::Str("pic.bmp")); }, "#101280 CG",
                    "W0/grp/x"},
        FailureCase{
            "CanvasWithoutHeight",
            [](B& s) {
              // A new leaf has no earlier canvas to supply the height, so a width alone is
              // refused, while an existing group may be resized with one of the two.
              Cg(s, "x").Arg("file", Expr::Str("pic.bmp")).Arg("priority", Expr::Int(1)).Arg("width", Expr::Int(8));
            },
            "#100243 CG", "W0/none"},
        FailureCase{"PixelQueryWithOnePoint",
                    [](B& s) { CgInfo(s, "grp/").Arg("pixel", Expr::Int(1)).Arg("px", Expr::Int(0)); },
                    "#101295 CGINFO pixel", "W0/none"},
        FailureCase{"SpaceInAPath", [](B& s) { Cg(s, "a/b c").Arg("file", Expr::Str("")); }, "100242", "W0/a/b c"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(CgCommandsTest, WithItsSwitchOffAMissingCgIsNoError) {
  ASSERT_TRUE(Run([](B& s) {
    // This is the "MissingCgWithoutFile" case with the switch set to 0: the command does nothing,
    // the turn goes on, and "after" is made.
    s.Cmd(t::kCmdCommandSwitches).Arg("cmd1", Expr::Int(0));
    Cg(s, "x").Arg("opacity", Expr::Int(1));
    Cg(s, "after").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Find("W0/x"), nullptr);
  EXPECT_NE(Find("W0/after"), nullptr);
}

// --- queries ----------------------------------------------------------------

TEST_F(CgCommandsTest, QueriesOfAMissingCgYieldNothing) {
  ASSERT_TRUE(Run([](B& s) {
    CgInfo(s, "none").Arg("width", Expr::Int(1));
    CgInfo(s, "none", kTextVar).Arg("mask", Expr::Int(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  // The results are overwritten with 0 and an empty text; had the query left them alone, 99 and
  // "old" would still be there.
  EXPECT_EQ(IntResult(), 0);
  EXPECT_EQ(TextResult(), "");
}

struct QueryCase {
  const char* name;
  std::function<void(t::InstructionBuilder&)> keywords;
  int64_t expected;
};
class CgQueryTest : public CgCommandsTest, public ::testing::WithParamInterface<QueryCase> {};

// The CG "W0/pic" is a 4 x 3 image at 10, 20: opaque white but for a
// transparent pixel at 3, 2 and a half-transparent red one at 1, 1. The
// main window's cursor is at 12, 20, over the CG's pixel 2, 0.
TEST_P(CgQueryTest, Answers) {
  const QueryCase& c = GetParam();
  t::ImagePixels image(4, 3, 255, 255, 255);
  image.Set(3, 2, 0, 0, 0, 0);
  // A is 100 and R is 200, so the pixel reads as 0x64C80000 with its alpha and as 0xC80000
  // without.
  image.Set(1, 1, 0, 0, 200, 100);
  files_["pic.bmp"] = Bmp(image, 32);
  ASSERT_TRUE(Load([&](B& s) {
    Cg(s, "pic")
        .Arg("file", Expr::Str("pic.bmp"))
        .Arg("priority", Expr::Int(3))
        .Arg("x", Expr::Int(10))
        .Arg("y", Expr::Int(20));
    // The instruction is kept in a variable because the case's function takes it by reference and
    // cannot bind to a temporary.
    auto info = CgInfo(s, "pic");
    c.keywords(info);
  }));
  // The cursor is set after Load and before the pass that runs the query. Window points are turned
  // into CG points by subtracting 10, 20: the cursor gives 2, 0, point 13, 22 gives the
  // transparent 3, 2, and 14, 22 gives column 4, just outside the 4 wide picture.
  engine().windows.windows[0].cursor_x = 12;
  engine().windows.windows[0].cursor_y = 20;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(IntResult(), c.expected);
}

// Queries are answered in a fixed order, not as written: width wins over height though it comes
// second. For alpha_box, px picks the edge and py is a limit that alpha must exceed. With 254 the
// opaque white still counts and the right edge is 3; with 255 nothing is above it and the answer
// is -1. "pixel" takes points of the CG itself, the window queries take points of the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, CgQueryTest,
    ::testing::Values(
        QueryCase{"Exists", [](I& i) { i.Arg("exists", Expr::Int(1)).Arg("width", Expr::Int(1)); }, 1},
        QueryCase{"WidthBeforeHeight", [](I& i) { i.Arg("height", Expr::Int(1)).Arg("width", Expr::Int(1)); }, 4},
        QueryCase{"Priority", [](I& i) { i.Arg("priority", Expr::Int(1)); }, 3},
        QueryCase{"Y", [](I& i) { i.Arg("y", Expr::Int(1)); }, 20}, QueryCase{"NoQuery", [](I&) {}, 0},
        QueryCase{"GroupQueryOnALeafGoesOn",
                  [](I& i) { i.Arg("child_count", Expr::Int(1)).Arg("user2", Expr::Int(0)); }, 0},
        QueryCase{"WindowAlphaOnWhite", [](I& i) { i.Arg("window_alpha", Expr::Int(0)); }, 255},
        // Opaque white reads as -1, like a point outside.
        QueryCase{"WindowArgbOnWhite", [](I& i) { i.Arg("window_argb", Expr::Int(0)); }, -1},
        QueryCase{"WindowColourOnWhite", [](I& i) { i.Arg("window_colour", Expr::Int(0)); }, 0xFFFFFF},
        QueryCase{"WindowArgbAtAPoint",
                  [](I& i) { i.Arg("window_argb", Expr::Int(0)).Arg("px", Expr::Int(11)).Arg("py", Expr::Int(21)); },
                  0x64C80000},
        QueryCase{"WindowAlphaTransparent",
                  [](I& i) { i.Arg("window_alpha", Expr::Int(0)).Arg("px", Expr::Int(13)).Arg("py", Expr::Int(22)); },
                  0},
        QueryCase{"WindowPointOutsideTheCg",
                  [](I& i) { i.Arg("window_alpha", Expr::Int(0)).Arg("px", Expr::Int(14)).Arg("py", Expr::Int(22)); },
                  -1},
        QueryCase{"WindowPointOutsideTheWindow",
                  [](I& i) { i.Arg("window_alpha", Expr::Int(7)).Arg("px", Expr::Int(640)).Arg("py", Expr::Int(22)); },
                  -1},
        QueryCase{"OwnPixel",
                  [](I& i) { i.Arg("pixel", Expr::Int(1)).Arg("px", Expr::Int(1)).Arg("py", Expr::Int(1)); }, 0xC80000},
        QueryCase{"OwnPixelOutside",
                  [](I& i) { i.Arg("pixel", Expr::Int(1)).Arg("px", Expr::Int(4)).Arg("py", Expr::Int(0)); }, -1},
        QueryCase{"AlphaBoxBottom",
                  [](I& i) { i.Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(2)).Arg("py", Expr::Int(100)); }, 2},
        QueryCase{"AlphaBoxLeft",
                  [](I& i) { i.Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(3)).Arg("py", Expr::Int(100)); }, 0},
        QueryCase{"AlphaBoxRightOfOpaque",
                  [](I& i) { i.Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(4)).Arg("py", Expr::Int(254)); }, 3},
        QueryCase{"AlphaBoxOtherEdge",
                  [](I& i) { i.Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(9)).Arg("py", Expr::Int(0)); }, 0},
        QueryCase{"AlphaBoxNothingAbove",
                  [](I& i) { i.Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(1)).Arg("py", Expr::Int(255)); },
                  -1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(CgCommandsTest, AFullyTransparentImageHasNoAlphaBox) {
  ASSERT_TRUE(Run([](B& s) {
    Cg(s, "a").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1));
    // The limit is 0, the lowest useful one, but the single pixel has A 0 and is not above it, so
    // there is still no box.
    CgInfo(s, "a").Arg("alpha_box", Expr::Int(1)).Arg("px", Expr::Int(1)).Arg("py", Expr::Int(0));
  }));
  EXPECT_EQ(IntResult(), -1);
}

// Children count from the highest priority as 1: "top" is 1, the group
// "mid" 2, "low" 3.
TEST_F(CgCommandsTest, GroupQueriesNumberChildrenFromTheTop) {
  // Both user values must match where both are given: "top" and "low" have user2 5, but "top" has
  // user1 1, so asking for user1 0 finds "low" as 3. With child 2 the search passes over "top" and
  // also ends at 3. Without any value to look for the answer is 0, and without a match it is -1.
  const std::vector<std::pair<std::function<void(I&)>, int64_t>> cases = {
      {[](I& i) { i.Arg("find_child", Expr::Int(1)).Arg("user2", Expr::Int(5)); }, 1},
      {[](I& i) { i.Arg("find_child", Expr::Int(1)).Arg("user2", Expr::Int(5)).Arg("child", Expr::Int(2)); }, 3},
      {[](I& i) { i.Arg("find_child", Expr::Int(1)).Arg("user2", Expr::Int(9)); }, -1},
      {[](I& i) { i.Arg("find_child", Expr::Int(1)).Arg("user1", Expr::Int(0)).Arg("user2", Expr::Int(5)); }, 3},
      {[](I& i) { i.Arg("find_child", Expr::Int(1)); }, 0},
      {[](I& i) { i.Arg("child_count", Expr::Int(1)); }, 3},
      {[](I& i) { i.Arg("child_is_group", Expr::Int(1)).Arg("child", Expr::Int(2)); }, 1},
      {[](I& i) { i.Arg("child_is_group", Expr::Int(1)).Arg("child", Expr::Int(3)); }, 0},
      // Out of range: the next keyword of the list answers.
      {[](I& i) { i.Arg("child_is_group", Expr::Int(1)).Arg("child", Expr::Int(4)).Arg("user2", Expr::Int(7)); }, 7},
  };
  ASSERT_TRUE(Run([&](B& s) {
    // The group's own user2 is 7, which the last case gets back when child 4 is out of range and
    // the next keyword answers instead.
    Cg(s, "g/")
        .Arg("width", Expr::Int(8))
        .Arg("height", Expr::Int(8))
        .Arg("priority", Expr::Int(1))
        .Arg("user2", Expr::Int(7));
    Cg(s, "g/low").Arg("file", Expr::Str("")).Arg("priority", Expr::Int(1)).Arg("user2", Expr::Int(5));
    Cg(s, "g/mid/").Arg("width", Expr::Int(8)).Arg("height", Expr::Int(8)).Arg("priority", Expr::Int(2));
    Cg(s, "g/top")
        .Arg("file", Expr::Str(""))
        .Arg("priority", Expr::Int(3))
        .Arg("user2", Expr::Int(5))
        .Arg("user1", Expr::Int(1));
    // All cases run in one script, and case n writes to element n of the array. The array has 16
    // elements, so the table may not grow beyond that without a larger one.
    for (size_t n = 0; n < cases.size(); ++n) {
      auto info = s.Cmd(t::kCmdCgInfo)
                      .Arg("name", Expr::Str("g/"))
                      .Arg("result", Expr::Element(kArrayVar, {Expr::Int(static_cast<int64_t>(n))}));
      cases[n].first(info);
    }
    // The name comes back as the bare "mid", without the path and without the slash that marks a
    // group in a command.
    CgInfo(s, "g/", kTextVar).Arg("child_name", Expr::Int(1)).Arg("child", Expr::Int(2));
  }));
  EXPECT_EQ(TakeReport(), "");
  for (size_t n = 0; n < cases.size(); ++n) {
    // The elements start as 99, which no case expects, so a query that wrote nothing fails under
    // its own case number.
    EXPECT_EQ(ReadIntElement(engine(), kArrayVar, static_cast<int64_t>(n)), cases[n].second) << "case " << n;
  }
  EXPECT_EQ(TextResult(), "mid");
}

}  // namespace
}  // namespace qv
