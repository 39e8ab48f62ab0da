// Glyph measurement and drawing with a fake rasterizer (the measurement by
// pitch, gradients, quarter turns, write modes, edge passes, the fit check,
// hostile sizes, the glyph cache, a face that cannot be made) and the
// measurement with FreeType and the installed IPA fonts.
#include "cg/text/glyph_drawing.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "cg/text/cg_text_rows.h"
#include "cg/text/font_list.h"
#include "cg/text/font_slots.h"
#include "cg/text/font_state.h"
#include "tests/cg/fake_fonts.h"
#include "tests/cg/layer_fixture.h"

namespace qv {
namespace {

using test::FakeFonts;

constexpr int32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
const std::string kFixedFace = BuiltinText("ＭＳ ゴシック");
const std::string kA = "A";
const std::string kHiragana = BuiltinText("あ");

class GlyphTest : public test::LayerFixture {
 protected:
  GlyphTest() {
    engine().cg->fonts.host = FakeFonts::Make(&fake_);
    EnumerateFonts(engine());
  }

  // A leaf under W0 of this size, every pixel `fill`.
  CgRecord& Canvas(int32_t width, int32_t height, uint32_t fill = 0xFF202020) {
    node_ = Layer("W0/text" + std::to_string(++canvases_), 0, 0, width, height, fill);
    return *CgRecordOf(node_);
  }
  static uint32_t PixelAt(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.pixels + (static_cast<size_t>(y) * record.allocated_width + x) * 4, 4);
    return value;
  }
  static void Put(CgRecord& record, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(record.pixels + (static_cast<size_t>(y) * record.allocated_width + x) * 4, &value, 4);
  }
  // Every pixel that differs from `fill`.
  static std::set<std::pair<int32_t, int32_t>> Changed(const CgRecord& record, uint32_t fill) {
    std::set<std::pair<int32_t, int32_t>> changed;
    for (int32_t y = 0; y < record.height; ++y) {
      for (int32_t x = 0; x < record.width; ++x) {
        if (PixelAt(record, x, y) != fill) changed.insert({x, y});
      }
    }
    return changed;
  }
  static GlyphStyle Style(int32_t size, int32_t height, int32_t anti_alias, int32_t write_mode = 0) {
    GlyphStyle style;
    style.colour1 = style.colour2 = kWhite;
    style.gradient = 0;
    style.size = size;
    style.height = height;
    style.anti_alias = anti_alias;
    style.write_mode = write_mode;
    return style;
  }
  int32_t Draw(const std::string& character, const GlyphStyle& style, int32_t x, int32_t y, int32_t edge = 0) {
    return DrawTextIntoCg(engine(), character, style, edge, x, y, node_);
  }
  void UseFace(int32_t face) { ASSERT_EQ(SelectFontByIndex(engine(), face), 1); }

  FakeFonts* fake_ = nullptr;
  ObjectNode* node_ = nullptr;
  int canvases_ = 0;
};

// --- measurement -------------------------------------------------------------

struct MeasureCase {
  int32_t face;  // 0 fixed, 1 variable, 2 odd pitch
  int32_t anti_alias;
  std::string character;
  int32_t width, height;
  int32_t font_height;  // the cell height the font is made with
};

TEST_F(GlyphTest, MeasuresByThePitchOfTheFace) {
  // The fake's box ends 2 canvas pixels before half the font height (one
  // byte) or the font height (two bytes), starting one row from the top.
  const MeasureCase cases[] = {
      {0, 1, kA, 10, 20, 80},
      {0, 1, kHiragana, 20, 20, 80},
      {0, 0, kA, 10, 20, 20},
      {0, 0, kHiragana, 20, 20, 20},
      // Variable pitch at 4x: last ink column 38 -> 38 / 4 + 4.
      {1, 1, kA, 13, 20, 80},
      // Without anti-aliasing the canvas is at 1x: last ink column 8 -> 8 + 4
      // (not a quarter of it).
      {1, 0, kA, 12, 20, 20},
      {1, 0, kHiragana, 20, 20, 20},
      {1, 1, " ", 4, 4, 80},
      {2, 1, kA, 4, 4, 80},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "face " << c.face << " anti-alias " << c.anti_alias << " " << c.character);
    UseFace(c.face);
    const GlyphExtent extent = MeasureGlyph(engine(), c.character, 20, 20, 0, c.anti_alias);
    EXPECT_EQ(extent.width, c.width);
    EXPECT_EQ(extent.height, c.height);
    EXPECT_EQ(fake_->last_font.cell_height, c.font_height);
  }
}

