// CGEDIT (2) run as compiled scripts: the row table's checks and messages,
// where results land (the source, a destination, a shared record), the
// rectangle's clamps, the copies and the exchange with their invalidation,
// and a composed window checked against pixels computed here from the
// effects' formulas.
#include "cg/cg_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cg/cg_apply_effect.h"
#include "cg/cg_edit_rows.h"
#include "cg/cg_record.h"
#include "engine/frame_loop.h"
#include "script/variables.h"
#include "tests/cg/layer_fixture.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr uint16_t kRanVar = 1000;  // set by the instruction after the one tested

// Opaque B = 10 x + 3, G = 20 y + 5, R = 7 x + 11 y.
uint32_t PatternPixel(int32_t x, int32_t y) {
  return 0xFF000000u | (static_cast<uint32_t>(7 * x + 11 * y) & 0xFF) << 16 |
         (static_cast<uint32_t>(20 * y + 5) & 0xFF) << 8 | (static_cast<uint32_t>(10 * x + 3) & 0xFF);
}

uint8_t Channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }
uint32_t WithChannels(uint32_t pixel, const std::function<int(int)>& colour) {
  uint32_t out = pixel & 0xFF000000u;
  for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(std::clamp(colour(c), 0, 255)) << (8 * c);
  return out;
}

class CgEditTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once, sets variable 1000
  // to 1, and then idles. Nothing runs yet.
  bool Load(const std::function<void(B&)>& body) {
    t::GameData game = RunOnceGame(body, kRanVar);
    game.messages = {{101000, "#101000 %s %s %d %d %d"}, {101281, "#101281 %s %s"}, {101282, "#101282 %s %s"},
                     {101283, "#101283 %s %s"},          {101284, "#101284 %s %s"}, {101291, "#101291 %s %s"},
                     {101296, "#101296 %s %s"},          {101297, "#101297 %s %s"}, {101298, "#101298 %s %s"},
                     {900050, "#900050"},                {100242, "#100242 %s"}};
    WindowRecord& window = engine().windows.windows[0];
    window.width = 640;
    window.height = 480;
    window.visible = 1;
    if (!LoadGame(game)) return false;
    return AttachLayerRootRecords(engine());
  }
  bool Run(const std::function<void(B&)>& body) {
    if (!Load(body)) return false;
    Pass();
    return true;
  }
  bool Ran() { return ReadIntElement(engine(), kRanVar, 0) == 1; }

  // A leaf under W0 with the pattern's pixels (or `fill` in every pixel).
  CgRecord& Layer(const std::string& name, int32_t width, int32_t height, int64_t x = 0, int64_t y = 0,
                  std::optional<uint32_t> fill = std::nullopt) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/" + name, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int32_t py = 0; py < height; ++py) {
      for (int32_t px = 0; px < width; ++px) Put(*record, px, py, fill.value_or(PatternPixel(px, py)));
    }
    record->x = x;
    record->y = y;
    return *record;
  }
  ObjectNode* Node(const std::string& name, FindMode mode = FindMode::kLeaf) {
    return FindObjectByPath(engine().core.objects.cg.root(), "W0/" + name, mode);
  }
  CgRecord* Record(const std::string& name) { return CgRecordOf(Node(name)); }
  CgRecord& W0() { return *CgRecordOf(engine().windows.windows[0].shown_group); }

  static uint32_t PixelOf(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.pixels + (static_cast<size_t>(y) * record.width + x) * 4, 4);
    return value;
  }
  static void Put(CgRecord& record, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(record.pixels + (static_cast<size_t>(y) * record.width + x) * 4, &value, 4);
  }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string Transcript() {
    std::string all;
    for (const std::string& line : fixture_.transcript()) all += line + "\n";
    return all;
  }
};

t::InstructionBuilder Edit(B& s, std::string_view source) {
  return s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str(source));
}

// --- the check table and its messages --------------------------------------

struct CheckCase {
  const char* name;
  std::function<void(t::InstructionBuilder&)> keywords;
  const char* message;  // in the transcript; "" for none
  bool runs_on;         // the instruction after it runs in the same pass
};

