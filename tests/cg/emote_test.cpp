// E-mote players with the fake wrapper and no device: PSB files make
// players registered in 128 slots, EMOTE (12) drives them, and the frame
// pacing feeds their clocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "core/engine.h"
#include "core/object_tree.h"
#include "tests/cg/fake_emote.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/script_builder.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;
using test::FakeEmoteCall;
using test::FakeEmoteWrapper;

// These numbers tie the scripts to the definitions in Run, so both must use the same ones.
constexpr uint16_t kNamesVar = 1000;   // 3 texts
constexpr uint16_t kValuesVar = 1001;  // 5 reals
constexpr uint16_t kManyNamesVar = 1002;   // 300 texts
constexpr uint16_t kManyValuesVar = 1003;  // 300 reals

// Hands back the open instruction, so a test can chain just the arguments it is about. The default
// name is the CG that Run loads.
t::InstructionBuilder Emote(B& s, std::string_view name = "model") {
  return s.Cmd(t::kCmdEmote).Arg("name", Expr::Str(name));
}

// Fixture that runs a small script against the fake wrapper and sorts the recorded calls. Run
// keeps the calls made while loading the model apart from those the test's own commands caused.
// The destructor then checks that every player went back.
class EmoteTest : public test::InterpreterFixture {
 protected:
  ~EmoteTest() override {
    // The players the fake made go back to it.
    ObjectNode* root = engine().core.objects.cg.root();
    // Walks the CGs of the first window. A player refused a slot is held by its CG alone, so the
    // slots would not lead to it.
    for (ObjectNode* node = root->first_child != nullptr ? root->first_child->first_child : nullptr; node != nullptr;
         node = node->next_sibling) {
      if (CgRecord* record = CgRecordOf(node)) ReleaseEmotePlayer(engine(), *record);
    }
    ReleaseEmotePlayers(engine());
    // Makes every test a leak check: a player still alive here fails the test that created it.
    EXPECT_EQ(FakeEmoteWrapper::Get().players_alive, 0);
  }

  // A game whose "SYSTEM" task loads "model" from a PSB file, runs `body`
  // once and idles; E-mote bound through the fake wrapper. One pass runs.
  void Run(const std::function<void(B&)>& body, bool load_model = true) {
    // An ASSERT that fails in here leaves only this function, and the calling test still carries
    // on.
    B s;
    s.Label("SYSTEM_START");
    if (load_model) {
      s.Cmd(t::kCmdCg).Arg("name", Expr::Str("model")).Arg("file", Expr::Str("model.psb")).Arg("priority", Expr::Int(1));
    }
    body(s);
    // The loop keeps the task alive without repeating `body`, so each command is recorded once.
    s.Label("IDLE").Wait(1).Jump("IDLE");
    t::GameData game;
    // Every element starts with the same value, so tests can predict what is passed without
    // filling the arrays.
    game.definitions = {
        {t::VariableScope::kGlobal, 1, 0, kNamesVar, t::VariableType::kString, {3}, Expr::Str("face").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kValuesVar, t::VariableType::kReal, {5}, 0.25},
        {t::VariableScope::kGlobal, 1, 0, kManyNamesVar, t::VariableType::kString, {300}, Expr::Str("v").bytes()},
        {t::VariableScope::kGlobal, 1, 0, kManyValuesVar, t::VariableType::kReal, {300}, 2.0},
    };
    game.scripts.push_back({"start.txt", 0, s.Build()});
    // Three bytes are enough because the fake only records them. The first test checks that they
    // arrive as the text of the load call.
    game.extra_files["model.psb"] = {'P', 'S', 'B'};
    ASSERT_TRUE(LoadGame(game));
    engine().windows.windows[0].width = 640;
    engine().windows.windows[0].height = 480;
    ASSERT_TRUE(AttachLayerRootRecords(engine()));
    // Binding must come before the pass, since that pass runs the script that loads the PSB file.
    BindEmoteDll(engine(), test::FakeEmoteLoader());
    Pass();
    // What loading the model called is not what the command calls.
    FakeEmoteWrapper& fake = FakeEmoteWrapper::Get();
    if (load_model) {
      // Starting the player is the last step of a load, so everything up to the first start
      // belongs to the model. Players that `body` loads itself stay in the fake's list.
      const auto first_command = std::find_if(fake.calls.begin(), fake.calls.end(),
                                              [](const FakeEmoteCall& c) { return c.ordinal == kEmoteStartPlayer; });
      // Without this check, a load that never started a player would make first_command + 1 point
      // past the end.
      ASSERT_NE(first_command, fake.calls.end());
      loading_calls_ = std::vector<FakeEmoteCall>(fake.calls.begin(), first_command + 1);
      fake.calls.erase(fake.calls.begin(), first_command + 1);
    }
  }
  CgRecord* Record(std::string_view path) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), path, FindMode::kLeaf));
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    // Message boxes are found by their marker in the transcript, so a test can check both that one
    // appeared and what it said.
    for (const std::string& line : fixture_.transcript()) {
      if (line.find(R"("kind":"box")") != std::string::npos) boxes.push_back(line);
    }
    return boxes;
  }

  // Filled by Run only when the model is loaded, in call order and ending with the start call.
  std::vector<FakeEmoteCall> loading_calls_;
};