TEST_F(GlyphTest, VariablePitchHeightComesFromTheFirstInkRow) {
  UseFace(1);
  // Ink only in the canvas's bottom 16 rows: depth 16 -> 16 / 4 + 4 = 8.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::InkBox(canvas, 0, canvas.size - 16, 8, canvas.size);
  };
  EXPECT_EQ(MeasureGlyph(engine(), kA, 20, 20, 0, 1).height, 8);
  // The measured height never exceeds the slot's.
  fake_->drawer = FakeFonts::BoxGlyph;
  EXPECT_EQ(MeasureGlyph(engine(), kA, 20, 12, 0, 1).height, 12);
}

// --- the face list and the slots -------------------------------------------------

TEST(FontListTest, DefaultFaceIsTheFirstInstalledOfThePreferredNames) {
  auto list = [](std::vector<const char*> names) {
    FontList fonts;
    for (const char* name : names) fonts.faces.push_back({BuiltinText(name), 0, 1});
    return fonts;
  };
  EXPECT_EQ(DefaultFaceIndex(list({"Arial", "ＭＳ 明朝", "標準明朝"})), 1);
  EXPECT_EQ(DefaultFaceIndex(list({"ＭＳ 明朝", "ＭＳ ゴシック"})), 1);
  EXPECT_EQ(DefaultFaceIndex(list({"ＭＳ Ｐゴシック", "標準ゴシック"})), 1);
  EXPECT_EQ(DefaultFaceIndex(list({"Arial", "Times"})), 0);
  EXPECT_EQ(DefaultFaceIndex(list({})), 0);
}

TEST_F(GlyphTest, SlotsStartWithTheDefaultFaceAndRefuseWhatIsNotThere) {
  for (const FontSlot& slot : engine().cg->fonts.slots.slots) EXPECT_EQ(slot.face, 0);
  EXPECT_EQ(CurrentFontName(engine()), kFixedFace);
  EXPECT_EQ(CurrentFontPitchFlag(engine()), platform::kFacePitchFixed);

  EXPECT_TRUE(SelectFontSlot(engine(), 7));
  EXPECT_FALSE(SelectFontSlot(engine(), 8));
  EXPECT_FALSE(SelectFontSlot(engine(), -1));
  EXPECT_EQ(engine().cg->fonts.slots.current, 7);

  EXPECT_EQ(SelectFontByName(engine(), "Variable Sans"), 1);
  EXPECT_EQ(CurrentFontIndex(engine()), 1);
  EXPECT_EQ(SelectFontByName(engine(), "variable sans"), 0);  // byte for byte
  EXPECT_EQ(SelectFontByIndex(engine(), FontCount(engine())), 0);
  EXPECT_EQ(SelectFontByIndex(engine(), -1), 0);
  EXPECT_EQ(CurrentFontIndex(engine()), 1);
  EXPECT_EQ(engine().cg->fonts.slots.slots[0].face, 0);  // only the current slot changed
  EXPECT_EQ(FontNameAt(engine(), 3), "");
}

// --- colours and turns -------------------------------------------------------------

TEST(GlyphCornerColoursTest, GradientTable) {
  constexpr int32_t a = kRed, b = kBlue, m = 0x80007F;  // the midpoint rounds toward A
  const std::array<int32_t, 4> expected[] = {
      {a, a, a, a}, {a, a, b, b}, {b, b, a, a}, {a, b, a, b}, {b, a, b, a},
      {a, m, m, b}, {m, a, b, m}, {b, m, m, a}, {m, b, a, m},
  };
  for (int32_t g = 0; g <= 8; ++g) EXPECT_EQ(GlyphCornerColours(g, 0, a, b), expected[g]) << "gradient " << g;
  // Out of the table: colour A alone.
  EXPECT_EQ(GlyphCornerColours(9, 0, a, b), expected[0]);
  EXPECT_EQ(GlyphCornerColours(-3, 1, a, b), expected[0]);
}

