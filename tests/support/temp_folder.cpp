/*
 * Makes a uniquely named folder below the system's temporary folder and removes the whole tree in
 * the destructor. Reading, writing and asking for a file all go through Join, so relative names
 * land below that folder.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qv::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void TempFolder::WriteFile(std::string_view relative, std::span<const uint8_t> bytes) const {
  fs::path target = Join(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << target;
}

void TempFolder::WriteFile(std::string_view relative, std::string_view text) const {
  WriteFile(relative, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> TempFolder::ReadFile(std::string_view relative) const {
  // A file that cannot be opened reads as an empty vector, just like an empty file.
  std::ifstream in(Join(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Exists(std::string_view relative) const { return fs::exists(Join(relative)); }

}  // namespace qv::test