TEST_F(EmoteTest, APsbFileMakesARegisteredPlayer) {
  Run([](B&) {});
  const CgRecord& model = *Record("W0/model");
  EXPECT_EQ(model.kind, CgKind::kEmote);
  ASSERT_NE(model.emote_player, nullptr);
  EXPECT_EQ(EmoteSlotOf(engine(), model), 0);
  std::vector<int> ordinals;
  for (const FakeEmoteCall& call : loading_calls_) ordinals.push_back(call.ordinal);
  // The exact list pins the order too: parameters and scale are set between loading and starting.
  EXPECT_EQ(ordinals, (std::vector<int>{kEmoteLoadPlayer, kEmoteSetParam1, kEmoteSetParam2, kEmoteSetParam3,
                                        kEmoteSetScale, kEmoteStartPlayer}));
  EXPECT_EQ(loading_calls_[0].text, "PSB");
  EXPECT_EQ(loading_calls_[4].values, (std::vector<float>{0, 0, 0}));
}

// One row of the table: the arguments added to an EMOTE command and the wrapper calls they must
// cause, in order. An empty `last_values` means the values go unchecked.
struct CommandCase {
  const char* name;
  std::function<void(t::InstructionBuilder&)> args;
  std::vector<int> ordinals;
  std::vector<float> last_values;  // of the last call, when given
};

class EmoteCommandTest : public EmoteTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(EmoteCommandTest, CallsTheWrapperWithTheScriptsValues) {
  const CommandCase& c = GetParam();
  Run([&c](B& s) {
    // The builder needs a name because `args` takes it by non-const reference.
    t::InstructionBuilder emote = Emote(s);
    c.args(emote);
  });
  const FakeEmoteWrapper& fake = FakeEmoteWrapper::Get();
  EXPECT_EQ(fake.Ordinals(), c.ordinals);
  if (!c.last_values.empty() && !fake.calls.empty()) {
    EXPECT_EQ(fake.calls.back().values, c.last_values);
  }
  // Every call must carry the player of the named CG, not just have the right number and order.
  for (const FakeEmoteCall& call : fake.calls) EXPECT_EQ(call.object, Record("W0/model")->emote_player);
  EXPECT_TRUE(Boxes().empty());
}