TEST_F(GlyphTest, TurnedGlyphKeepsItsGradientOnScreen) {
  // A cell full of ink: the screen corners show the gradient's corners for
  // every quarter turn.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::InkBox(canvas, 0, 0, canvas.size, canvas.size);
  };
  CgRecord& record = Canvas(40, 40);
  for (int32_t gradient = 0; gradient <= 8; ++gradient) {
    for (int32_t rotation = 0; rotation <= 3; ++rotation) {
      SCOPED_TRACE(testing::Message() << "gradient " << gradient << " rotation " << rotation);
      GlyphStyle style = Style(16, 16, 0);
      style.colour1 = kRed;
      style.colour2 = kBlue;
      style.gradient = gradient;
      style.rotation = rotation;
      Draw(kA, style, 4, 6);
      const std::array<int32_t, 4> corners = GlyphCornerColours(gradient, 0, kRed, kBlue);
      const std::array<uint32_t, 4> seen = {PixelAt(record, 4, 6), PixelAt(record, 19, 6), PixelAt(record, 4, 21),
                                            PixelAt(record, 19, 21)};
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(seen[k], 0xFF000000u | static_cast<uint32_t>(corners[k])) << k;
    }
  }
}

TEST_F(GlyphTest, GradientFadesRowByRow) {
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::InkBox(canvas, 0, 0, canvas.size, canvas.size);
  };
  CgRecord& record = Canvas(20, 20);
  GlyphStyle style = Style(16, 16, 0);
  style.colour1 = kRed;
  style.colour2 = kBlue;
  style.gradient = 1;
  Draw(kA, style, 0, 0);
  for (int32_t row = 0; row < 16; ++row) {
    // Red falls and blue rises by 255 / 15 a row, truncated.
    const uint32_t red = static_cast<uint32_t>(255 - 255 * row / 15), blue = static_cast<uint32_t>(255 * row / 15);
    EXPECT_EQ(PixelAt(record, 0, row), 0xFF000000u | red << 16 | blue) << row;
    EXPECT_EQ(PixelAt(record, 15, row), PixelAt(record, 0, row)) << row;
  }
}

TEST_F(GlyphTest, QuarterTurnsPlaceTheCellClockwise) {
  // Ink in the cell's top-left 4 x 2 pixels.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::InkBox(canvas, 0, 0, 4, 2);
  };
  struct Case {
    int32_t rotation;
    int32_t left, top, right, bottom;  // the ink on screen, cell at (10, 10), 16 x 16
  };
  const Case cases[] = {{0, 10, 10, 13, 11}, {1, 24, 10, 25, 13}, {2, 22, 24, 25, 25}, {3, 10, 22, 11, 25},
                        // Values beyond the quarter turns draw unturned.
                        {6, 10, 10, 13, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
    CgRecord& record = Canvas(40, 40, 0);
    GlyphStyle style = Style(16, 16, 0, 1);
    style.rotation = c.rotation;
    Draw(kA, style, 10, 10);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t y = c.top; y <= c.bottom; ++y) {
      for (int32_t x = c.left; x <= c.right; ++x) expected.insert({x, y});
    }
    EXPECT_EQ(Changed(record, 0), expected);
  }
}

// --- write modes ---------------------------------------------------------------------

