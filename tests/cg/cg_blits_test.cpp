// CGEDIT's operations between CGs and on a CG's canvas, run as compiled
// scripts: the blits, the crossfade and the masks against a per-pixel model
// built on the scalar primitives; trim and canvas with their edge cases and
// refusals; the GPU hand-overs with and without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "engine/frame_loop.h"
#include "pixels/color_filters.h"
#include "pixels/pixel_primitives_reference.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;
using IB = t::InstructionBuilder;

constexpr uint16_t kRanVar = 1000;  // set by the instruction after the ones tested
const auto I = [](int64_t value) { return Expr::Int(value); };
const auto S = [](const char* text) { return Expr::Str(text); };

// A pattern with every alpha from opaque to transparent: B = 9 x + 2,
// G = 13 y + 7, R = 5 x + 3 y, A = 37 x + 61 y.
uint32_t Pattern(int32_t x, int32_t y) {
  const auto byte = [](int v) { return static_cast<uint32_t>(v) & 0xFF; };
  return byte(37 * x + 61 * y) << 24 | byte(5 * x + 3 * y) << 16 | byte(13 * y + 7) << 8 | byte(9 * x + 2);
}
// Another one, to draw into.
uint32_t Backdrop(int32_t x, int32_t y) { return Pattern(x + 3, 2 * y + 1) ^ 0x00A05A33u; }

using Picture = std::function<uint32_t(int32_t, int32_t)>;

class CgBlitTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once, then sets variable
  // 1000 to 1 and idles. Nothing runs yet.
  bool Load(const std::function<void(B&)>& body) {
    t::GameData game = RunOnceGame(body, kRanVar);
    WindowRecord& window = engine().windows.windows[0];
    window.width = 640;
    window.height = 480;
    window.visible = 1;
    return LoadGame(game) && AttachLayerRootRecords(engine());
  }
  bool Ran() { return ReadIntElement(engine(), kRanVar, 0) == 1; }

  // A leaf under W0 painted with `picture`.
  CgRecord& Layer(const std::string& name, int32_t width, int32_t height, const Picture& picture) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/" + name, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) Put(*record, x, y, picture(x, y));
    }
    return *record;
  }
  ObjectNode* Node(const std::string& name) {
    return FindObjectByPath(engine().core.objects.cg.root(), "W0/" + name, FindMode::kLeaf);
  }
  CgRecord* Record(const std::string& name) { return CgRecordOf(Node(name)); }

  static uint32_t At(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.own_buffer.get() + (static_cast<size_t>(y) * record.width + x) * 4, 4);
    return value;
  }
  static void Put(CgRecord& record, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(record.own_buffer.get() + (static_cast<size_t>(y) * record.width + x) * 4, &value, 4);
  }
  // Every pixel of `record` against `want`; the first few differences.
  static void ExpectPicture(const CgRecord& record, int32_t width, int32_t height, const Picture& want,
                            const std::string& what) {
    ASSERT_EQ(record.width, width) << what;
    ASSERT_EQ(record.height, height) << what;
    int wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (At(record, x, y) != want(x, y) && ++wrong <= 4) {
          ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << At(record, x, y) << " not "
                        << want(x, y);
        }
      }
    }
  }
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
};

IB Edit(B& s, const char* source) { return s.Cmd(t::kCmdCgEdit).Arg("name", S(source)); }

// One pixel through a scalar primitive: the model of what each blit does
// to a destination pixel that a source pixel lands on.
uint32_t Through(const std::function<void(const PixelPrimitiveTable&, uint8_t*, const uint8_t*)>& primitive,
                 uint32_t destination, uint32_t source) {
  uint8_t d[4], s[4];
  std::memcpy(d, &destination, 4);
  std::memcpy(s, &source, 4);
  primitive(ReferencePixelPrimitives(PrimitiveSet::kMmx), d, s);
  uint32_t out;
  std::memcpy(&out, d, 4);
  return out;
}

