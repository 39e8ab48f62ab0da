// The engine's dialog forms without a display: keyboard and mouse
// behaviour, and edit fields that keep the engine's CP932 text whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_form.h"
#include "platform/ui/dialog_layouts.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

using test::Cp932;

// Every character 10 pixels wide: enough to lay boxes out.
const FormTextMetrics kMetrics{[](std::string_view utf8) {
                                 int count = 0;
                                 for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                 return count * 10;
                               },
                               16};

int Id(DialogAnswer answer) { return static_cast<int>(answer); }

DialogForm Box(MessageBoxButtons buttons, int default_button = 0) {
  return MessageBoxForm({std::nullopt, Cp932("続けますか？"), buttons, MessageBoxIcon::kQuestion, default_button},
                        kMetrics);
}

int FocusedId(const DialogForm& form) { return form.controls[static_cast<size_t>(form.focus)].id; }

TEST(DialogFormTest, MessageBoxKeysFollowTheDesktop) {
  using B = MessageBoxButtons;
  using K = FormKey;
  struct Case {
    B buttons;
    int default_button;
    std::vector<K> keys;
    bool closed;
    int id;
  };
  const Case cases[] = {
      {B::kOk, 0, {K::kEnter}, true, Id(DialogAnswer::kOk)},
      {B::kOk, 0, {K::kEscape}, true, Id(DialogAnswer::kOk)},  // an OK box closes with OK
      {B::kYesNo, 0, {K::kEscape}, false, 0},                   // a question must be answered
      {B::kYesNo, 1, {K::kEnter}, true, Id(DialogAnswer::kNo)},
      {B::kYesNo, 0, {K::kRight, K::kSpace}, true, Id(DialogAnswer::kNo)},
      {B::kYesNoCancel, 0, {K::kLeft, K::kEnter}, true, Id(DialogAnswer::kCancel)},  // arrows wrap round
      {B::kYesNoCancel, 2, {K::kTab, K::kTab, K::kEnter}, true, Id(DialogAnswer::kNo)},
      {B::kYesNoCancel, 0, {K::kBackTab, K::kEnter}, true, Id(DialogAnswer::kCancel)},
      {B::kRetryCancel, 0, {K::kEscape}, true, Id(DialogAnswer::kCancel)},
      {B::kOkCancel, 5, {K::kEnter}, true, Id(DialogAnswer::kOk)},  // a default past the buttons: the first
  };
  // The close box of a question answers No; of the others as Escape.
  EXPECT_EQ(CloseForm(Box(B::kYesNo)).id, Id(DialogAnswer::kNo));
  EXPECT_EQ(CloseForm(Box(B::kYesNoCancel)).id, Id(DialogAnswer::kCancel));
  EXPECT_EQ(CloseForm(Box(B::kOk)).id, Id(DialogAnswer::kOk));
  for (const Case& c : cases) {
    DialogForm form = Box(c.buttons, c.default_button);
    FormOutcome outcome;
    for (K key : c.keys) outcome = PressFormKey(form, key);
    EXPECT_EQ(outcome.closed, c.closed) << static_cast<int>(c.buttons) << " default " << c.default_button;
    EXPECT_EQ(outcome.id, c.id) << static_cast<int>(c.buttons) << " default " << c.default_button;
  }
}

TEST(DialogFormTest, MnemonicsAndClicksPressButtons) {
  DialogForm box = Box(MessageBoxButtons::kYesNo);
  EXPECT_EQ(PressFormMnemonic(box, 'n', false).id, Id(DialogAnswer::kNo));
  EXPECT_EQ(PressFormMnemonic(box, 'y', true).id, Id(DialogAnswer::kYes));
  EXPECT_FALSE(PressFormMnemonic(box, 'q', false).closed);
  const FormRect no = box.controls[static_cast<size_t>(FindControl(box, Id(DialogAnswer::kNo)))].rect;
  EXPECT_EQ(ClickForm(box, no.x + 2, no.y + 2, false).id, Id(DialogAnswer::kNo));
  EXPECT_FALSE(ClickForm(box, 1, 1, false).closed);  // the face of the box

  // In an edit line a letter is text, and only Alt makes it a mnemonic.
  DialogForm error = ErrorDialogForm({"t", "x", EditorButton::kEnabled});
  EXPECT_EQ(FocusedId(error), kErrorEditorId);
  EXPECT_EQ(PressFormMnemonic(error, 'x', false).id, kErrorCloseId);
  DialogForm input = TextInputForm({"t", "p", "", 0});
  EXPECT_FALSE(PressFormMnemonic(input, 'o', false).closed);
}