TEST_F(GlyphTest, WriteModes) {
  // 4x canvas: cell columns 0-3 full ink, column 4 half (2 of its 4 canvas
  // columns), the rest background. At 1x columns 0-4 are ink.
  fake_->drawer = [](uint16_t, const FakeFonts::Font& font, const platform::GlyphCanvas& canvas) {
    if (font.cell_height == 80) FakeFonts::InkBox(canvas, 0, 0, 18, canvas.size);
    else FakeFonts::InkBox(canvas, 0, 0, 5, canvas.size);
  };
  constexpr uint32_t kUnder = 0x80000000;  // black at alpha 128
  struct Case {
    int32_t anti_alias, write_mode;
    uint32_t ink, half, background;  // cell columns 0, 4 and 10
  };
  const Case cases[] = {
      {0, 0, 0xFFFFFFFF, 0xFF000000, 0xFF000000},
      {0, 1, 0xFFFFFFFF, kUnder, kUnder},
      // Coverage 8 of 16: alpha 144.
      {1, 0, 0xFFFFFFFF, 0x90FFFFFF, 0x00FFFFFF},
      // Over alpha 128: a' = 145 gives alpha 200 and 255 * 145 / 201; no
      // coverage still moves the colour by 1 / 129.
      {1, 1, 0xFFFFFFFF, 0xC8B7B7B7, 0x80010101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anti-alias " << c.anti_alias << " write mode " << c.write_mode);
    CgRecord& record = Canvas(24, 24, kUnder);
    Draw(kA, Style(20, 20, c.anti_alias, c.write_mode), 0, 0);
    EXPECT_EQ(PixelAt(record, 0, 5), c.ink);
    EXPECT_EQ(PixelAt(record, 4, 5), c.anti_alias == 1 ? c.half : c.ink);
    EXPECT_EQ(PixelAt(record, 10, 5), c.background);
    EXPECT_EQ(PixelAt(record, 21, 5), kUnder);  // outside the cell
    EXPECT_EQ(record.has_transparency, 1);
  }
}

TEST_F(GlyphTest, CellRowsSampleTheCanvasByHeightOverSize) {
  // Ink in canvas rows 0-3, 8-11, 16-19 ...: blocks of four rows.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    for (int32_t y = 0; y < canvas.size; y += 8) FakeFonts::InkBox(canvas, 0, y, canvas.size, y + 4);
  };
  struct Case {
    int32_t size, height, anti_alias;
    std::vector<uint32_t> alphas;  // cell rows from the top: ink alpha, or 0
  };
  const Case cases[] = {
      // 1-bit: canvas row 100 i / (100 height / size).
      {20, 20, 0, {255, 255, 255, 255, 0, 0, 0, 0, 255, 255}},
      {20, 10, 0, {255, 255, 0, 0, 255, 255, 0, 0, 255, 255}},
      {20, 40, 0, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0}},
      // 4 x 4: canvas rows 400 i / q to 3 below it.
      {20, 20, 1, {255, 0, 255, 0, 255, 0}},
      {20, 10, 1, {255, 255, 255, 255, 255}},
      {20, 40, 1, {255, 144, 0, 144, 255, 144, 0, 144}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "x" << c.height << " anti-alias " << c.anti_alias);
    CgRecord& record = Canvas(24, 44, 0x12345678);
    Draw(kA, Style(c.size, c.height, c.anti_alias), 0, 0);
    for (size_t row = 0; row < c.alphas.size(); ++row) {
      const uint32_t pixel = PixelAt(record, 0, static_cast<int32_t>(row));
      const uint32_t alpha = c.anti_alias == 1 ? pixel >> 24 : (pixel & 0xFF) == 0xFF ? 255 : 0;
      EXPECT_EQ(alpha, c.alphas[row]) << "row " << row;
    }
  }
}

TEST_F(GlyphTest, CellRowsPastTheCanvasAreLeftAlone) {
  // Size 256 over height 4 steps 400 canvas rows a cell row: the fourth
  // would start past the 1088-row canvas.
  CgRecord& record = Canvas(260, 8, 0x12345678);
  Draw(kA, Style(256, 4, 1), 0, 0);
  for (int32_t row = 0; row < 3; ++row) EXPECT_NE(PixelAt(record, 100, row), 0x12345678u) << row;
  EXPECT_EQ(PixelAt(record, 100, 3), 0x12345678u);
}

// --- edges and the fit check ----------------------------------------------------------

TEST_F(GlyphTest, EdgePassesOutlineAndShadow) {
  // One ink pixel at the cell's top-left.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::Ink(canvas, 0, 0);
  };
  using Points = std::set<std::pair<int32_t, int32_t>>;
  const std::pair<int32_t, Points> cases[] = {
      {0, {{20, 20}}},
      {3, {{23, 20}, {20, 17}, {20, 20}, {20, 23}, {17, 20}}},
      {-2, {{18, 20}, {20, 22}, {20, 20}, {20, 18}, {22, 20}}},
      {10, {{30, 20}, {20, 10}, {20, 20}, {20, 30}, {10, 20}}},
      // A shadow: three passes offset by edge - 10, none at the pen.
      {12, {{22, 20}, {20, 22}, {22, 22}}},
  };
  for (const auto& [edge, points] : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << edge);
    CgRecord& record = Canvas(64, 64, 0);
    EXPECT_EQ(Draw(kA, Style(20, 20, 0, 1), 20, 20, edge), 10);
    EXPECT_EQ(Changed(record, 0), points);
  }
}