class CgEditCheckTest : public CgEditTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CgEditCheckTest, ReportsOrRuns) {
  const CheckCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    auto edit = Edit(s, "src");
    c.keywords(edit);
  }));
  Layer("src", 8, 6);
  Pass();
  if (c.message[0] != '\0') {
    EXPECT_EQ(TranscriptCount(c.message), 1u) << Transcript();
  } else {
    EXPECT_EQ(fixture_.transcript().size(), 0u) << Transcript();
  }
  EXPECT_EQ(Ran(), c.runs_on);
}

using IB = t::InstructionBuilder;
const auto I = [](int64_t value) { return Expr::Int(value); };

INSTANTIATE_TEST_SUITE_P(
    Rows, CgEditCheckTest,
    ::testing::Values(
        // p1 is checked unsigned and shown whole.
        CheckCase{"BrightnessMinusOne", [](IB& e) { e.Arg("brightness", I(1)).Arg("p1", I(-1)); },
                  "#101000 CGEDIT p1 -1 0 256", false},
        CheckCase{"BrightnessHighBitsIgnored",
                  [](IB& e) { e.Arg("dest1", Expr::Str("d")).Arg("brightness", I(1)).Arg("p1", I(0x100000080)); },
                  "", true},
        CheckCase{"ToneAboveColour", [](IB& e) { e.Arg("tone", I(1)).Arg("p1", I(0x1000000)); },
                  "#101000 CGEDIT p1 16777216 0 16777215", false},
        CheckCase{"TrimEdges", [](IB& e) { e.Arg("trim", I(1)).Arg("p1", I(16)); }, "#101000 CGEDIT p1 16 0 15",
                  false},
        CheckCase{"TargetWidth8193",
                  [](IB& e) { e.Arg("resize_nearest", I(1)).Arg("target_width", I(8193)).Arg("target_height", I(9)); },
                  "#101000 CGEDIT target_width 8193 1 8192", false},
        CheckCase{"TargetHeightMissing", [](IB& e) { e.Arg("resize_bilinear", I(1)).Arg("target_width", I(9)); },
                  "#101000 CGEDIT target_height 0 1 8192", false},
        // 42949674 x 100 wraps to 104 in 32 bits, which would pass.
        CheckCase{"TargetWidthBeyond32Bits",
                  [](IB& e) {
                    e.Arg("resize_super", I(1)).Arg("target_width", I(42949674)).Arg("target_height", I(9));
                  },
                  "#101000 CGEDIT target_width 42949674 1 8192", false},
        CheckCase{"TargetInHundredths",
                  [](IB& e) {
                    e.Arg("resize_nearest", I(1)).Arg("target_width100", I(99)).Arg("target_height", I(9));
                  },
                  "#101000 CGEDIT target_width 0 1 8192", false},
        CheckCase{"ResizeWinsOverBlur",
                  [](IB& e) { e.Arg("blur", I(1)).Arg("resize_nearest", I(1)).Arg("target_width", I(0)); },
                  "#101000 CGEDIT target_width 0 1 8192", false},
        CheckCase{"RotateWithRect", [](IB& e) { e.Arg("rotate", I(1)).Arg("left", I(0)); },
                  "#101282 CGEDIT rotate", false},
        CheckCase{"SmoothRotateWithRect", [](IB& e) { e.Arg("rotate_smooth", I(1)).Arg("bottom", I(2)); },
                  "#101282 CGEDIT rotate_smooth", false},
        CheckCase{"MosaicP1BeforeRect", [](IB& e) { e.Arg("mosaic", I(1)).Arg("p1", I(257)).Arg("top", I(1)); },
                  "#101000 CGEDIT p1 257 0 256", false},
        CheckCase{"MosaicWithRect", [](IB& e) { e.Arg("mosaic", I(1)).Arg("p1", I(4)).Arg("top", I(1)); },
                  "#101283 CGEDIT mosaic", false},
        CheckCase{"ScatterWithRect", [](IB& e) { e.Arg("scatter", I(1)).Arg("right", I(3)); },
                  "#101284 CGEDIT scatter", false},
        CheckCase{"SwapWithRect",
                  [](IB& e) { e.Arg("swap", I(1)).Arg("dest1", Expr::Str("b")).Arg("right", I(3)); },
                  "#101281 CGEDIT swap", false},
        CheckCase{"SwapWithoutDestination", [](IB& e) { e.Arg("swap_all", I(1)); }, "#101297 CGEDIT swap_all",
                  false},
        CheckCase{"CopyWithoutDestination", [](IB& e) { e.Arg("copy", I(1)); }, "#101296 CGEDIT copy", false},
        CheckCase{"CopyAttributesWithoutDestination", [](IB& e) { e.Arg("copy_attributes", I(1)); },
                  "#101296 CGEDIT copy_attributes", false},
        CheckCase{"BlitWithoutDestination", [](IB& e) { e.Arg("blit", I(1)); }, "#101298 CGEDIT blit", false},
        CheckCase{"EqualMaskWithoutDestination", [](IB& e) { e.Arg("equal_mask", I(1)); },
                  "#101298 CGEDIT equal_mask", false},
        CheckCase{"NothingWithoutDestination", [](IB& e) { e.Arg("blit_none", I(1)); },
                  "#101298 CGEDIT blit_none", false},
        CheckCase{"NothingWithDestination", [](IB& e) { e.Arg("blit_none", I(1)).Arg("dest1", Expr::Str("d")); },
                  "", true},
        CheckCase{"DestinationIsAGroup", [](IB& e) { e.Arg("negative", I(1)).Arg("dest1", Expr::Str("grp/")); },
                  "#101291 CGEDIT W0/grp", false},
        // Text without a text fails without a word.
        CheckCase{"TextWithoutText", [](IB& e) { e.Arg("draw_text", I(1)); }, "", false},
        CheckCase{"NoOperation", [](IB& e) { e.Arg("p1", I(5)); }, "", true},
        CheckCase{"RotateRuns", [](IB& e) { e.Arg("rotate", I(1)).Arg("p1", I(90)); }, "", true},
        CheckCase{"FlipRuns", [](IB& e) { e.Arg("flip", I(1)).Arg("p1", I(1)); }, "", true},
        // The font slot and the text go on down the table, to the row after
        // them.
        CheckCase{"FontSlotThenBlit",
                  [](IB& e) { e.Arg("font_slot", I(1)).Arg("blit", I(1)).Arg("dest1", Expr::Str("d")); }, "", true},
        CheckCase{"TextDrawn", [](IB& e) { e.Arg("draw_text", I(1)).Arg("text", Expr::Str("a")); }, "", true},
        CheckCase{"TextThenTrim",
                  [](IB& e) { e.Arg("draw_text", I(1)).Arg("text", Expr::Str("a")).Arg("trim", I(1)); }, "", true},
        // Operations between CGs and on the canvas run on.
        CheckCase{"BlitIntoANewDestination", [](IB& e) { e.Arg("blit", I(1)).Arg("dest1", Expr::Str("d")); }, "",
                  true},
        CheckCase{"Trim", [](IB& e) { e.Arg("trim", I(1)).Arg("p1", I(15)); }, "", true},
        CheckCase{"Canvas", [](IB& e) { e.Arg("expand", I(1)); }, "", true},
        CheckCase{"GpuPasteWithoutADevice", [](IB& e) { e.Arg("gpu_paste", I(1)).Arg("dest1", Expr::Str("d")); },
                  "", true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// --- the rectangles ----------------------------------------------------------

// The pixel rectangle and its hundredths on a 10 x 8 source: clamped into
// it unless a geometry operation takes them as given; hundredths and
// target sizes from pixels are computed in 64 bits.
TEST(EditRectsTest, AreClampedOrPassedOnAsGiven) {
  EditRectKeywords given;
  const auto set = [&](int keyword, int32_t value) { given.values[static_cast<size_t>(keyword - kEditLeft)] = value; };
  set(kEditLeft, -4);
  set(kEditLeft + 2, 30);
  set(kEditLeft100 + 1, 2000);  // top in hundredths
  set(kEditTargetWidth, 42949674);
  set(kEditTargetHeight100, 250);

  const EditRects clamped = BuildEditRects(given, 10, 8, true);
  EXPECT_EQ((std::array<int32_t, 4>{clamped.left, clamped.top, clamped.right, clamped.bottom}),
            (std::array<int32_t, 4>{0, 0, 9, 7}));
  EXPECT_EQ((std::array<int64_t, 4>{clamped.left100, clamped.top100, clamped.right100, clamped.bottom100}),
            (std::array<int64_t, 4>{0, 700, 900, 700}));
  EXPECT_EQ(clamped.target_width100, 4294967400);
  EXPECT_EQ(clamped.target_height100, 250);

  const EditRects as_given = BuildEditRects(given, 10, 8, false);
  EXPECT_EQ((std::array<int32_t, 4>{as_given.left, as_given.top, as_given.right, as_given.bottom}),
            (std::array<int32_t, 4>{-4, 0, 30, 7}));
  EXPECT_EQ((std::array<int64_t, 4>{as_given.left100, as_given.top100, as_given.right100, as_given.bottom100}),
            (std::array<int64_t, 4>{-400, 2000, 3000, 700}));
}

// --- the CGs ----------------------------------------------------------------

TEST_F(CgEditTest, AMissingSourceDoesNothingAndMakesNoDestination) {
  ASSERT_TRUE(Run([](B& s) { Edit(s, "nothere").Arg("dest1", Expr::Str("d")).Arg("negative", I(1)); }));
  EXPECT_TRUE(Ran());
  EXPECT_EQ(fixture_.transcript().size(), 0u);
  EXPECT_EQ(Node("d"), nullptr);
}

// Destinations resolved before a group destination stay made.
TEST_F(CgEditTest, AGroupDestinationStopsAfterTheEarlierOnes) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", Expr::Str("made")).Arg("dest2", Expr::Str("grp/")).Arg("negative", I(1));
  }));
  Layer("src", 4, 4);
  Pass();
  EXPECT_EQ(TranscriptCount("#101291 CGEDIT W0/grp"), 1u);
  ASSERT_NE(Record("made"), nullptr);
  EXPECT_EQ(Node("made")->priority, 1);
  EXPECT_EQ(Record("made")->own_buffer, nullptr);  // made, never given pixels
}

