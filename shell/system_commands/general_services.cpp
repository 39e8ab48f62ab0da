// Sub-commands 1-38: the version number, the message boxes, copying a game
// file out to disk, the one-line text file, the current folder, free disk
// space and the administrator question.
#include <optional>
#include <string>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/message_box.h"
#include "platform/system_info.h"
#include "shell/system_commands/sub_commands.h"

namespace qv::system_commands {
namespace {

constexpr int64_t kEngineVersion = 502;

// Writes a whole file in the engine's form of a path. The old file is
// replaced only once the new one is complete; a file that cannot be made is
// skipped without a word.
void WriteFileQuietly(Engine& engine, std::string_view path, std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  engine.platform.files->WriteWholeFile(path, std::span<const uint8_t>(data, bytes.size()));
}

}  // namespace

int Version(Engine& engine, SystemCall& call) {
  WriteNumberOutput(engine, call, kEngineVersion);
  return 0;
}

int ShowValueBox(Engine& engine, SystemCall& call) {
  ShowMessageF(engine, std::string_view(), "= %s", call.s1);
  return 0;
}

// 10, 30 and 31 each say that the service they once gave is gone.
int ShowDeletedBox(Engine& engine, SystemCall& call) {
  ShowMessageF(engine, std::nullopt, "COM:%d Deleted.", static_cast<int>(call.number));
  return 0;
}

// A game file (found where every game file is searched for: cache, packs,
// loose files) copied to a file on disk. A missing file or pack is reported
// with quit; a reader's failure has reported itself.
int ExtractFile(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  ReplaceSjisChar(call.s2, '/', '\\');
  LowerCaseSjis(call.s1);
  FileLocation location;
  if (ReadWholeFile(engine, location, call.s1, true, true) != 0) return 0;
  const std::string_view data(reinterpret_cast<const char*>(location.data.data()), location.data.size());
  WriteFileQuietly(engine, call.s2, data);
  return 0;
}

// The file s1 holds s2 and a CR LF.
int WriteOneLineFile(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  WriteFileQuietly(engine, call.s1, call.s2 + "\r\n");
  return 0;
}

// A folder that does not exist leaves the current folder as it was.
int SetCurrentFolder(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  platform::FileSystem& files = *engine.platform.files;
  if (!files.IsDirectory(call.s1)) return 0;
  if (std::optional<std::string> host = files.ToHostPath(call.s1)) files.SetCurrentFolder(*host);
  return 0;
}

// The free bytes of the drive a path is on, 0 when it cannot be asked. A
// drive letter names a drive the file system maps (a folder it has given a
// letter); any other path lies on the host file system that holds it, which
// is what a drive is here.
int FreeDiskBytes(Engine& engine, SystemCall& call) {
  ReplaceSjisChar(call.s1, '/', '\\');
  platform::FileSystem& files = *engine.platform.files;
  std::string path = call.s1;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  // A drive's root: its letter, the colon and a backslash.
  if (drive) path = path.substr(0, 2) + "\\";
  std::optional<std::string> host = path.empty() ? files.current_folder() : files.ToHostPath(path);
  if (drive && host && !files.IsDirectory(path)) host.reset();
  std::optional<uint64_t> free_bytes;
  if (host) free_bytes = platform::FreeBytesForUser(*host);
  const uint64_t bytes = free_bytes.value_or(0);
  WriteNumberOutput(engine, call, static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)));
  return 0;
}

// Systems of codes 20 to 39 had no separate administrator: everyone was one.
int UserIsAdmin(Engine& engine, SystemCall& call) {
  const uint8_t os = engine.core.system.os_code;
  const bool admin = (os >= 20 && os <= 39) || platform::UserIsAdministrator();
  WriteNumberOutput(engine, call, admin ? 1 : 0);
  return 0;
}

}  // namespace qv::system_commands
