// The error dialog's editor button: which arguments each known editor gets,
// and what is started for the last report's script.
#include "core/error_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/null/null_platform.h"
#include "platform/posix/posix_processes.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

using Words = std::vector<std::string>;

TEST(EditorArgumentsTest, EachKnownEditorJumpsToTheLine) {
  const std::string path = "/games/my game/start.txt";
  struct Case {
    const char* editor;
    Words arguments;
  };
  const Case cases[] = {
      {"apsaly.exe", {"/j12", path}},
      {"EmEditor.exe", {path, "/l", "12"}},
      {"Ginnie.exe", {path, "/r12"}},
      {"GinnieFE.exe", {path, "/r12"}},
      {"Jcref.exe", {path, "/r12"}},
      {"JmEdit2.exe", {path + "/12"}},
      {"K2Editor.exe", {path, "/j12"}},
      {"MIW.exe", {path + "+12"}},
      {"oseditor2.exe", {"/j12", path}},
      {"otbedit.exe", {path, "/r12"}},
      {"QXW32.exe", {"-J12", path}},
      {"tepa.exe", {"/j12", path}},
      {"TeraPad.exe", {"/jl=12", path}},
      {"whinny.exe", {path + "/12"}},
      {"WZEDITOR.exe", {path, "/j12"}},
      {"sakura.exe", {path, "-Y=12"}},
      {"hidemaru.exe", {"/j12", path}},
      // The name is matched in any case, with or without ".exe", after the
      // last separator of either kind.
      {"/usr/local/bin/TERAPAD.EXE", {"/jl=12", path}},
      {"C:\\Tools\\Sakura", {path, "-Y=12"}},
      {"/usr/bin/hidemaru", {"/j12", path}},
      {"/usr/bin/gedit", {path}},
      {"terapad.exe.old", {path}},
      {"", {path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    EXPECT_EQ(EditorArguments(c.editor, path, 12), c.arguments);
  }
  // A path holding the placeholders stays as it is.
  EXPECT_EQ(EditorArguments("MIW.exe", "/a#L#P", 3), Words{"/a#L#P+3"});
}

// Debug mode decides whether the button appears at all, and the remembered file only whether it
// can be pressed. That is why a file without debug mode still gives kHidden, and debug mode
// without a file gives kDisabled.
TEST(EditorButtonTest, ShownInDebugModeUsableWithAScriptPosition) {
  ErrorState errors;
  EXPECT_EQ(ErrorDialogEditorButton(errors), platform::EditorButton::kHidden);
  errors.remembered_file = "start.txt";
  EXPECT_EQ(ErrorDialogEditorButton(errors), platform::EditorButton::kHidden);
  errors.debug_mode = true;
  EXPECT_EQ(ErrorDialogEditorButton(errors), platform::EditorButton::kEnabled);
  errors.remembered_file.reset();
  EXPECT_EQ(ErrorDialogEditorButton(errors), platform::EditorButton::kDisabled);
}

class OpenScriptInEditorTest : public ::testing::Test {
 protected:
  // Replaces the platform's process service with a null one that gets the fixture's transcript, so
  // a started command can be read back as a transcript line. Call it before OpenScriptInEditor;
  // std::nullopt stands for a machine without an editor.
  void UseEditor(std::optional<std::string> editor) {
    fixture_.platform().processes = platform::CreateNullProcesses(fixture_.platform().transcript, std::move(editor));
  }
  test::EngineFixture fixture_;
};

// The remembered name is lower case with a backslash, while the file on disk has mixed case. The
// expected argument therefore holds only if the name is resolved to the real host path before the
// editor starts.
TEST_F(OpenScriptInEditorTest, StartsTheEditorWithTheScriptsHostPathAndLine) {
  UseEditor("/opt/editors/TeraPad.exe");
  fixture_.root.WriteFile("Game Folder/Scripts/Start Up.txt", "");
  ErrorState& errors = fixture_.engine().core.errors;
  errors.remembered_file = "scripts\\start up.txt";
  errors.remembered_line = 40;
  ASSERT_TRUE(OpenScriptInEditor(fixture_.engine()));

  const std::vector<std::string> lines = fixture_.transcript();
  ASSERT_EQ(lines.size(), 1u);
  const Words argv = {"/opt/editors/TeraPad.exe", "/jl=40", fixture_.root.Join("Game Folder/Scripts/Start Up.txt")};
  EXPECT_EQ(lines[0], "{\"kind\":\"process\",\"command\":" + platform::JsonQuote(platform::QuoteCommandLine(argv)) + "}");
  // The recorded command splits back into exactly the arguments started.
  EXPECT_EQ(platform::SplitCommandLine(platform::QuoteCommandLine(argv)), argv);
}

TEST_F(OpenScriptInEditorTest, DoesNothingWithoutAScriptOrAnEditor) {
  UseEditor(std::nullopt);
  fixture_.engine().core.errors.remembered_file = "start.txt";
  EXPECT_FALSE(OpenScriptInEditor(fixture_.engine()));
  UseEditor("gedit");
  // An editor is set again at this point, so the second refusal can come only from the missing
  // script.
  fixture_.engine().core.errors.remembered_file.reset();
  EXPECT_FALSE(OpenScriptInEditor(fixture_.engine()));
  EXPECT_TRUE(fixture_.transcript().empty());
}

// The words are those a command line loses most easily: an empty one, blanks and tabs, quotes, and
// backslashes before a quote or at the end. In "C:\dir with space\" the blanks call for quoting,
// and the last backslash must not swallow the closing quote.
TEST(QuoteCommandLineTest, SplitsBackIntoTheSameWords) {
  const Words cases[] = {
      {"prog"},
      {"/a b/prog", "x"},
      {"prog", "", "two words", "tab\there"},
      {"prog", "say \"hi\"", "back\\slash", "end\\", "both \\\" mixed\\\\"},
      {"prog", "C:\\dir with space\\"},
  };
  for (const Words& words : cases) {
    SCOPED_TRACE(platform::QuoteCommandLine(words));
    EXPECT_EQ(platform::SplitCommandLine(platform::QuoteCommandLine(words)), words);
  }
}

}  // namespace
}  // namespace qv
