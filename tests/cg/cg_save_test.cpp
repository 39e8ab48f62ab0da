// CG images in save data: SAVE and LOAD of a CG run as compiled scripts,
// and damaged CG images refused before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "cg/cg_record.h"
#include "cg/cg_save_codec.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "script/save_data.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

class CgSaveTest : public test::InterpreterFixture {
 protected:
  // "SYSTEM" runs `system` and then idles.
  bool Load(const std::function<void(B&)>& system) {
    // Builds and loads a game with this one script. Each message text starts with its own number,
    // so a test can recognise a refusal by looking for "#108100" in the report. Tests make their
    // CGs after this call, since they need the loaded engine, and before the first Pass.
    B s;
    WriteSystemThenIdle(s, system);
    t::GameData game;
    game.messages = {{101250, "#101250 %s %s"}, {108050, "#108050"}, {108100, "#108100"}, {108110, "#108110"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{0}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    if (!LoadGame(game)) return false;
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    // Names given in scripts are completed with this folder, so the file "cgsave" is found as
    // save\cgsave.sd.
    engine().core.paths.save_folder = "save\\";
    return true;
  }

  ObjectNode* Find(std::string_view path) {
    return FindObjectByPath(engine().core.objects.cg.root(), path, FindMode::kLeaf);
  }
  // A CG of width x height whose pixel i is `first` + i x 0x01010101.
  ObjectNode* MakeCg(std::string_view path, int32_t width, int32_t height, uint32_t first, int64_t priority = 0) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, path, false, priority);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    if (record == nullptr) return nullptr;
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    // The sum wraps at 32 bits. From 0xFF102030, pixel 1 is 0x00112131, so the top byte is 0xFF
    // only in pixel 0. A CG of one pixel, such as "W0/cg.2", is therefore fully opaque.
    for (int32_t i = 0; i < width * height; ++i) StoreU32Le(record->pixels + 4 * i, first + 0x01010101u * i);
    return node;
  }
  static std::vector<uint8_t> PixelsOf(const CgRecord& record) {
    return {record.pixels, record.pixels + size_t(record.width) * size_t(record.height) * 4};
  }

  // Takes free name and value pairs, so the same helper also writes a record that holds a
  // variable, as the test of mixed kinds needs.
  static void SaveCg(B& s, std::vector<std::pair<const char*, Expr>> args) {
    auto cmd = s.Cmd(t::kCmdSaveData);
    for (auto& [name, value] : args) cmd.Arg(name, value);
  }
  static void LoadCg(B& s, std::vector<std::pair<const char*, Expr>> args) {
    auto cmd = s.Cmd(t::kCmdLoadData);
    for (auto& [name, value] : args) cmd.Arg(name, value);
  }
};