// --- the blits ---------------------------------------------------------------

struct BlitCase {
  const char* name;
  const char* keyword;
  int64_t x, y;
  int16_t source_opacity, destination_opacity;
  // What a covered destination pixel becomes; null: nothing changes at all.
  std::function<uint32_t(uint32_t destination, uint32_t source)> pixel;
  uint8_t flag_after;  // the destination's has-transparency flag
};

class CgBlitTableTest : public CgBlitTest, public ::testing::WithParamInterface<BlitCase> {};

// A 7 x 5 source placed on a 12 x 9 destination: each covered pixel becomes
// the model's, every other one stays.
TEST_P(CgBlitTableTest, DrawsWhereTheSourceLands) {
  const BlitCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    Edit(s, "src")
        .Arg("dest1", S("dst"))
        .Arg(c.keyword, I(1))
        .Arg("left", I(c.x))
        .Arg("top", I(c.y))
        // The rectangle's right and bottom play no part.
        .Arg("right", I(1))
        .Arg("bottom", I(-50));
  }));
  Layer("src", 7, 5, Pattern).opacity = c.source_opacity;
  CgRecord& dst = Layer("dst", 12, 9, Backdrop);
  dst.opacity = c.destination_opacity;
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(dst.has_transparency, c.flag_after);
  ExpectPicture(
      dst, 12, 9,
      [&](int32_t x, int32_t y) {
        const int64_t sx = x - int64_t{static_cast<int32_t>(c.x)}, sy = y - int64_t{static_cast<int32_t>(c.y)};
        const bool covered = sx >= 0 && sx < 7 && sy >= 0 && sy < 5;
        if (!covered || !c.pixel) return Backdrop(x, y);
        return c.pixel(Backdrop(x, y), Pattern(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
      },
      c.name);
}

using P = const PixelPrimitiveTable&;
const auto kOver = [](uint32_t d, uint32_t s) {
  return Through([](P p, uint8_t* dp, const uint8_t* sp) { p.over_alpha(dp, sp, 4); }, d, s);
};
const auto kOverAt100 = [](uint32_t d, uint32_t s) {
  return Through([](P p, uint8_t* dp, const uint8_t* sp) { p.over_alpha_opacity(dp, sp, 100, 4); }, d, s);
};
const auto kScaledOver = [](uint32_t d, uint32_t s) {
  return Through([](P p, uint8_t* dp, const uint8_t* sp) { p.over_scaled_alpha(dp, sp, 200, 4); }, d, s);
};
const auto kScaledOverAt60 = [](uint32_t d, uint32_t s) {
  return Through([](P p, uint8_t* dp, const uint8_t* sp) { p.over_scaled_alpha_opacity(dp, sp, 200, 60, 4); }, d, s);
};
const auto kDiff = [](uint32_t d, uint32_t s) { return d == s ? 0u : s; };

INSTANTIATE_TEST_SUITE_P(
    Blits, CgBlitTableTest,
    ::testing::Values(BlitCase{"Inside", "blit", 3, 2, 256, 256, kOver, 1},
                      BlitCase{"NegativePosition", "blit", -4, -3, 256, 256, kOver, 1},
                      BlitCase{"PastBottomRight", "blit", 9, 6, 256, 256, kOver, 1},
                      BlitCase{"WhollyOutsideSetsTheFlag", "blit", 12, 0, 256, 256, nullptr, 1},
                      // Edges computed in 64 bits do not wrap into view.
                      BlitCase{"FarOutside", "blit", 2147483647, -2147483647, 256, 256, nullptr, 1},
                      // The position is the low 32 bits of each keyword.
                      BlitCase{"OnlyTheLow32Bits", "blit", (int64_t{5} << 32) | 3, int64_t{1} << 40, 256, 256, kOver,
                               1},
                      BlitCase{"WithOpacity", "blit", 2, -1, 100, 256, kOverAt100, 1},
                      BlitCase{"OpacityZeroChangesNothing", "blit", 0, 0, 0, 256, nullptr, 0},
                      BlitCase{"BlendFullSource", "blend_blit", 1, 1, 256, 200, kScaledOver, 1},
                      BlitCase{"BlendBothOpacities", "blend_blit", 6, 5, 60, 200, kScaledOverAt60, 1},
                      BlitCase{"DiffMask", "diff_mask", -2, 4, 256, 256, kDiff, 1},
                      BlitCase{"SameMaskOfOthers", "equal_mask", 5, 1, 256, 256,
                               [](uint32_t d, uint32_t s) { return d == s ? d : 0u; }, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Against an identical destination the difference mask leaves nothing and
// the equality mask everything; against a CG sharing the record too.
TEST_F(CgBlitTest, MasksOfAnIdenticalPicture) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", S("diff")).Arg("diff_mask", I(1));
    Edit(s, "src").Arg("dest1", S("same")).Arg("equal_mask", I(1));
    Edit(s, "self").Arg("dest1", S("self")).Arg("diff_mask", I(1)).Arg("left", I(1));
  }));
  Layer("src", 9, 6, Pattern);
  Layer("diff", 9, 6, Pattern);
  Layer("same", 9, 6, Pattern);
  Layer("self", 9, 6, Pattern);
  Pass();
  ASSERT_TRUE(Ran());
  ExpectPicture(
      *Record("diff"), 9, 6, [](int32_t, int32_t) { return 0u; }, "diff");
  ExpectPicture(*Record("same"), 9, 6, Pattern, "same");
  // The source is read as it was before any row was drawn.
  ExpectPicture(
      *Record("self"), 9, 6,
      [](int32_t x, int32_t y) { return x == 0 ? Pattern(x, y) : kDiff(Pattern(x, y), Pattern(x - 1, y)); }, "self");
}

