// Command 116 run as compiled scripts on the headless desktop: the choice of
// sub-command by its whole 64-bit number, the answers into integer, real
// and text elements, the files it writes, the folder listing into the drop
// list with its filters and its 8192-name cap, the tokenizer and string
// lengths into runs of elements, the debug log, the dialogs answered by the
// scripted user, and the switches other parts read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "core/debug_log.h"
#include "platform/null/null_platform.h"
#include "platform/system_info.h"
#include "pixels/render_state.h"
#include "script/pause.h"
#include "shell/registry/registry_store.h"
#include "shell/shell_state.h"
#include "tests/shell/window_fixture.h"

namespace qv {
namespace {

using test::kIntVar;
using test::kRealVar;
using test::kTextVar;
using Expr = tools::Expr;
using B = tools::ScriptBuilder;

constexpr uint16_t kTexts = 1010;   // string[8]
constexpr uint16_t kCodes = 1011;   // int[8]
constexpr uint16_t kState = 1012;   // int
constexpr uint16_t kRefs = 1013;    // int[4]: references handed to the sub-commands
constexpr uint16_t kLengths = 1014;  // int[8]

// Packs a variable and an element into one integer. A script can hold that in an integer variable
// and pass it on as p1, p2 or p3, which the tokenizer and the length command use as the start of a
// run.
int64_t Ref(int64_t variable, int64_t element) { return MakeVariableRef(variable, element); }

// Points XDG_CONFIG_HOME (the system folder, the registry's folder) at a
// folder for the life of the object.
class ScopedConfigHome {
 public:
  // The old value is copied into a string before setenv, since the pointer from getenv may not
  // outlive the change. The last argument, 1, lets setenv replace a value that is already there.
  explicit ScopedConfigHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  // The environment belongs to the whole process, so it has to be put back or later tests would
  // see this folder. A variable that was not set is removed again instead of being left empty.
  ~ScopedConfigHome() {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

 private:
  // Empty when the variable was not set, which differs from being set to an empty text.
  std::optional<std::string> saved_;
};

// The builder is returned so that a caller can chain the arguments its sub-command takes; an
// argument that is not chained is simply absent from the compiled command.
tools::InstructionBuilder System(B& s, int64_t number) {
  return s.Cmd(tools::kCmdSystem).Arg("n", Expr::Int(number));
}

class SystemCommandsTest : public test::WindowFixture {
 protected:
  // The variables have to be in the game data before it is built, so the hook is set here, ahead
  // of any Load or Run in a test. A test that needs more game data must call this hook from its
  // own.
  SystemCommandsTest() {
    adjust_game = [](tools::GameData& game) {
      game.definitions.push_back(
          {tools::VariableScope::kGlobal, 1, 0, kTexts, tools::VariableType::kString, {8}, Expr::Str("").bytes()});
      // The elements start at -1 because 0 is a real answer of several sub-commands. A later -1
      // therefore means that nothing was written there. kLengths starts the same way for the same
      // reason.
      game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, kCodes, tools::VariableType::kInt, {8}, int64_t{-1}});
      game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, kState, tools::VariableType::kInt, {}, int64_t{0}});
      game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, kRefs, tools::VariableType::kInt, {4}, int64_t{0}});
      game.definitions.push_back(
          {tools::VariableScope::kGlobal, 1, 0, kLengths, tools::VariableType::kInt, {8}, int64_t{-1}});
    };
  }

  // The headless dialogs answer from `answers` (the QV_ANSWERS list).
  void AnswerDialogsWith(std::string_view answers) {
    // The new dialogs write to the same transcript as before, so tests can still search it. Call
    // this before the script runs, because the answers are used up in the order in which the
    // dialogs open.
    platform().dialogs =
        platform::CreateNullDialogs(platform().transcript, std::make_shared<platform::AnswerQueue>(answers));
  }

  std::string Text(uint16_t variable, int64_t element) {
    const std::string* text = ReadStringElement(engine(), variable, element);
    return text != nullptr ? *text : "<none>";
  }
  int64_t Int(uint16_t variable, int64_t element) { return ReadIntElement(engine(), variable, element); }

  // Returned by value, so a list taken after one pass stays as it was when a later listing
  // replaces the names.
  std::vector<std::string> Listed() { return engine().shell->dropped_files.names; }

  std::string TranscriptWith(std::string_view kind) {
    std::string lines;
    for (const std::string& line : fixture_.transcript()) {
      // Matches the field as the transcript spells it, with no blanks around the colon. Without a
      // matching line the result is empty, and some tests use that to show that no box came up.
      if (line.find("\"kind\":\"" + std::string(kind) + "\"") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }

  std::string ProgramFile(std::string_view name) {
    // The bytes are taken over unchanged, so the CR LF pairs and any other line ends can be
    // compared exactly.
    const std::vector<uint8_t> bytes = fixture_.root.ReadFile("Game Folder/" + std::string(name));
    return std::string(bytes.begin(), bytes.end());
  }
};

// --- choosing a sub-command and answering ------------------------------------

TEST_F(SystemCommandsTest, OnlyTheWholeNumberChoosesASubCommandAndAnswersFollowTheElementType) {
  // Sub-command 1 answers 502 here, and the same number arrives as 502 in an integer element and
  // as 502.0 in a real one.
  ASSERT_TRUE(Run([](B& s) {
    System(s, 1).Arg("output", Expr::Var(kIntVar));
    System(s, 1).Arg("output", Expr::Var(kRealVar));
    // 2^32 + 1 shares its low 32 bits with 1: no sub-command.
    System(s, (int64_t{1} << 32) + 1).Arg("output", Expr::Element(kCodes, {Expr::Int(0)}));
    // Numbers without a sub-command do nothing.
    System(s, 3).Arg("output", Expr::Element(kCodes, {Expr::Int(1)}));
    System(s, -1).Arg("output", Expr::Element(kCodes, {Expr::Int(1)}));
    System(s, 20021).Arg("output", Expr::Element(kCodes, {Expr::Int(2)}));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(IntResult(), 502);
  EXPECT_EQ(RealResult(), 502.0);
  // 2^32 + 1 is 4294967297. Had the number been cut to 32 bits, sub-command 1 would have run and
  // this element would hold 502 instead of its starting -1.
  EXPECT_EQ(Int(kCodes, 0), -1);
  EXPECT_EQ(Int(kCodes, 1), -1);
  // Element 2 also began at -1, so 20021 did write an answer of 0, while 3 and -1 left element 1
  // as it was.
  EXPECT_EQ(Int(kCodes, 2), 0);
  EXPECT_EQ(Mark(), 1);
}

TEST_F(SystemCommandsTest, ANumberAnswerIntoATextElementIsReportedAndStopsTheRun) {
  ASSERT_TRUE(Run([](B& s) {
    System(s, 1).Arg("output", Expr::Var(kTextVar));
  }));
  // The report carries message 101140, and the text element keeps the "old" it started with: the
  // number is not turned into text.
  EXPECT_EQ(TakeReport().find("#101140") != std::string::npos, true);
  EXPECT_EQ(TextResult(), "old");
}

TEST_F(SystemCommandsTest, TextArgumentsComeFromTheNamedElementOrAsWrittenAndAreCutOnACharacterBoundary) {
  // 1022 ASCII bytes and then a double-byte character: the character would
  // end past the 1023 bytes kept, so it is left out whole.
  const std::string long_text = std::string(1022, 'a') + "\x82\xa0";
  ASSERT_TRUE(Run([&](B& s) {
    System(s, 2).Arg("s1", Expr::Var(kTextVar));
    System(s, 2).Arg("s1", Expr::Str("as written"));
    // An expression that names a variable gives that element's text, not
    // its own value.
    System(s, 2).Arg("s1", Expr::Var(kTextVar) + Expr::Str(" and more"));
    // Sub-command 15 shows the cut through the file it writes. The text is 1022 + 2 = 1024 bytes,
    // one more than is kept, and dropping the whole character leaves 1022.
    System(s, 15).Arg("s1", Expr::Str("long.txt")).Arg("s2", Expr::Str(long_text));
  }));
  EXPECT_EQ(TakeReport(), "");
  const std::string boxes = TranscriptWith("box");
  EXPECT_NE(boxes.find("\"title\":\"\",\"text\":\"= old\""), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("\"text\":\"= as written\""), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("and more"), std::string::npos) << boxes;
  // Two boxes say "= old": the first call and the third. The third names the variable inside a
  // longer expression, and the added " and more" appears nowhere.
  EXPECT_EQ(TranscriptCount("\"text\":\"= old\""), 2u) << boxes;
  EXPECT_EQ(ProgramFile("long.txt"), std::string(1022, 'a') + "\r\n");
}

TEST_F(SystemCommandsTest, TheRetiredServicesSayTheyAreGoneUnderTheDefaultTitle) {
  ASSERT_TRUE(Run([](B& s) {
    for (int n : {10, 30, 31}) System(s, n);
  }));
  const std::string boxes = TranscriptWith("box");
  for (const char* text : {"COM:10 Deleted.", "COM:30 Deleted.", "COM:31 Deleted."}) {
    EXPECT_NE(boxes.find("\"text\":\"" + std::string(text) + "\""), std::string::npos) << text;
  }
  EXPECT_NE(boxes.find("\"title\":\"エラー\""), std::string::npos) << boxes;
}

// --- files ---------------------------------------------------------------------

TEST_F(SystemCommandsTest, TheOneLineFileHoldsItsTextAndACrLfAndSlashesSeparateFolders) {
  // Writing a file here also makes the folder "sub", which the script needs, since sub-command 15
  // does not create folders.
  fixture_.root.WriteFile("Game Folder/sub/keep.txt", "x");
  fixture_.root.WriteFile("Game Folder/old.txt", "an old and longer text");
  ASSERT_TRUE(Run([](B& s) {
    System(s, 15).Arg("s1", Expr::Str("empty.txt"));
    System(s, 15).Arg("s1", Expr::Str("sub/one.txt")).Arg("s2", Expr::Str("line"));
    // The old file is longer than the new text, so the exact comparison below would show any tail
    // left behind if the file were overwritten without being cut to length.
    System(s, 15).Arg("s1", Expr::Str("old.txt")).Arg("s2", Expr::Str("new"));
    // No such folder: nothing is written, nothing is said.
    System(s, 15).Arg("s1", Expr::Str("missing\\x.txt")).Arg("s2", Expr::Str("lost"));
    System(s, 15).Arg("s2", Expr::Str("no name"));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(ProgramFile("empty.txt"), "\r\n");
  EXPECT_EQ(ProgramFile("sub/one.txt"), "line\r\n");
  EXPECT_EQ(ProgramFile("old.txt"), "new\r\n");
  // The folder was not made on the way to the failed write either, and the run still reached its
  // mark.
  EXPECT_FALSE(fixture_.root.Exists("Game Folder/missing"));
  EXPECT_EQ(Mark(), 1);
}

TEST_F(SystemCommandsTest, AGameFileIsCopiedOutAndAMissingOneIsReportedByName) {
  // The capture copies the fixture's hook before the assignment replaces it. Calling it first
  // keeps the variables of the fixture; this test then only adds a file to the game.
  adjust_game = [previous = adjust_game](tools::GameData& game) {
    previous(game);
    game.extra_files["data\\notes.bin"] = {0, 1, 2, 0xFF, '\r', '\n'};
  };
  fixture_.root.WriteFile("Game Folder/out/.keep", "");
  ASSERT_TRUE(Run([](B& s) {
    // Slashes and letter case do not matter for the game file.
    System(s, 12).Arg("s1", Expr::Str("Data/Notes.BIN")).Arg("s2", Expr::Str("out/copy.bin"));
    test::SetMark(s, 1);
    System(s, 12).Arg("s1", Expr::Str("data/none.bin")).Arg("s2", Expr::Str("out/none.bin"));
    test::SetMark(s, 2);
  }));
  const std::vector<uint8_t> copy = fixture_.root.ReadFile("Game Folder/out/copy.bin");
  // The data has a zero, 0xFF and a CR LF on purpose: a copy that treated it as text or changed
  // line ends would differ here.
  EXPECT_EQ(copy, (std::vector<uint8_t>{0, 1, 2, 0xFF, '\r', '\n'}));
  // One error dialog, naming the file (a JSON text: its backslash is doubled).
  const std::string errors = TranscriptWith("error");
  EXPECT_EQ(TranscriptCount("\"kind\":\"error\""), 1u) << errors;
  EXPECT_NE(errors.find("[data\\\\none.bin]"), std::string::npos) << errors;
  // The mark stays at 1, so the script did not get past the missing file to its second mark. The
  // successful copy before it was already complete.
  EXPECT_EQ(Mark(), 1);
  // A failed copy leaves no empty target file behind.
  EXPECT_FALSE(fixture_.root.Exists("Game Folder/out/none.bin"));
}

TEST_F(SystemCommandsTest, TheCurrentFolderMovesOnlyToAFolderThatExists) {
  fixture_.root.WriteFile("Game Folder/Saves/.keep", "");
  ASSERT_TRUE(Run([](B& s) {
    // The folder does not exist, so the current folder stays and a.txt lands in the game's folder.
    // The next change succeeds although "saves" and "Saves" differ in case, and b.txt goes there.
    System(s, 32).Arg("s1", Expr::Str("nowhere"));
    System(s, 15).Arg("s1", Expr::Str("a.txt")).Arg("s2", Expr::Str("a"));
    System(s, 32).Arg("s1", Expr::Str("saves"));
    System(s, 15).Arg("s1", Expr::Str("b.txt")).Arg("s2", Expr::Str("b"));
  }));
  EXPECT_EQ(ProgramFile("a.txt"), "a\r\n");
  EXPECT_EQ(ProgramFile("Saves/b.txt"), "b\r\n");
}

TEST_F(SystemCommandsTest, FreeSpaceIsTheHostFileSystemsAndZeroForADriveThatIsNotThere) {
  // A folder whose name has no CP932 form is a drive of its own.
  fixture_.root.WriteFile("caf\xC3\xA9/.keep", "");
  // Makes the drive letter known before the script uses it: the third free-space question names
  // "Z:" in upper case and expects this drive.
  ASSERT_EQ(platform().files->NameHostFolder(fixture_.root.Join("caf\xC3\xA9")), std::optional<std::string>("z:"));
  ASSERT_TRUE(Run([](B& s) {
    System(s, 34).Arg("output", Expr::Element(kCodes, {Expr::Int(0)})).Arg("s1", Expr::Str("save/slot1.dat"));
    // Drive q: does not exist and answers 0. The save path and the one on Z: need not exist
    // themselves, since only the space of the drive's file system is asked for.
    System(s, 34).Arg("output", Expr::Element(kCodes, {Expr::Int(1)})).Arg("s1", Expr::Str("q:/games"));
    System(s, 34).Arg("output", Expr::Element(kCodes, {Expr::Int(2)})).Arg("s1", Expr::Str("Z:/not/made/yet"));
    System(s, 38).Arg("output", Expr::Element(kCodes, {Expr::Int(3)}));
  }));
  EXPECT_EQ(TakeReport(), "");
  // Only the sign can be checked, because the amount of free space depends on the machine that
  // runs the tests.
  EXPECT_GT(Int(kCodes, 0), 0);
  EXPECT_EQ(Int(kCodes, 1), 0);
  EXPECT_GT(Int(kCodes, 2), 0);
  // Compared with the platform's own answer, not with a fixed value, so the test passes for an
  // ordinary user and for an administrator alike.
  EXPECT_EQ(Int(kCodes, 3), platform::UserIsAdministrator() ? 1 : 0);
}

// --- the folder listing ------------------------------------------------------------

TEST_F(SystemCommandsTest, TheListingFiltersByExtensionAndListsFoldersOnlyWhenAsked) {
  // Each name tests the filter in its own way: "A.PNG" differs in case, "png" has no dot, and
  // "c.png.bak" has the extension only in the middle. Of these three, only the first passes.
  for (const char* name : {"b.png", "A.PNG", "png", "c.png.bak", "_d.png", "notes.txt"}) {
    fixture_.root.WriteFile("Game Folder/pics/" + std::string(name), "");
  }
  fixture_.root.WriteFile("Game Folder/pics/Zeta/.keep", "");
  // A folder that looks like a matching file. It must be missing from the first list, where
  // folders are not asked for, although its name ends in ".png".
  fixture_.root.WriteFile("Game Folder/pics/alpha.png/.keep", "");
  std::vector<std::vector<std::string>> lists;
  ASSERT_TRUE(Load([](B& s) {
    System(s, 21).Arg("s1", Expr::Str("pics")).Arg("s2", Expr::Str("png"));
    // The wait ends the pass, so the test can take each list before the next command replaces it.
    // Three waits split the four listings into the four passes below.
    s.Wait(1);
    System(s, 21).Arg("s1", Expr::Str("pics")).Arg("s2", Expr::Str("png")).Arg("p1", Expr::Int(1));
    s.Wait(1);
    System(s, 21).Arg("s1", Expr::Str("pics")).Arg("p1", Expr::Int(1));
    s.Wait(1);
    // A folder that is not there empties the list.
    System(s, 21).Arg("s1", Expr::Str("nowhere")).Arg("p1", Expr::Int(1));
  }));
  for (int pass = 0; pass < 4; ++pass) {
    Pass();
    lists.push_back(Listed());
  }
  EXPECT_EQ(TakeReport(), "");
  // Windows' order: letters compare upper-cased, so "_" (after "Z") comes
  // after the letters.
  EXPECT_EQ(lists[0], (std::vector<std::string>{"A.PNG", "b.png", "_d.png"}));
  // Folders carry a trailing slash and are not filtered: "Zeta/" is listed although it has no
  // ".png". They are sorted in among the files, not put ahead of them.
  EXPECT_EQ(lists[1], (std::vector<std::string>{"A.PNG", "alpha.png/", "b.png", "Zeta/", "_d.png"}));
  // Without s2 no extension is asked for, so "png", "notes.txt" and "c.png.bak" come in as well.
  EXPECT_EQ(lists[2], (std::vector<std::string>{"A.PNG", "alpha.png/", "b.png", "c.png.bak", "notes.txt", "png",
                                                "Zeta/", "_d.png"}));
  EXPECT_TRUE(lists[3].empty());
}

TEST_F(SystemCommandsTest, AListingStopsAt8192NamesWithOneMessage) {
  // 8200 files are eight more than the list takes. All of them match the filter despite its
  // upper-case "DAT", so the cap alone decides the size.
  for (int i = 0; i < 8200; ++i) fixture_.root.WriteFile("Game Folder/many/f" + std::to_string(i) + ".dat", "");
  ASSERT_TRUE(Run([](B& s) {
    System(s, 21).Arg("s1", Expr::Str("many")).Arg("s2", Expr::Str("DAT"));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(Listed().size(), 8192u);
  EXPECT_EQ(Listed().front(), "f0.dat");
  // One message for the whole listing, not one for each of the eight names left out, and the
  // script goes on to its mark.
  EXPECT_EQ(TranscriptCount("8192"), 1u);
  EXPECT_EQ(Mark(), 1);
}

// --- the tokenizer and the string lengths -----------------------------------------

TEST_F(SystemCommandsTest, TheTokenizerWritesTextsCodesAndTheCommentStateIntoElementRuns) {
  ASSERT_TRUE(Run([](B& s) {
    // References kept in variables, as scripts pass them: texts from element
    // 1, codes from element 2.
    s.Assign(Expr::Element(kRefs, {Expr::Int(0)}), Expr::Int(Ref(kTexts, 1)));
    s.Assign(Expr::Element(kRefs, {Expr::Int(1)}), Expr::Int(Ref(kCodes, 2)));
    s.Assign(Expr::Element(kRefs, {Expr::Int(2)}), Expr::Int(Ref(kState, 0)));
    // Both lines are scanned with the same references, so the second call starts from the comment
    // state that the first one left in kState. Only the element for the count differs.
    auto tokenize = [&s](std::string_view line, int64_t output_element) {
      System(s, 22)
          .Arg("output", Expr::Element(kLengths, {Expr::Int(output_element)}))
          .Arg("s1", Expr::Str(line))
          .Arg("p1", Expr::Element(kRefs, {Expr::Int(0)}))
          .Arg("p2", Expr::Element(kRefs, {Expr::Int(1)}))
          .Arg("p3", Expr::Element(kRefs, {Expr::Int(2)}));
    };
    tokenize("f(x) /* open\r", 0);
    // The second call overwrites kState, so its value is kept in element 0 of kCodes, which is
    // free because the codes start at element 2.
    s.Assign(Expr::Element(kCodes, {Expr::Int(0)}), Expr::Var(kState));
    tokenize("shut */ c;\r", 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  // The second line: its comment text went to element 1 uncounted and was
  // overwritten by "c"; then the CR.
  EXPECT_EQ(Int(kLengths, 0), 5);
  EXPECT_EQ(Int(kCodes, 0), 1);  // the state after the first line
  // "c" and the CR: the semicolon gives no token and the comment text is not counted.
  EXPECT_EQ(Int(kLengths, 1), 2);
  EXPECT_EQ(Int(kState, 0), 0);
  EXPECT_EQ(Text(kTexts, 1), "c");
  EXPECT_EQ(Text(kTexts, 2), "\r");
  EXPECT_EQ(Int(kCodes, 2), 32);
  EXPECT_EQ(Int(kCodes, 3), 16);
  // The first line's later tokens are still there.
  EXPECT_EQ(Text(kTexts, 4), ")");
  // The ")" is token 3 of the first line, so its text is at 1 + 3 = 4 and its code at 2 + 3 = 5.
  EXPECT_EQ(Int(kCodes, 5), 53);
  EXPECT_EQ(Text(kTexts, 5), "\r");
  EXPECT_EQ(Int(kCodes, 6), 0);  // the CR inside the open comment
}

TEST_F(SystemCommandsTest, TokensPastTheEndOfTheirVariableCountButAreNotWritten) {
  ASSERT_TRUE(Run([](B& s) {
    System(s, 22)
        .Arg("output", Expr::Var(kIntVar))
        .Arg("s1", Expr::Str("a b c d\r"))
        .Arg("p1", Expr::Int(Ref(kTexts, 6)))
        .Arg("p2", Expr::Int(Ref(kCodes, 6)))
        .Arg("p3", Expr::Int(Ref(kState, 0)));
  }));
  EXPECT_EQ(TakeReport(), "");
  // Four words and the CR give 5, although both variables have 8 elements and a run from element 6
  // has room for two. The answer is thus what the line holds, not what was stored.
  EXPECT_EQ(IntResult(), 5);
  EXPECT_EQ(Text(kTexts, 6), "a");
  EXPECT_EQ(Text(kTexts, 7), "b");
  EXPECT_EQ(Int(kCodes, 7), 32);
}

TEST_F(SystemCommandsTest, CodesIntoATextVariableAreReportedOnce) {
  ASSERT_TRUE(Run([](B& s) {
    System(s, 22)
        .Arg("s1", Expr::Str("a b c\r"))
        .Arg("p1", Expr::Int(Ref(kTexts, 0)))
        .Arg("p2", Expr::Int(Ref(kTexts, 4)))
        .Arg("p3", Expr::Int(Ref(kState, 0)));
  }));
  // Every token of the line has a code that a text element cannot take, yet there is a single
  // report. The first text was stored all the same.
  EXPECT_EQ(TranscriptCount("#101140"), 1u);
  EXPECT_EQ(Text(kTexts, 0), "a");
}

TEST_F(SystemCommandsTest, StringLengthsRunUpToTheFirstEmptyTextAndWriteItsZero) {
  ASSERT_TRUE(Run([](B& s) {
    // The texts stand at 2, 3 and 5 with an empty element 4 between them, so a walk from 2 must
    // stop before it gets to "after the gap".
    s.Assign(Expr::Element(kTexts, {Expr::Int(2)}), Expr::Str("ab"));
    s.Assign(Expr::Element(kTexts, {Expr::Int(3)}), Expr::Str("\x82\xa0"));
    s.Assign(Expr::Element(kTexts, {Expr::Int(5)}), Expr::Str("after the gap"));
    System(s, 23).Arg("output", Expr::Element(kCodes, {Expr::Int(0)}))
        .Arg("p1", Expr::Int(Ref(kTexts, 2)))
        .Arg("p2", Expr::Int(Ref(kLengths, 1)));
    // An empty first text: 0 written, 0 answered.
    System(s, 23).Arg("output", Expr::Element(kCodes, {Expr::Int(1)}))
        .Arg("p1", Expr::Int(Ref(kTexts, 0)))
        .Arg("p2", Expr::Int(Ref(kLengths, 6)));
    // The last element of the source is followed by nothing: the walk
    // ends at the variable's end.
    System(s, 23).Arg("output", Expr::Element(kCodes, {Expr::Int(2)}))
        .Arg("p1", Expr::Int(Ref(kTexts, 5)))
        .Arg("p2", Expr::Int(Ref(kLengths, 7)));
  }));
  EXPECT_EQ(TakeReport(), "");
  // The answer counts the texts before the empty one: elements 2 and 3. The zero written for
  // element 4 is not counted.
  EXPECT_EQ(Int(kCodes, 0), 2);
  EXPECT_EQ(Int(kLengths, 0), -1);
  EXPECT_EQ(Int(kLengths, 1), 2);
  // Lengths are in bytes of CP932, so the single double-byte character counts as 2.
  EXPECT_EQ(Int(kLengths, 2), 2);
  EXPECT_EQ(Int(kLengths, 3), 0);
  EXPECT_EQ(Int(kLengths, 4), -1);
  // Still at its starting value: the walk stopped at the gap and never measured element 5.
  EXPECT_EQ(Int(kCodes, 1), 0);
  EXPECT_EQ(Int(kLengths, 6), 0);
  EXPECT_EQ(Int(kCodes, 2), 1);
  // "after the gap" has 13 bytes and its length goes into the last element of kLengths. The zero
  // that would follow has no element to go to, and nothing is reported.
  EXPECT_EQ(Int(kLengths, 7), 13);
}

// --- the debug log ----------------------------------------------------------------

TEST_F(SystemCommandsTest, TheFirstEntryOfARunReplacesTheOldLogWithADatedHeader) {
  // A log that is already there, so the test can tell a fresh file from one that was appended to.
  fixture_.root.WriteFile("Game Folder/debuglog.txt", "a log of an earlier run\n");
  ASSERT_TRUE(Run([](B& s) {
    System(s, 52).Arg("s1", Expr::Str("first %d"));
    System(s, 52).Arg("s1", Expr::Str("second"));
  }));
  const std::string log = ProgramFile("debuglog.txt");
  EXPECT_EQ(log.find("earlier run"), std::string::npos) << log;
  // rfind from position 0 finds a match only at the very start, so the header has to be the first
  // thing in the file.
  EXPECT_EQ(log.rfind("//---", 0), 0u) << log;
  EXPECT_NE(log.find("time="), std::string::npos) << log;
  // The entry is a value for "%s", never a format of its own.
  EXPECT_NE(log.find("\nfirst %d\nsecond\n"), std::string::npos) << log;
  // The counter includes the header as well as the entries, so it equals the size of a log that
  // was begun in this run.
  EXPECT_EQ(engine().shell->system_commands.debug_log_bytes, static_cast<int64_t>(log.size()));
  EXPECT_EQ(TranscriptWith("box"), "");
}

TEST_F(SystemCommandsTest, PastTenMegabytesEveryEntryWarnsAndDeletingTheLogKeepsTheCount) {
  ASSERT_TRUE(Load([](B& s) {
    System(s, 52).Arg("s1", Expr::Str("below"));
    System(s, 52).Arg("s1", Expr::Str("past"));
    System(s, 51);
    System(s, 52).Arg("s1", Expr::Str("still past"));
  }));
  // The run has appended all but a few bytes of its 10 MB.
  engine().shell->system_commands.debug_log_bytes = kDebugLogWarningBytes - 100;
  // All three entries are written in this pass. The first still fits below the limit; the other
  // two warn, and the second of them does so although the log was deleted just before it.
  Pass();
  EXPECT_EQ(TranscriptCount("10MB"), 2u);
  const std::string log = ProgramFile("debuglog.txt");
  // The log made after the deletion starts with the entry itself. The dated header belongs to the
  // first entry of the run and is not repeated. The warning goes into the file too.
  EXPECT_EQ(log.rfind("still past\n", 0), 0u) << log;
  EXPECT_NE(log.find("10MB"), std::string::npos);
}

// --- dialogs ------------------------------------------------------------------------

TEST_F(SystemCommandsTest, TheTextEntryKeepsTheTextOfTheLastOk) {
  // One answer for each of the three 10201 calls, in order. 10205 opens no dialog and takes none,
  // so it can be called in between without shifting them.
  AnswerDialogsWith("cancel,text:first line\nsecond line,cancel");
  ASSERT_TRUE(Run([](B& s) {
    System(s, 10205).Arg("output", Expr::Element(kTexts, {Expr::Int(0)}));
    System(s, 10201).Arg("output", Expr::Element(kCodes, {Expr::Int(0)})).Arg("s1", Expr::Str("start"));
    System(s, 10205).Arg("output", Expr::Element(kTexts, {Expr::Int(1)}));
    System(s, 10201).Arg("output", Expr::Element(kCodes, {Expr::Int(1)})).Arg("s1", Expr::Str("start"));
    System(s, 10201).Arg("output", Expr::Element(kCodes, {Expr::Int(2)})).Arg("s1", Expr::Str("again"));
    System(s, 10205).Arg("output", Expr::Element(kTexts, {Expr::Int(2)}));
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Text(kTexts, 0), "");
  EXPECT_EQ(Int(kCodes, 0), 0);
  EXPECT_EQ(Text(kTexts, 1), "");
  EXPECT_EQ(Int(kCodes, 1), 1);
  EXPECT_EQ(Int(kCodes, 2), 0);
  // The cancelled third dialog did not replace the text of the second, and the line feed of the
  // answer comes back as CR LF.
  EXPECT_EQ(Text(kTexts, 2), "first line\r\nsecond line");
  // The text given as s1 is what the dialog opens with, even when the user then cancels.
  EXPECT_NE(TranscriptWith("edit").find("\"text\":\"again\""), std::string::npos);
}

TEST_F(SystemCommandsTest, TheSaveAndFolderDialogsAnswerOnlyWhatWasChosen) {
  // Used in order: "shot" for the PNG dialog, cancel for the BMP one, ok for the first folder
  // dialog and cancel for the second.
  AnswerDialogsWith("text:shot,cancel,ok,cancel");
  ASSERT_TRUE(Run([](B& s) {
    System(s, 26).Arg("output", Expr::Element(kTexts, {Expr::Int(0)})).Arg("s1", Expr::Str("proposed.png"));
    System(s, 25).Arg("output", Expr::Var(kTextVar)).Arg("s1", Expr::Str("proposed.bmp"));
    System(s, 21000).Arg("output", Expr::Element(kTexts, {Expr::Int(1)}))
        .Arg("s1", Expr::Str("c:/games"))
        .Arg("s2", Expr::Str("Where?"));
    // Gives the element a text first, so the test can see whether a cancelled folder dialog writes
    // to it.
    s.Assign(Expr::Element(kTexts, {Expr::Int(2)}), Expr::Str("kept?"));
    System(s, 21000).Arg("output", Expr::Element(kTexts, {Expr::Int(2)})).Arg("s1", Expr::Str("c:/games"));
  }));
  EXPECT_EQ(TakeReport(), "");
  // The name comes back as typed, without an added extension.
  EXPECT_EQ(Text(kTexts, 0), "shot");
  // A cancelled save dialog leaves the element alone, while the cancelled folder dialog below
  // empties it. Scripts see the two cancels differently.
  EXPECT_EQ(TextResult(), "old");
  // With a plain ok the proposed folder is the choice, and it is answered with backslashes
  // although the script wrote a slash.
  EXPECT_EQ(Text(kTexts, 1), "c:\\games");
  EXPECT_EQ(Text(kTexts, 2), "");
  const std::string saves = TranscriptWith("save");
  EXPECT_NE(saves.find("\"filter\":\"PNG File(*.png)\""), std::string::npos) << saves;
  EXPECT_NE(saves.find("\"filter\":\"BMP File(*.bmp)\""), std::string::npos) << saves;
  EXPECT_NE(saves.find("保存する場所を指定してください。"), std::string::npos) << saves;
  EXPECT_NE(TranscriptWith("folder").find("\"title\":\"Where?\""), std::string::npos);
}

// --- the edit control ------------------------------------------------------------

tools::InstructionBuilder MakeEditBox(B& s, std::string_view cp932) {
  // Position and size are the same for every box, and later tests compare them with the transcript
  // and the control: x 10, y 20, width 200, height 24. The text must already be in CP932.
  return System(s, 10102).Arg("s1", Expr::Str(cp932)).Arg("p1", Expr::Int(10)).Arg("p2", Expr::Int(20))
      .Arg("p3", Expr::Int(200)).Arg("p4", Expr::Int(24));
}

// The text must have a CP932 form, because the result of the conversion is used without a check.
std::string Sjis(std::string_view utf8) { return *Utf8ToCp932(utf8); }

TEST_F(SystemCommandsTest, TheEditBoxKeepsItsTextAndAnswersAtMost260BytesOfIt) {
  struct Case {
    const char* what;
    std::function<void(B&)> calls;
    std::string expected;  // CP932, what 10105 answers at the end
  };
  // The last character takes bytes 260 and 261. Cutting at 260 would split it, so only the 259
  // letters are expected back.
  const std::string long_text = std::string(259, 'a') + Sjis("あ");  // 261 bytes
  const Case cases[] = {
      // First: before any control is made.
      {"none made", [](B&) {}, ""},
      {"made with a text", [](B& s) { MakeEditBox(s, Sjis("名前abc")); }, Sjis("名前abc")},
      {"a double-byte text set",
       [](B& s) {
         MakeEditBox(s, "x");
         System(s, 10104).Arg("s1", Expr::Str(Sjis("漢字のテキスト")));
       },
       Sjis("漢字のテキスト")},
      {"closed", [](B& s) {
         MakeEditBox(s, "x");
         System(s, 10103);
       }, ""},
      {"a second one takes the calls",
       [](B& s) {
         MakeEditBox(s, "first");
         MakeEditBox(s, "second");
         System(s, 10104).Arg("s1", Expr::Str("changed"));
       },
       "changed"},
      // The character that would end past 260 bytes is left out whole.
      {"a long text cut", [&long_text](B& s) { MakeEditBox(s, long_text); }, std::string(259, 'a')},
      {"260 bytes whole",
       [](B& s) {
         MakeEditBox(s, "");
         // 258 + 2 is exactly 260, so the last character still fits and nothing is cut.
         System(s, 10104).Arg("s1", Expr::Str(std::string(258, 'b') + Sjis("い")));
       },
       std::string(258, 'b') + Sjis("い")},
  };
  // One run, each case answering into its own element.
  ASSERT_TRUE(Run([&](B& s) {
    // calls() only adds instructions to the script; they run later, in this order. The edit box
    // carries over from case to case, so "none made" has to stay first. The answers go into
    // kTexts, whose 8 elements limit how many cases there can be.
    for (size_t i = 0; i < std::size(cases); ++i) {
      cases[i].calls(s);
      System(s, 10105).Arg("output", Expr::Element(kTexts, {Expr::Int(static_cast<int64_t>(i))}));
    }
  }));
  EXPECT_EQ(TakeReport(), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Text(kTexts, static_cast<int64_t>(i)), cases[i].expected) << cases[i].what;
  }
}



TEST_F(SystemCommandsTest, ASecondEditBoxLeavesTheFirstOnTheWindow) {
  ASSERT_TRUE(Run([](B& s) {
    MakeEditBox(s, "first");
    MakeEditBox(s, "second");
    System(s, 10104).Arg("s1", Expr::Str("changed"));
    // Closes the second box. The next close finds no current box: it does not fall back to the
    // first one, which is why the transcript holds a single close.
    System(s, 10103);
    System(s, 10103);
    System(s, 10105).Arg("output", Expr::Var(kTextVar));
  }));
  const std::string lines = TranscriptWith("editbox");
  EXPECT_NE(lines.find("\"action\":\"create\",\"window\":\"0\",\"x\":\"10\",\"y\":\"20\",\"width\":\"200\","
                       "\"height\":\"24\",\"text\":\"first\""),
            std::string::npos)
      << lines;
  // Only the second closes, however often it is closed; the first stays.
  EXPECT_EQ(TranscriptCount("\"action\":\"close\""), 1u) << lines;
  EXPECT_EQ(TranscriptCount("\"action\":\"close\",\"window\":\"0\",\"text\":\"changed\""), 1u) << lines;
  // The variable held "old" before, so the empty text was written as the answer when no box is
  // current.
  EXPECT_EQ(TextResult(), "");
}

// The control's notifications reach the window procedure while the command
// runs, so the script sees command 2 on its next line.
TEST_F(SystemCommandsTest, TheEditBoxTellsTheScriptAsCommandTwoAndTheFocusShowsItsCaret) {
  ASSERT_TRUE(Run([](B& s) {
    MakeEditBox(s, "x");
    // Copied right after each step, because the variable keeps its last value and a later step
    // would hide what this one did.
    s.Assign(Expr::Element(kCodes, {Expr::Int(0)}), Expr::Var(132));
    System(s, 20005);
    s.Assign(Expr::Element(kCodes, {Expr::Int(1)}), Expr::Var(132));
    // Cleared before the next step, so that a 2 read afterwards can only come from that step.
    s.Assign(Expr::Var(132), Expr::Int(0));
    System(s, 10104).Arg("s1", Expr::Str("y"));
    s.Assign(Expr::Element(kCodes, {Expr::Int(2)}), Expr::Var(132));
    s.Assign(Expr::Var(132), Expr::Int(0));
    System(s, 20006);
    s.Assign(Expr::Element(kCodes, {Expr::Int(3)}), Expr::Var(132));
  }));
  EXPECT_EQ(TakeReport(), "");
  // Making it sends nothing; the focus, a new text and losing the focus do.
  EXPECT_EQ(Int(kCodes, 0), 0);
  EXPECT_EQ(Int(kCodes, 1), 2);
  EXPECT_EQ(Int(kCodes, 2), 2);
  EXPECT_EQ(Int(kCodes, 3), 2);
  const platform::EditControlFacts facts =
      platform().edit_controls->Facts(engine().shell->system_commands.edit_box.control);
  EXPECT_TRUE(facts.exists);
  // 20005 gave the box the focus and 20006 took it away. The box itself is still there at its
  // place.
  EXPECT_FALSE(facts.focused);
  EXPECT_EQ(facts.rect, (platform::Rect{10, 20, 200, 24}));
}

TEST_F(SystemCommandsTest, TheSystemFolderIsTheUsersConfigurationFolder) {
  // Set before the script runs and kept until the test ends, so the sub-command sees this folder
  // and not that of the user who runs the tests.
  const ScopedConfigHome config(fixture_.root.Join("config home"));
  ASSERT_TRUE(Run([](B& s) {
    System(s, 21031).Arg("output", Expr::Var(kTextVar));
  }));
  // The answer is a path as the engine writes it, so the host folder is converted the same way
  // before the two are compared.
  const std::optional<std::string> expected =
      platform::FileSystem::ToEnginePath(fixture_.root.Join("config home"));
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(TextResult(), *expected);
}

// --- the registry -------------------------------------------------------------------

class SystemRegistryTest : public SystemCommandsTest {
 protected:
  using Root = registry::RegistryRoot;

  void Write(Root root, std::string_view key, std::string_view name) {
    // The length is given because the value includes its closing zero byte, which a plain literal
    // would lose.
    const registry::RegistryValue value{registry::ValueType::kString, std::string("v\0", 2)};
    ASSERT_EQ(registry::WriteRegistryValue({}, root, key, name, value), 0);
  }
  bool Has(Root root, std::string_view key, std::string_view name) {
    registry::RegistryValue value;
    // A result of 0 means the value was read. Any other result counts as absent, whether the value
    // or its whole key is gone.
    return registry::ReadRegistryValue({}, root, key, name, &value) == 0;
  }
  // Keeps the registry of these tests inside the fixture's own folder. As a member of the derived
  // class it is made after that folder and destroyed before it, so the environment is restored
  // first.
  ScopedConfigHome config_{fixture_.root.Join("config")};
};

TEST_F(SystemRegistryTest, TheUserKeyGoesOnlyAfterItsValue) {
  // Three situations: a key asked for a value it lacks, a key with a second value, and a key with
  // a sub-key.
  Write(Root::kCurrentUser, "Software\\Maker\\Kept", "Name");
  Write(Root::kCurrentUser, "Software\\Maker\\Game", "Name");
  Write(Root::kCurrentUser, "Software\\Maker\\Game", "Other");
  Write(Root::kCurrentUser, "Software\\Maker\\Parent", "Name");
  Write(Root::kCurrentUser, "Software\\Maker\\Parent\\Child", "Name");
  ASSERT_TRUE(Run([](B& s) {
    // No such value: nothing is deleted.
    System(s, 33).Arg("s1", Expr::Str("Software/Maker/Kept")).Arg("s2", Expr::Str("Missing"));
    // The value, then the key with its other values.
    System(s, 33).Arg("s1", Expr::Str("software/maker/game")).Arg("s2", Expr::Str("name"));
    // A key with a sub-key loses the value but stays.
    System(s, 33).Arg("s1", Expr::Str("Software\\Maker\\Parent")).Arg("s2", Expr::Str("Name"));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Mark(), 1);
  EXPECT_TRUE(Has(Root::kCurrentUser, "Software\\Maker\\Kept", "Name"));
  EXPECT_FALSE(Has(Root::kCurrentUser, "Software\\Maker\\Game", "Name"));
  // The script never named "Other": it went with its key once "Name" was deleted. The request was
  // in lower case and with slashes and still found the key.
  EXPECT_FALSE(Has(Root::kCurrentUser, "Software\\Maker\\Game", "Other"));
  EXPECT_FALSE(Has(Root::kCurrentUser, "Software\\Maker\\Parent", "Name"));
  // The sub-key kept its parent from being removed, and its own value was not touched.
  EXPECT_TRUE(Has(Root::kCurrentUser, "Software\\Maker\\Parent\\Child", "Name"));
}

TEST_F(SystemRegistryTest, MachineValuesAndKeysAreDeletedUnderTheMachineRootOnly) {
  Write(Root::kLocalMachine, "SOFTWARE\\Maker", "Path");
  Write(Root::kLocalMachine, "SOFTWARE\\Maker", "Keep");
  Write(Root::kLocalMachine, "SOFTWARE\\Old", "Path");
  // The same key under the user's root, so a deletion under the wrong root would show.
  Write(Root::kCurrentUser, "SOFTWARE\\Old", "Path");
  ASSERT_TRUE(Run([](B& s) {
    // 36 removes just the named value and leaves "Keep" in the key; 37 takes the whole key with
    // its values and needs no value name.
    System(s, 36).Arg("s1", Expr::Str("SOFTWARE/Maker")).Arg("s2", Expr::Str("Path"));
    System(s, 37).Arg("s1", Expr::Str("SOFTWARE/Old"));
    // A key that is not there: silent.
    System(s, 37).Arg("s1", Expr::Str("SOFTWARE/Never"));
    test::SetMark(s, 1);
  }));
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Mark(), 1);
  EXPECT_FALSE(Has(Root::kLocalMachine, "SOFTWARE\\Maker", "Path"));
  EXPECT_TRUE(Has(Root::kLocalMachine, "SOFTWARE\\Maker", "Keep"));
  EXPECT_FALSE(Has(Root::kLocalMachine, "SOFTWARE\\Old", "Path"));
  EXPECT_TRUE(Has(Root::kCurrentUser, "SOFTWARE\\Old", "Path"));
  // Each request and whether it deleted anything.
  const std::string requests = TranscriptWith("registry");
  // The doubled backslashes are part of the transcript, which is JSON. The raw string leaves them
  // as they stand.
  EXPECT_NE(requests.find(R"("request":"delete value","key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker",)"
                          R"("value":"Path","deleted":"yes")"),
            std::string::npos)
      << requests;
  EXPECT_NE(requests.find(R"("request":"delete key","key":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Never","deleted":"no")"),
            std::string::npos)
      << requests;
}

// --- switches, the window and the browser -------------------------------------------

TEST_F(SystemCommandsTest, TheSwitchesAreSetAndClearedForThePartsThatReadThem) {
  ASSERT_TRUE(Load([](B& s) {
    // Four switches go on in the first pass, and the numbers after the wait turn the same four off
    // again. The test reads the engine between the two, since the end state alone would look as if
    // nothing had happened.
    for (int n : {27, 80, 20011, 20013}) System(s, n);
    s.Wait(1);
    for (int n : {28, 81, 20012, 20014}) System(s, n);
  }));
  Pass();
  EXPECT_EQ(engine().frame.force_draw, 1);
  EXPECT_EQ(engine().render.mode.gpu_only.load(), 1);
  EXPECT_EQ(engine().shell->procedure.caption_drag_pause.load(), 1);
  EXPECT_TRUE(engine().script->pause.user_pause);
  Pass();
  EXPECT_EQ(engine().frame.force_draw, 0);
  EXPECT_EQ(engine().render.mode.gpu_only.load(), 0);
  EXPECT_EQ(engine().shell->procedure.caption_drag_pause.load(), 0);
  EXPECT_FALSE(engine().script->pause.user_pause);
}

TEST_F(SystemCommandsTest, TheMainWindowHidesAndShowsAndTheBrowserGetsTheAddressAlone) {
  ASSERT_TRUE(Load([](B& s) {
    System(s, 100);
    s.Wait(1);
    System(s, 110);
    // The blank and the semicolon must reach the opener inside one address: a shell would have
    // split the text there and run "rm" as a command.
    System(s, 120).Arg("s1", Expr::Str("https://example.org/a b;rm"));
    // Texts the opener would take for its options start nothing.
    System(s, 120).Arg("s1", Expr::Str("--manual"));
    // This text holds a web address but begins with a dash, and that is enough for it to be
    // refused.
    System(s, 120).Arg("s1", Expr::Str("-x https://example.org/b"));
  }));
  Pass();
  EXPECT_FALSE(host().Info(0).visible);
  Pass();
  EXPECT_TRUE(host().Info(0).visible);
  const std::string processes = TranscriptWith("process");
  EXPECT_NE(processes.find("xdg-open"), std::string::npos) << processes;
  // The full text has to appear unbroken, which shows that the address was neither cut at the
  // blank nor at the semicolon.
  EXPECT_NE(processes.find("https://example.org/a b;rm"), std::string::npos) << processes;
  EXPECT_EQ(processes.find("--manual"), std::string::npos) << processes;
  EXPECT_EQ(processes.find("example.org/b"), std::string::npos) << processes;
}

}  // namespace
}  // namespace qv
