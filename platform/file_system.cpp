#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "base/sjis.h"
#include "base/text_encoding.h"

namespace qv::platform {

namespace {

// ---- Path mapping -------------------------------------------------------

struct SplitPath {
  bool absolute = false;
  size_t leading_ups = 0;               // ".." above the current folder (relative paths)
  std::vector<std::string> components;  // UTF-8
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits an engine path into UTF-8 components. Only single-byte characters
// separate: the trail byte of a double-byte character may be 0x5C.
// `rooted`: the path continues a drive's folder, which ".." cannot leave.
std::optional<SplitPath> SplitEnginePath(std::string_view engine_path, bool rooted) {
  SplitPath split;
  split.absolute = rooted || (!engine_path.empty() && IsSeparator(engine_path.front()));
  std::vector<std::string_view> raw;
  size_t start = 0;
  size_t pos = 0;
  while (size_t length = SjisCharLength(engine_path, pos)) {
    if (length == 1 && IsSeparator(engine_path[pos])) {
      raw.push_back(engine_path.substr(start, pos - start));
      start = pos + 1;
    }
    pos += length;
  }
  raw.push_back(engine_path.substr(start));

  for (std::string_view component : raw) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!split.components.empty()) {
        split.components.pop_back();
      } else if (!split.absolute) {
        ++split.leading_ups;
      }
      continue;
    }
    // A host name cannot hold a NUL byte.
    if (component.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<std::string> utf8 = Cp932ToUtf8(component);
    if (!utf8) return std::nullopt;
    split.components.push_back(std::move(*utf8));
  }
  return split;
}

std::string JoinHost(const std::string& folder, std::string_view name) {
  if (folder.empty() || folder == ".") return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte for byte, ASCII letters without regard to case (UTF-8 names: every
// byte of a multibyte character is above 0x7F and compares as it is).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `name` without regard to ASCII
// case: the exact name when present, else the first in sorted order.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view entry_name = entry->d_name;
    if (!EqualsIgnoringAsciiCase(entry_name, name)) continue;
    if (entry_name == name) {
      best = name;
      break;
    }
    if (!best || entry_name < *best) best = std::string(entry_name);
  }
  closedir(dir);
  return best;
}

std::string ResolveComponents(const std::string& base, const std::vector<std::string>& components) {
  std::string direct = base;
  for (const std::string& component : components) direct = JoinHost(direct, component);
  // Most paths name files exactly as they are on disk: one stat settles them.
  struct stat info {};
  if (stat(direct.c_str(), &info) == 0) return direct;

  std::string resolved = base;
  bool listing = true;
  for (const std::string& component : components) {
    if (listing) {
      std::string exact = JoinHost(resolved, component);
      if (EntryExists(exact)) {
        resolved = std::move(exact);
        continue;
      }
      if (std::optional<std::string> match = FindIgnoringCase(resolved, component)) {
        resolved = JoinHost(resolved, *match);
        continue;
      }
      // Nothing below a missing folder exists: keep the rest as written, so
      // that new files and folders can be named.
      listing = false;
    }
    resolved = JoinHost(resolved, component);
  }
  return resolved;
}

std::optional<struct stat> StatHost(const std::optional<std::string>& host) {
  struct stat info {};
  if (!host || stat(host->c_str(), &info) != 0) return std::nullopt;
  return info;
}

// ---- Files ----------------------------------------------------------------

// read(2) until `size` bytes, the end of the file or an error.
size_t ReadFully(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    size_t chunk = std::min<size_t>(size - done, SSIZE_MAX);
    ssize_t n = read(fd, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t WriteFully(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    size_t chunk = std::min<size_t>(size - done, SSIZE_MAX);
    ssize_t n = write(fd, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  size_t Read(void* buffer, size_t size) override { return ReadFully(fd_, buffer, size); }
  size_t Write(const void* data, size_t size) override { return WriteFully(fd_, data, size); }

  bool Seek(uint64_t position) override {
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    return lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
  }

  uint64_t Tell() override {
    off_t position = lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
  }

  std::optional<uint64_t> Size() override {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
  }

 private:
  int fd_;
};

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead: return O_RDONLY;
    case OpenMode::kReadWrite: return O_RDWR;
    case OpenMode::kCreate: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kAppend: return O_WRONLY | O_CREAT | O_APPEND;
    case OpenMode::kCreateNew: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// Opens a host file that is a regular file. A FIFO or a device in place of
// a game file would block the open (or feed endless bytes): the open never
// waits, and anything but a regular file is refused as unreadable.
int OpenHostFile(const std::string& host, int flags) {
  int fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int refusal = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    close(fd);
    errno = refusal;
    return -1;
  }
  // Reads and writes of a regular file keep their ordinary, blocking meaning.
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// Makes what was written to `fd` durable; EINTR is retried.
bool SyncFully(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The folder that holds a host path ("." for a bare name).
std::string HostFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The renamed entry is durable once its folder is synced; folders that
// cannot be synced (some network file systems) keep the rename anyway.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  SyncFully(fd);
  close(fd);
}

constexpr std::string_view kTemporaryMark = ".qvtmp-";

// A name beside `target` that no other writer (thread or process) uses:
// the target, the mark, the writer's process id and a counter.
std::string TemporaryNameBeside(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  return target + std::string(kTemporaryMark) + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// The process id in a temporary name "<target>.qvtmp-<pid>-<n>"; 0 when the
// name is not one.
pid_t WriterOfTemporaryName(std::string_view name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == rest.size()) return 0;
  const std::string_view pid_text = rest.substr(0, dash);
  const std::string_view counter_text = rest.substr(dash + 1);
  auto all_digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(pid_text) || !all_digits(counter_text)) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

// Whether the process `pid` still runs (a process of another user counts).
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Removes from the host folder the temporary files whose writer no longer
// runs (a crash or a kill in the middle of a write): all of them, or with
// `target_name` only those of that file. The number removed.
size_t RemoveStaleTemporaries(const std::string& host_folder, std::string_view target_name = {}) {
  DIR* dir = opendir(host_folder.c_str());
  if (dir == nullptr) return 0;
  size_t removed = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    const bool of_target = name.rfind(kTemporaryMark) == target_name.size() && name.starts_with(target_name);
    if (!target_name.empty() && !of_target) continue;
    const pid_t writer = WriterOfTemporaryName(name);
    // A writer that still runs may be in the middle of its write.
    if (writer <= 0 || writer == getpid() || ProcessRuns(writer)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

// Opens a new temporary file beside `target` for writing; its name goes
// to `temporary`. -1 when none can be made. Temporaries of the same target
// that a writer cut off by a crash left go first, so that repeated writes
// of a large file do not fill the disk after a few crashes.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  const size_t slash = target.rfind('/');
  const std::string_view target_name = std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1);
  RemoveStaleTemporaries(HostFolderOf(target), target_name);
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryNameBeside(target);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Ends a write through a temporary file: when everything was `written`, the
// bytes reach the disk before the rename makes them the file, and the rename
// itself before the write counts as done, so a power cut leaves the old
// file or the new one, never neither. Otherwise the temporary file goes and
// the target stays as it was. On failure errno tells why.
bool CommitTemporary(int fd, bool written, const std::string& temporary, const std::string& target) {
  written = written && SyncFully(fd);
  const int write_errno = errno;
  written = (close(fd) == 0) && written;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    const int failure = written ? errno : write_errno;
    unlink(temporary.c_str());
    errno = failure;
    return false;
  }
  SyncFolder(HostFolderOf(target));
  return true;
}

// ---- User folders ---------------------------------------------------------

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The value of a "NAME=..." line of user-dirs.dirs: a quoted shell word that
// is either "$HOME/..." or an absolute path, with backslash escapes.
std::optional<std::string> ParseUserDirValue(std::string_view value, const std::string& home) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    text += c;
  }
  constexpr std::string_view kHomePrefix = "$HOME";
  if (text.compare(0, kHomePrefix.size(), kHomePrefix) == 0) {
    std::string_view rest = std::string_view(text).substr(kHomePrefix.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return home + std::string(rest);
  }
  if (IsAbsolute(text)) return text;
  return std::nullopt;
}

std::optional<std::string> XdgDocumentsFolder(const std::string& home) {
  std::string config = EnvironmentValue("XDG_CONFIG_HOME");
  if (!IsAbsolute(config)) config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> found;
  for (std::string line; std::getline(file, line);) {
    std::string_view view = line;
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    if (view.compare(0, kKey.size(), kKey) != 0) continue;
    if (auto parsed = ParseUserDirValue(view.substr(kKey.size()), home)) found = std::move(parsed);
  }
  return found;
}

}  // namespace

// ---- File -------------------------------------------------------------------

bool File::ReadAt(uint64_t position, void* buffer, size_t size) {
  if (!Seek(position)) return false;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    size_t n = Read(bytes + done, size - done);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

// ---- FileSystem -------------------------------------------------------------

FileSystem::FileSystem(std::string current_folder) : current_folder_(std::move(current_folder)) {}

const FileSystem::DriveAlias* FileSystem::FindDriveAlias(char letter) const {
  const char lower = FoldAsciiCase(letter);
  for (const DriveAlias& alias : drive_aliases_) {
    if (alias.letter == lower) return &alias;
  }
  return nullptr;
}

std::optional<std::string> FileSystem::ToHostPath(std::string_view engine_path) const {
  if (engine_path.empty()) return std::nullopt;
  // "x:" of a known drive, alone or before a separator or a name.
  const DriveAlias* drive = nullptr;
  if (engine_path.size() >= 2 && engine_path[1] == ':') drive = FindDriveAlias(engine_path[0]);
  if (drive != nullptr) engine_path.remove_prefix(2);
  std::optional<SplitPath> split = SplitEnginePath(engine_path, drive != nullptr);
  if (!split) return std::nullopt;
  std::string base = drive != nullptr ? drive->host_folder
                     : split->absolute ? std::string("/")
                                       : (current_folder_.empty() ? "." : current_folder_);
  for (size_t i = 0; i < split->leading_ups; ++i) base = JoinHost(base, "..");
  return ResolveComponents(base, split->components);
}

std::optional<std::string> FileSystem::EnginePathOf(std::string_view host_path) const {
  for (const DriveAlias& alias : drive_aliases_) {
    const std::string_view folder = alias.host_folder;
    if (host_path.compare(0, folder.size(), folder) != 0) continue;
    const std::string_view rest = host_path.substr(folder.size());
    if (!rest.empty() && rest.front() != '/') continue;  // "/home/éa" is not in "/home/é"
    std::optional<std::string> tail = ToEnginePath(rest);
    if (!tail) return std::nullopt;
    return std::string{alias.letter, ':'} + *tail;
  }
  return ToEnginePath(host_path);
}

std::optional<std::string> FileSystem::NameHostFolder(std::string_view host_folder) {
  std::string folder(host_folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (std::optional<std::string> named = EnginePathOf(folder)) return named;
  // Only whole absolute folders are given a letter; "a" to "c" are left to
  // the names games expect of a system drive.
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  for (char letter = 'z'; letter >= 'd'; --letter) {
    if (FindDriveAlias(letter) != nullptr) continue;
    drive_aliases_.push_back(DriveAlias{letter, folder});
    return std::string{letter, ':'};
  }
  return std::nullopt;
}

std::optional<std::string> FileSystem::ToEnginePath(std::string_view host_path) {
  std::optional<std::string> cp932 = Utf8ToCp932(host_path);
  if (!cp932) return std::nullopt;
  ReplaceSjisChar(*cp932, '/', '\\');
  return cp932;
}

bool FileSystem::Exists(std::string_view engine_path) const {
  return StatHost(ToHostPath(engine_path)).has_value();
}

bool FileSystem::HasEntry(std::string_view engine_path) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  return host && EntryExists(*host);
}

bool FileSystem::IsDirectory(std::string_view engine_path) const {
  auto info = StatHost(ToHostPath(engine_path));
  return info && S_ISDIR(info->st_mode);
}

bool FileSystem::IsFile(std::string_view engine_path) const {
  auto info = StatHost(ToHostPath(engine_path));
  return info && S_ISREG(info->st_mode);
}

std::optional<uint64_t> FileSystem::FileSize(std::string_view engine_path) const {
  auto info = StatHost(ToHostPath(engine_path));
  if (!info || S_ISDIR(info->st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info->st_size);
}

std::unique_ptr<File> FileSystem::Open(std::string_view engine_path, OpenMode mode) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  if (!host) return nullptr;
  int fd = OpenHostFile(*host, OpenFlags(mode));
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::optional<std::vector<uint8_t>> FileSystem::ReadWholeFile(std::string_view engine_path,
                                                              uint64_t max_size) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  if (!host) return std::nullopt;
  int fd = OpenHostFile(*host, O_RDONLY);
  if (fd < 0) return std::nullopt;
  PosixFile file(fd);
  std::optional<uint64_t> expected = file.Size();
  if (!expected || *expected > max_size || *expected >= SIZE_MAX) return std::nullopt;

  // The size may change while the file is read (or be 0 for generated files):
  // read to the end, growing the buffer, and never hold more than one byte
  // past the limit.
  const uint64_t hold_limit = max_size >= SIZE_MAX ? SIZE_MAX : max_size + 1;
  std::vector<uint8_t> data(static_cast<size_t>(std::min<uint64_t>(*expected + 1, hold_limit)));
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      if (filled >= hold_limit) return std::nullopt;
      uint64_t grown = static_cast<uint64_t>(filled) + std::max<size_t>(filled, 64 * 1024);
      data.resize(static_cast<size_t>(std::min(grown, hold_limit)));
    }
    size_t n = file.Read(data.data() + filled, data.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  if (filled > max_size) return std::nullopt;
  data.resize(filled);
  return data;
}

bool FileSystem::WriteWholeFile(std::string_view engine_path, std::span<const uint8_t> data) const {
  std::optional<std::string> target = ToHostPath(engine_path);
  if (!target) return false;
  std::string temporary;
  const int fd = CreateTemporaryBeside(*target, temporary);
  if (fd < 0) return false;
  const bool written = WriteFully(fd, data.data(), data.size()) == data.size();
  return CommitTemporary(fd, written, temporary, *target);
}

bool FileSystem::CopyFile(std::string_view from_engine_path, std::string_view to_engine_path) const {
  std::optional<std::string> source = ToHostPath(from_engine_path);
  std::optional<std::string> target = ToHostPath(to_engine_path);
  if (!source || !target) return false;
  const int input = OpenHostFile(*source, O_RDONLY);
  if (input < 0) return false;
  PosixFile reader(input);
  std::string temporary;
  const int fd = CreateTemporaryBeside(*target, temporary);
  if (fd < 0) return false;
  std::vector<uint8_t> chunk(size_t{1} << 20);
  bool copied = true;
  for (;;) {
    errno = 0;
    const size_t got = reader.Read(chunk.data(), chunk.size());
    if (got == 0) {
      copied = errno == 0;  // the end of the file, not a read error
      break;
    }
    if (WriteFully(fd, chunk.data(), got) != got) {
      copied = false;
      break;
    }
  }
  return CommitTemporary(fd, copied, temporary, *target);
}

size_t FileSystem::RemoveLeftoverTemporaries(std::string_view engine_folder) const {
  std::optional<std::string> host = ToHostPath(engine_folder);
  return host ? RemoveStaleTemporaries(*host) : 0;
}

bool FileSystem::CreateDirectoryChain(std::string_view engine_path) const {
  // The mapper reuses folders that exist in another letter case and keeps the
  // missing ones as written: create each prefix in turn.
  std::optional<std::string> host = ToHostPath(engine_path);
  if (!host) return false;
  for (size_t slash = host->find('/', 1); slash != std::string::npos; slash = host->find('/', slash + 1)) {
    mkdir(host->substr(0, slash).c_str(), 0777);
  }
  mkdir(host->c_str(), 0777);
  auto info = StatHost(host);
  return info && S_ISDIR(info->st_mode);
}

bool FileSystem::RemoveFile(std::string_view engine_path) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  return host && unlink(host->c_str()) == 0;
}

bool FileSystem::RemoveDirectory(std::string_view engine_path) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  return host && rmdir(host->c_str()) == 0;
}

bool FileSystem::Rename(std::string_view from_engine_path, std::string_view to_engine_path) const {
  std::optional<std::string> from = ToHostPath(from_engine_path);
  std::optional<std::string> to = ToHostPath(to_engine_path);
  return from && to && rename(from->c_str(), to->c_str()) == 0;
}

std::optional<std::vector<DirectoryEntry>> FileSystem::ListDirectory(std::string_view engine_path) const {
  std::optional<std::string> host = ToHostPath(engine_path);
  if (!host) return std::nullopt;
  DIR* dir = opendir(host->c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::optional<std::string> cp932 = Utf8ToCp932(name);
    if (!cp932) continue;  // the engine could not name it
    DirectoryEntry listed{std::move(*cp932), false, 0};
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0) {
      listed.is_directory = S_ISDIR(info.st_mode);
      listed.size = listed.is_directory ? 0 : static_cast<uint64_t>(info.st_size);
    }
    entries.push_back(std::move(listed));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

// ---- Host folders -------------------------------------------------------------

UserFolders HostUserFolders() {
  std::string home = EnvironmentValue("HOME");
  UserFolders folders;
  std::string data_home = EnvironmentValue("XDG_DATA_HOME");
  folders.app_data = IsAbsolute(data_home) ? data_home : home + "/.local/share";
  folders.documents = XdgDocumentsFolder(home).value_or(home + "/Documents");
  return folders;
}

std::string HostExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qv::platform