TEST_F(GlyphTest, OnlyWholeCellsInsideTheCgAreDrawn) {
  struct Case {
    int32_t size, height, rotation, x, y, edge;
    size_t passes_drawn;
  };
  const Case cases[] = {
      {20, 20, 0, 20, 10, 0, 1},   // ends on the last column and row
      {20, 20, 0, 21, 10, 0, 0},   // one column over the right edge
      {20, 20, 0, 20, 11, 0, 0},   // one row over the bottom
      {20, 20, 0, -1, 0, 0, 0},
      {20, 10, 1, 30, 10, 0, 1},   // turned: 10 wide, 20 high
      {20, 10, 0, 30, 10, 0, 0},
      {20, 20, 0, 0, 5, 3, 4},     // the outline's left pass falls out
      {20, 20, 0, 20, 10, 3, 3},   // its right and lower passes fall out
  };
  // Every ink pass marks its cell's top-left pixel.
  fake_->drawer = [](uint16_t, const FakeFonts::Font&, const platform::GlyphCanvas& canvas) {
    FakeFonts::Ink(canvas, 0, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "x" << c.height << " turn " << c.rotation << " at " << c.x << ","
                                    << c.y << " edge " << c.edge);
    CgRecord& record = Canvas(40, 30, 0);
    GlyphStyle style = Style(c.size, c.height, 0, 1);
    style.rotation = c.rotation;
    EXPECT_EQ(Draw(kHiragana, style, c.x, c.y, c.edge), c.size);  // the advance, drawn or not
    EXPECT_EQ(Changed(record, 0).size(), c.passes_drawn);
  }
}

TEST_F(GlyphTest, HostileSizesAndPositionsStayInsideTheCanvasAndTheCg) {
  struct Case {
    int32_t size, height, edge, x, y;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},          {1, 1, 0, 0, 0},          {-7, 20, 0, 0, 0},     {257, 20, 0, 0, 0},
      {1 << 30, 1 << 30, 0, 0, 0}, {INT_MIN, INT_MIN, 0, 0, 0}, {256, 2, 0, 0, 0},  {256, 4, 0, 0, 0},
      {20, 20, INT_MAX, 0, 0},  {20, 20, INT_MIN, 0, 0},  {20, 20, 3, INT_MAX, INT_MAX},
      {20, 20, 12, INT_MIN, INT_MIN},
  };
  for (int32_t anti_alias : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.size << "x" << c.height << " edge " << c.edge << " at " << c.x << ","
                                      << c.y << " anti-alias " << anti_alias);
      Canvas(300, 300, 0);
      const int32_t advance = Draw(kHiragana, Style(c.size, c.height, anti_alias), c.x, c.y, c.edge);
      EXPECT_GE(advance, kMinGlyphSize);
      EXPECT_LE(advance, kMaxGlyphSize);
    }
  }
}

TEST_F(GlyphTest, PenPastThe32BitLimitKeepsMovingAndDrawsNothing) {
  CgRecord& record = Canvas(40, 40, 0);
  EXPECT_EQ(DrawTextLine(engine(), node_, "AAA", INT32_MAX - 15, 0, 0), int64_t{INT32_MAX} + 15);
  EXPECT_EQ(DrawTextLine(engine(), node_, "AAA", INT32_MIN, 0, 3), int64_t{INT32_MIN} + 30);
  EXPECT_TRUE(Changed(record, 0).empty());
}

// --- the cache and failures --------------------------------------------------------------

TEST_F(GlyphTest, RedrawnGlyphsComeFromTheCache) {
  Canvas(200, 40);
  auto draw_line = [&](const GlyphStyle& style) {
    for (const std::string& c : {BuiltinText("あ"), BuiltinText("い"), std::string("A")}) Draw(c, style, 0, 0);
  };
  draw_line(Style(20, 20, 1));
  EXPECT_EQ(fake_->drawn, 3);
  const int opened = fake_->opened;
  draw_line(Style(20, 20, 1));
  EXPECT_EQ(fake_->drawn, 3);
  EXPECT_EQ(fake_->opened, opened);
  // Another mode, weight or size is another glyph.
  draw_line(Style(20, 20, 0));
  GlyphStyle bold = Style(20, 20, 1);
  bold.bold = 1;
  draw_line(bold);
  draw_line(Style(24, 20, 1));
  EXPECT_EQ(fake_->drawn, 12);
  EXPECT_TRUE(fake_->last_font.cell_height == 96 && !fake_->last_font.bold);
}

