// The demo game, run in-process from its description: what it computes must
// be in its variables, it must run its frames without a report, and the
// main window's composed frame must be the picture that
// tests/demo/demo_picture.h computes from the image and blend formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "engine/frame_loop.h"
#include "script/interpreter.h"
#include "tests/demo/demo_picture.h"
#include "tests/script/demo_game_fixture.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/game_description.h"

namespace qv {
namespace {

class DemoGameTest : public test::DemoGameFixture {
 protected:
  // The main window's composed frame against the expected picture.
  std::string FrameMismatch(int64_t frames) {
    const CgRecord* root = CgRecordOf(engine().windows.windows[0].shown_group);
    if (root == nullptr || root->own_buffer.get() == nullptr) return "no frame";
    return test::demo::PictureMismatch(test::demo::ExpectedPicture(frames), root->width, root->height,
                                       root->own_buffer.get());
  }
};

TEST_F(DemoGameTest, ComputesItsResultsAndCountsItsFrames) {
  ASSERT_TRUE(LoadDemo());
  ASSERT_TRUE(RunFrames(10));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(ReadIntElement(engine(), 1002, 0), 14);  // 0 + 1 + 4 + 9
  EXPECT_EQ(*ReadStringElement(engine(), 1003, 0), "14");
  EXPECT_EQ(*ReadStringElement(engine(), 1005, 0), "HELLO, WORLD");
  EXPECT_EQ(ReadRealElement(engine(), 1006, 0), std::sin(0.5));
  // One count a frame once the task idles.
  EXPECT_EQ(ReadIntElement(engine(), 1000, 0), 10);
}

TEST_F(DemoGameTest, ItsLayersCarryTheirModesAndComposeToThePicture) {
  ASSERT_TRUE(LoadDemo());
  ASSERT_EQ(test::demo::DemoImagesMismatch(game_), "");
  ASSERT_TRUE(RunFrames(1));
  ASSERT_EQ(TakeReport(), "");
  for (const test::demo::DemoLayer& layer : test::demo::DemoLayers()) {
    const CgRecord* record = Layer(layer.name);
    ASSERT_NE(record, nullptr) << layer.name;
    EXPECT_EQ(record->width, layer.image.width) << layer.name;
    EXPECT_EQ(record->height, layer.image.height) << layer.name;
    EXPECT_EQ(record->opacity, layer.opacity) << layer.name;
    EXPECT_EQ(record->blend_mode, layer.blend_mode) << layer.name;
    EXPECT_EQ(record->visible, layer.draw == test::demo::Draw::kHidden ? 0 : 1) << layer.name;
    // Only the disc has clear pixels, so only it is drawn with its alpha.
    EXPECT_EQ(record->has_transparency, layer.draw == test::demo::Draw::kSourceAlpha ? 1 : 0) << layer.name;
    if (layer.draw != test::demo::Draw::kSourceAlpha) {
      EXPECT_EQ(record->x, layer.x) << layer.name;
      EXPECT_EQ(record->y, layer.y) << layer.name;
    }
  }
  EXPECT_EQ(Layer("wipe")->mask_path, "rule");
  EXPECT_EQ(Layer("wipe")->rule_progress, test::demo::kRuleProgress);
  EXPECT_EQ(Layer("wipe")->rule_softness, test::demo::kRuleSoftness);
  // The layers made by command 2.
  const CgRecord* soft = Layer("soft");
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(soft->width, 240);
  EXPECT_EQ(soft->x, test::demo::kSoftX);
  EXPECT_EQ(soft->mask_path, "rule");
  EXPECT_EQ(soft->rule_progress, test::demo::FadeProgress(1));
  const CgRecord* sepia = Layer("sepia");
  ASSERT_NE(sepia, nullptr);
  EXPECT_EQ(sepia->width, test::demo::kSepiaWidth);
  EXPECT_EQ(sepia->height, test::demo::kSepiaHeight);
  EXPECT_EQ(FrameMismatch(1), "");
}

TEST_F(DemoGameTest, TheDiscMovesEveryFrameAndLeavesNoTrail) {
  ASSERT_TRUE(LoadDemo());
  // Frame 30: the disc has crossed the tiles and the multiplied shade, and
  // the blurred copy is nearly faded in;
  // frame 160: it has wrapped round to the left edge, mostly outside.
  int64_t done = 0;
  for (const int64_t frames : {30, 160}) {
    ASSERT_TRUE(RunFrames(static_cast<int>(frames - done)));
    done = frames;
    ASSERT_EQ(TakeReport(), "");
    EXPECT_EQ(ReadIntElement(engine(), 1000, 0), frames);
    EXPECT_EQ(Layer("disc")->x, test::demo::DiscX(frames));
    EXPECT_EQ(Layer("disc")->y, 340);
    EXPECT_EQ(Layer("soft")->rule_progress, test::demo::FadeProgress(frames));
    EXPECT_EQ(FrameMismatch(frames), "") << "after " << frames << " frames";
  }
  EXPECT_LT(test::demo::DiscX(160), 0);
}

// A script that reads a text file of Japanese names into an array, cuts and
// widens one of them and reshapes an array, written in the description
// language our games use.
TEST_F(DemoGameTest, AScriptWorksOnJapaneseTextArraysAndAFile) {
  const char* description = R"(
var lines 1000 str [5] = ""
var part 1001 str = ""
var wide 1002 str = ""
var nums 1003 int [3] = 0
var upper 1004 str = ""
script start.txt
label SYSTEM_START
  readlines file="Text/Names.TXT" array=$lines
  strarray source=$lines[1] dest=$part extract=1 first=1 count=3
  strarray source=$part dest=$wide full_width=1
  strarray source=$lines[2] dest=$upper upper=1
  let $nums[0] = 10
  let $nums[1] = 20
  let $nums[2] = 30
  strarray source=$nums insert=1
label IDLE
  wait frames=1
  jump IDLE
)";
  const tools::GameData game = tools::ParseGameDescription(description, [](const std::string&) {
    return std::vector<uint8_t>();
  });
  const std::string file = *Utf8ToCp932("山田 太郎\r\nｽｽﾞｷ\nｅｍｉｌｙ");
  fixture_.root.WriteFile("Game Folder/text/names.txt", file);
  ASSERT_TRUE(LoadGame(game));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(*ReadStringElement(engine(), 1000, 0), *Utf8ToCp932("山田 太郎\r"));
  EXPECT_EQ(*ReadStringElement(engine(), 1001, 0), *Utf8ToCp932("ｽｽﾞ"));
  EXPECT_EQ(*ReadStringElement(engine(), 1002, 0), *Utf8ToCp932("スス゛"));
  // The last line ends with the line end the reader adds.
  EXPECT_EQ(*ReadStringElement(engine(), 1004, 0), *Utf8ToCp932("ＥＭＩＬＹ\r"));
  const int64_t nums[] = {10, 0, 20};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadIntElement(engine(), 1003, i), nums[i]) << i;
}

}  // namespace
}  // namespace qv
