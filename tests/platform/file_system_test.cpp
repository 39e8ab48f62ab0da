// File work through engine paths: folders, whole files, open modes, listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::platform {
namespace {

using test::Cp932;

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string ReadAll(File& file) {
  std::string text(64, '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

class FileSystemTest : public ::testing::Test {
 protected:
  qv::test::TempFolder temp_;
  FileSystem files_{temp_.path()};
};

TEST_F(FileSystemTest, CreateDirectoryChainReusesFoldersOfAnotherCase) {
  temp_.WriteFile("save/keep.txt", "k");
  ASSERT_TRUE(files_.CreateDirectoryChain(Cp932("SAVE\\Data\\深い\\chain")));
  EXPECT_TRUE(temp_.Exists("save/Data/深い/chain"));
  EXPECT_FALSE(temp_.Exists("SAVE"));
  // Again, in yet another case: nothing new is made.
  ASSERT_TRUE(files_.CreateDirectoryChain(Cp932("save\\DATA\\深い\\CHAIN")));
  EXPECT_EQ(files_.ListDirectory("save\\data")->size(), 1u);
  // A file in the way cannot become a folder.
  EXPECT_FALSE(files_.CreateDirectoryChain("save\\keep.txt\\sub"));
}

TEST_F(FileSystemTest, WholeFilesRoundTripThroughATemporaryFile) {
  ASSERT_TRUE(files_.CreateDirectoryChain(Cp932("セーブ")));
  const std::string path = Cp932("セーブ\\Slot01.dat");
  ASSERT_TRUE(files_.WriteWholeFile(path, Bytes("a longer first version")));
  ASSERT_TRUE(files_.WriteWholeFile(Cp932("セーブ\\SLOT01.DAT"), Bytes("second")));
  EXPECT_EQ(files_.ReadWholeFile(path), Bytes("second"));
  // The temporary file is gone and the case of the first name kept.
  auto listing = files_.ListDirectory(Cp932("セーブ"));
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 1u);
  EXPECT_EQ((*listing)[0].name, "Slot01.dat");

  EXPECT_EQ(files_.ReadWholeFile(path, 6), Bytes("second"));
  EXPECT_EQ(files_.ReadWholeFile(path, 5), std::nullopt);
  EXPECT_EQ(files_.ReadWholeFile("missing.dat"), std::nullopt);
  EXPECT_EQ(files_.ReadWholeFile(Cp932("セーブ")), std::nullopt);  // a folder

  EXPECT_FALSE(files_.WriteWholeFile("no_such_folder\\file.dat", Bytes("x")));
  EXPECT_FALSE(temp_.Exists("no_such_folder"));
}

TEST_F(FileSystemTest, ReadWholeFileReadsPastAStaleSize) {
  // Generated files report size 0 and hold more: read to the end anyway,
  // and still hold the limit.
  auto status = files_.ReadWholeFile("\\proc\\self\\status");
  ASSERT_TRUE(status);
  EXPECT_EQ(std::string(status->begin(), status->begin() + 5), "Name:");
  EXPECT_EQ(files_.ReadWholeFile("\\proc\\self\\status", 8), std::nullopt);
}

TEST_F(FileSystemTest, OpenModes) {
  EXPECT_EQ(files_.Open("missing.txt", OpenMode::kRead), nullptr);
  EXPECT_EQ(files_.Open("missing.txt", OpenMode::kReadWrite), nullptr);
  EXPECT_EQ(files_.Open(".", OpenMode::kRead), nullptr);

  {
    auto file = files_.Open("Log.TXT", OpenMode::kCreate);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Write("hello world", 11), 11u);
  }
  {
    auto file = files_.Open("log.txt", OpenMode::kCreate);  // truncates the same file
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 0u);
    EXPECT_EQ(file->Write("12", 2), 2u);
  }
  {
    auto file = files_.Open("LOG.txt", OpenMode::kAppend);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(0));
    EXPECT_EQ(file->Write("abc", 3), 3u);  // still at the end
  }
  {
    auto file = files_.Open("log.txt", OpenMode::kReadWrite);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(1));
    EXPECT_EQ(file->Write("X", 1), 1u);
    EXPECT_EQ(file->Tell(), 2u);
  }
  EXPECT_EQ(temp_.ReadFile("Log.TXT"), Bytes("1Xabc"));
  EXPECT_FALSE(temp_.Exists("log.txt"));

  auto file = files_.Open("log.txt", OpenMode::kRead);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("no", 2), 0u);
  EXPECT_EQ(ReadAll(*file), "1Xabc");
}