TEST_F(CgSaveTest, ACgRoundTripsThroughAFileAndAMemorySlot) {
  ASSERT_TRUE(Load([](B& s) {
    SaveCg(s, {{"file", Expr::Str("cgsave")}, {"record", Expr::Int(3)}, {"cg", Expr::Str("bg")}});
    SaveCg(s, {{"slot", Expr::Int(7)}, {"record", Expr::Int(4)}, {"cg", Expr::Str("cg")}, {"cg_number", Expr::Int(2)}});
    // The wait parts the script in two: the first Pass does both saves, the second both loads. In
    // between, the test inspects the file and spoils the CG.
    s.Wait(1);
    LoadCg(s, {{"file", Expr::Str("cgsave")}, {"record", Expr::Int(3)}, {"cg", Expr::Str("bg")}});
    LoadCg(s, {{"slot", Expr::Int(7)}, {"record", Expr::Int(4)}, {"cg", Expr::Str("cg")}, {"cg_number", Expr::Int(2)}});
  }));
  // The priority of 9 here, and the position and opacity set below, all differ from the defaults
  // of 1, 0 and 256. The checks after the load can thus tell that they are not brought back.
  ObjectNode* old_bg = MakeCg("W0/bg", 3, 2, 0xFF102030, 9);
  CgRecord& old_record = *CgRecordOf(old_bg);
  StoreU32Le(old_record.pixels + 4, 0x00808080);  // one transparent pixel
  old_record.x = 5;
  old_record.y = 6;
  old_record.opacity = 100;
  const std::vector<uint8_t> saved_bg = PixelsOf(old_record);
  const std::vector<uint8_t> saved_cg2 = PixelsOf(*CgRecordOf(MakeCg("W0/cg.2", 1, 1, 0xFF445566)));

  Pass();
  ASSERT_EQ(TakeReport(), "");
  // The file holds record 3 as a CG image: the record image carries the size.
  const std::vector<uint8_t> file = platform().files->ReadWholeFile("save\\cgsave.sd").value_or(std::vector<uint8_t>{});
  SaveRecordView view;
  ASSERT_TRUE(ParseSaveRecord(file, SaveRecordOffset(file, 3), view));
  EXPECT_EQ(view.kind, static_cast<uint8_t>(SaveRecordKind::kCgImage));
  std::vector<uint8_t> raw;
  ASSERT_EQ(DecompressRecord(engine(), view.stored, view.raw_size, true, raw), 0);
  ASSERT_EQ(raw.size(), kCgImageHeaderBytes + 24);
  // The image starts with two sizes, 1680 for the record image and 24 for the pixels (3 x 2 x 4).
  // The record image follows from byte 8, so the width stands at byte 144 and the height at byte
  // 148.
  EXPECT_EQ(LoadU32Le(raw.data()), 1680u);
  EXPECT_EQ(LoadU32Le(raw.data() + 4), 24u);
  EXPECT_EQ(LoadI32Le(raw.data() + 8 + 136), 3);
  EXPECT_EQ(LoadI32Le(raw.data() + 8 + 140), 2);

  // Once the pixels are overwritten, a match with `saved_bg` can come only from the save. The
  // dirty rectangles and the change flag are cleared too, so what they show later is the work of
  // the load.
  std::fill(old_record.pixels, old_record.pixels + 24, 0xEE);
  ResetDirtyRects(engine().core.objects.cg.root()->first_child);
  engine().cg->layers_changed = 0;
  Pass();
  ASSERT_EQ(TakeReport(), "");

  // A new CG stands at the name with the saved size and pixels and default
  // attributes; the old one is out of the tree.
  ObjectNode* bg = Find("W0/bg");
  ASSERT_NE(bg, nullptr);
  // The load puts a new node at the name instead of filling the old one. Pointers taken before a
  // load no longer lead to the CG in the tree and have to be looked up again.
  EXPECT_NE(bg, old_bg);
  EXPECT_FALSE(old_bg->linked);
  EXPECT_EQ(bg->priority, 1);
  const CgRecord& restored = *CgRecordOf(bg);
  EXPECT_EQ(restored.width, 3);
  EXPECT_EQ(restored.height, 2);
  EXPECT_EQ(PixelsOf(restored), saved_bg);
  EXPECT_EQ(restored.x, 0);
  EXPECT_EQ(restored.opacity, 256);
  EXPECT_EQ(restored.has_transparency, 1);
  EXPECT_EQ(PixelsOf(*CgRecordOf(Find("W0/cg.2"))), saved_cg2);
  EXPECT_EQ(CgRecordOf(Find("W0/cg.2"))->has_transparency, 0);
  // Both the old area and the new one are drawn again.
  const CgRecord& w0 = *CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0", FindMode::kGroup));
  // The old CG covered x 5 to 7 and y 6 to 7, the new one covers x 0 to 2 and y 0 to 1. The
  // rectangle around both runs from 0 to 7 each way, with inclusive edges.
  EXPECT_EQ(w0.dirty_rect.left, 0);
  EXPECT_EQ(w0.dirty_rect.right, 7);
  EXPECT_EQ(w0.dirty_rect.bottom, 7);
  EXPECT_EQ(engine().cg->layers_changed.load(), 1);
}

// One pass saves, then each pass meets one load: a CG from a variable's record (#108100), a
// variable from a CG's record (#108050), and a CG name that doesn't exist (#101250). The reports
// have to be taken in this order.
TEST_F(CgSaveTest, RecordsOfTheOtherKindAreRefused) {
  ASSERT_TRUE(Load([](B& s) {
    SaveCg(s, {{"file", Expr::Str("mix")}, {"record", Expr::Int(1)}, {"variable", Expr::Ref(1000)}});
    SaveCg(s, {{"file", Expr::Str("mix")}, {"record", Expr::Int(2)}, {"cg", Expr::Str("bg")}});
    s.Wait(1);
    // Each refusal ends the task's turn; the next pass goes on after it.
    LoadCg(s, {{"file", Expr::Str("mix")}, {"record", Expr::Int(1)}, {"cg", Expr::Str("bg")}});
    LoadCg(s, {{"file", Expr::Str("mix")}, {"record", Expr::Int(2)}, {"variable", Expr::Ref(1000)}});
    LoadCg(s, {{"file", Expr::Str("mix")}, {"record", Expr::Int(2)}, {"cg", Expr::Str("none")}});
  }));
  ObjectNode* bg = MakeCg("W0/bg", 1, 1, 0xFF000000);
  Pass();
  ASSERT_EQ(TakeReport(), "");
  Pass();
  EXPECT_NE(TakeReport().find("#108100"), std::string::npos);
  Pass();
  EXPECT_NE(TakeReport().find("#108050"), std::string::npos);
  Pass();
  EXPECT_NE(TakeReport().find("#101250"), std::string::npos);
  EXPECT_EQ(Find("W0/bg"), bg);
}

