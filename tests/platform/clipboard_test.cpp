// The clipboard seam: the desktop's UTF-8 text in CP932 (a character that
// has no CP932 form, or broken UTF-8, costs only itself), and the headless
// clipboard that keeps a text and writes every change to the transcript.
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"

namespace qv::platform {
namespace {

std::string Cp932(const char* utf8) { return *Utf8ToCp932(utf8); }

TEST(ClipboardText, DesktopTextBecomesCp932CharacterByCharacter) {
  const struct {
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"日本語ｶﾅ①", Cp932("日本語ｶﾅ①")},
      {"あ😀い", Cp932("あ") + "?" + Cp932("い")},          // no CP932 form
      {"é漢", "?" + Cp932("漢")},                           // Latin-1 beyond ASCII
      {"a\xff" "b\xe3\x81", "a?b??"},                       // broken and cut sequences
      {"\xed\xa0\x80x", "?x"},  // an encoded surrogate: one character without a CP932 form
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClipboardTextToCp932(c.utf8), c.cp932) << c.utf8;
}

TEST(ClipboardText, TheHeadlessClipboardKeepsTextUpToItsNulAndRecordsIt) {
  auto transcript = std::make_shared<Transcript>();
  std::unique_ptr<Clipboard> clipboard = CreateMemoryClipboard(transcript);
  EXPECT_EQ(clipboard->GetText(), std::nullopt);  // no text at first
  EXPECT_TRUE(clipboard->SetText(Cp932("表示") + std::string("\0hidden", 7)));
  EXPECT_EQ(clipboard->GetText(), Cp932("表示"));
  EXPECT_TRUE(clipboard->SetText(""));
  EXPECT_EQ(clipboard->GetText(), "");
  EXPECT_EQ(transcript->Lines(), (std::vector<std::string>{"{\"kind\":\"clipboard\",\"text\":\"表示\"}",
                                                           "{\"kind\":\"clipboard\",\"text\":\"\"}"}));
}

}  // namespace
}  // namespace qv::platform
