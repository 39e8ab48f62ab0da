/*
 * Turns a folder's directory entries into the name list that replaces the shell's dropped files.
 * ListFolderIntoDropList reads the entries, SortAsWindowsLists orders them by the keys
 * CollationKey builds, and SelectListedNames then filters and caps them. Sorting has to come
 * first, because the cap keeps the earliest names in the order it is given. The shell state must
 * be attached before the command runs.
 */
#include "shell/system_commands/folder_listing.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/message_box.h"
#include "shell/shell_state.h"
#include "shell/system_commands/sub_commands.h"

namespace qv {
namespace {

// A name as the file system collates it: UTF-16 code units with the ASCII
// and full-width Latin letters upper-cased.
std::u16string CollationKey(std::string_view cp932_name) {
  const std::string utf8 = Cp932ToUtf8Lossy(cp932_name);
  std::u16string key;
  key.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const uint8_t lead = static_cast<uint8_t>(utf8[pos]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits and each continuation byte adds six more: E3 81
    // 82 gives 3, then 0xC1, then 0x3042.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length && pos + i < utf8.size(); ++i) c = (c << 6) | (utf8[pos + i] & 0x3F);
    pos += length;
    if ((c >= U'a' && c <= U'z') || (c >= U'\uFF41' && c <= U'\uFF5A')) c -= 0x20;
    if (c > 0xFFFF) {
      // Surrogate units (D800 to DFFF) compare below U+E000 to U+FFFF, so the order follows code
      // units, not code points.
      c -= 0x10000;
      key.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      key.push_back(static_cast<char16_t>(c));
    }
  }
  return key;
}

// "リストが %d 個に達しました. 取得を中断します。"
const std::string& LimitMessageFormat() {
  static const std::string format = BuiltinText("リストが %d 個に達しました. 取得を中断します。");
  return format;
}

}  // namespace

void SortAsWindowsLists(std::vector<platform::DirectoryEntry>& entries) {
  struct Keyed {
    std::u16string key;
    platform::DirectoryEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  // Braced initializers run left to right, so the key is built from the name before the entry is
  // moved away.
  for (platform::DirectoryEntry& entry : entries) keyed.push_back({CollationKey(entry.name), std::move(entry)});
  // Names that differ only in letter case (possible here, not there) keep a
  // fixed order: by their bytes.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.entry.name < b.entry.name;
  });
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

FolderListing SelectListedNames(std::span<const platform::DirectoryEntry> entries, std::string_view extension,
                                bool with_folders) {
  FolderListing listing;
  const std::string suffix = std::string(".").append(extension);
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.is_directory) {
      if (!with_folders) continue;
      listing.names.push_back(entry.name + "/");
    } else {
      // The dot in the suffix matters: extension "txt" takes "A.TXT" but not "atxt". Folders never
      // reach this test.
      if (!extension.empty() && !EndsWithNoCase(entry.name, suffix)) continue;
      listing.names.push_back(entry.name);
    }
    // Only accepted names count, and a folder with exactly 8192 of them reports the limit too.
    if (listing.names.size() == kMaxListedNames) {
      listing.reached_limit = true;
      break;
    }
  }
  return listing;
}

namespace system_commands {

// The listing replaces the dropped-file list, also when the folder cannot
// be read (the list is then empty).
int ListFolderIntoDropList(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  FolderListing listing;
  if (std::optional<std::vector<platform::DirectoryEntry>> entries = engine.platform.files->ListDirectory(call.s1)) {
    SortAsWindowsLists(*entries);
    listing = SelectListedNames(*entries, call.s2, call.p[0] != 0);
  }
  if (listing.reached_limit) {
    ShowMessageF(engine, std::string_view(), LimitMessageFormat(), static_cast<int>(kMaxListedNames));
  }
  // The lock is taken just for the replacement, so this function does not hold it while the folder
  // is read or the message is shown.
  std::lock_guard lock(engine.process_lock);
  engine.shell->dropped_files.names = std::move(listing.names);
  return 0;
}

}  // namespace system_commands
}  // namespace qv