// A blit into a CG drawn with a tone lands in its own pixels: the next
// composition tones the new picture instead of dropping it.
TEST_F(CgBlitTest, ABlitIntoAToneFilteredCgSurvivesTheNextComposition) {
  ASSERT_TRUE(Load([](B& s) {
    s.Wait(1);
    Edit(s, "src").Arg("dest1", S("dst")).Arg("blit", I(1)).Arg("left", I(2)).Arg("top", I(1));
  }));
  CgRecord& src = Layer("src", 3, 2, [](int32_t, int32_t) { return 0xFF20C040u; });
  src.visible = 0;
  CgRecord& dst = Layer("dst", 6, 4, [](int32_t, int32_t) { return 0xFF808080u; });
  dst.tone = 0x4080C0;
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_FALSE(Ran());
  ASSERT_NE(dst.filtered_copy, nullptr);
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_TRUE(Ran());
  EXPECT_EQ(At(dst, 3, 2), 0xFF20C040u);
  EXPECT_EQ(At(dst, 1, 2), 0xFF808080u);
  const auto toned = [&](uint32_t pixel) {
    uint32_t out = 0;
    ApplyColorTone(reinterpret_cast<uint8_t*>(&out), reinterpret_cast<const uint8_t*>(&pixel), 0, 0, 0, 0, 1, 1,
                   dst.tone);
    return out & 0xFFFFFF;
  };
  const CgRecord& window = *CgRecordOf(engine().windows.windows[0].shown_group);
  const auto shown = [&](int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, window.pixels + (static_cast<size_t>(y) * window.width + x) * 4, 4);
    return value & 0xFFFFFF;
  };
  EXPECT_EQ(shown(3, 2), toned(0xFF20C040u));
  EXPECT_EQ(shown(1, 2), toned(0xFF808080u));
  EXPECT_NE(toned(0xFF20C040u), toned(0xFF808080u));
}