// Keyword 2 alone counts two destinations; the first has an empty name.
TEST_F(CgEditTest, ALaterDestinationCountsTheEarlierOnes) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest2", Expr::Str("second")).Arg("dest1_number", I(3)).Arg("negative", I(1));
  }));
  Layer("src", 4, 4);
  Pass();
  EXPECT_TRUE(Ran()) << Transcript();
  // Destination 1 is ".3" under the current folder, and receives the result.
  const CgRecord* first = Record(".3");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 4);
  EXPECT_EQ(PixelOf(*first, 1, 2), WithChannels(PatternPixel(1, 2), [](int c) {
              return 255 - Channel(PatternPixel(1, 2), c);
            }));
  ASSERT_NE(Record("second"), nullptr);
  EXPECT_EQ(Record("second")->own_buffer, nullptr);
}

// Without a destination the source becomes the processed rectangle; the
// in-place family keeps its size. Edges outside the CG are clamped.
TEST_F(CgEditTest, WithoutADestinationTheSourceChanges) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "shrinks").Arg("negative", I(1)).Arg("left", I(2)).Arg("top", I(-7)).Arg("right", I(4)).Arg("bottom",
                                                                                                          I(99));
    Edit(s, "keeps").Arg("fill", I(1)).Arg("p1", I(0x123456)).Arg("left", I(1)).Arg("top", I(1)).Arg("right", I(2))
        .Arg("bottom", I(1));
  }));
  CgRecord& shrinks = Layer("shrinks", 8, 6);
  shrinks.filtered_copy_frame = 5;
  CgRecord& keeps = Layer("keeps", 4, 3);
  Pass();
  ASSERT_TRUE(Ran()) << Transcript();
  ASSERT_EQ(shrinks.width, 3);
  ASSERT_EQ(shrinks.height, 6);
  EXPECT_EQ(shrinks.allocated_width, 3);
  EXPECT_EQ(shrinks.filtered_copy_frame, 0u);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const uint32_t from = PatternPixel(x + 2, y);
      EXPECT_EQ(PixelOf(shrinks, x, y), WithChannels(from, [&](int c) { return 255 - Channel(from, c); }));
    }
  }
  ASSERT_EQ(keeps.width, 4);
  EXPECT_EQ(PixelOf(keeps, 0, 1), PatternPixel(0, 1));
  EXPECT_EQ(PixelOf(keeps, 1, 1), 0xFF123456u);
  EXPECT_EQ(PixelOf(keeps, 2, 1), 0xFF123456u);
  EXPECT_EQ(PixelOf(keeps, 3, 1), PatternPixel(3, 1));
  EXPECT_EQ(PixelOf(keeps, 1, 0), PatternPixel(1, 0));
}

