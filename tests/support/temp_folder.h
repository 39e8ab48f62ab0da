// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The host path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + relative (UTF-8, "/" separators).
  std::string Join(std::string_view relative) const;

  // Writes a file (creating its folders) below the folder.
  void WriteFile(std::string_view relative, std::span<const uint8_t> bytes) const;
  void WriteFile(std::string_view relative, std::string_view text) const;
  std::vector<uint8_t> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace qv::test