struct TonedReadCase {
  const char* name;
  std::function<void(B&)> edit;  // run after one frame drew the CGs
  const char* written;           // the CG that the edit writes
  uint32_t expected;             // every pixel of it afterwards
};
class CgTonedReadTest : public CgBlitTest, public ::testing::WithParamInterface<TonedReadCase> {};

// The CGs read are read as they are shown, by the blits, the turns and
// nearest resizing alike: "toned" (16 x 8, opaque white) with the tone
// 0x6090C0, which makes white 0xFFC0FFFF. An edit that writes into the
// source's own record reads its own pixels, so that the result is toned
// once when it is drawn.
TEST_P(CgTonedReadTest, ReadsWhatTheCgShows) {
  const TonedReadCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    s.Wait(1);
    c.edit(s);
  }));
  const auto white = [](int32_t, int32_t) { return 0xFFFFFFFFu; };
  CgRecord& toned = Layer("toned", 16, 8, white);
  toned.tone = 0x6090C0;
  Layer("plain", 16, 8, white);
  Layer("into", 16, 8, [](int32_t, int32_t) { return 0xFF000000u; });
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_NE(toned.filtered_copy, nullptr);
  ASSERT_FALSE(RunFrame(engine()));
  ASSERT_TRUE(Ran());
  ExpectPicture(*Record(c.written), 16, 8, [&](int32_t, int32_t) { return c.expected; }, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, CgTonedReadTest,
    ::testing::Values(
        TonedReadCase{"BlitOfATonedSource",
                      [](B& s) { Edit(s, "toned").Arg("dest1", S("into")).Arg("blit", I(1)); }, "into", 0xFFC0FFFFu},
        TonedReadCase{"BlendOfATonedSource",
                      [](B& s) { Edit(s, "toned").Arg("dest1", S("into")).Arg("blend_blit", I(1)); }, "into",
                      0xFFC0FFFFu},
        TonedReadCase{"CrossfadeTowardsATonedDestination1",
                      [](B& s) {
                        Edit(s, "plain").Arg("dest1", S("toned")).Arg("dest2", S("into")).Arg("crossfade", I(1)).Arg(
                            "p1", I(255));
                      },
                      "into", 0xFFC0FFFFu},
        TonedReadCase{"ATonedSourceIntoItself",
                      [](B& s) { Edit(s, "toned").Arg("dest1", S("toned")).Arg("blit", I(1)); }, "toned",
                      0xFFFFFFFFu},
        // The turns and nearest resizing read the same way.
        TonedReadCase{"TurnOfATonedSource",
                      [](B& s) { Edit(s, "toned").Arg("dest1", S("into")).Arg("rotate", I(1)).Arg("p1", I(180)); },
                      "into", 0xFFC0FFFFu},
        TonedReadCase{"SmoothTurnOfATonedSource",
                      [](B& s) {
                        Edit(s, "toned").Arg("dest1", S("into")).Arg("rotate_smooth", I(1)).Arg("p1", I(180));
                      },
                      "into", 0xFFC0FFFFu},
        TonedReadCase{"NearestResizeOfATonedSource",
                      [](B& s) {
                        Edit(s, "toned").Arg("dest1", S("into")).Arg("resize_nearest", I(1)).Arg("target_width", I(16))
                            .Arg("target_height", I(8));
                      },
                      "into", 0xFFC0FFFFu},
        TonedReadCase{"ATonedSourceTurnedInPlace",
                      [](B& s) { Edit(s, "toned").Arg("rotate", I(1)).Arg("p1", I(180)); }, "toned", 0xFFFFFFFFu},
        TonedReadCase{"ATonedSourceResizedInPlace",
                      [](B& s) {
                        Edit(s, "toned").Arg("resize_nearest", I(1)).Arg("target_width", I(16)).Arg("target_height",
                                                                                                  I(8));
                      },
                      "toned", 0xFFFFFFFFu}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// --- the crossfade --------------------------------------------------------------

struct CrossfadeCase {
  const char* name;
  int64_t p1;
  int weight;  // what each covered byte is weighted with
};

class CgCrossfadeTest : public CgBlitTest, public ::testing::WithParamInterface<CrossfadeCase> {};

// The source (8 x 6) at (2, 1) of destination 2 (10 x 8), faded towards
// destination 1, which covers only the source's first 5 x 4 pixels: only
// those are drawn, and nothing of destination 1 is read past its end.
TEST_P(CgCrossfadeTest, FadesOnlyWhereAllThreeHavePixels) {
  const CrossfadeCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    Edit(s, "src")
        .Arg("dest1", S("first"))
        .Arg("dest2", S("into"))
        .Arg("crossfade", I(1))
        .Arg("p1", I(c.p1))
        .Arg("left", I(2))
        .Arg("top", I(1));
  }));
  Layer("src", 8, 6, Pattern);
  Layer("first", 5, 4, Backdrop);
  CgRecord& into = Layer("into", 10, 8, [](int32_t, int32_t) { return 0x11223344u; });
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(into.has_transparency, 1);
  ExpectPicture(
      into, 10, 8,
      [&](int32_t x, int32_t y) {
        const int32_t sx = x - 2, sy = y - 1;
        if (sx < 0 || sy < 0 || sx >= 5 || sy >= 4) return 0x11223344u;
        uint32_t out = 0;
        for (int b = 0; b < 32; b += 8) {
          const int s = Pattern(sx, sy) >> b & 0xFF, d = Backdrop(sx, sy) >> b & 0xFF;
          out |= static_cast<uint32_t>(s + ((d - s) * c.weight >> 8)) << b;
        }
        return out;
      },
      c.name);
  ExpectPicture(*Record("first"), 5, 4, Backdrop, "destination 1 is only read");
}

