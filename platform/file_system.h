// The file-system edge. The engine names files in the form of its original
// platform: CP932 text, "\" separators, names in any letter case. This class
// turns such engine paths into host paths and does the file work on them.
//
// Path mapping: every "\" (never a trail byte of a double-byte character)
// and "/" separates; each component is converted to UTF-8 and matched
// against the directory's entries without regard to ASCII letter case (game
// data is written on a case-insensitive file system), an exact match
// winning. Components that do not exist yet are kept as written, so that new
// files and folders can be named. "." is dropped and ".." goes up. A path
// that starts with a separator is absolute; any other is relative to the
// current folder.
//
// Drive aliases: a host folder whose path has no CP932 form (a home folder
// with an "é", say) cannot be named by the engine. Such a folder gets a
// drive letter, from "z:" downwards, and the engine names it "z:\..."; the
// mapper turns the letter back into the folder. ".." never climbs above a
// drive's folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class OpenMode : uint8_t {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, write only
  kAppend,     // create when missing, every write at the end
  kCreateNew,  // a new file only: refused when any entry (a link too) has the name
};

// An open host file. 64-bit positions throughout.
class File {
 public:
  virtual ~File() = default;
  // Bytes read (less than `size` at the end of the file or on an error).
  virtual size_t Read(void* buffer, size_t size) = 0;
  virtual size_t Write(const void* data, size_t size) = 0;
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Tell() = 0;
  virtual std::optional<uint64_t> Size() = 0;
  // Reads exactly `size` bytes at `position`; false otherwise.
  bool ReadAt(uint64_t position, void* buffer, size_t size);
};

struct DirectoryEntry {
  std::string name;  // CP932; entries whose names have no CP932 form are left out
  bool is_directory = false;
  uint64_t size = 0;
};

class FileSystem {
 public:
  // `current_folder` is a host path; relative engine paths start there.
  explicit FileSystem(std::string current_folder = ".");

  void SetCurrentFolder(std::string host_folder) { current_folder_ = std::move(host_folder); }
  const std::string& current_folder() const { return current_folder_; }

  // The host path of an engine path; nullopt when a component has no UTF-8
  // form or the path is empty.
  std::optional<std::string> ToHostPath(std::string_view engine_path) const;

  // The engine form of a host path: "/" becomes "\", UTF-8 becomes CP932;
  // nullopt when the path has no CP932 form. Letter case is kept.
  static std::optional<std::string> ToEnginePath(std::string_view host_path);

  // The engine form of a host path, through the drive aliases: a path in an
  // aliased folder becomes "x:\..." even when it has a CP932 form.
  std::optional<std::string> EnginePathOf(std::string_view host_path) const;

  // The engine form of a host folder (without a trailing separator): its
  // plain form when it has one, else a drive letter given to it ("z:", the
  // same letter for the same folder). nullopt when every letter is taken.
  std::optional<std::string> NameHostFolder(std::string_view host_folder);

  struct DriveAlias {
    char letter;              // 'a'..'z'
    std::string host_folder;  // no trailing "/"
  };
  const std::vector<DriveAlias>& drive_aliases() const { return drive_aliases_; }

  bool Exists(std::string_view engine_path) const;
  // Any entry by that name, a dangling symbolic link included.
  bool HasEntry(std::string_view engine_path) const;
  bool IsDirectory(std::string_view engine_path) const;
  bool IsFile(std::string_view engine_path) const;
  std::optional<uint64_t> FileSize(std::string_view engine_path) const;

  // Regular files only: a FIFO, a device or a folder is refused (errno
  // EACCES or EISDIR) without waiting for it.
  std::unique_ptr<File> Open(std::string_view engine_path, OpenMode mode) const;

  // The whole file; nullopt when it cannot be read or is larger than
  // `max_size`.
  std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view engine_path,
                                                    uint64_t max_size = UINT64_MAX) const;
  // Writes through a temporary file and a rename, so a failed write never
  // leaves a half-written file in place of a good one; the file is synced
  // before the rename and its folder after it. On failure errno tells why.
  bool WriteWholeFile(std::string_view engine_path, std::span<const uint8_t> data) const;
  // Copies a regular file over the target (replacing it) the same way: the
  // target changes only once the whole copy is on the disk.
  bool CopyFile(std::string_view from_engine_path, std::string_view to_engine_path) const;
  // Removes the temporary files of WriteWholeFile left in a folder by a
  // writer that no longer runs (a crash or a kill in the middle of a write);
  // the number removed.
  size_t RemoveLeftoverTemporaries(std::string_view engine_folder) const;

  // Creates the folder and every missing folder above it.
  bool CreateDirectoryChain(std::string_view engine_path) const;
  bool RemoveFile(std::string_view engine_path) const;
  bool RemoveDirectory(std::string_view engine_path) const;  // empty folders only
  bool Rename(std::string_view from_engine_path, std::string_view to_engine_path) const;
  // Entries of a folder, sorted by name; nullopt when it cannot be listed.
  std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view engine_path) const;

 private:
  const DriveAlias* FindDriveAlias(char letter) const;

  std::string current_folder_;
  std::vector<DriveAlias> drive_aliases_;
};

// The user's folders as host paths, without creating them: application data
// ($XDG_DATA_HOME, else ~/.local/share) and documents (the XDG documents
// folder from ~/.config/user-dirs.dirs, else ~/Documents).
struct UserFolders {
  std::string app_data;
  std::string documents;
};
UserFolders HostUserFolders();

// The executable's own path (/proc/self/exe).
std::string HostExecutablePath();

}  // namespace qv::platform