using I = t::InstructionBuilder;
// Script integers are ten-thousandths, so 15000 reaches the wrapper as 1.5. Omitted motion
// arguments become 0 in the first place and 1 in the others, so motion3 = 3 alone gives 0, 1, 3,
// 1, 1. Motion 0 stops playback whatever else is given.
INSTANTIATE_TEST_SUITE_P(
    Keywords, EmoteCommandTest,
    ::testing::Values(
        CommandCase{"Param1", [](I& e) { e.Arg("param1", Expr::Int(15000)); }, {kEmoteSetParam1}, {1.5f}},
        CommandCase{"ThreeParamsInOrder",
                    [](I& e) {
                      // The arguments are deliberately out of order, while the calls must still go
                      // 1, 2, 3. The last call is therefore param3, with -2500 / 10000 = -0.25.
                      e.Arg("param3", Expr::Int(-2500)).Arg("param1", Expr::Int(1)).Arg("param2", Expr::Int(20000));
                    },
                    {kEmoteSetParam1, kEmoteSetParam2, kEmoteSetParam3},
                    {-0.25f}},
        CommandCase{"MotionWithDefaults", [](I& e) { e.Arg("motion", Expr::Int(1)).Arg("motion3", Expr::Int(3)); },
                    {kEmoteSetMotion}, {0, 1, 3, 1, 1}},
        CommandCase{"MotionStopped", [](I& e) { e.Arg("motion", Expr::Int(0)).Arg("motion1", Expr::Int(9)); },
                    {kEmoteStopMotion}, {}},
        CommandCase{"Reset", [](I& e) { e.Arg("reset", Expr::Int(1)); }, {kEmoteReset}, {}},
        CommandCase{"NoResetForOtherValues", [](I& e) { e.Arg("reset", Expr::Int(2)); }, {}, {}},
        CommandCase{"LoopedFile",
                    [](I& e) { e.Arg("file", Expr::Str("motion\\a.mtn")).Arg("file_mode", Expr::Int(1)); },
                    {kEmotePlayPathMode}, {}},
        CommandCase{"FileOnce", [](I& e) { e.Arg("file", Expr::Str("b.mtn")).Arg("file_mode", Expr::Int(0)); },
                    {kEmotePlayPath}, {}},
        CommandCase{"FileWithoutModeDoesNothing", [](I& e) { e.Arg("file", Expr::Str("b.mtn")); }, {}, {}},
        // Names (3) and values (5) with a count of 10: three variables.
        CommandCase{"VariablesUpToTheShorterList",
                    [](I& e) {
                      // The shortest of the two lists and the count decides: min(3, 5, 10) = 3.
                      // The time is turned from milliseconds into frames of 60 a second, so 1000
                      // becomes 60.
                      e.Arg("names", Expr::Var(kNamesVar))
                          .Arg("values", Expr::Var(kValuesVar))
                          .Arg("count", Expr::Int(10))
                          .Arg("time", Expr::Int(1000));
                    },
                    {kEmoteSetVariable, kEmoteSetVariable, kEmoteSetVariable},
                    {0.25f, 60.0f, 0.0f}},
        CommandCase{"VariablesNeedBothLists",
                    [](I& e) { e.Arg("names", Expr::Var(kNamesVar)).Arg("count", Expr::Int(3)); }, {}, {}},
        // Reset, parameters, then the motion, in the command's order.
        CommandCase{"StepsInOrder",
                    [](I& e) {
                      // The order written here is not the order of the calls: the file comes first
                      // and the motion last. A file_mode of 5 plays the path once, just as 0 does,
                      // so looping takes the value 1.
                      e.Arg("motion", Expr::Int(2))
                          .Arg("param2", Expr::Int(10000))
                          .Arg("reset", Expr::Int(1))
                          .Arg("file", Expr::Str("c"))
                          .Arg("file_mode", Expr::Int(5));
                    },
                    {kEmotePlayPath, kEmoteReset, kEmoteSetParam2, kEmoteSetMotion},
                    {0, 1, 1, 1, 1}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(EmoteTest, MotionFilePathsReachTheWrapperInUtf8) {
  // Script text is CP932, where the second byte of 表 is 0x5C, the same as a backslash. Path
  // handling that went byte by byte would split the name there, which makes it a sharp test of the
  // conversion.
  Run([](B& s) { Emote(s).Arg("file", Expr::Str(*Utf8ToCp932("表情\\笑顔.mtn"))).Arg("file_mode", Expr::Int(1)); });
  const std::vector<FakeEmoteCall> calls = FakeEmoteWrapper::Get().CallsOf(kEmotePlayPathMode);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "表情\\笑顔.mtn");
  EXPECT_EQ(calls[0].number, 1);
}

TEST_F(EmoteTest, AnEmptyNameEndsTheVariables) {
  Run([](B& s) {
    // Index 1 is the second name. The third still holds "face", so a single call proves that the
    // list ends at the gap and does not skip over it.
    s.Assign(Expr::Element(kNamesVar, {Expr::Int(1)}), Expr::Str(""));
    Emote(s).Arg("names", Expr::Var(kNamesVar)).Arg("values", Expr::Var(kValuesVar)).Arg("count", Expr::Int(3));
  });
  const std::vector<FakeEmoteCall> calls = FakeEmoteWrapper::Get().CallsOf(kEmoteSetVariable);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "face");
  // With no time given the change takes 0 frames.
  EXPECT_EQ(calls[0].values, (std::vector<float>{0.25f, 0.0f, 0.0f}));
}

TEST_F(EmoteTest, AtMost255VariablesGoInOneCommand) {
  Run([](B& s) {
    // Names, values and count all reach 300, so only the command's own limit can bring the number
    // down to 255.
    Emote(s).Arg("names", Expr::Var(kManyNamesVar)).Arg("values", Expr::Var(kManyValuesVar)).Arg("count", Expr::Int(300));
  });
  EXPECT_EQ(FakeEmoteWrapper::Get().CallsOf(kEmoteSetVariable).size(), 255u);
}

TEST_F(EmoteTest, CgsWithoutAPlayerAreNotHandedToTheWrapper) {
  Run(
      [](B& s) {
        s.Cmd(t::kCmdCg).Arg("name", Expr::Str("plain")).Arg("file", Expr::Str("")).Arg("priority", Expr::Int(2));
        // One name has a CG without a player and the other has no CG at all. The command uses
        // every group of keywords, because each step could reach the wrapper on its own.
        for (std::string_view name : {"plain", "missing"}) {
          Emote(s, name)
              .Arg("param1", Expr::Int(1))
              .Arg("reset", Expr::Int(1))
              .Arg("motion", Expr::Int(0))
              .Arg("file", Expr::Str("x"))
              .Arg("file_mode", Expr::Int(1))
              .Arg("names", Expr::Var(kNamesVar))
              .Arg("values", Expr::Var(kValuesVar))
              .Arg("count", Expr::Int(3));
        }
      },
      false);
  // The model was not loaded, so the list covers the whole run and must be empty. The next check
  // shows that these commands raise no error either.
  EXPECT_TRUE(FakeEmoteWrapper::Get().calls.empty());
  EXPECT_EQ(engine().core.errors.composed, "");
}

TEST_F(EmoteTest, The129thPlayerIsRefused) {
  Run([](B& s) {
    // The model already holds one slot, so these 128 loads bring the total to 129 and only the
    // last finds none free.
    for (int i = 2; i <= 129; ++i) {
      s.Cmd(t::kCmdCg)
          .Arg("name", Expr::Str("m" + std::to_string(i)))
          .Arg("file", Expr::Str("model.psb"))
          .Arg("priority", Expr::Int(i));
    }
  });
  const std::vector<std::string> boxes = Boxes();
  // The one refusal gives two messages, first the limit and then the failed load naming the file.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("EmotePlayer最大読込数をオーバーしました."), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("E-mote 読込に失敗しました. = model.psb"), std::string::npos) << boxes[1];
  // 128 slots hold the first 128; the last player stays with its CG only.
  const EmoteState& emote = engine().cg->renderer.emote;
  EXPECT_EQ(std::count(emote.slots.begin(), emote.slots.end(), nullptr), 0);
  const CgRecord* last = Record("W0/m129");
  ASSERT_NE(last, nullptr);
  // Despite the load error the CG keeps a living player, which is why the count below is 129 and
  // not 128.
  EXPECT_NE(last->emote_player, nullptr);
  EXPECT_EQ(EmoteSlotOf(engine(), *last), -1);
  EXPECT_EQ(FakeEmoteWrapper::Get().players_alive, 129);
}

TEST_F(EmoteTest, ACopyHandsThePlayerOnWithItsSlot) {
  Run([](B& s) {
    // The destination gets a player of its own first, so the copy has something to replace.
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("old")).Arg("file", Expr::Str("model.psb")).Arg("priority", Expr::Int(2));
    s.Cmd(t::kCmdCgEdit).Arg("name", Expr::Str("model")).Arg("dest1", Expr::Str("old")).Arg("copy", Expr::Int(1));
  });
  const CgRecord& source = *Record("W0/model");
  const CgRecord& destination = *Record("W0/old");
  // The player moves and is not duplicated: the source is left as an ordinary textured CG. Were
  // both to hold it, it could be released twice.
  EXPECT_EQ(source.kind, CgKind::kTextured);
  EXPECT_EQ(source.emote_player, nullptr);
  EXPECT_EQ(destination.kind, CgKind::kEmote);
  ASSERT_NE(destination.emote_player, nullptr);
  // Slot 0 was the source's, so the slot follows the player and the destination does not keep its
  // former one.
  EXPECT_EQ(EmoteSlotOf(engine(), destination), 0);
  EXPECT_EQ(EmoteSlotOf(engine(), source), -1);
  // The destination's own player went back to the wrapper.
  EXPECT_EQ(FakeEmoteWrapper::Get().CallsOf(kEmoteReleasePlayer).size(), 1u);
  EXPECT_EQ(FakeEmoteWrapper::Get().players_alive, 1);
}