INSTANTIATE_TEST_SUITE_P(Weights, CgCrossfadeTest,
                         ::testing::Values(CrossfadeCase{"FullyDestination1", 255, 256},
                                           CrossfadeCase{"AboveTheTopIsHeld", 4000, 256},
                                           CrossfadeCase{"Quarter", 63, 64}, CrossfadeCase{"ZeroAlmostTheSource", 0, 1},
                                           // Only the low 32 bits count: 1.
                                           CrossfadeCase{"HighBitsIgnored", (int64_t{7} << 32) | 1, 2},
                                           CrossfadeCase{"NegativeIsTheSource", -1, 0},
                                           CrossfadeCase{"VeryNegativeIsTheSource", -2000000000, 0}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Without a second destination, or with CGs that have no pixels, the
// crossfade draws nothing and nothing breaks.
TEST_F(CgBlitTest, ACrossfadeWithoutItsCgsDrawsNothing) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", S("first")).Arg("crossfade", I(1));
    Edit(s, "src").Arg("dest1", S("fresh")).Arg("dest2", S("into")).Arg("crossfade", I(1));
    Edit(s, "src").Arg("dest1", S("first")).Arg("dest2", S("made")).Arg("crossfade", I(1));
  }));
  Layer("src", 4, 4, Pattern);
  Layer("first", 4, 4, Backdrop);
  Layer("into", 4, 4, Backdrop);
  Pass();
  ASSERT_TRUE(Ran());
  ExpectPicture(*Record("first"), 4, 4, Backdrop, "first");
  ExpectPicture(*Record("into"), 4, 4, Backdrop, "into");
  EXPECT_EQ(Record("into")->has_transparency, 1);
  EXPECT_EQ(Record("made")->own_buffer, nullptr);
  EXPECT_EQ(Record("fresh")->own_buffer, nullptr);
}

// --- trim ---------------------------------------------------------------------

// A 10 x 8 CG whose pixels with alpha above 0 fill x 2 .. 6, y 1 .. 5 with
// the pattern, the border transparent; one pixel of alpha 100 at (8, 6).
uint32_t Framed(int32_t x, int32_t y) {
  if (x == 8 && y == 6) return 0x64000000u;
  if (x < 2 || x > 6 || y < 1 || y > 5) return 0x00808080u;
  return Pattern(x, y) | 0x80000000u;
}