// A FIFO in place of a game or save file would block its open until a
// writer comes, and a device never ends: only regular files open, at once.
TEST_F(FileSystemTest, OnlyRegularFilesOpenAndNoneBlocks) {
  ASSERT_EQ(mkfifo(temp_.Join("data.qpf").c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kAppend}) {
    errno = 0;
    EXPECT_EQ(files_.Open("DATA.qpf", mode), nullptr) << static_cast<int>(mode);
    EXPECT_TRUE(errno == EACCES || errno == ENXIO) << static_cast<int>(mode) << ": " << errno;
  }
  errno = 0;
  EXPECT_EQ(files_.ReadWholeFile("data.qpf"), std::nullopt);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(files_.ReadWholeFile("\\dev\\zero"), std::nullopt);
  EXPECT_EQ(files_.Open("\\dev\\null", OpenMode::kRead), nullptr);
  errno = 0;
  EXPECT_EQ(files_.Open(".", OpenMode::kRead), nullptr);
  EXPECT_EQ(errno, EISDIR);
  // A regular file behind a symbolic link still opens, and blocks as usual.
  temp_.WriteFile("real.bin", "abc");
  ASSERT_EQ(symlink(temp_.Join("real.bin").c_str(), temp_.Join("link.bin").c_str()), 0);
  EXPECT_EQ(files_.ReadWholeFile("link.bin"), Bytes("abc"));
}

// Temporary files of writes that a crash or a kill cut off are removed;
// those of a writer that still runs, and everything else, are kept.
TEST_F(FileSystemTest, LeftoverTemporaryFilesOfEndedWritersAreRemoved) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(getppid());
  const std::string mine = std::to_string(getpid());
  const struct {
    std::string name;
    bool kept;
  } cases[] = {
      {"slot.sd.qvtmp-" + dead + "-0", false},
      {"other.sd.qvtmp-" + dead + "-17", false},
      {"slot.sd.qvtmp-" + alive + "-3", true},   // another writer still at work
      {"slot.sd.qvtmp-" + mine + "-3", true},    // this process's own
      {"slot.sd", true},
      {"slot.sd.qvtmp-x-1", true},
      {"slot.sd.qvtmp-" + dead + "-", true},
      {".qvtmp-" + dead + "-1", true},
      {"notes.qvtmp-" + dead + "-1.txt", true},
  };
  for (const auto& c : cases) temp_.WriteFile("save/" + c.name, "x");
  // A folder of that form is not a file of a write.
  ASSERT_TRUE(files_.CreateDirectoryChain("save\\dir.qvtmp-" + dead + "-2"));

  EXPECT_EQ(files_.RemoveLeftoverTemporaries("SAVE\\"), 2u);
  for (const auto& c : cases) EXPECT_EQ(temp_.Exists("save/" + c.name), c.kept) << c.name;
  EXPECT_TRUE(temp_.Exists("save/dir.qvtmp-" + dead + "-2"));
  EXPECT_EQ(files_.RemoveLeftoverTemporaries("missing"), 0u);
}

// A write that begins clears the temporaries of its own target that an
// ended writer left (a layer save, a copy or a one-line file killed in the
// middle), not those of a writer still at work nor of other files.
TEST_F(FileSystemTest, AWriteRemovesTheLeftoverTemporariesOfItsTarget) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(getppid());
  const struct {
    std::string name;
    bool kept;
  } leftovers[] = {
      {"shot.png.qvtmp-" + dead + "-0", false},
      {"shot.png.qvtmp-" + dead + "-41", false},
      {"shot.png.qvtmp-" + alive + "-2", true},  // a writer still at work
      {"other.png.qvtmp-" + dead + "-1", true},  // another file's
      {"xshot.png.qvtmp-" + dead + "-1", true},
      {"shot.png.bak.qvtmp-" + dead + "-1", true},
  };
  temp_.WriteFile("source.bin", "copied");
  const struct {
    const char* how;
    std::function<bool()> write;
  } writes[] = {
      {"a whole file", [&] { return files_.WriteWholeFile("OUT\\SHOT.PNG", Bytes("new")); }},
      {"a copy", [&] { return files_.CopyFile("source.bin", "out\\shot.png"); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.how);
    for (const auto& leftover : leftovers) temp_.WriteFile("out/" + leftover.name, std::string(4096, 'x'));
    temp_.WriteFile("out/shot.png", "old");
    ASSERT_TRUE(w.write());
    for (const auto& leftover : leftovers) {
      EXPECT_EQ(temp_.Exists("out/" + leftover.name), leftover.kept) << leftover.name;
    }
  }
}