// A rectangle that holds nothing once clamped changes nothing, in place or
// not, and makes no CG of a negative size.
TEST_F(CgEditTest, AnInvertedRectangleGivesNothing) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "a").Arg("negative", I(1)).Arg("left", I(5)).Arg("right", I(2));
    Edit(s, "a").Arg("threshold", I(1)).Arg("top", I(50)).Arg("bottom", I(-3));
    Edit(s, "a").Arg("dest1", Expr::Str("d")).Arg("copy", I(1)).Arg("left", I(9)).Arg("right", I(-9));
  }));
  CgRecord& a = Layer("a", 8, 6);
  Pass();
  EXPECT_TRUE(Ran()) << Transcript();
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.height, 6);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(a, x, y), PatternPixel(x, y));
  }
  ASSERT_NE(Record("d"), nullptr);
  EXPECT_EQ(Record("d")->own_buffer, nullptr);
  EXPECT_EQ(Record("d")->width, 1);
}

// The result goes to a CG that is the source, by name or through a shared
// record; the kernel still reads the untouched source: every row of an
// eight-wide horizontal box blur of radius 8 is its row's mean.
TEST_F(CgEditTest, ADestinationThatIsTheSourceIsNotOverwrittenWhileRead) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "self").Arg("dest1", Expr::Str("self")).Arg("hblur", I(1)).Arg("p1", I(8));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("twin")).Arg("share", Expr::Str("shared")).Arg("priority", I(1));
    Edit(s, "shared").Arg("dest1", Expr::Str("twin")).Arg("hblur", I(1)).Arg("p1", I(8));
  }));
  Layer("self", 8, 3);
  Layer("shared", 8, 3);
  Pass();
  ASSERT_TRUE(Ran()) << Transcript();
  for (const char* name : {"self", "shared", "twin"}) {
    const CgRecord& record = *Record(name);
    ASSERT_EQ(record.width, 8) << name;
    for (int32_t y = 0; y < 3; ++y) {
      const uint32_t mean = WithChannels(0xFF000000u, [&](int c) {
        int sum = 0;
        for (int32_t x = 0; x < 8; ++x) sum += Channel(PatternPixel(x, y), c);
        return sum / 8;
      });
      for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(record, x, y), mean) << name << " " << x << "," << y;
    }
  }
  EXPECT_EQ(Record("shared"), Record("twin"));
}