TEST_F(GlyphTest, CacheKeepsToItsLimitAndRedrawsWhatItDropped) {
  GlyphCache& cache = engine().cg->fonts.cache;
  cache.byte_limit = 4096;
  CgRecord& first = Canvas(40, 40, 0);
  Draw(kHiragana, Style(20, 20, 1), 0, 0);
  const std::vector<uint8_t> before(first.pixels, first.pixels + 40 * 40 * 4);
  for (int c = 0x41; c < 0x41 + 40; ++c) {
    Draw(std::string(1, static_cast<char>(c)), Style(20, 20, 1), 0, 0);
    EXPECT_LE(cache.bytes, cache.byte_limit);
  }
  EXPECT_LT(cache.entries.size(), 41u);
  EXPECT_EQ(cache.entries.size(), cache.order.size());
  CgRecord& again = Canvas(40, 40, 0);
  const int drawn = fake_->drawn;
  Draw(kHiragana, Style(20, 20, 1), 0, 0);
  EXPECT_EQ(fake_->drawn, drawn + 1);
  EXPECT_EQ(std::vector<uint8_t>(again.pixels, again.pixels + 40 * 40 * 4), before);
}

TEST_F(GlyphTest, FaceThatCannotBeMadeMeasuresNothingAndReportsOnce) {
  fake_->refused = {kFixedFace};
  CgRecord& record = Canvas(40, 40, 0);
  EXPECT_EQ(Draw(kA, Style(20, 20, 1), 0, 0), 0);
  EXPECT_EQ(Draw(kA, Style(20, 20, 1), 0, 0), 0);
  EXPECT_TRUE(Changed(record, 0).empty());
  EXPECT_EQ(TranscriptCount("102040"), 1u);
  // Another face in the same slot works.
  UseFace(1);
  EXPECT_EQ(Draw(kA, Style(20, 20, 1), 0, 0), 13);
  EXPECT_FALSE(Changed(record, 0).empty());
}

// --- FreeType and the IPA fonts ----------------------------------------------------------

class HostGlyphTest : public test::LayerFixture {
 protected:
  HostGlyphTest() { EnumerateFonts(engine()); }
  int32_t Advance(const std::string& face_utf8, const std::string& character_utf8, int32_t anti_alias) {
    EXPECT_EQ(SelectFontByName(engine(), BuiltinText(face_utf8)), 1) << face_utf8;
    return MeasureGlyph(engine(), BuiltinText(character_utf8), 20, 20, 0, anti_alias).width;
  }
};

TEST_F(HostGlyphTest, JapaneseFaceNamesReachTheIpaFontsWithTheirPitch) {
  const std::pair<const char*, uint8_t> faces[] = {{"ＭＳ ゴシック", platform::kFacePitchFixed},
                                                   {"ＭＳ 明朝", platform::kFacePitchFixed},
                                                   {"ＭＳ Ｐゴシック", platform::kFacePitchVariable},
                                                   {"ＭＳ Ｐ明朝", platform::kFacePitchVariable}};
  for (const auto& [name, pitch] : faces) {
    const int32_t index = FindFontByName(engine().cg->fonts.list, BuiltinText(name));
    ASSERT_GE(index, 0) << name;
    EXPECT_EQ(FontPitchFlagAt(engine(), index), pitch) << name;
    EXPECT_EQ(FontScriptFlagAt(engine(), index), platform::kFaceScriptJapanese) << name;
  }
  EXPECT_EQ(CurrentFontName(engine()), BuiltinText("ＭＳ ゴシック"));
}

TEST_F(HostGlyphTest, MeasurementTable) {
  for (int32_t anti_alias : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "anti-alias " << anti_alias);
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ 明朝"}) {
      EXPECT_EQ(Advance(face, "A", anti_alias), 10) << face;
      EXPECT_EQ(Advance(face, "あ", anti_alias), 20) << face;
    }
  }
  // Proportional: narrow letters advance less than wide ones, and the 1x
  // canvas measures about what the 4x one does.
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝"}) {
    SCOPED_TRACE(face);
    const int32_t smooth_i = Advance(face, "i", 1), smooth_w = Advance(face, "W", 1);
    EXPECT_LT(smooth_i, smooth_w);
    EXPECT_GE(smooth_w, 12);
    EXPECT_LE(smooth_w, 20);
    for (const char* letter : {"i", "A", "W"}) EXPECT_NEAR(Advance(face, letter, 0), Advance(face, letter, 1), 2) << letter;
  }
}

