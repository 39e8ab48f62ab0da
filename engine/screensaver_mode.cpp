/*
 * Decides from the command line whether a screensaver game runs, shows a box or draws a preview,
 * and carries out the last two. RunScreensaverMode reads the appended data's flag first, so that
 * data must be detected before the call. ChooseScreensaverAction then maps the argument count and
 * switch letter to an action.
 */
#include "engine/screensaver_mode.h"

#include <cctype>
#include <cstring>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/preview_image.h"

namespace qv {

namespace {

// The switch letter of "/x..." or "-x...", lower case; 0 for anything else.
char SwitchLetter(const char* argument) {
  if (argument == nullptr || std::strlen(argument) < 2 || (argument[0] != '/' && argument[0] != '-')) return 0;
  // Only the second character counts, so "/c:12" gives 'c' too.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
}

void ShowInformationBox(Engine& engine) {
  ShowMessageText(engine, BuiltinText("情報"), BuiltinText("スクリーンセーバー\n\nVersion 1.00"));
}

// The preview: the stored picture when it is sound, else a black window.
void RunPreview(Engine& engine, uint64_t parent) {
  std::optional<PreviewPicture> picture;
  if (std::optional<std::vector<uint8_t>> bytes = ReadPreviewImage(engine)) picture = DecodePreviewImage(*bytes);
  platform::BgraImage image;
  // The image borrows the pixels of `picture`, which must outlive Run; a width of 320 gives rows
  // of 1280 bytes.
  if (picture) image = {picture->bgra.data(), picture->width, picture->height, ptrdiff_t{picture->width} * 4};
  engine.platform.preview->Run(parent, image);
}

}  // namespace

ScreensaverCommand ChooseScreensaverAction(std::span<const char* const> arguments) {
  switch (arguments.size()) {
    case 1:
      return {ScreensaverAction::kInformation};
    case 2:
      // "/p" without a window id runs the game.
      return {SwitchLetter(arguments[1]) == 'c' ? ScreensaverAction::kInformation : ScreensaverAction::kRunGame};
    case 3:
      switch (SwitchLetter(arguments[1])) {
        case 'p':
          return {ScreensaverAction::kPreview, ParseHostWindowId(arguments[2] != nullptr ? arguments[2] : "")};
        case 'a':
          return {ScreensaverAction::kEnd};
        default:
          return {ScreensaverAction::kRunGame};
      }
    default:
      return {ScreensaverAction::kRunGame};
  }
}

uint64_t ParseHostWindowId(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  unsigned base = 10;
  // "0x1F" gives 31; a bare "0x" stays decimal and stops at the x, giving 0.
  if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int c = std::tolower(static_cast<unsigned char>(text[at]));
    const int digit = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    // Tested before multiplying, so the value cannot wrap: 18446744073709551615 is accepted, one
    // more gives 0.
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return 0;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value;
}

bool RunScreensaverMode(Engine& engine, std::span<const char* const> arguments) {
  if (!engine.core.files.packs.appended.screensaver) return false;
  const ScreensaverCommand command = ChooseScreensaverAction(arguments);
  switch (command.action) {
    case ScreensaverAction::kRunGame:
      // RunEngineProgram goes on to InitEngine, where SetUpOutput gives the game the desktop's
      // size.
      return false;
    case ScreensaverAction::kInformation:
      ShowInformationBox(engine);
      break;
    case ScreensaverAction::kPreview:
      RunPreview(engine, command.parent);
      break;
    case ScreensaverAction::kEnd:
      break;
  }
  return true;
}

}  // namespace qv
