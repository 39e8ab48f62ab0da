// The demo game, run in-process from its description: what it computes must
// be in its variables, and it must run its frames without a report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "base/text_encoding.h"
#include "script/interpreter.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/game_description.h"

namespace qv {
namespace {

class DemoGameTest : public test::InterpreterFixture {};

TEST_F(DemoGameTest, ComputesItsResultsAndCountsItsFrames) {
  std::ifstream file(QV_DEMO_DESCRIPTION);
  ASSERT_TRUE(file) << QV_DEMO_DESCRIPTION;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const tools::GameData game = tools::ParseGameDescription(text, [](const std::string&) {
    ADD_FAILURE() << "the demo reads no host files";
    return std::vector<uint8_t>();
  });
  ASSERT_TRUE(LoadGame(game));
  for (int pass = 0; pass < 10; ++pass) {
    ++engine().frame.task_pass_id;
    RunScriptTasks(engine(), engine().core.objects.task.root());
  }
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(ReadIntElement(engine(), 1002, 0), 14);  // 0 + 1 + 4 + 9
  EXPECT_EQ(*ReadStringElement(engine(), 1003, 0), "14");
  EXPECT_EQ(*ReadStringElement(engine(), 1005, 0), "HELLO, WORLD");
  EXPECT_EQ(ReadRealElement(engine(), 1006, 0), std::sin(0.5));
  // One count a pass once the task idles.
  EXPECT_EQ(ReadIntElement(engine(), 1000, 0), 10);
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
  ++engine().frame.task_pass_id;
  RunScriptTasks(engine(), engine().core.objects.task.root());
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
