// CGEDIT's font-slot and text keywords run as compiled scripts, with
// FreeType and the IPA fonts: advances and sample pixels of a drawn text,
// which slot is current afterwards, and a two-line message kept as a PNG
// for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/text/font_slots.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/image_files.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

constexpr uint16_t kRanVar = 1000;  // set by the instruction after the ones tested
constexpr uint32_t kFill = 0xFF303860;

class TextEditTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once, then sets variable
  // 1000 to 1 and idles.
  bool Load(const std::function<void(B&)>& body) {
    t::GameData game = RunOnceGame(body, kRanVar);
    WindowRecord& window = engine().windows.windows[0];
    window.width = 640;
    window.height = 480;
    return LoadGame(game) && AttachLayerRootRecords(engine());
  }
  bool Ran() { return ReadIntElement(engine(), kRanVar, 0) == 1; }

  // A leaf "W0/name" of this size, every pixel `fill`.
  CgRecord& Layer(const std::string& name, int32_t width, int32_t height, uint32_t fill = kFill) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/" + name, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int32_t i = 0; i < width * height; ++i) std::memcpy(record->pixels + 4 * i, &fill, 4);
    return *record;
  }
  static uint32_t PixelAt(const CgRecord& record, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, record.pixels + (static_cast<size_t>(y) * record.width + x) * 4, 4);
    return value;
  }
  // Pixels of columns x0..x1 (inclusive) in the text's white at alpha half
  // or more.
  static int InkIn(const CgRecord& record, int32_t x0, int32_t x1) {
    int count = 0;
    for (int32_t y = 0; y < record.height; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const uint32_t pixel = PixelAt(record, x, y);
        count += (pixel & 0xFFFFFF) == 0xFFFFFF && pixel >> 24 >= 0x80 ? 1 : 0;
      }
    }
    return count;
  }
  static std::vector<uint32_t> Columns(const CgRecord& record, int32_t x0, int32_t x1) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < record.height; ++y) {
      for (int32_t x = x0; x <= x1; ++x) pixels.push_back(PixelAt(record, x, y));
    }
    return pixels;
  }
};

t::InstructionBuilder DrawText(B& s, std::string_view cg, std::string_view text_utf8, int64_t left, int64_t top) {
  return s.Cmd(t::kCmdCgEdit)
      .Arg("name", Expr::Str(cg))
      .Arg("draw_text", Expr::Int(1))
      .Arg("text", Expr::Str(BuiltinText(text_utf8)))
      .Arg("left", Expr::Int(left))
      .Arg("top", Expr::Int(top));
}

TEST_F(TextEditTest, DrawsEachCharacterAtThePenMovedByTheAdvances) {
  ASSERT_TRUE(Load([](B& s) {
    DrawText(s, "both", "あA", 2, 3);
    DrawText(s, "kana", "あ", 2, 3);
    DrawText(s, "letter", "A", 22, 3);
    DrawText(s, "twice", "AA", 2, 3);
  }));
  CgRecord& both = Layer("both", 60, 30);
  CgRecord& kana = Layer("kana", 60, 30);
  CgRecord& letter = Layer("letter", 60, 30);
  CgRecord& twice = Layer("twice", 60, 30);
  Pass();
  ASSERT_TRUE(Ran());

  // "あ" advances 20 and "A" 10 in the default fixed-pitch face: the "A" of
  // "あA" is the one drawn alone at 22, and "AA" puts its second at 12.
  EXPECT_EQ(Columns(both, 22, 41), Columns(letter, 22, 41));
  EXPECT_EQ(Columns(both, 2, 21), Columns(kana, 2, 21));
  EXPECT_GT(InkIn(both, 2, 21), 20);
  EXPECT_GT(InkIn(both, 22, 31), 10);
  EXPECT_EQ(InkIn(both, 32, 41), 0);
  EXPECT_GT(InkIn(twice, 12, 21), 10);
  // Anti-aliased, write mode 0: the cell's background is the text colour at
  // alpha 0; outside the cells the CG is unchanged.
  EXPECT_EQ(PixelAt(both, 2, 3), 0x00FFFFFFu);
  EXPECT_EQ(PixelAt(both, 41, 22), 0x00FFFFFFu);
  EXPECT_EQ(PixelAt(both, 42, 3), kFill);
  EXPECT_EQ(PixelAt(both, 1, 10), kFill);
  EXPECT_EQ(PixelAt(both, 10, 23), kFill);
  EXPECT_EQ(both.has_transparency, 1);
}

struct SlotCase {
  const char* name;
  std::function<void(t::InstructionBuilder&)> keywords;
  int32_t slot_after;  // slot 5 is current before
  bool draws;
};

