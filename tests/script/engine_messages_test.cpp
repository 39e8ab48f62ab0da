// The message catalogue of a game that qvwrite writes: every number the
// engine raises has its text, so a report never falls back to the engine's
// "unknown text" error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/text_encoding.h"
#include "core/messages.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/game_description.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A message constant's number on a line such as
// "inline constexpr MessageNumber kLabelNotFoundMessage = 108180;", or 0.
int32_t DeclaredMessageNumber(const std::string& line) {
  const size_t constexpr_at = line.find("constexpr ");
  const size_t equals = line.find(" = ");
  if (constexpr_at == std::string::npos || equals == std::string::npos) return 0;
  const std::string declaration = line.substr(constexpr_at, equals - constexpr_at);
  const bool message = declaration.find(" MessageNumber ") != std::string::npos ||
                       (declaration.find(" int32_t ") != std::string::npos &&
                        declaration.find("Message") != std::string::npos);
  if (!message) return 0;
  const std::string value = line.substr(equals + 3, 7);
  if (value.size() != 7 || value[6] != ';' || value.find_first_not_of("0123456789") != 6) return 0;
  return std::stoi(value.substr(0, 6));
}

// The numbers the engine's sources declare as messages: every report names
// its number through such a constant.
std::set<int32_t> MessageNumbersInTheSources() {
  std::set<int32_t> numbers;
  for (const char* folder : {"base", "platform", "companion", "core", "script", "cg", "render", "shell", "media",
                             "engine", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) {
        if (const int32_t number = DeclaredMessageNumber(line)) numbers.insert(number);
      }
    }
  }
  return numbers;
}

tools::GameData DescribedGame(const std::string& utf8) {
  return tools::ParseGameDescription(utf8, [](const std::string&) { return std::vector<uint8_t>(); });
}

// Starts the described game headless, runs its first turn and gives the
// error dialogs it showed (transcript lines).
std::string FirstReport(const std::string& description) {
  test::EngineFixture fixture;
  tools::WriteFilesToFolder(tools::BuildGameFiles(DescribedGame(description)), fixture.root.Join("Game Folder"));
  Engine& engine = fixture.engine();
  EXPECT_EQ(StartEngineHeadless(engine, nullptr), 0) << engine.core.errors.composed;
  ++engine.frame.task_pass_id;
  RunScriptTasks(engine, engine.core.objects.task.root());
  std::string dialogs;
  for (const std::string& line : fixture.transcript()) {
    if (line.find("\"kind\":\"error\"") != std::string::npos) dialogs += line;
  }
  return dialogs;
}

using EngineMessagesTest = test::InterpreterFixture;

TEST_F(EngineMessagesTest, NoNumberTheEngineRaisesFallsBackToTheUnknownText) {
  const std::set<int32_t> numbers = MessageNumbersInTheSources();
  ASSERT_GE(numbers.size(), 90u) << "the scan of the sources finds the message numbers";
  ASSERT_TRUE(LoadGame(DescribedGame("script start.txt\nlabel SYSTEM_START\nwait frames=1\n")));
  std::string missing;
  for (int32_t number : numbers) {
    if (LookupMessage(engine(), number) == InternalErrorText()) missing += " " + std::to_string(number);
  }
  EXPECT_EQ(missing, "") << "numbers without a text in tools/engine_messages.cpp";
  // A number nobody raises still gets the unknown text.
  EXPECT_EQ(LookupMessage(engine(), 123456), InternalErrorText());
}

TEST(EngineMessagesRunTest, AScriptErrorReadsWithItsArgumentsAndPlace) {
  struct Case {
    const char* name;
    const char* description;
    const char* report;  // the dialog's whole text
  };
  const Case cases[] = {
      {"a jump to a missing label",
       "var target 1000 str = \"NOPE\"\nscript start.txt\nlabel SYSTEM_START\njump $target\n",
       "[対象ファイル]\nstart.txt\n\n[場所]\n4 行目\n\n[内容]\n\nラベル[NOPE]が見つかりません。"},
      {"the game's own text wins",
       "message 108180 \"no label %s\"\nvar target 1000 str = \"NOPE\"\nscript start.txt\nlabel SYSTEM_START\n"
       "jump $target\n",
       "[対象ファイル]\nstart.txt\n\n[場所]\n5 行目\n\n[内容]\n\nno label NOPE"},
      {"a string where a number belongs",
       "var n 1000 int = 0\nscript start.txt\nlabel SYSTEM_START\nlet $n = 1 + \"x\"\n",
       "[対象ファイル]\nstart.txt\n\n[場所]\n4 行目\n\n[内容]\n\n文字列と数値は一緒に使えません。"},
  };
  for (const Case& c : cases) {
    std::string json_text;  // the transcript escapes the line ends
    for (const char* p = c.report; *p != 0; ++p) json_text += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    const std::string dialogs = FirstReport(c.description);
    EXPECT_NE(dialogs.find("\"text\":\"" + json_text + "\""), std::string::npos) << c.name << ": " << dialogs;
  }
}

}  // namespace
}  // namespace qv