TEST(DialogFormTest, ErrorDialogEditorButtonStates) {
  struct Case {
    EditorButton editor;
    bool has_editor;
    int focused;
  };
  const Case cases[] = {{EditorButton::kHidden, false, kErrorCloseId},
                        {EditorButton::kDisabled, true, kErrorCloseId},
                        {EditorButton::kEnabled, true, kErrorEditorId}};
  for (const Case& c : cases) {
    DialogForm form = ErrorDialogForm({"t", "x", c.editor});
    EXPECT_EQ(FindControl(form, kErrorEditorId) >= 0, c.has_editor);
    EXPECT_EQ(FocusedId(form), c.focused);
    EXPECT_EQ(PressFormKey(form, FormKey::kEnter).id, c.focused);
    // A greyed button can be neither reached nor pressed.
    for (int turn = 0; turn < 4; ++turn) {
      PressFormKey(form, FormKey::kTab);
      if (c.editor == EditorButton::kDisabled) {
        EXPECT_NE(FocusedId(form), kErrorEditorId);
      }
    }
    if (c.editor == EditorButton::kDisabled) {
      EXPECT_FALSE(PressFormMnemonic(form, 'e', true).closed);
    }
    EXPECT_FALSE(PressFormKey(form, FormKey::kEscape).closed);  // no close box
  }
}

// Editing never leaves half of a double-byte character: the caret moves,
// deletes and inserts by whole characters, also where a trail byte looks
// like ASCII ("ソ" is 0x83 0x5C, its trail byte a backslash).
TEST(DialogFormTest, EditLineWorksOnWholeCharacters) {
  DialogForm form = TextInputForm({"t", "p", Cp932("aソb"), 0});
  FormControl& line = form.controls[static_cast<size_t>(EditControlOf(form))];
  ASSERT_EQ(line.caret, 4u);
  PressFormKey(form, FormKey::kLeft);  // before b
  PressFormKey(form, FormKey::kLeft);  // before ソ
  EXPECT_EQ(line.caret, 1u);
  PressFormKey(form, FormKey::kDelete);
  EXPECT_EQ(line.text, "ab");
  TypeFormText(form, "日本");
  EXPECT_EQ(line.text, Cp932("a日本b"));
  PressFormKey(form, FormKey::kBackspace);
  EXPECT_EQ(line.text, Cp932("a日b"));
  PressFormKey(form, FormKey::kEnd);
  PressFormKey(form, FormKey::kBackspace);
  PressFormKey(form, FormKey::kBackspace);
  EXPECT_EQ(line.text, "a");
  // A character without a CP932 form is left out; the rest is kept.
  TypeFormText(form, "x\xF0\x9F\x98\x80y");
  EXPECT_EQ(line.text, "axy");
  // A line break is no part of one line; Enter is OK.
  TypeFormText(form, "\n");
  EXPECT_EQ(line.text, "axy");
  EXPECT_EQ(PressFormKey(form, FormKey::kEnter).id, Id(DialogAnswer::kOk));
}

// Shift with the caret keys selects whole characters; typing, Backspace and
// a paste replace the selection, and a paste into one line stops at its
// first line break.
TEST(DialogFormTest, EditLineSelectsAndReplacesWholeCharacters) {
  struct Step {
    const char* what;
    std::function<void(DialogForm&)> act;
    const char* text;      // UTF-8, afterwards
    const char* selected;  // UTF-8, afterwards
  };
  const Step steps[] = {
      {"shift-left twice from the end", [](DialogForm& f) {
         PressFormKey(f, FormKey::kLeft, true);
         PressFormKey(f, FormKey::kLeft, true);
       }, "aソbc", "bc"},
      {"left collapses to the selection's start", [](DialogForm& f) { PressFormKey(f, FormKey::kLeft); }, "aソbc", ""},
      {"shift-home", [](DialogForm& f) { PressFormKey(f, FormKey::kHome, true); }, "aソbc", "aソ"},
      {"typing replaces it", [](DialogForm& f) { TypeFormText(f, "日"); }, "日bc", ""},
      {"shift-right, then backspace", [](DialogForm& f) {
         PressFormKey(f, FormKey::kRight, true);
         PressFormKey(f, FormKey::kBackspace);
       }, "日c", ""},
      {"select all, paste two lines", [](DialogForm& f) {
         SelectAllFormText(f);
         ReplaceFormSelection(f, Cp932("上\r\n下"));
       }, "上", ""},
  };
  DialogForm form = TextInputForm({"t", "p", Cp932("aソbc"), 0});
  for (const Step& step : steps) {
    step.act(form);
    EXPECT_EQ(form.controls[static_cast<size_t>(EditControlOf(form))].text, Cp932(step.text)) << step.what;
    EXPECT_EQ(SelectedFormText(form), Cp932(step.selected)) << step.what;
  }
}

