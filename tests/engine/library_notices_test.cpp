// The licence notices against the engine executable as built: every
// library they name is linked, and every library of ours that it links is
// named, with its licence.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/library_notices.h"
#include "tests/engine/engine_executable.h"

namespace qv {
namespace {

// The shared objects an ELF-64 executable names as needed (DT_NEEDED).
std::vector<std::string> NeededSharedObjects(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  auto section = [&](size_t index) {
    Elf64_Shdr entry;
    std::memcpy(&entry, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof entry);
    return entry;
  };
  std::vector<std::string> needed;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strings = section(dynamic.sh_link);
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, bytes.data() + dynamic.sh_offset + at, sizeof entry);
      if (entry.d_tag == DT_NEEDED) needed.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return needed;
}

// "libz.so.1" -> "libz.so".
std::string Unversioned(const std::string& name) { return name.substr(0, name.find(".so") + 3); }

// The compiler's and the C library's own run-time, and the sanitizers of
// the test build: part of the toolchain, not libraries the engine chose.
bool IsToolchainRuntime(const std::string& name) {
  static const std::set<std::string> runtime = {"libc.so",    "libm.so",    "libstdc++.so", "libgcc_s.so",
                                                "libasan.so", "libubsan.so", "libpthread.so", "libdl.so",
                                                "librt.so",   "ld-linux-x86-64.so"};
  return runtime.count(name) != 0;
}

TEST(LibraryNoticesTest, NameExactlyTheLibrariesTheEngineLinks) {
  std::set<std::string> linked;
  for (const std::string& name : NeededSharedObjects(QV_ENGINE_EXECUTABLE)) linked.insert(Unversioned(name));
  ASSERT_TRUE(linked.count("libc.so")) << "the executable's needed libraries were not read";

  std::set<std::string> named;
  for (const LibraryNotice& library : LibraryNotices()) {
    SCOPED_TRACE(std::string(library.heading));
    EXPECT_NE(library.notice.find("icen"), std::string_view::npos) << "no licence named";
    for (std::string_view object : library.shared_objects) {
      if (object.empty()) continue;
      EXPECT_TRUE(linked.count(std::string(object))) << object << " is named but not linked";
      EXPECT_TRUE(named.insert(std::string(object)).second) << object << " is named twice";
    }
  }
  for (const std::string& object : linked) {
    if (IsToolchainRuntime(object)) continue;
    EXPECT_TRUE(named.count(object)) << object << " is linked but not named";
  }
}

// What "/info" shows is that list: each library's heading, and nothing of
// a library the engine does not link.
TEST_F(EngineExecutableTest, TheInfoSwitchShowsTheLinkedLibraries) {
  InstallGame(folder.Join(game_folder));
  EXPECT_EQ(RunEngine(Environment(), {"/info"}), 0);
  const std::string transcript = Transcript();
  for (const LibraryNotice& library : LibraryNotices()) {
    EXPECT_NE(transcript.find(library.heading), std::string::npos) << library.heading;
  }
  EXPECT_EQ(transcript.find("giflib"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace qv
