// CGEDIT's rotations and distortions run as compiled scripts: where the
// turned picture lands (the source, a new destination, a destination of the
// same size, the source named as its own destination), which pixels it
// reads, the has-transparency flag it leaves, and the distortion effects
// reaching their CGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "cg/rotate_kernels.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

const auto I = [](int64_t value) { return Expr::Int(value); };

// Opaque, never zero, and telling its place: B = x + 1, G = y + 1.
uint32_t Labelled(int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>((y + 1) << 8 | (x + 1)); }

class CgEditDistortTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once and then idles.
  bool Load(const std::function<void(B&)>& body) {
    B s;
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    t::GameData game;
    game.messages = {{900050, "#900050"}};
    game.scripts.push_back({"start.txt", 0, s.Build()});
    WindowRecord& window = engine().windows.windows[0];
    window.width = 64;
    window.height = 64;
    window.visible = 1;
    return LoadGame(game) && AttachLayerRootRecords(engine());
  }

  CgRecord& Layer(const std::string& name, int32_t width, int32_t height,
                  const std::function<uint32_t(int32_t, int32_t)>& pixel = Labelled) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/" + name, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) Put(*record, x, y, pixel(x, y));
    return *record;
  }
  CgRecord* Record(const std::string& name) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0/" + name, FindMode::kLeaf));
  }
  static uint32_t PixelOf(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.own_buffer.get() + (static_cast<size_t>(y) * record.width + x) * 4, 4);
    return value;
  }
  static void Put(CgRecord& record, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(record.own_buffer.get() + (static_cast<size_t>(y) * record.width + x) * 4, &value, 4);
  }
  static std::vector<uint32_t> Pixels(const CgRecord& record) {
    std::vector<uint32_t> pixels(static_cast<size_t>(record.width) * record.height);
    std::memcpy(pixels.data(), record.own_buffer.get(), pixels.size() * 4);
    return pixels;
  }
  std::string Transcript() { return ::testing::PrintToString(fixture_.transcript()); }
};

t::InstructionBuilder Edit(B& s, std::string_view source) {
  return s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str(source));
}

// --- rotation ----------------------------------------------------------------------

// A 4 x 2 CG turned a quarter counter-clockwise in its own canvas, by every
// method, into itself: the right column becomes the top row, the margins
// are transparent and the CG is marked as having transparency.
TEST_F(CgEditDistortTest, QuarterTurnOfFourByTwoInPlace) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "nearest").Arg("rotate", I(1)).Arg("p1", I(90));
    Edit(s, "span").Arg("rotate", I(2)).Arg("p1", I(-270));
    Edit(s, "smooth").Arg("rotate_smooth", I(1)).Arg("p1", I(450));
  }));
  for (const char* name : {"nearest", "span", "smooth"}) Layer(name, 4, 2);
  Pass();
  const std::vector<uint32_t> expected = {0, Labelled(3, 0), Labelled(3, 1), 0,  //
                                          0, Labelled(2, 0), Labelled(2, 1), 0};
  for (const char* name : {"nearest", "span", "smooth"}) {
    const CgRecord& record = *Record(name);
    ASSERT_EQ(record.width, 4) << name;
    ASSERT_EQ(record.height, 2) << name;
    EXPECT_EQ(Pixels(record), expected) << name;
    EXPECT_EQ(record.has_transparency, 1) << name;
  }
  EXPECT_TRUE(fixture_.transcript().empty()) << Transcript();
}

// A half turn into a new destination mirrors both axes with no fill and
// hands on the source's flag; the source stays as it was. Method 13 draws
// nothing: its destination gets a transparent canvas of the source's size.
TEST_F(CgEditDistortTest, HalfTurnAndTheMethodThatDrawsNothingIntoNewDestinations) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", Expr::Str("half")).Arg("rotate", I(1)).Arg("p1", I(180));
    Edit(s, "src").Arg("dest1", Expr::Str("blank")).Arg("rotate", I(3)).Arg("p1", I(45));
  }));
  CgRecord& source = Layer("src", 5, 3);
  source.has_transparency = 0;
  Pass();
  const CgRecord& half = *Record("half");
  ASSERT_EQ(half.width, 5);
  ASSERT_EQ(half.height, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelOf(half, x, y), Labelled(4 - x, 2 - y));
  EXPECT_EQ(half.has_transparency, 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelOf(source, x, y), Labelled(x, y));
  const CgRecord& blank = *Record("blank");
  ASSERT_EQ(blank.width, 5);
  EXPECT_EQ(Pixels(blank), std::vector<uint32_t>(15, 0));
  EXPECT_EQ(blank.has_transparency, 1);
}

// Into a destination of the source's size the turn is drawn where it is:
// method 12 leaves the pixels no source pixel reaches, and the
// destination's toned copy of its old picture is dropped.
TEST_F(CgEditDistortTest, SameSizeDestinationKeepsWhatTheSpanKernelLeaves) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "src").Arg("dest1", Expr::Str("dst")).Arg("rotate", I(2)).Arg("p1", I(45)); }));
  Layer("src", 9, 9);
  CgRecord& destination = Layer("dst", 9, 9, [](int32_t, int32_t) { return 0x11223344u; });
  destination.filtered_copy = AllocatePixelBuffer(9, 9);
  destination.pixels = destination.filtered_copy.get();
  const uint8_t* const kept_buffer = destination.own_buffer.get();
  Pass();
  EXPECT_EQ(destination.own_buffer.get(), kept_buffer);
  EXPECT_EQ(destination.filtered_copy, nullptr);
  EXPECT_EQ(destination.pixels, kept_buffer);
  EXPECT_EQ(PixelOf(destination, 0, 0), 0x11223344u);  // a corner the turned square leaves
  EXPECT_EQ(PixelOf(destination, 4, 4), Labelled(4, 4));  // the centre stays
}

