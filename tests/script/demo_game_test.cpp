// The demo game, run in-process from its description: what it computes must
// be in its variables, and it must run its frames without a report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
}  // namespace qv