struct TrimCase {
  const char* name;
  int64_t flags, threshold;
  int32_t left, top, width, height;  // the part of Framed that is kept
};

class CgTrimTest : public CgBlitTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(CgTrimTest, KeepsTheBox) {
  const TrimCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    Edit(s, "src").Arg("trim", I(1)).Arg("p1", I(c.flags)).Arg("p2", I(c.threshold));
    Edit(s, "other").Arg("dest1", S("into")).Arg("trim", I(1)).Arg("p1", I(c.flags)).Arg("p2", I(c.threshold));
  }));
  Layer("src", 10, 8, Framed).has_transparency = 1;
  Layer("other", 10, 8, Framed).has_transparency = 1;
  Layer("into", 3, 3, Backdrop);
  Pass();
  ASSERT_TRUE(Ran());
  const Picture kept = [&](int32_t x, int32_t y) { return Framed(x + c.left, y + c.top); };
  ExpectPicture(*Record("src"), c.width, c.height, kept, std::string(c.name) + " in place");
  ExpectPicture(*Record("into"), c.width, c.height, kept, std::string(c.name) + " into a destination");
  ExpectPicture(*Record("other"), 10, 8, Framed, std::string(c.name) + " source of the destination");
  EXPECT_EQ(Record("into")->has_transparency, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, CgTrimTest,
                         ::testing::Values(TrimCase{"AllEdgesAboveZero", 15, 0, 2, 1, 7, 6},
                                           TrimCase{"AllEdgesAbove100", 15, 100, 2, 1, 5, 5},
                                           TrimCase{"NoEdges", 0, 0, 0, 0, 10, 8},
                                           TrimCase{"TopAndLeft", 8 | 2, 0, 2, 1, 8, 7},
                                           TrimCase{"BottomAndRight", 4 | 1, 100, 0, 0, 7, 6},
                                           // 200 is the signed byte -56: every pixel counts.
                                           TrimCase{"ThresholdAsSignedByte", 15, 200, 0, 0, 10, 8},
                                           TrimCase{"OnlyTheLowByte", 15, 0x7700 | 100, 2, 1, 5, 5}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// No pixel above the threshold: a trim of any edge keeps nothing, and the
// target becomes one transparent pixel; with no edge to trim it is copied
// whole.
TEST_F(CgBlitTest, ATrimThatKeepsNothingLeavesOneTransparentPixel) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "a").Arg("trim", I(1)).Arg("p1", I(8)).Arg("p2", I(127));
    Edit(s, "b").Arg("dest1", S("into")).Arg("trim", I(1)).Arg("p1", I(15)).Arg("p2", I(127));
    Edit(s, "b").Arg("dest1", S("whole")).Arg("trim", I(1)).Arg("p1", I(0)).Arg("p2", I(127));
  }));
  const Picture faint = [](int32_t x, int32_t y) { return 0x7F000000u | (Pattern(x, y) & 0xFFFFFF); };
  Layer("a", 6, 5, faint);
  Layer("b", 6, 5, faint);
  Pass();
  ASSERT_TRUE(Ran());
  for (const char* name : {"a", "into"}) {
    ExpectPicture(
        *Record(name), 1, 1, [](int32_t, int32_t) { return 0x00808080u; }, name);
    EXPECT_EQ(Record(name)->has_transparency, 1) << name;
  }
  ExpectPicture(*Record("whole"), 6, 5, faint, "whole");
}