// The source named as its own destination, or a CG sharing its record, is
// turned from its untouched pixels: the same as turning a copy.
TEST_F(CgEditDistortTest, TurningIntoItsOwnSourceReadsTheUntouchedPicture) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "self").Arg("dest1", Expr::Str("self")).Arg("rotate", I(2)).Arg("p1", I(30));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("twin")).Arg("share", Expr::Str("shared")).Arg("priority", I(1));
    Edit(s, "shared").Arg("dest1", Expr::Str("twin")).Arg("rotate_smooth", I(1)).Arg("p1", I(-30));
  }));
  Layer("self", 12, 7);
  Layer("shared", 12, 7);
  Pass();
  const std::vector<uint32_t> picture = [] {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 12; ++x) pixels.push_back(Labelled(x, y));
    return pixels;
  }();
  const ByteFillRoutine fill = engine().render.primitives.byte_fill;
  std::vector<uint32_t> span = picture, smooth = picture;
  RotateNearestSpan(reinterpret_cast<uint8_t*>(span.data()), reinterpret_cast<const uint8_t*>(picture.data()), 12, 7,
                    12, 7, 30, fill);
  RotateBilinear(reinterpret_cast<uint8_t*>(smooth.data()), reinterpret_cast<const uint8_t*>(picture.data()), 12, 7,
                 12, 7, -30, fill);
  EXPECT_EQ(Pixels(*Record("self")), span);
  EXPECT_EQ(Pixels(*Record("twin")), smooth);
  EXPECT_EQ(Record("twin"), Record("shared"));
}

// A CG shown through a toned copy is turned from its own pixels.
TEST_F(CgEditDistortTest, RotationReadsTheOwnPixelsNotTheTonedCopy) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "src").Arg("rotate", I(1)).Arg("p1", I(180)); }));
  CgRecord& source = Layer("src", 3, 2);
  source.filtered_copy = AllocatePixelBuffer(3, 2);  // zero: the "toned" picture
  source.pixels = source.filtered_copy.get();
  Pass();
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(source, x, y), Labelled(2 - x, 1 - y));
  EXPECT_EQ(source.filtered_copy, nullptr);
}

// --- distortions ------------------------------------------------------------------

// Each distortion runs through the command and lands in its CG: a mirror of
// a rectangle, a wave of amplitude 0, mosaic blocks anchored at the centre,
// a swirl that keeps its distance map, and scatter permuting colours.
TEST_F(CgEditDistortTest, DistortionsReachTheirCgs) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", Expr::Str("mirror")).Arg("mirror", I(1)).Arg("left", I(2)).Arg("right", I(4));
    Edit(s, "src").Arg("dest1", Expr::Str("flip")).Arg("flip", I(1));
    Edit(s, "src").Arg("dest1", Expr::Str("wave")).Arg("wave", I(1)).Arg("p1", I(0)).Arg("p2", I(33));
    Edit(s, "src").Arg("dest1", Expr::Str("mosaic")).Arg("mosaic", I(1)).Arg("p1", I(4));
    Edit(s, "src").Arg("dest1", Expr::Str("swirl")).Arg("swirl", I(1)).Arg("p1", I(900));
    Edit(s, "src").Arg("scatter", I(1)).Arg("p1", I(6));
  }));
  CgRecord& source = Layer("src", 10, 6);
  Pass();
  EXPECT_TRUE(fixture_.transcript().empty()) << Transcript();
  const CgRecord& mirror = *Record("mirror");
  ASSERT_EQ(mirror.width, 3);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(mirror, x, 5), Labelled(7 - x, 5));
  EXPECT_EQ(PixelOf(*Record("flip"), 3, 0), Labelled(3, 5));
  const CgRecord& wave = *Record("wave");
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(PixelOf(wave, x, y), Labelled(x, y));
  // Block columns 1, 4, 4, 1 wide: column 1's block holds columns 1 to 4.
  const CgRecord& mosaic = *Record("mosaic");
  EXPECT_EQ(PixelOf(mosaic, 0, 0) & 0xFF, 1u);
  EXPECT_EQ(PixelOf(mosaic, 1, 0) & 0xFF, (2u + 3 + 4 + 5) / 4);
  EXPECT_EQ(PixelOf(mosaic, 4, 0) & 0xFF, (2u + 3 + 4 + 5) / 4);
  EXPECT_EQ(PixelOf(mosaic, 9, 0) & 0xFF, 10u);
  EXPECT_EQ(engine().cg->swirl_cache.width, 10);
  EXPECT_EQ(engine().cg->swirl_cache.height, 6);
  const std::vector<uint32_t> after = Pixels(source);
  std::multiset<uint32_t> scattered(after.begin(), after.end()), original;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) original.insert(Labelled(x, y));
  EXPECT_EQ(scattered, original);
}

}  // namespace
}  // namespace qv