TEST(DialogFormTest, LimitsCutOnCharacterBoundaries) {
  struct Case {
    size_t limit;
    const char* initial;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {5, "", "あいう", "あい"},     // the third would need bytes 5 and 6
      {3, "a", "あい", "aあ"},
      {4, "あいう", "", "あい"},      // the initial text obeys the limit too
      {3, "ab", "c", "abc"},
      {3, "abc", "d", "abc"},
  };
  for (const Case& c : cases) {
    DialogForm form = TextInputForm({"t", "p", Cp932(c.initial), c.limit});
    TypeFormText(form, c.typed);
    EXPECT_EQ(form.controls[static_cast<size_t>(EditControlOf(form))].text, Cp932(c.expected)) << c.limit;
  }
  // Without a limit the engine's 4096-byte buffer still holds.
  DialogForm form = TextInputForm({"t", "p", "", 0});
  TypeFormText(form, std::string(4000, 'a'));
  TypeFormText(form, "あああああああああああああああああああああああああああああああああああああああああああああああああああああああああああああああああ");
  EXPECT_EQ(form.controls[static_cast<size_t>(EditControlOf(form))].text.size(), 4094u);
}

TEST(DialogFormTest, TextEntryAreaTakesLineBreaksAndCancels) {
  DialogForm form = TextEntryForm({Cp932("一行目"), 256});
  FormControl& area = form.controls[static_cast<size_t>(EditControlOf(form))];
  PressFormKey(form, FormKey::kEnter);
  TypeFormText(form, "ab");
  EXPECT_EQ(area.text, Cp932("一行目\nab"));
  PressFormKey(form, FormKey::kUp);  // column 2 of "ab" is after the first character above
  EXPECT_EQ(area.caret, 2u);
  PressFormKey(form, FormKey::kDown);
  PressFormKey(form, FormKey::kHome);
  EXPECT_EQ(area.caret, 7u);
  EXPECT_EQ(PressFormKey(form, FormKey::kEscape).id, Id(DialogAnswer::kCancel));
  EXPECT_EQ(CloseForm(form).id, Id(DialogAnswer::kCancel));
  PressFormKey(form, FormKey::kTab);
  EXPECT_EQ(PressFormKey(form, FormKey::kEnter).id, Id(DialogAnswer::kOk));
}

TEST(DialogFormTest, ChooserListMovesAndChooses) {
  DialogForm form = FolderForm({"", ""}, "/tmp", {"../", "a/", "b/"});
  FormControl& list = form.controls[static_cast<size_t>(ListControlOf(form))];
  PressFormKey(form, FormKey::kDown);
  PressFormKey(form, FormKey::kDown);
  PressFormKey(form, FormKey::kDown);  // stays on the last row
  EXPECT_EQ(list.selected, 2);
  EXPECT_TRUE(PressFormKey(form, FormKey::kEnter).list_chosen);
  const FormRect rows = list.rect;
  EXPECT_FALSE(ClickForm(form, rows.x + 5, rows.y + 2 + kFormListRowHeight + 1, false).list_chosen);
  EXPECT_EQ(list.selected, 1);
  EXPECT_TRUE(ClickForm(form, rows.x + 5, rows.y + 2 + 1, true).list_chosen);
  EXPECT_EQ(list.selected, 0);
  // An empty list chooses nothing.
  DialogForm empty = FolderForm({"", ""}, "/", {});
  EXPECT_FALSE(PressFormKey(empty, FormKey::kEnter).list_chosen);
}

TEST(DialogFormTest, MessageTextWrapsAtSpacesAndBetweenDoubleByteCharacters) {
  const struct {
    const char* text;
    int width;  // 10 pixels a character
    std::vector<std::string> lines;
  } cases[] = {
      {"あいうえお\nかき", 30, {"あいう", "えお", "かき"}},
      // Latin words stay whole; the space at the break goes.
      {"Jean-loup Gailly and Mark Adler", 120, {"Jean-loup", "Gailly and", "Mark Adler"}},
      {"The PNG Reference Library", 100, {"The PNG", "Reference", "Library"}},
      // A word longer than the line is cut where it must be.
      {"abcdefghijkl mn", 50, {"abcde", "fghij", "kl mn"}},
      // Mixed text breaks next to a double-byte character as well.
      {"zlib ライセンス", 70, {"zlib ライ", "センス"}},
      {"ああ abcdef", 70, {"ああ", "abcdef"}},
      {"日本語abc", 40, {"日本語", "abc"}},
      // Spaces past the edge do not start a line.
      {"ab   cd", 30, {"ab", "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapFormText(c.text, c.width, kMetrics), c.lines);
  }
  DialogForm box = MessageBoxForm({std::nullopt, Cp932(std::string(100, 'x')), MessageBoxButtons::kOk,
                                   MessageBoxIcon::kNone, 0},
                                  kMetrics);
  EXPECT_LE(box.width, 520);
  for (const FormControl& control : box.controls) {
    EXPECT_LE(control.rect.x + control.rect.width, box.width);
    EXPECT_LE(control.rect.y + control.rect.height, box.height);
  }
}

}  // namespace
}  // namespace qv::platform