// A destination of exactly the trimmed size keeps its buffer; its tone
// filtered copy is dropped with the old picture.
TEST_F(CgBlitTest, ATrimIntoADestinationOfItsSizeReusesTheBuffer) {
  ASSERT_TRUE(Load([](B& s) { Edit(s, "src").Arg("dest1", S("into")).Arg("trim", I(1)).Arg("p1", I(15)); }));
  Layer("src", 10, 8, Framed);
  CgRecord& into = Layer("into", 7, 6, Backdrop);
  into.filtered_copy = AllocatePixelBuffer(7, 6);
  into.pixels = into.filtered_copy.get();
  const uint8_t* buffer = into.own_buffer.get();
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(into.own_buffer.get(), buffer);
  EXPECT_EQ(into.filtered_copy, nullptr);
  EXPECT_EQ(into.pixels, buffer);
  ExpectPicture(
      into, 7, 6, [](int32_t x, int32_t y) { return Framed(x + 2, y + 1); }, "into");
}

// --- canvas ----------------------------------------------------------------------

struct CanvasCase {
  const char* name;
  std::vector<std::pair<const char*, int64_t>> margins;  // keywords given
  int32_t left, top, width, height;                      // where the 20 x 10 source lands, the new size
  uint8_t source_flag, flag_after;
};

class CgCanvasTest : public CgBlitTest, public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CgCanvasTest, PlacesThePictureOnTheNewCanvas) {
  const CanvasCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    IB edit = Edit(s, "src").Arg("dest1", S("into")).Arg("expand", I(1));
    for (const auto& [keyword, value] : c.margins) edit.Arg(keyword, I(value));
  }));
  Layer("src", 20, 10, Pattern).has_transparency = c.source_flag;
  Pass();
  ASSERT_TRUE(Ran());
  const CgRecord& into = *Record("into");
  EXPECT_EQ(into.has_transparency, c.flag_after);
  ExpectPicture(
      into, c.width, c.height,
      [&](int32_t x, int32_t y) {
        const int32_t sx = x - c.left, sy = y - c.top;
        return sx >= 0 && sy >= 0 && sx < 20 && sy < 10 ? Pattern(sx, sy) : 0x00808080u;
      },
      c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Margins, CgCanvasTest,
    ::testing::Values(
        CanvasCase{"AllTen", {{"left", 10}, {"top", 10}, {"right", 10}, {"bottom", 10}}, 10, 10, 40, 30, 0, 1},
        CanvasCase{"CropKeepsTheFlag", {{"left", -3}, {"top", -2}, {"right", -4}, {"bottom", -1}}, -3, -2, 13, 7, 0, 0},
        CanvasCase{"CropKeepsASetFlag", {{"left", -3}, {"top", 0}, {"right", 0}, {"bottom", 0}}, -3, 0, 17, 10, 1, 1},
        CanvasCase{"OnePositiveMarginSetsTheFlag",
                   {{"left", -5}, {"top", 2}, {"right", -5}, {"bottom", 0}},
                   -5,
                   2,
                   10,
                   12,
                   0,
                   1},
        // Right and bottom default to the source's width and height - 1.
        CanvasCase{"RightAndBottomAbsent", {{"left", 0}, {"top", 0}}, 0, 0, 39, 19, 0, 1},
        // Margins beyond the source: nothing of it is left on the canvas.
        CanvasCase{"CroppedAway", {{"left", -40}, {"top", 0}, {"right", 30}, {"bottom", 0}}, -40, 0, 10, 10, 0, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Sizes no canvas can have are refused with a box or a message, and the
// CG is left as it was.
struct Refusal {
  const char* name;
  int64_t left, top, right, bottom;
  const char* shown;
};

class CgCanvasRefusalTest : public CgBlitTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CgCanvasRefusalTest, LeavesTheCgAsItWas) {
  const Refusal& r = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    Edit(s, "src")
        .Arg("expand", I(1))
        .Arg("left", I(r.left))
        .Arg("top", I(r.top))
        .Arg("right", I(r.right))
        .Arg("bottom", I(r.bottom));
  }));
  Layer("src", 20, 10, Pattern);
  Pass();
  EXPECT_FALSE(Ran());
  EXPECT_EQ(TranscriptCount(r.shown), 1u);
  ExpectPicture(*Record("src"), 20, 10, Pattern, r.name);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CgCanvasRefusalTest,
    ::testing::Values(Refusal{"WidthZero", -10, 0, -10, 0, "リサイズ後のサイズが不正です。"},
                      Refusal{"HeightNegative", 0, -20, 0, 5, "リサイズ後のサイズが不正です。"},
                      // In 32 bits these would wrap round to a small width.
                      Refusal{"WrappingWidth", 2147483647, 0, 2147483647, 0, "ＣＧサイズが大きすぎます。"},
                      Refusal{"MostNegative", -2147483648LL, 0, -2147483648LL, 0, "リサイズ後のサイズが不正です。"},
                      Refusal{"Wide", 8173, 0, 0, 0, "ＣＧサイズが大きすぎます。X=8193, Y=10"},
                      Refusal{"Tall", 0, 2000000000, 0, 0, "メモリ不足のため"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// --- the GPU hand-overs ------------------------------------------------------------

// Without a device the paste changes no pixels but marks the layers
// changed, and the snapshot does nothing; both let the script go on.
TEST_F(CgBlitTest, TheGpuHandOversWithoutADevice) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", S("dst")).Arg("gpu_paste", I(1));
    Edit(s, "src").Arg("dest1", S("shot")).Arg("gpu_snapshot", I(1));
  }));
  Layer("src", 4, 3, Pattern);
  Layer("dst", 5, 5, Backdrop);
  engine().cg->layers_changed = 0;
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(engine().cg->layers_changed.load(), 1);
  ExpectPicture(*Record("dst"), 5, 5, Backdrop, "dst");
  EXPECT_EQ(Record("shot")->own_buffer, nullptr);
  EXPECT_EQ(fixture_.transcript().size(), 0u);
}

