// The script's edit control in runs of the engine while the headless user
// (QV_EVENTS) clicks into it and types: typing reaches it only while it has
// the keyboard, stops at its byte limit without splitting a character,
// edits with the keys a one-line field answers, tells the script through
// system variable 132, and a click on the game gives the keyboard back.
#include <string>

#include "base/text_encoding.h"
#include "platform/clipboard.h"
#include "tests/engine/input_run.h"

namespace qv::test {
namespace {

constexpr uint16_t kRead = 1020;  // the control's text, read every frame

std::string Sjis(std::string_view utf8) { return *Utf8ToCp932(utf8); }

// 10102 at (100, 100), 200 x 24, with `text`; 20005 when `focus`.
ScriptPart MakeControl(std::string_view cp932, bool focus) {
  const std::string text(cp932);
  return [text, focus](t::ScriptBuilder& s) {
    s.Cmd(t::kCmdSystem).Arg("n", Expr::Int(10102)).Arg("s1", Expr::Str(text)).Arg("p1", Expr::Int(100))
        .Arg("p2", Expr::Int(100)).Arg("p3", Expr::Int(200)).Arg("p4", Expr::Int(24));
    if (focus) s.Cmd(t::kCmdSystem).Arg("n", Expr::Int(20005));
    // The notifications of the set-up are not the user's.
    s.Assign(Expr::Var(132), Expr::Int(0));
  };
}

void ReadControl(t::ScriptBuilder& s) {
  s.Cmd(t::kCmdSystem).Arg("n", Expr::Int(10105)).Arg("output", Expr::Var(kRead));
}

class EditControlRunTest : public InputRun {
 protected:
  RunPlan Plan(ScriptPart setup, std::string events) {
    RunPlan plan;
    plan.setup = std::move(setup);
    plan.every_frame = ReadControl;
    plan.events = std::move(events);
    plan.text_variables = {kRead};
    return plan;
  }
};

TEST_F(EditControlRunTest, TypingStopsAtTheByteLimitWithoutSplittingACharacter) {
  struct Case {
    const char* what;
    std::string start;   // CP932
    std::string typed;   // UTF-8
    std::string expected;  // CP932
  };
  const Case cases[] = {
      {"300 letters keep 256", "", std::string(300, 'a'), std::string(256, 'a')},
      {"a double-byte character that would end past 256 stays out", std::string(255, 'b'), "あい",
       std::string(255, 'b')},
      // The caret starts before the text made with the control.
      {"the last two bytes take one more character", std::string(254, 'c'), "あい", Sjis("あ") + std::string(254, 'c')},
      // A longer text set by the script stays (read back as its first 260
      // bytes); typing adds nothing to it.
      {"a longer text is kept", std::string(300, 'd'), "e", std::string(260, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Run(Plan(MakeControl(c.start, true), "3 text " + c.typed + "\n")));
    EXPECT_EQ(TextOf(kRead), c.expected);
  }
}

// Also with the frames on a game thread, whose calls to the control the
// main thread serves.
TEST_F(EditControlRunTest, TypingReachesTheScriptAsCommandTwo) {
  for (const bool game_thread : {false, true}) {
    SCOPED_TRACE(game_thread ? "game thread" : "main thread");
    RunPlan plan = Plan(MakeControl("", true), "4 text 名\n");
    plan.probes = {Expr::Var(132)};
    plan.game_thread = game_thread;
    ASSERT_TRUE(Run(plan));
    EXPECT_EQ(TextOf(kRead), Sjis("名"));
    // Nothing before the typing; the script sees 2 in the frame it was
    // typed, or on a game thread in the next (the main thread hands the
    // messages over while the frame waits).
    const std::vector<int64_t> expected =
        game_thread ? std::vector<int64_t>{0, 0, 0, 0, 2} : std::vector<int64_t>{0, 0, 0, 2, 2};
    EXPECT_EQ(Recorded(0, 1, 5), expected);
  }
}

TEST_F(EditControlRunTest, AClickGivesTheControlTheKeyboardAndAClickOnTheGameTakesItBack) {
  const std::string events =
      "2 text lost\n"                                                   // nobody's control has the keyboard yet
      "3 mouse move 150 110\n3 mouse down left\n3 mouse up left\n"      // into the control
      "4 text hi\n"
      "5 mouse move 20 20\n5 mouse down left\n5 mouse up left\n"        // onto the game
      "6 text zz\n";
  RunPlan plan = Plan(MakeControl("", false), events);
  plan.probes = {LastMouseButton(), Expr::Var(132)};
  ASSERT_TRUE(Run(plan));
  EXPECT_EQ(TextOf(kRead), "hi");
  // The press on the control is the control's: the game sees only the
  // second one; each press told the script (focus gained, then lost).
  EXPECT_EQ(Recorded(0, 2, 6), (std::vector<int64_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(Recorded(1, 3, 3), (std::vector<int64_t>{2}));
}

TEST_F(EditControlRunTest, KeysEditTheTextAndTheClipboardCopiesAndPastes) {
  const std::string events =
      "2 text abcdef\n"
      "3 key down 0x25\n3 key up 0x25\n3 key down 0x25\n3 key up 0x25\n"  // two left
      "3 key down 0x08\n3 key up 0x08\n"                                  // backspace: abcef
      "4 key down 0x24\n4 key up 0x24\n4 key down 0x2E\n4 key up 0x2E\n"  // home, delete: bcef
      "5 key down 0x10\n5 key down 0x27\n5 key up 0x27\n5 key down 0x27\n5 key up 0x27\n5 key up 0x10\n"  // select bc
      "6 key down 0x11\n6 key down 0x43\n6 key up 0x43\n6 key up 0x11\n"  // copy bc
      "7 key down 0x23\n7 key up 0x23\n"                                  // end
      "7 key down 0x11\n7 key down 0x56\n7 key up 0x56\n7 key up 0x11\n"  // paste: bcefbc
      "8 key down 0x10\n8 key down 0x24\n8 key up 0x24\n8 key up 0x10\n8 text 山\n";  // select all, replace
  RunPlan plan = Plan(MakeControl("", true), events);
  plan.probes = {LastKeyCode()};
  plan.frames = 7;
  ASSERT_TRUE(Run(plan));
  EXPECT_EQ(TextOf(kRead), "bcefbc");
  EXPECT_EQ(engine().platform.clipboard->GetText().value_or("<none>"), "bc");
  // The keys were the control's, not the game's.
  EXPECT_EQ(Recorded(0, 1, 7), (std::vector<int64_t>(7, 0)));
  plan.frames = 10;
  ASSERT_TRUE(Run(plan));
  EXPECT_EQ(TextOf(kRead), Sjis("山"));
}

}  // namespace
}  // namespace qv::test