// A CG without a pixel buffer (made by command 2 and given none) is safe as
// the source and as the destination of every code.
TEST_F(CgEditTest, ARecordWithoutPixelsIsSafeForEveryCode) {
  ASSERT_TRUE(Run([](B& s) { (void)s; }));
  ObjectNode* bare = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/bare", false, 1);
  ASSERT_NE(AttachNewCgRecord(engine(), bare), nullptr);
  Layer("full", 5, 4);
  for (int32_t code = 0; code <= 41; ++code) {
    for (int32_t mode = 1; mode <= 3; ++mode) {
      EffectRequest request{.code = code, .mode = mode, .left = 0, .top = 0, .right = 4, .bottom = 3, .p1 = 3};
      EXPECT_EQ(CgApplyEffect(engine(), request, bare, nullptr), 0) << code;
      EXPECT_EQ(CgApplyEffect(engine(), request, bare, Node("full")), 0) << code;
      EXPECT_EQ(CgRecordOf(bare)->own_buffer, nullptr) << code;
      ObjectNode* fresh = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/fresh", false, 1);
      ASSERT_NE(AttachNewCgRecord(engine(), fresh), nullptr);
      EXPECT_EQ(CgApplyEffect(engine(), request, Node("full"), fresh), 0) << code;
      CgNodeFree(engine(), *fresh);
    }
  }
  EXPECT_EQ(fixture_.transcript().size(), 0u) << Transcript();
}

