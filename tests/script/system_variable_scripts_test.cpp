// System variables read and written by compiled scripts run through the
// interpreter: the indirect string variable, and the shell's input and
// window variables, which reach the script through the rows start-up adds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/variables.h"
#include "shell/shell_state.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

constexpr uint16_t kNumbers = 1000;  // integer results
constexpr uint16_t kTexts = 1001;    // string results
constexpr uint16_t kGreeting = 1002;
constexpr uint16_t kWords = 1003;

class SystemVariableScriptsTest : public test::InterpreterFixture {
 protected:
  SystemVariableScriptsTest() {
    script_.Label("SYSTEM_START");
  }

  // Loads the game with the script so far (then an idle loop); the engine
  // state a test sets afterwards is what the first pass reads.
  bool Load() {
    script_.Label("IDLE");
    script_.Wait(1);
    script_.Jump("IDLE");
    t::GameData game;
    game.messages.push_back({107010, "#107010"});
    game.definitions = {
        {t::VariableScope::kGlobal, 1, 0, kNumbers, t::VariableType::kInt, {8}, int64_t{0}},
        {t::VariableScope::kGlobal, 1, 0, kTexts, t::VariableType::kString, {4}, Expr::Str("").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kGreeting, t::VariableType::kString, {}, Expr::Str("hey").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kWords, t::VariableType::kString, {3}, Expr::Str("word").bytes()},
    };
    game.scripts.push_back({"start.txt", 0, script_.Build()});
    return LoadGame(game);
  }

  // number[i] := value; texts[i] := value.
  void SetNumber(int i, const Expr& value) { script_.Assign(Expr::Element(kNumbers, {Expr::Int(i)}), value); }
  void SetText(int i, const Expr& value) {
    script_.Assign(Expr::Element(kTexts, {Expr::Int(i)}).As(t::ValueKind::kString), value.As(t::ValueKind::kString));
  }
  int64_t Number(int i) { return ReadIntElement(engine(), kNumbers, i); }
  std::string Text(int i) {
    const std::string* text = ReadStringElement(engine(), kTexts, i);
    return text != nullptr ? *text : "<none>";
  }

  t::ScriptBuilder script_;
};

TEST_F(SystemVariableScriptsTest, TheIndirectStringReadsTheTextItNames) {
  script_.Assign(Expr::Element(kWords, {Expr::Int(2)}).As(t::ValueKind::kString), Expr::Str("third"));
  // One index: the reference itself; two: a whole variable and a flat
  // element of it.
  SetText(0, Expr::Element(52, {Expr::Ref(kGreeting)}));
  SetText(1, Expr::Str("<") + Expr::Element(52, {Expr::Element(kWords, {Expr::Int(2)}, t::VarPrefix::kRef)}) +
                 Expr::Str(">"));
  SetText(2, Expr::Element(52, {Expr::Ref(kWords), Expr::Int(1)}));
  // Written through and read back through the same reference.
  script_.Assign(Expr::Element(52, {Expr::Ref(kGreeting)}).As(t::ValueKind::kString), Expr::Str("hello"));
  SetText(3, Expr::Element(52, {Expr::Ref(kGreeting)}) + Expr::Str("!"));
  ASSERT_TRUE(Load());
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Text(0), "hey");
  EXPECT_EQ(Text(1), "<third>");
  EXPECT_EQ(Text(2), "word");
  EXPECT_EQ(Text(3), "hello!");
}

TEST_F(SystemVariableScriptsTest, InputAndWindowVariablesReachTheScript) {
  // Key slot s is key s in the reference key map: 147 + 0x41 is the A key.
  SetNumber(0, Expr::Var(147 + 0x41));
  SetNumber(1, Expr::Element(278, {Expr::Int(3)}));  // pad 3, direction 2
  SetNumber(2, Expr::Var(134));                       // cursor X of window 0
  SetNumber(3, Expr::Var(142));                       // cursor Y of window 3
  SetNumber(4, Expr::Var(117));                       // maximise request
  SetNumber(5, Expr::Var(15));                        // dropped names
  SetText(0, Expr::Element(14, {Expr::Int(1)}));
  // The writes: the request cleared, a held key's counter kept positive,
  // the dropped list shortened.
  script_.Assign(Expr::Var(117), Expr::Int(0));
  script_.Assign(Expr::Var(147 + 0x41), Expr::Int(-5));
  script_.Assign(Expr::Var(145), Expr::Int(13));
  script_.Assign(Expr::Var(15), Expr::Int(1));
  ASSERT_TRUE(Load());
  InputState& input = engine().shell->input;
  input.state[0x41] = KeyState::kHeld;
  input.counter[0x41] = 12;
  input.counter[JoystickDirectionKey(3, 2)] = -9;
  engine().windows.windows[0].cursor_x = 320;
  engine().windows.windows[3].cursor_y = 77;
  engine().shell->window_requests.maximise = 1;
  engine().shell->dropped_files.names = {"a.png", "folder\\"};
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Number(0), 12);
  EXPECT_EQ(Number(1), -9);
  EXPECT_EQ(Number(2), 320);
  EXPECT_EQ(Number(3), 77);
  EXPECT_EQ(Number(4), 1);
  EXPECT_EQ(Number(5), 2);
  EXPECT_EQ(Text(0), "folder\\");
  EXPECT_EQ(engine().shell->window_requests.maximise, 0);
  EXPECT_EQ(input.counter[0x41], 0);
  EXPECT_EQ(input.last_key_code, 13);
  EXPECT_EQ(engine().shell->dropped_files.names, std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace qv
