/*
 * Looks up message texts by number in two separate places: a catalogue the caller owns and fills,
 * and a fixed table of built-in texts. Both are searched from the front and give nullopt on a
 * miss, so the caller decides which to ask first and when to fall back to InternalErrorText.
 */
#include "core/message_catalog.h"

#include <array>
#include <utility>

#include "base/text_encoding.h"
#include "core/library_notices.h"

namespace qv {

namespace {

struct BuiltinEntry {
  MessageNumber number;
  std::string_view utf8;
};

// The texts the engine shows whatever the catalogue says: memory, file and
// pack-file troubles, which can happen before or while the catalogue loads.
constexpr std::array<BuiltinEntry, 14> kBuiltinTexts = {{
    {kOutOfMemoryMessage, "メモリ不足です。"},
    {kFileUnreadableMessage, "[%s]ファイルを\n読み込めませんでした。"},
    {kFileOutOfMemoryMessage, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {kFileMissingMessage, "[%s]ファイルが\n存在しません。"},
    {kPackDamagedMessage, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {kTooManyFoldersMessage, "フォルダの数が多すぎます。"},
    {kFoldersTooDeepMessage, "フォルダの階層が深すぎます。"},
    {kPackVersionMessage, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {kTooManyPacksMessage, "パックファイルを同時に扱えるのは %d 個までです。"},
    {kTooManyPackEntriesMessage, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {kDuplicatePackEntryMessage, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {kInflateFailedMessage, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kInflateBufferMessage, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {kPackOpenFailedMessage, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
}};

constexpr std::string_view kInternalErrorUtf8 =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

// The built-in texts in CP932, converted once.
struct BuiltinTable {
  std::vector<std::pair<MessageNumber, std::string>> texts;
  std::string internal_error;

  BuiltinTable() : internal_error(BuiltinText(kInternalErrorUtf8)) {
    texts.emplace_back(kLibraryNoticesMessage, LibraryNoticesText());
    for (const BuiltinEntry& entry : kBuiltinTexts) texts.emplace_back(entry.number, BuiltinText(entry.utf8));
  }
};

const BuiltinTable& Builtins() {
  // Built on the first call, and C++ makes other threads wait until it is complete. It is never
  // changed afterwards, so views into it stay valid.
  static const BuiltinTable table;
  return table;
}

}  // namespace

// Duplicate numbers are accepted, but lookups keep finding the earlier entry. With 256 entries
// stored, the next add is refused.
bool AddCatalogText(MessageCatalog& catalog, MessageNumber number, std::string_view text) {
  if (catalog.entries.size() >= kMessageCatalogCapacity) return false;
  catalog.entries.push_back(MessageCatalogEntry{number, std::string(text)});
  return true;
}

// The view points into the entry's own string, so use it before adding to the catalogue again: a
// growing vector may move its strings.
std::optional<std::string_view> FindCatalogText(const MessageCatalog& catalog, MessageNumber number) {
  for (const MessageCatalogEntry& entry : catalog.entries) {
    if (entry.number == number) return entry.text;
  }
  return std::nullopt;
}

std::optional<std::string_view> BuiltinMessageText(MessageNumber number) {
  // Bound by reference, so the returned view refers to the table and not to a temporary copy.
  for (const auto& [builtin_number, text] : Builtins().texts) {
    if (builtin_number == number) return text;
  }
  return std::nullopt;
}

std::string_view InternalErrorText() { return Builtins().internal_error; }

}  // namespace qv