// Save files come from disk: a CG image's sizes are checked against its
// bytes before anything is allocated or replaced.
TEST_F(CgSaveTest, DamagedCgImagesAreRefusedAndLeaveTheCgAlone) {
  // The script does nothing, as this test calls the build and restore functions directly and needs
  // only a running engine.
  ASSERT_TRUE(Load([](B&) {}));
  ObjectNode* bg = MakeCg("W0/bg", 2, 2, 0xFF000000);
  CgRecord& record = *CgRecordOf(bg);
  std::vector<uint8_t> good;
  ASSERT_TRUE(BuildCgImage(record, good));
  // Changes a single 32-bit field in a copy of the good image, so each case has one fault and the
  // others stay independent of it.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> image = good;
    StoreU32Le(image.data() + at, value);
    return image;
  };
  auto cut = [&](size_t bytes) { return std::vector<uint8_t>(good.begin(), good.end() - ptrdiff_t(bytes)); };
  const size_t width_at = 8 + kCgImageWidthAt;
  const size_t height_at = 8 + kCgImageHeightAt;
  // Carries all the 8193 x 4 bytes that its size asks for. The check of the size against the data
  // therefore passes, and only the limit on the width can refuse it.
  std::vector<uint8_t> too_wide(kCgImageHeaderBytes + 8193 * 4, 0);
  std::copy(good.begin(), good.begin() + kCgImageHeaderBytes, too_wide.begin());
  StoreU32Le(too_wide.data() + width_at, 8193);
  StoreU32Le(too_wide.data() + height_at, 1);
  struct Case {
    const char* label;
    std::vector<uint8_t> image;
    const char* report;
  };
  // The height 0x7FFFFFFF needs 2 x 0x7FFFFFFF x 4 bytes, more than 32 bits hold: cut to 32 bits
  // it would read as -8. The size has to be worked out in a wider type for this case to be
  // refused. An empty `report` means that the message is looked for in the transcript instead.
  const Case cases[] = {
      {"record image size 1679", patched(0, 1679), "#108110"},
      {"shorter than the record image", std::vector<uint8_t>(good.begin(), good.begin() + 1687), "#108110"},
      {"empty", {}, "#108110"},
      {"negative width", patched(width_at, 0xFFFFFFFF), "#108110"},
      {"negative height", patched(height_at, 0x80000000), "#108110"},
      {"height far past the data", patched(height_at, 0x7FFFFFFF), "#108110"},
      {"pixels cut short", cut(1), "#108110"},
      {"width 8193", too_wide, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RestoreCgRecord(engine(), bg, "W0/bg", c.image), -1) << c.label;
    const std::string report = TakeReport();
    if (*c.report != '\0') {
      EXPECT_NE(report.find(c.report), std::string::npos) << c.label << ": " << report;
    }
    // Both the node and its record must be the same objects as before, so a refusal may not even
    // replace them with equal ones. This also lets each case go on using `bg`.
    EXPECT_EQ(Find("W0/bg"), bg) << c.label;
    EXPECT_EQ(CgRecordOf(bg), &record) << c.label;
  }
  const std::vector<std::string> lines = fixture_.transcript();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("ＣＧサイズが大きすぎます。X=8193, Y=1") != std::string::npos;
  }));

  // An image with more bytes than its pixels need is read up to its size; a
  // 0 x 0 image is a CG without area.
  std::vector<uint8_t> longer = good;
  longer.resize(good.size() + 100, 0xAB);
  ASSERT_EQ(RestoreCgRecord(engine(), bg, "W0/bg", longer), 0);
  EXPECT_EQ(PixelsOf(*CgRecordOf(Find("W0/bg"))), std::vector<uint8_t>(good.begin() + kCgImageHeaderBytes, good.end()));
  std::vector<uint8_t> empty = patched(width_at, 0);
  StoreU32Le(empty.data() + height_at, 0);
  // The node is looked up again because the successful restore above has put a new one in the
  // place of `bg`.
  ASSERT_EQ(RestoreCgRecord(engine(), Find("W0/bg"), "W0/bg", empty), 0);
  EXPECT_EQ(CgRecordOf(Find("W0/bg"))->width, 0);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(CgSaveTest, ACgWithoutPixelsIsSavedAsTransparentPixelsOfItsSize) {
  ASSERT_TRUE(Load([](B&) {}));
  ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/bare", false, 0);
  CgRecord& record = *AttachNewCgRecord(engine(), node);
  // Only the size is set and no buffer is given, so the image must be filled without reading any
  // pixels: 2 x 3 x 4 = 24 bytes of grey with alpha 0.
  record.width = 2;
  record.height = 3;
  std::vector<uint8_t> image;
  ASSERT_TRUE(BuildCgImage(record, image));
  ASSERT_EQ(image.size(), kCgImageHeaderBytes + 24);
  for (size_t at = kCgImageHeaderBytes; at < image.size(); at += 4) {
    EXPECT_EQ(LoadU32Le(image.data() + at), 0x00808080u) << at;
  }
  // A size no buffer could have is not saved.
  record.width = 8192;
  // 8192 x 2^20 pixels of 4 bytes are 2^35 bytes. In 32 bits that product would be 0 and look like
  // an empty CG, so the refusal depends on a wider calculation.
  record.height = 1 << 20;
  EXPECT_FALSE(BuildCgImage(record, image));
  record.width = -1;
  EXPECT_FALSE(BuildCgImage(record, image));
}

}  // namespace
}  // namespace qv