TEST_F(FileSystemTest, ReadAtReadsExactlyOrFails) {
  temp_.WriteFile("data.bin", "0123456789");
  auto file = files_.Open("DATA.BIN", OpenMode::kRead);
  ASSERT_TRUE(file);
  struct Case {
    uint64_t position;
    size_t size;
    bool ok;
  };
  constexpr uint64_t kBeyond4GiB = (uint64_t{5} << 30);
  for (const Case& c : {Case{0, 10, true}, Case{7, 3, true}, Case{10, 0, true}, Case{8, 3, false},
                        Case{11, 1, false}, Case{kBeyond4GiB, 1, false}, Case{UINT64_MAX, 1, false}}) {
    SCOPED_TRACE(c.position);
    char buffer[16] = {};
    EXPECT_EQ(file->ReadAt(c.position, buffer, c.size), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(buffer, c.size), std::string("0123456789").substr(c.position, c.size));
    }
  }
  // Positions are 64-bit.
  ASSERT_TRUE(file->Seek(kBeyond4GiB));
  EXPECT_EQ(file->Tell(), kBeyond4GiB);
}

TEST_F(FileSystemTest, ListDirectoryConvertsAndSortsNames) {
  temp_.WriteFile("list/b.txt", "abc");
  temp_.WriteFile("list/画像.png", "12345");
  temp_.WriteFile("list/Sub/inner.txt", "");
  temp_.WriteFile("list/\xF0\x9F\x98\x80.txt", "");  // no CP932 form
  temp_.WriteFile("list/\xFF.bin", "");              // not even UTF-8
  auto listing = files_.ListDirectory("LIST");
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 3u);
  const DirectoryEntry expected[] = {{"Sub", true, 0}, {"b.txt", false, 3}, {Cp932("画像.png"), false, 5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*listing)[i].name, expected[i].name);
    EXPECT_EQ((*listing)[i].is_directory, expected[i].is_directory);
    EXPECT_EQ((*listing)[i].size, expected[i].size);
  }
  EXPECT_EQ(files_.ListDirectory("list\\b.txt"), std::nullopt);
  EXPECT_EQ(files_.ListDirectory("missing"), std::nullopt);
}

TEST_F(FileSystemTest, RemoveAndRename) {
  temp_.WriteFile("Folder/File.txt", "x");
  EXPECT_FALSE(files_.RemoveDirectory("folder"));  // not empty
  ASSERT_TRUE(files_.Rename("folder\\file.txt", Cp932("folder\\名前.txt")));
  EXPECT_TRUE(temp_.Exists("Folder/名前.txt"));
  EXPECT_FALSE(files_.Rename("folder\\file.txt", "folder\\other.txt"));
  ASSERT_TRUE(files_.RemoveFile(Cp932("FOLDER\\名前.TXT")));
  EXPECT_FALSE(files_.RemoveFile(Cp932("FOLDER\\名前.TXT")));
  ASSERT_TRUE(files_.RemoveDirectory("FOLDER"));
  EXPECT_FALSE(temp_.Exists("Folder"));
}

TEST(HostFoldersTest, UserFoldersFollowTheXdgSettings) {
  qv::test::TempFolder temp;
  test::ScopedEnvironment environment;
  environment.Set("HOME", temp.Join("home"));
  environment.Set("XDG_CONFIG_HOME", temp.Join("config"));
  environment.Set("XDG_DATA_HOME", "relative/ignored");

  UserFolders folders = HostUserFolders();
  EXPECT_EQ(folders.app_data, temp.Join("home/.local/share"));
  EXPECT_EQ(folders.documents, temp.Join("home/Documents"));

  environment.Set("XDG_DATA_HOME", temp.Join("data"));
  temp.WriteFile("config/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n");
  folders = HostUserFolders();
  EXPECT_EQ(folders.app_data, temp.Join("data"));
  EXPECT_EQ(folders.documents, temp.Join("home/ドキュメント"));

  temp.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/My \\\"Docs\\\"\"\n");
  EXPECT_EQ(HostUserFolders().documents, "/srv/My \"Docs\"");
}

TEST(HostFoldersTest, ExecutablePathIsThisProgram) {
  std::string path = HostExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("platform_tests"), std::string::npos);
}

}  // namespace
}  // namespace qv::platform