class TextSlotTest : public TextEditTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(TextSlotTest, DrawsWithTheSlotAndLeavesItOnlyBeforeALaterOperation) {
  const SlotCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    auto edit = s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("cg")).Arg("text", Expr::Str("A"));
    c.keywords(edit);
  }));
  CgRecord& record = Layer("cg", 30, 30);
  FontSlot& slot3 = engine().cg->fonts.slots.slots[3];
  slot3.colour1 = 0xFF0000;
  slot3.colour2 = kNoSecondColour;
  slot3.anti_alias = 0;
  slot3.write_mode = 1;
  engine().cg->fonts.slots.current = 5;
  Pass();
  ASSERT_TRUE(Ran());
  EXPECT_EQ(engine().cg->fonts.slots.current, c.slot_after);
  // Slot 3 draws 1-bit red ink over the CG and touches nothing else.
  int red = 0, other = 0;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      const uint32_t pixel = PixelAt(record, x, y);
      red += pixel == 0xFFFF0000u ? 1 : 0;
      other += pixel != 0xFFFF0000u && pixel != kFill ? 1 : 0;
    }
  }
  EXPECT_EQ(red > 10, c.draws);
  EXPECT_EQ(other, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, TextSlotTest,
    ::testing::Values(
        SlotCase{"slot alone", [](auto& e) { e.Arg("font_slot", Expr::Int(3)); }, 0, false},
        SlotCase{"slot and text", [](auto& e) { e.Arg("font_slot", Expr::Int(3)).Arg("draw_text", Expr::Int(1)); }, 0,
                 true},
        SlotCase{"slot and a later operation",
                 [](auto& e) {
                   e.Arg("font_slot", Expr::Int(3)).Arg("blit_none", Expr::Int(1)).Arg("dest1", Expr::Str("d"));
                 },
                 3, false},
        SlotCase{"text and a later operation",
                 [](auto& e) {
                   e.Arg("font_slot", Expr::Int(3)).Arg("draw_text", Expr::Int(1)).Arg("blit_none", Expr::Int(1))
                       .Arg("dest1", Expr::Str("d"));
                 },
                 3, true},
        SlotCase{"no such slot",
                 [](auto& e) {
                   e.Arg("font_slot", Expr::Int(9)).Arg("blit_none", Expr::Int(1)).Arg("dest1", Expr::Str("d"));
                 },
                 5, false}));

TEST_F(TextEditTest, RowsAfterTheTextKeepTheClampedRectangle) {
  // Left -5 is clamped to 0 for the pen and for the copy after the text: the
  // copy is the source's whole width, read inside it.
  ASSERT_TRUE(Load([](B& s) {
    DrawText(s, "cg", "A", -5, 0).Arg("copy", Expr::Int(1)).Arg("dest1", Expr::Str("copied"));
    DrawText(s, "alone", "A", 0, 0);
  }));
  Layer("cg", 24, 20);
  CgRecord& alone = Layer("alone", 24, 20);
  Pass();
  ASSERT_TRUE(Ran());
  CgRecord* copied = CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0/copied", FindMode::kLeaf));
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->width, 24);
  ASSERT_EQ(copied->height, 20);
  EXPECT_EQ(Columns(*copied, 0, 23), Columns(alone, 0, 23));
}

TEST_F(TextEditTest, TextKeywordWithoutTextEndsTheTurnDrawingNothing) {
  ASSERT_TRUE(Load([](B& s) { s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("cg")).Arg("draw_text", Expr::Int(1)); }));
  CgRecord& record = Layer("cg", 30, 30);
  Pass();
  EXPECT_FALSE(Ran());
  EXPECT_EQ(PixelAt(record, 5, 5), kFill);
}

TEST_F(TextEditTest, TwoLineMessageWithShadowIsKeptAsPng) {
  // Slot 1 draws the shadow (edge 12: two pixels right and down) in black,
  // slot 0 the text over it, both anti-aliased and drawn over the window.
  ASSERT_TRUE(Load([](B& s) {
    DrawText(s, "window", "こんにちは、世界。漢字とかなの文", 8, 6).Arg("font_slot", Expr::Int(1)).Arg("p1", Expr::Int(12));
    DrawText(s, "window", "こんにちは、世界。漢字とかなの文", 8, 6);
    DrawText(s, "window", "Hello, world! The quick brown fox.", 8, 34).Arg("font_slot", Expr::Int(1)).Arg("p1", Expr::Int(12));
    DrawText(s, "window", "Hello, world! The quick brown fox.", 8, 34);
  }));
  CgRecord& window = Layer("window", 360, 64);
  FontSlots& slots = engine().cg->fonts.slots;
  slots.slots[1].colour1 = slots.slots[1].colour2 = 0x000000;
  slots.slots[1].write_mode = 1;
  slots.slots[0].colour1 = 0xFFFFFF;
  slots.slots[0].colour2 = 0xA0C8FF;
  slots.slots[0].write_mode = 1;
  Pass();
  ASSERT_TRUE(Ran());

  const std::filesystem::path folder = std::filesystem::current_path() / "test-output";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "two_line_message.png";
  t::ImagePixels image(window.width, window.height);
  std::memcpy(image.bgra.data(), window.pixels, image.bgra.size());
  const std::vector<uint8_t> png = t::WritePng(image, {.colour = t::PngColour::kRgb});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                               static_cast<std::streamsize>(png.size()));
  std::cout << "two-line message: " << path.string() << "\n";
  RecordProperty("png", path.string());

  // Each line's cells (with the shadow's two pixels) keep to their rows;
  // both have white ink and black shadow.
  auto row_changed = [&](int32_t y) {
    for (int32_t x = 0; x < window.width; ++x) {
      if (PixelAt(window, x, y) != kFill) return true;
    }
    return false;
  };
  for (int32_t y : {0, 5, 28, 33, 56, 63}) EXPECT_FALSE(row_changed(y)) << y;
  for (int32_t top : {6, 34}) {
    int white = 0, black = 0;
    for (int32_t y = top; y < top + 22; ++y) {
      for (int32_t x = 0; x < window.width; ++x) {
        const uint32_t pixel = PixelAt(window, x, y);
        // The text's colours run from white to 0xA0C8FF.
        white += (pixel & 0xFF) >= 0xF0 && (pixel >> 16 & 0xFF) >= 0xA0 ? 1 : 0;
        black += (pixel & 0xFFFFFF) == 0 ? 1 : 0;
      }
    }
    EXPECT_GT(white, 50) << top;
    EXPECT_GT(black, 50) << top;
  }
}

}  // namespace
}  // namespace qv
