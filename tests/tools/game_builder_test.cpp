/*
 * Builds a two-script game in memory and checks the map from file name to bytes that
 * BuildGameFiles returns, then what WriteFilesToFolder makes of such a map on disk. The label
 * checks rest on where the shared game places its labels, so the two must change together.
 */
#include "tools/game_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/temp_folder.h"
#include "tests/tools/bytes_at.h"
#include "tools/command_numbers.h"

namespace qv::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using test_bytes::U32At;


// SUB stands after one Wait, so it is instruction 1 of file 1, and 1005 is the highest variable
// number. The table test expects these very numbers.
GameData TwoScriptGame() {
  GameData game;
  game.config.title = "t";
  game.definitions.push_back({VariableScope::kGlobal, 1, 0, 1005, VariableType::kInt, {}, int64_t{0}});
  ScriptBuilder start;
  start.Label("SYSTEM_START").Call("SUB").Wait(1);
  ScriptBuilder sub;
  sub.Wait(2).Label("SUB").Return();
  game.scripts.push_back({"start.txt", 0, start.Build()});
  game.scripts.push_back({"sub.txt", 0, sub.Build()});
  return game;
}

TEST(GameBuilderTest, WritesEveryTableAndScript) {
  auto files = BuildGameFiles(TwoScriptGame());
  for (const char* name : {"qvbin\\qvcfg.qbn", "qvbin\\qve.qbn", "qvbin\\qvc.qbn", "qvbin\\qvt.qbn",
                           "qvbin\\qvt_list.qbn", "qvbin\\qvv.qbn", "qvbin\\qvl.qbn", "qvbin\\qvt00000.qbn",
                           "qvbin\\qvt00001.qbn"}) {
    EXPECT_TRUE(files.count(name)) << name;
  }
  // The variable count defaults to the highest defined number.
  EXPECT_EQ(U32At(files["qvbin\\qvt.qbn"], 8), 1005u);
  // Labels carry their script's file number: SUB (0xF7FCDE4D) sorts after
  // SYSTEM_START (0x674E0092); its record is at 12 + 1024 + 12 + 13.
  const Bytes& labels = files["qvbin\\qvl.qbn"];
  EXPECT_EQ(U32At(labels, 8), 2u);
  // SYSTEM_START's record comes first and takes its 12 name bytes plus 13 others, so SUB's starts
  // at 1061. It holds a length byte, the 3 name bytes and 4 more before the instruction at 1069;
  // the file number is at 1073.
  size_t sub = 12 + 1024 + (12 + 13);
  EXPECT_EQ(labels.at(sub), 3);
  EXPECT_EQ(U32At(labels, sub + 1 + 3 + 4), 1u);  // instruction 1
  EXPECT_EQ(labels.at(sub + 1 + 3 + 8), 1);       // file 1
}

TEST(GameBuilderTest, LabelsMustBeUniqueAcrossScripts) {
  GameData game = TwoScriptGame();
  ScriptBuilder again;
  again.Label("SUB");
  game.scripts.push_back({"again.txt", 0, again.Build()});
  // Build has already accepted the third script on its own; the clash shows only when the labels
  // of all scripts are put together.
  EXPECT_THROW(BuildGameFiles(game), std::invalid_argument);
}

TEST(GameBuilderTest, WritesHostFolderWithForwardSlashes) {
  test::TempFolder folder;
  GameData game = TwoScriptGame();
  game.extra_files["cg\\bg.png"] = {1, 2, 3};
  WriteFilesToFolder(BuildGameFiles(game), folder.path());
  EXPECT_TRUE(folder.Exists("qvbin/qvt00001.qbn"));
  EXPECT_EQ(folder.ReadFile("cg/bg.png"), (Bytes{1, 2, 3}));
  EXPECT_EQ(folder.ReadFile("qvbin/qvcfg.qbn"), WriteProjectConfig(game.config));

  // The second name goes down one folder and up two, so it ends above the target although it
  // starts inside. One file per call ties a missing exception to its name.
  for (const char* outside : {"..\\x.png", "cg\\..\\..\\x.png", "\\x.png", "C:\\x.png", ""}) {
    EXPECT_THROW(WriteFilesToFolder({{outside, {1}}}, folder.path()), std::runtime_error) << outside;
  }
}

}  // namespace
}  // namespace qv::tools