// Effect 8 brings the source's place and look along: the destination is
// drawn again where it now stands.
TEST_F(CgEditTest, ACopyWithAttributesInvalidatesTheNewPlace) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "src").Arg("dest1", Expr::Str("dst")).Arg("copy_attributes", I(1)); }));
  CgRecord& src = Layer("src", 6, 5, 300, 200);
  src.opacity = 100;
  src.blend_mode = 3;
  src.mask_path = "W0/rule";
  src.saturation = 10;  // not copied
  Layer("dst", 2, 2, 0, 0);
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  Pass();
  ASSERT_TRUE(Ran()) << Transcript();
  const CgRecord& dst = *Record("dst");
  EXPECT_EQ(dst.x, 300);
  EXPECT_EQ(dst.y, 200);
  EXPECT_EQ(dst.opacity, 100);
  EXPECT_EQ(dst.blend_mode, 3);
  EXPECT_EQ(dst.mask_path, "W0/rule");
  EXPECT_EQ(dst.saturation, 128);
  EXPECT_EQ(dst.width, 6);
  EXPECT_EQ(PixelOf(dst, 5, 4), PatternPixel(5, 4));
  EXPECT_EQ(test::Corners(W0().dirty_rect), (std::array<int64_t, 4>{0, 0, 305, 204}));
  EXPECT_EQ(engine().cg->layers_changed.load(), 1);
}

// The exchange draws both CGs where they stood and where they now stand.
TEST_F(CgEditTest, ASwapInvalidatesBothPlacesAfterTheExchange) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "big").Arg("dest1", Expr::Str("small")).Arg("swap", I(1)); }));
  Layer("big", 50, 40, 0, 0);
  Layer("small", 2, 2, 300, 200);
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  Pass();
  ASSERT_TRUE(Ran()) << Transcript();
  EXPECT_EQ(Record("big")->x, 0);  // the node named "big" is the small one now
  EXPECT_EQ(Record("small")->x, 300);
  EXPECT_EQ(Record("small")->width, 50);
  EXPECT_EQ(test::Corners(W0().dirty_rect), (std::array<int64_t, 4>{0, 0, 349, 239}));
}

// A group source is composed first; its picture is what the effect reads.
TEST_F(CgEditTest, AGroupSourceIsComposedBeforeItIsRead) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "grp/").Arg("dest1", Expr::Str("flat")).Arg("copy", I(1)); }));
  ASSERT_NE(CgCreateBlank(engine(), "W0/grp", 6, 4, 1), nullptr);
  Layer("grp/child", 3, 2, 2, 1);
  Pass();
  ASSERT_TRUE(Ran()) << Transcript();
  const CgRecord& flat = *Record("flat");
  ASSERT_EQ(flat.width, 6);
  ASSERT_EQ(flat.height, 4);
  // The opaque child, copied into the cleared canvas at 2, 1.
  EXPECT_EQ(PixelOf(flat, 2, 1), PatternPixel(0, 0));
  EXPECT_EQ(PixelOf(flat, 4, 2), PatternPixel(2, 1));
  EXPECT_EQ(PixelOf(flat, 1, 1), 0u);
  EXPECT_EQ(PixelOf(flat, 5, 3), 0u);
}

