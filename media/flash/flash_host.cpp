#include "media/flash/flash_host.h"

#include "base/text_encoding.h"
#include "core/message_box.h"

namespace qv {

namespace {

constexpr char kVariableNotFoundText[] =
    "変数 %s が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n確認してください。";

}  // namespace

int64_t OpenFlashMovie(FlashHost& /*host*/, std::string_view /*full_path*/) {
  // The control cannot be created: no frames.
  return 0;
}

void CloseFlashMovie(FlashHost& /*host*/) {}

int64_t GetFlashCurrentFrame(const FlashHost& /*host*/) { return 0; }

int64_t IsFlashPlaying(const FlashHost& /*host*/) { return 0; }

int64_t GetFlashVariable(Engine& engine, std::string_view name) {
  ShowMessageF(engine, std::nullopt, BuiltinText(kVariableNotFoundText), name);
  return 0;
}

}  // namespace qv
