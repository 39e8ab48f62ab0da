// The transcript's record of process requests, in front of any back end's
// processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recorded_processes.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

using Words = std::vector<std::string>;
using test::Cp932;

// Remembers the requests that reach it and refuses them all.
class RefusingProcesses final : public Processes {
 public:
  explicit RefusingProcesses(Words& calls) : calls_(calls) {}
  bool Launch(std::string_view command_line) override {
    calls_.push_back("launch " + std::string(command_line));
    return false;
  }
  bool LaunchProgram(std::span<const std::string> argv) override {
    calls_.push_back("program " + std::to_string(argv.size()));
    return false;
  }
  std::unique_ptr<WatchedProcess> StartWatched(std::span<const std::string> argv) override {
    calls_.push_back("watched " + std::to_string(argv.size()));
    return nullptr;
  }
  std::optional<std::string> TextEditorFor(std::string_view host_file) override {
    calls_.push_back("editor " + std::string(host_file));
    // The only answer here that is not a refusal: were the recorder to return a default instead of
    // the back end's answer, the check for "ed" would fail.
    return "ed";
  }
  bool OpenWithDesktop(std::string_view target) override {
    calls_.push_back("open " + std::string(target));
    return false;
  }
  std::optional<std::string> AssociatedProgram(std::string_view host_file) override {
    calls_.push_back("associated " + std::string(host_file));
    return std::nullopt;
  }

 private:
  // Refers to the test's own list, because the recorder takes ownership of this object and the
  // test can no longer ask it anything. The list must outlive the recorder.
  Words& calls_;
};

TEST(RecordedProcessesTest, RecordsEachRequestAndPassesItOnWithItsAnswer) {
  auto transcript = std::make_shared<Transcript>();
  Words calls;
  std::unique_ptr<Processes> processes = RecordProcessRequests(transcript, std::make_unique<RefusingProcesses>(calls));

  // The back end must get these CP932 bytes unchanged, while the transcript is expected to hold
  // the same path as readable text, not as CP932.
  const std::string line = Cp932("\"C:\\ソフト\\tool.exe\" /x");
  EXPECT_FALSE(processes->Launch(line));
  // One plain word, one with a space, and one with quotes and a final backslash, so that each
  // quoting case shows up in the recorded command.
  const Words argv = {"/usr/bin/editor", "two words", "say \"hi\"\\"};
  EXPECT_FALSE(processes->LaunchProgram(argv));
  EXPECT_EQ(processes->StartWatched(argv), nullptr);
  // No program: nothing to record, but the back end still answers.
  EXPECT_FALSE(processes->LaunchProgram(Words{}));
  EXPECT_EQ(processes->StartWatched(Words{""}), nullptr);
  EXPECT_EQ(processes->TextEditorFor("/game/start.txt"), "ed");

  // All six calls arrive in order, with argument lists logged only by their length, so the three
  // words above give "program 3".
  EXPECT_EQ(calls, (Words{"launch " + line, "program 3", "watched 3", "program 0", "watched 1",
                          "editor /game/start.txt"}));
  // Two layers of escaping. As a command line the third word becomes "say \"hi\"\\": its quotes
  // are escaped and its last backslash doubled, so that it does not escape the closing quote. JSON
  // then escapes each of those quotes and backslashes again.
  const std::string started = R"({"kind":"process","command":"/usr/bin/editor \"two words\" \"say \\\"hi\\\"\\\\\""})";
  // Three lines for six calls: a watched start is recorded just like an unwatched one, hence the
  // same text twice, and the editor query leaves nothing.
  EXPECT_EQ(transcript->Lines(),
            (Words{R"({"kind":"process","command":"\"C:\\ソフト\\tool.exe\" /x"})", started, started}));
}

TEST(RecordedProcessesTest, DesktopOpensAreShellRequestsAndQueriesAreNotRecorded) {
  auto transcript = std::make_shared<Transcript>();
  Words calls;
  std::unique_ptr<Processes> processes = RecordProcessRequests(transcript, std::make_unique<RefusingProcesses>(calls));
  EXPECT_FALSE(processes->OpenWithDesktop("https://example.com/a b"));
  EXPECT_FALSE(processes->OpenWithDesktop("/game/マニュアル.html"));
  EXPECT_EQ(processes->AssociatedProgram("/game/readme.txt"), std::nullopt);
  EXPECT_EQ(calls,
            (Words{"open https://example.com/a b", "open /game/マニュアル.html", "associated /game/readme.txt"}));
  // The target is recorded as given under "open", and the space in the address brings no quotes,
  // unlike a word of a command line.
  EXPECT_EQ(transcript->Lines(), (Words{R"({"kind":"shell","open":"https://example.com/a b"})",
                                        R"({"kind":"shell","open":"/game/マニュアル.html"})"}));
}

}  // namespace
}  // namespace qv::platform