// --- end to end -------------------------------------------------------------

// One source, hidden; four destinations placed side by side, each the
// result of one effect. The composed window shows them exactly (opaque
// layers, normal blend), as computed here from the formulas.
TEST_F(CgEditTest, EffectsIntoDestinationsReachTheWindow) {
  constexpr int32_t kW = 12, kH = 9;
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", Expr::Str("neg")).Arg("negative", I(1));
    Edit(s, "src").Arg("dest1", Expr::Str("bright")).Arg("brightness", I(1)).Arg("p1", I(200))
        .Arg("left", I(2)).Arg("top", I(1)).Arg("right", I(9)).Arg("bottom", I(7));
    Edit(s, "src").Arg("dest1", Expr::Str("sepia")).Arg("sepia", I(1));
    Edit(s, "src").Arg("dest1", Expr::Str("thresh")).Arg("threshold", I(1)).Arg("p1", I(90))
        .Arg("left", I(3)).Arg("top", I(2)).Arg("right", I(8)).Arg("bottom", I(6));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("src")).Arg("visible", I(0));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("neg")).Arg("x", I(20)).Arg("y", I(10));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("bright")).Arg("x", I(40)).Arg("y", I(10));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("sepia")).Arg("x", I(60)).Arg("y", I(10));
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("thresh")).Arg("x", I(80)).Arg("y", I(10));
  }));
  Layer("src", kW, kH);
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_TRUE(Ran()) << Transcript();

  std::vector<uint32_t> expected(static_cast<size_t>(640) * 480, 0);
  const auto place = [&](int32_t left, int32_t top, int32_t width, int32_t height, auto pixel) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) expected[static_cast<size_t>(top + y) * 640 + left + x] = pixel(x, y);
    }
  };
  place(20, 10, kW, kH, [](int32_t x, int32_t y) {
    const uint32_t p = PatternPixel(x, y);
    return WithChannels(p, [&](int c) { return 255 - Channel(p, c); });
  });
  place(40, 10, 8, 7, [](int32_t x, int32_t y) {
    const uint32_t p = PatternPixel(x + 2, y + 1);
    return WithChannels(p, [&](int c) { return Channel(p, c) + 200 - 128; });
  });
  place(60, 10, kW, kH, [](int32_t x, int32_t y) {
    const uint32_t p = PatternPixel(x, y);
    const int64_t t = (117 * Channel(p, 0) + 601 * Channel(p, 1) + 306 * Channel(p, 2)) * int64_t{1024};
    const int b = static_cast<int>(std::clamp<int64_t>((t - 46347025) / (1 << 20), 0, 255));
    const int g = static_cast<int>(std::clamp<int64_t>((t - 287585) / (1 << 20), 0, 255));
    const int r = static_cast<int>(std::min<int64_t>(255, (t + 18748416) >> 20));
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  });
  // Threshold keeps the full size and changes only the rectangle.
  place(80, 10, kW, kH, [](int32_t x, int32_t y) {
    const uint32_t p = PatternPixel(x, y);
    if (x < 3 || x > 8 || y < 2 || y > 6) return p;
    const int sum = Channel(p, 0) + Channel(p, 1) + Channel(p, 2);
    return sum < 3 * 90 ? 0xFF000000u : 0xFFFFFFFFu;
  });

  const CgRecord& window = W0();
  ASSERT_EQ(window.width, 640);
  size_t wrong = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const uint32_t want = expected[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF;
      const uint32_t got = PixelOf(window, x, y) & 0xFFFFFF;
      if (got != want && ++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " not " << want;
    }
  }
  EXPECT_EQ(wrong, 0u);
  // The source itself is unchanged.
  EXPECT_EQ(PixelOf(*Record("src"), 11, 8), PatternPixel(11, 8));
}

}  // namespace
}  // namespace qv
