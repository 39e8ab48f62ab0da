/*
 * Moves clipboard text between SDL's UTF-8 and the engine's CP932, converting on each call and
 * keeping no copy.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

#include "base/text_encoding.h"

namespace qv::platform {
namespace {

class SdlClipboard final : public Clipboard {
 public:
  std::optional<std::string> GetText() override {
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr) return std::nullopt;
    std::string text = ClipboardTextToCp932(utf8);
    SDL_free(utf8);
    return text;
  }

  bool SetText(std::string_view cp932) override {
    // Text ends at the first NUL; without one, find returns npos and substr keeps the whole view.
    const std::string utf8 = Cp932ToUtf8Lossy(cp932.substr(0, cp932.find('\0')));
    return SDL_SetClipboardText(utf8.c_str()) == 0;
  }
};

}  // namespace

std::unique_ptr<Clipboard> CreateSdlClipboard() { return std::make_unique<SdlClipboard>(); }

}  // namespace qv::platform