TEST_F(HostGlyphTest, CellIsSizedByAscentAndDescent) {
  // The fixed face's "あ" fills most of the 20-pixel cell without leaving
  // it: ink from near the top row to near the bottom one.
  ObjectNode* node = Layer("W0/text", 0, 0, 40, 40, 0);
  CgRecord& record = *CgRecordOf(node);
  GlyphStyle style;
  style.gradient = 0;
  style.write_mode = 1;
  style.anti_alias = 0;
  DrawTextIntoCg(engine(), BuiltinText("あ"), style, 0, 0, 0, node);
  int32_t top = 40, bottom = -1;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, record.pixels + (y * 40 + x) * 4, 4);
      if (pixel != 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        EXPECT_LT(x, 20);
      }
    }
  }
  EXPECT_GE(top, 1);
  EXPECT_LE(top, 5);
  EXPECT_GE(bottom, 14);
  EXPECT_LE(bottom, 19);
}

// A copy of the installed IPA Gothic whose names say `prefix` (three
// letters) for "IPA", so that fontconfig can know it only from the game's
// folder.
std::vector<char> RenamedGothic(const std::string& prefix) {
  std::ifstream file("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12) return {};
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
  };
  const size_t tables = static_cast<uint8_t>(bytes[4]) << 8 | static_cast<uint8_t>(bytes[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = 12 + 16 * i;
    if (std::string(&bytes[entry], 4) != "name") continue;
    const size_t begin = u32(entry + 8), end = begin + u32(entry + 12);
    const std::string wide = {'\0', prefix[0], '\0', prefix[1], '\0', prefix[2]};
    const std::pair<std::string, std::string> renames[] = {{std::string("\0I\0P\0A", 6), wide}, {"IPA", prefix}};
    for (const auto& [from, to] : renames) {
      for (size_t at = begin; at + from.size() <= end; ++at) {
        if (std::equal(from.begin(), from.end(), bytes.begin() + static_cast<ptrdiff_t>(at))) {
          std::copy(to.begin(), to.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
        }
      }
    }
  }
  return bytes;
}

TEST_F(HostGlyphTest, FontsTheGameShipsAreListedAndDrawn) {
  // One in the game's fonts folder, one beside its data.
  const std::filesystem::path game = fixture_.root.Join("Shipped Game");
  std::filesystem::create_directories(game / "FONTS");
  for (const auto& [prefix, path] : {std::pair{"QVX", game / "FONTS" / "gothic.ttf"}, std::pair{"QVY", game / "Beside.TTF"}}) {
    const std::vector<char> font = RenamedGothic(prefix);
    ASSERT_FALSE(font.empty());
    std::ofstream(path, std::ios::binary).write(font.data(), static_cast<std::streamsize>(font.size()));
  }

  // A fresh engine of that game.
  test::EngineFixture shipped{AttachScriptState, AttachCgState};
  shipped.engine().core.paths.host_program_folder = game.string();
  EnumerateFonts(shipped.engine());
  EXPECT_GE(FindFontByName(shipped.engine().cg->fonts.list, BuiltinText("QVYゴシック")), 0);
  const int32_t index = FindFontByName(shipped.engine().cg->fonts.list, BuiltinText("QVXゴシック"));
  ASSERT_GE(index, 0);
  EXPECT_EQ(FontPitchFlagAt(shipped.engine(), index), platform::kFacePitchFixed);
  ASSERT_EQ(SelectFontByIndex(shipped.engine(), index), 1);
  EXPECT_EQ(MeasureGlyph(shipped.engine(), BuiltinText("あ"), 20, 20, 0, 1).width, 20);
  EXPECT_EQ(MeasureGlyph(shipped.engine(), "A", 20, 20, 0, 1).width, 10);
  // Not known to the engine that came before it.
  EXPECT_LT(FindFontByName(engine().cg->fonts.list, BuiltinText("QVXゴシック")), 0);
}

}  // namespace
}  // namespace qv