// A device that draws the snapshot: destination 1 takes the main window's
// size, whatever the source's, and the read-back fills it. The paste hands
// the destination's size and rotation centre over.
struct FakeDevice {
  static inline PasteParameters pasted{};
  static inline int pastes = 0;
  static int Paste(Engine&, const PasteParameters& parameters, ObjectNode*, ObjectNode*) {
    pasted = parameters;
    ++pastes;
    return 0;
  }
  static int Draw(Engine&, ObjectNode*) { return 0; }
  static void Read(Engine&, uint8_t* pixels, int32_t width, int32_t height) {
    for (int64_t i = 0; i < int64_t{width} * height; ++i) std::memcpy(pixels + 4 * i, &kShade, 4);
  }
  static constexpr uint32_t kShade = 0xFF336699u;
};

TEST_F(CgBlitTest, TheGpuHandOversWithADevice) {
  ASSERT_TRUE(Load([](B& s) {
    Edit(s, "src").Arg("dest1", S("dst")).Arg("gpu_paste", I(1));
    Edit(s, "src").Arg("dest1", S("shot")).Arg("gpu_snapshot", I(1));
  }));
  engine().cg->gpu = {FakeDevice::Paste, FakeDevice::Draw, FakeDevice::Read};
  FakeDevice::pastes = 0;
  Layer("src", 4, 3, Pattern);
  CgRecord& dst = Layer("dst", 5, 7, Backdrop);
  dst.centre_x = 250;
  dst.centre_y = -50;
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(FakeDevice::pastes, 1);
  EXPECT_EQ(FakeDevice::pasted.width, 5);
  EXPECT_EQ(FakeDevice::pasted.height, 7);
  EXPECT_EQ(FakeDevice::pasted.centre_x, 250.0f);
  EXPECT_EQ(FakeDevice::pasted.centre_y, -50.0f);
  ExpectPicture(
      *Record("shot"), 640, 480, [](int32_t, int32_t) { return FakeDevice::kShade; }, "shot");
}

}  // namespace
}  // namespace qv
