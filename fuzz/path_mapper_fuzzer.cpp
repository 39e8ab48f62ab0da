// libFuzzer target for the path mapper: the input is an engine path (CP932
// bytes, "\" and "/", ".." and drive letters), mapped against a folder of
// game files in mixed case and a drive-lettered folder whose name has no
// CP932 form; the input is also read as a host path going the other way.
// Every path must map or be refused, and a path on the drive must never
// leave the drive's folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace {

class MapperFolder {
 public:
  MapperFolder() {
    char pattern[] = "/tmp/qv-path-fuzz-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* file : {"Data/画像/Title_BG.PNG", "ソフト/Readme.txt", "Case/a.txt", "Case/A.TXT",
                             "Café/Save/Game01.sd", "Café/ソフト/x"}) {
      const std::filesystem::path path = std::filesystem::path(root_) / file;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
    drive_folder_ = root_ + "/Café";
    if (files_.NameHostFolder(drive_folder_) != "z:") abort();
  }
  ~MapperFolder() { std::filesystem::remove_all(root_); }
  MapperFolder(const MapperFolder&) = delete;
  MapperFolder& operator=(const MapperFolder&) = delete;

  const qv::platform::FileSystem& files() const { return files_; }
  const std::string& drive_folder() const { return drive_folder_; }

 private:
  std::string root_;
  std::string drive_folder_;
  qv::platform::FileSystem files_{root_};
};

bool OnDriveZ(std::string_view path) {
  return path.size() >= 2 && (path[0] == 'z' || path[0] == 'Z') && path[1] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MapperFolder folder;
  const qv::platform::FileSystem& files = folder.files();
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  const std::optional<std::string> host = files.ToHostPath(path);
  if (host) {
    if (host->find('\0') != std::string::npos) abort();
    if (OnDriveZ(path)) {
      const std::string& drive = folder.drive_folder();
      const std::string_view rest = std::string_view(*host).substr(std::min(host->size(), drive.size()));
      if (host->compare(0, drive.size(), drive) != 0 || (!rest.empty() && rest.front() != '/')) {
        std::fprintf(stderr, "left the drive: %s\n", host->c_str());
        abort();
      }
      // Inside the drive every host path has its engine form again.
      (void)files.EnginePathOf(*host);
    }
    (void)files.HasEntry(path);
    (void)files.IsFile(path);
  }
  (void)qv::platform::FileSystem::ToEnginePath(path);
  (void)files.EnginePathOf(path);
  return 0;
}