TEST_F(EmoteTest, ReportsAChangeByTheLowByteOfEitherAnswer) {
  Run([](B&) {});
  FakeEmoteWrapper& fake = FakeEmoteWrapper::Get();
  // Only a low byte of exactly 1 counts as a change. 0x101 has it, 0x100 ends in 0, and 2 is not
  // taken as true although it is nonzero.
  for (const auto& [answer, changed] : {std::pair{0, false}, {1, true}, {0x101, true}, {0x100, false}, {2, false}}) {
    fake.changed_answer = answer;
    EXPECT_EQ(EmotePlayersChanged(engine()), changed) << answer;
  }
  // The frame asks on every pass; while E-mote is not bound no player is.
  fake.changed_answer = 1;
  fake.calls.clear();
  engine().cg->renderer.emote.enabled = 0;
  EXPECT_FALSE(EmotePlayersChanged(engine()));
  EXPECT_TRUE(fake.calls.empty());
  // E-mote must be enabled again before the second half. Otherwise the missing calls would be
  // explained by the switch and not by the released player.
  engine().cg->renderer.emote.enabled = 1;
  ReleaseEmotePlayer(engine(), *Record("W0/model"));
  fake.changed_answer = 1;
  fake.calls.clear();
  EXPECT_FALSE(EmotePlayersChanged(engine()));
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(EmoteTest, FramePacingFeedsAndAdvancesThePlayers) {
  Run([](B&) {});
  FakeEmoteWrapper& fake = FakeEmoteWrapper::Get();
  const int slot = EmoteSlotOf(engine(), *Record("W0/model"));
  const EmoteState& emote = engine().cg->renderer.emote;
  // The first feed only gathers time. Players advance at the start of the next one, so they run
  // one frame behind the clock.
  FeedEmoteClocks(engine(), 20);
  EXPECT_TRUE(fake.CallsOf(kEmoteAdvance).empty());
  EXPECT_EQ(emote.pending[static_cast<size_t>(slot)], 20.0f);
  // The next frame advances by what was gathered, in frames of 60 a second.
  FeedEmoteClocks(engine(), 20000);
  ASSERT_EQ(fake.CallsOf(kEmoteAdvance).size(), 1u);
  // The 20 ms gathered earlier make 20 * 60 / 1000 = 1.2 frames. The new gap of 20000 ms plays no
  // part in this step.
  EXPECT_FLOAT_EQ(fake.CallsOf(kEmoteAdvance)[0].values[0], 1.2f);
  // A gap of more than ten seconds counts as 16 ms.
  EXPECT_EQ(emote.pending[static_cast<size_t>(slot)], 16.0f);
}

}  // namespace
}  // namespace qv
