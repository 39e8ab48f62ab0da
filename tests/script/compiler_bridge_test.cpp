#include "script/compiler_bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/library_notices.h"
#include "script/project_tables.h"
#include "script/script_state.h"
#include "tests/core/engine_fixture.h"
#include "tests/platform/test_helpers.h"
#include "tests/support/private_runtime.h"
#include "tools/game_builder.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TEST(CompilerFileBlockTest, ReadsTheTwoFileExample) {
  // a with three data bytes, bb with none: 24 bytes.
  const Bytes block = {2, 0, 0, 0, 'a', 0, 3, 0, 0, 0, 'x', 'y', 'z', 3, 0, 0, 0, 'b', 'b', 0, 0, 0, 0, 0};
  ASSERT_EQ(block.size(), 24u);
  std::vector<CompilerFile> files;
  ASSERT_TRUE(ParseCompilerFileBlock(block, 2, files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a");
  EXPECT_EQ(files[0].data, (Bytes{'x', 'y', 'z'}));
  EXPECT_EQ(files[1].name, "bb");
  EXPECT_TRUE(files[1].data.empty());

  EXPECT_FALSE(ParseCompilerFileBlock(block, 3, files));  // the count overruns the block
  EXPECT_FALSE(ParseCompilerFileBlock(block, 0x7FFFFFFF, files));
  EXPECT_TRUE(ParseCompilerFileBlock(block, 0, files));
  EXPECT_TRUE(files.empty());
  Bytes long_name = block;
  long_name[0] = 200;
  EXPECT_FALSE(ParseCompilerFileBlock(long_name, 2, files));
  Bytes long_data = block;
  long_data[6] = 0xFF;
  EXPECT_FALSE(ParseCompilerFileBlock(long_data, 2, files));
}

// The transcript lines of one kind, in UTF-8.
std::string TranscriptLines(test::EngineFixture& fixture, std::string_view kind) {
  std::string all;
  for (const std::string& line : fixture.transcript()) {
    if (line.find(kind) != std::string::npos) all += line + "\n";
  }
  return all;
}

// A game folder with the stand-in compiler at "system/ZERuz/ZERuz.exe".
class CompilerBridgeTest : public ::testing::Test {
 protected:
  Engine& engine() { return fixture_.engine(); }
  std::string GamePath(const std::string& relative) { return fixture_.root.Join("Game Folder/" + relative); }
  void InstallCompiler(const std::string& mode = "ok") {
    fs::create_directories(GamePath("system/ZERuz"));
    fs::copy_file(QV_STANDIN_COMPILER, GamePath("system/ZERuz/ZERuz.exe"), fs::copy_options::overwrite_existing);
    fixture_.root.WriteFile("Game Folder/system/ZERuz/mode.txt", mode);
  }
  void CompilerOutput(const std::string& relative, std::string_view bytes) {
    fixture_.root.WriteFile("Game Folder/system/ZERuz/output/" + relative, bytes);
  }
  std::string Boxes() { return TranscriptLines(fixture_, "\"box\""); }
  // No block is left behind under either name in the test's runtime folder.
  static bool BlocksRemain() {
    const std::string folder = platform::PrivateSharedMemoryFolder();
    EXPECT_FALSE(folder.empty()) << "the private runtime folder is not used";
    if (folder.empty() || !fs::is_directory(folder)) return false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().find("TAVIROCompiler") != std::string::npos) return true;
    }
    return false;
  }

  // Made before the engine, whose shared memory lives in it.
  test::PrivateRuntimeFolder runtime_;
  test::EngineFixture fixture_{AttachScriptState};
};

int WhileCompilingCalls = 0;
void CountWhileCompiling(Engine& /*engine*/) { ++WhileCompilingCalls; }

TEST_F(CompilerBridgeTest, TakesTheCompiledFilesAndTheProjectFolder) {
  InstallCompiler();
  CompilerOutput("a", "xyz");
  CompilerOutput("bb", "");
  CompilerOutput("qvbin/qvcfg.qbn", "compiled");
  fixture_.root.WriteFile("Game Folder/qvbin/qvcfg.qbn", "loose");
  fixture_.root.WriteFile("Project/marker", "m");
  fixture_.root.WriteFile("Game Folder/system/ZERuz/project.txt",
                          *platform::FileSystem::ToEnginePath(fixture_.root.Join("Project")));

  WhileCompilingCalls = 0;
  ASSERT_EQ(RunCompilerBridge(engine(), CountWhileCompiling), 0) << Boxes();
  EXPECT_EQ(WhileCompilingCalls, 1);
  const std::string started = TranscriptLines(fixture_, "\"process\"");
  EXPECT_NE(started.find("system/ZERuz/ZERuz.exe\\\" qv"), std::string::npos) << started;
  const std::vector<CompilerFile>& files = engine().core.files.compiler_files;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "a");
  EXPECT_EQ(files[0].data, (Bytes{'x', 'y', 'z'}));
  EXPECT_EQ(files[1].name, "bb");
  EXPECT_TRUE(files[1].data.empty());
  EXPECT_FALSE(BlocksRemain());

  // The project folder is the current folder now; the compiler's copy of a
  // file wins over a loose one.
  EXPECT_TRUE(FileExists(engine(), "marker"));
  FileLocation location;
  ASSERT_EQ(ReadWholeFile(engine(), location, "qvbin\\qvcfg.qbn", true, true), 0);
  EXPECT_EQ(std::string(location.data.begin(), location.data.end()), "compiled");
}

TEST_F(CompilerBridgeTest, AGameOfLooseFilesStartsAfterAnEmptyHandOver) {
  InstallCompiler();
  tools::GameData game;
  tools::ScriptBuilder start;
  start.Label("SYSTEM_START").Wait(1);
  game.scripts.push_back({"start.txt", 0, start.Build()});
  tools::WriteFilesToFolder(tools::BuildGameFiles(game), GamePath(""));

  ASSERT_EQ(RunCompilerBridge(engine(), nullptr), 0) << Boxes();
  EXPECT_TRUE(engine().core.files.compiler_files.empty());
  EXPECT_FALSE(BlocksRemain());
  // The compiler gave back the program folder it was given, where the
  // loose compiled tables are.
  EXPECT_EQ(LoadProjectConfig(engine()), 0);
  EXPECT_EQ(LoadProjectData(engine(), nullptr), 0) << engine().core.errors.composed;
}

TEST_F(CompilerBridgeTest, FailuresOfTheCompiler) {
  struct Case {
    const char* mode;
    int expected;
    const char* box;  // UTF-8 text of the message box, or "" for none
  };
  const Case cases[] = {
      {"exit-early", 1, ""},
      {"fail", 1, ""},
      {"overrun", -1, "TAVIROコンパイラとデータ通信が出来ませんでした。"},
  };
  for (const Case& c : cases) {
    test::EngineFixture fixture{AttachScriptState};
    fs::create_directories(fixture.root.Join("Game Folder/system/ZERuz"));
    fs::copy_file(QV_STANDIN_COMPILER, fixture.root.Join("Game Folder/system/ZERuz/ZERuz.exe"));
    fixture.root.WriteFile("Game Folder/system/ZERuz/mode.txt", c.mode);
    fixture.root.WriteFile("Game Folder/system/ZERuz/output/qvbin/qvcfg.qbn", "x");
    EXPECT_EQ(RunCompilerBridge(fixture.engine(), nullptr), c.expected) << c.mode;
    const std::string boxes = TranscriptLines(fixture, "\"box\"");
    if (*c.box) {
      EXPECT_NE(boxes.find(c.box), std::string::npos) << c.mode << ": " << boxes;
    } else {
      EXPECT_EQ(boxes, "") << c.mode;
    }
    EXPECT_TRUE(fixture.engine().core.files.compiler_files.empty()) << c.mode;
    EXPECT_FALSE(BlocksRemain()) << c.mode;
  }
}

// A compiler that hangs, before it is ready or after the go word, is
// stopped after the time limit and the hand-over fails with the message of
// a failed exchange.
TEST_F(CompilerBridgeTest, AHungCompilerIsStoppedAfterTheTimeLimit) {
  for (const char* mode : {"never-ready", "never-ends"}) {
    SCOPED_TRACE(mode);
    test::EngineFixture fixture{AttachScriptState};
    fs::create_directories(fixture.root.Join("Game Folder/system/ZERuz"));
    fs::copy_file(QV_STANDIN_COMPILER, fixture.root.Join("Game Folder/system/ZERuz/ZERuz.exe"));
    fixture.root.WriteFile("Game Folder/system/ZERuz/mode.txt", mode);
    fixture.root.WriteFile("Game Folder/system/ZERuz/output/qvbin/qvcfg.qbn", "x");
    fixture.engine().script->compiler_waits.compiler_ms = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCompilerBridge(fixture.engine(), nullptr), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(TranscriptLines(fixture, "\"box\"").find("TAVIROコンパイラとデータ通信が出来ませんでした。"),
              std::string::npos);
    EXPECT_TRUE(fixture.engine().core.files.compiler_files.empty());
    EXPECT_FALSE(BlocksRemain());
  }
}

// Blocks of the hand-over's names left by a run that was killed mid
// hand-over (here: a smaller file block and an exchange block that claims
// to be ready) do not break the next start.
TEST_F(CompilerBridgeTest, BlocksLeftByAKilledRunAreReplaced) {
  InstallCompiler();
  CompilerOutput("a", "xyz");
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    auto shared = platform::CreatePosixSharedMemory();
    auto exchange = shared->Create(kCompilerExchangeBlockName, kCompilerExchangeBlockSize);
    auto files = shared->Create(kCompilerFileBlockName, 8);
    if (!exchange || !files) _exit(1);
    exchange->data()[0] = 1;  // ready, with a file count of 0
    _exit(0);                 // no destructor runs: the names stay
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(BlocksRemain());

  ASSERT_EQ(RunCompilerBridge(engine(), nullptr), 0) << Boxes();
  ASSERT_EQ(engine().core.files.compiler_files.size(), 1u);
  EXPECT_EQ(engine().core.files.compiler_files[0].data, (Bytes{'x', 'y', 'z'}));
  EXPECT_FALSE(BlocksRemain());
}

// Blocks of the hand-over's family under the machine-wide names, as a
// killed run without a runtime folder or another checkout's tests leave
// them, neither disturb a hand-over in a runtime folder nor are touched by it.
TEST_F(CompilerBridgeTest, BlocksOfTheFamilyOutsideTheRuntimeFolderAreLeftAlone) {
  InstallCompiler();
  CompilerOutput("a", "xyz");
  auto read = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  // A block already there (another run's) is only watched, never replaced.
  struct Stale {
    std::string path;
    std::string bytes;
    bool planted;
  };
  std::vector<Stale> stale;
  for (const char* name : {kCompilerExchangeBlockName, kCompilerFileBlockName}) {
    const std::string path = "/dev/shm" + platform::SharedMemoryHostName(name, geteuid());
    const bool planted = !fs::exists(path);
    if (planted) {
      fixture_.root.WriteFile("stale", std::string(kCompilerExchangeBlockSize, '\1'));
      fs::copy_file(fixture_.root.Join("stale"), path);
    }
    stale.push_back({path, read(path), planted});
  }

  const int result = RunCompilerBridge(engine(), nullptr);
  for (const Stale& block : stale) {
    EXPECT_EQ(read(block.path), block.bytes) << block.path;
    if (block.planted) fs::remove(block.path);
  }
  EXPECT_EQ(result, 0) << Boxes();
  ASSERT_EQ(engine().core.files.compiler_files.size(), 1u);
  EXPECT_EQ(engine().core.files.compiler_files[0].data, (Bytes{'x', 'y', 'z'}));
  EXPECT_FALSE(BlocksRemain());
}

// A second game in development mode of the same user waits for the first
// hand-over, and says that another game is compiling when it lasts too long.
TEST_F(CompilerBridgeTest, ASecondHandOverWaitsForTheFirst) {
  InstallCompiler();
  CompilerOutput("a", "xyz");
  auto other = platform::CreatePosixSharedMemory();
  auto first = other->TryLock(kCompilerHandOverLockName).lock;
  ASSERT_NE(first, nullptr);

  engine().script->compiler_waits.other_hand_over_ms = 200;
  EXPECT_EQ(RunCompilerBridge(engine(), nullptr), 1);
  EXPECT_NE(Boxes().find("別のゲームがTAVIROコンパイラでコンパイル中です。"), std::string::npos) << Boxes();
  EXPECT_EQ(TranscriptLines(fixture_, "\"process\""), "");  // the compiler was not started

  engine().script->compiler_waits.other_hand_over_ms = 30000;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.reset();
  });
  EXPECT_EQ(RunCompilerBridge(engine(), nullptr), 0) << Boxes();
  release.join();
  EXPECT_EQ(engine().core.files.compiler_files.size(), 1u);
  EXPECT_FALSE(BlocksRemain());
}

// The host's shared memory with one block name refused, as when the host
// cannot make it.
class RefusingSharedMemory final : public platform::SharedMemory {
 public:
  RefusingSharedMemory(std::unique_ptr<platform::SharedMemory> host, std::string refused)
      : host_(std::move(host)), refused_(std::move(refused)) {}
  std::unique_ptr<platform::SharedRegion> Open(std::string_view name, size_t size) override {
    return name == refused_ ? nullptr : host_->Open(name, size);
  }
  std::unique_ptr<platform::SharedRegion> Create(std::string_view name, size_t size) override {
    return name == refused_ ? nullptr : host_->Create(name, size);
  }
  bool Remove(std::string_view name) override { return host_->Remove(name); }
  platform::SharedLockAttempt TryLock(std::string_view name) override { return host_->TryLock(name); }

 private:
  std::unique_ptr<platform::SharedMemory> host_;
  std::string refused_;
};

TEST_F(CompilerBridgeTest, SharedMemoryThatCannotBeMadeIsReported) {
  struct Case {
    const char* refused;
    bool compiler_started;  // the file block is made after the compiler is ready
  };
  const Case cases[] = {{kCompilerExchangeBlockName, false}, {kCompilerFileBlockName, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    test::EngineFixture fixture{AttachScriptState};
    fs::create_directories(fixture.root.Join("Game Folder/system/ZERuz"));
    fs::copy_file(QV_STANDIN_COMPILER, fixture.root.Join("Game Folder/system/ZERuz/ZERuz.exe"));
    fixture.root.WriteFile("Game Folder/system/ZERuz/output/qvbin/qvcfg.qbn", "x");
    fixture.platform().shared_memory =
        std::make_unique<RefusingSharedMemory>(std::move(fixture.platform().shared_memory), c.refused);

    EXPECT_EQ(RunCompilerBridge(fixture.engine(), nullptr), -1);
    EXPECT_NE(TranscriptLines(fixture, "\"box\"").find("TAVIROコンパイラとデータ通信が出来ませんでした。"),
              std::string::npos);
    EXPECT_EQ(TranscriptLines(fixture, "\"process\"").empty(), !c.compiler_started);
    EXPECT_TRUE(fixture.engine().core.files.compiler_files.empty());
    EXPECT_FALSE(BlocksRemain());
  }
}

// A private runtime folder named by $XDG_RUNTIME_DIR, or none, for a test.
struct RuntimeFolder {
  explicit RuntimeFolder(bool present) {
    chmod(folder.path().c_str(), 0700);
    environment.Set("XDG_RUNTIME_DIR", present ? std::optional<std::string>(folder.path()) : std::nullopt);
  }
  qv::test::TempFolder folder;
  platform::test::ScopedEnvironment environment;
};

// With a private runtime folder, the hand-over's names that another user
// made first in the machine-wide namespace no longer block it.
TEST(CompilerBridgePlaceTest, AnotherUsersNamesDoNotBlockTheHandOver) {
  RuntimeFolder runtime(true);
  using platform::test::ForeignSharedObject;
  const ForeignSharedObject planted[] = {ForeignSharedObject(kCompilerExchangeBlockName, ""),
                                         ForeignSharedObject(kCompilerFileBlockName, ""),
                                         ForeignSharedObject(kCompilerHandOverLockName, ".lock")};
  for (const ForeignSharedObject& object : planted) ASSERT_TRUE(object.planted()) << object.host_name();
  test::EngineFixture fixture{AttachScriptState};
  fs::create_directories(fixture.root.Join("Game Folder/system/ZERuz"));
  fs::copy_file(QV_STANDIN_COMPILER, fixture.root.Join("Game Folder/system/ZERuz/ZERuz.exe"));
  fixture.root.WriteFile("Game Folder/system/ZERuz/mode.txt", "ok");
  fixture.root.WriteFile("Game Folder/system/ZERuz/output/a", "xyz");
  fixture.engine().script->compiler_waits.other_hand_over_ms = 200;

  EXPECT_EQ(RunCompilerBridge(fixture.engine(), nullptr), 0) << TranscriptLines(fixture, "\"box\"");
  ASSERT_EQ(fixture.engine().core.files.compiler_files.size(), 1u);
  EXPECT_EQ(fixture.engine().core.files.compiler_files[0].data, (Bytes{'x', 'y', 'z'}));
  EXPECT_TRUE(fs::is_empty(runtime.folder.Join("qvengine-shared")));
  for (const ForeignSharedObject& object : planted) EXPECT_TRUE(object.LeftAlone()) << object.host_name();
}

// A hand-over lock that cannot be made at all is a failed exchange, said at
// once: not a wait for another game and then "another game is compiling".
TEST(CompilerBridgePlaceTest, ALockThatCannotBeMadeIsReportedAtOnce) {
  struct Case {
    const char* what;
    bool private_folder;  // else the machine-wide names
  };
  for (const Case& c : {Case{"a file in place of the private folder", true},
                        Case{"another user's lock name, without a private folder", false}}) {
    SCOPED_TRACE(c.what);
    RuntimeFolder runtime(c.private_folder);
    std::optional<platform::test::ForeignSharedObject> planted;
    if (c.private_folder) {
      runtime.folder.WriteFile("qvengine-shared", "planted");
    } else {
      planted.emplace(kCompilerHandOverLockName, ".lock");
      ASSERT_TRUE(planted->planted());
    }
    test::EngineFixture fixture{AttachScriptState};
    fs::create_directories(fixture.root.Join("Game Folder/system/ZERuz"));
    fs::copy_file(QV_STANDIN_COMPILER, fixture.root.Join("Game Folder/system/ZERuz/ZERuz.exe"));
    fixture.root.WriteFile("Game Folder/system/ZERuz/output/a", "xyz");
    ASSERT_EQ(fixture.engine().script->compiler_waits.other_hand_over_ms, 30000u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCompilerBridge(fixture.engine(), nullptr), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const std::string boxes = TranscriptLines(fixture, "\"box\"");
    EXPECT_NE(boxes.find("TAVIROコンパイラとデータ通信が出来ませんでした。"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("別のゲーム"), std::string::npos) << boxes;
    EXPECT_EQ(TranscriptLines(fixture, "\"process\""), "");  // the compiler was not started
    EXPECT_TRUE(fixture.engine().core.files.compiler_files.empty());
  }
}

TEST_F(CompilerBridgeTest, ACompilerThatCannotStartIsReported) {
  // Present and readable, but not a program.
  fixture_.root.WriteFile("Game Folder/system/ZERuz/ZERuz.exe", "not a program");
  EXPECT_EQ(RunCompilerBridge(engine(), nullptr), 1);
  EXPECT_NE(Boxes().find("TAVIROコンパイラを起動できませんでした。"), std::string::npos) << Boxes();
  EXPECT_FALSE(BlocksRemain());
}

TEST_F(CompilerBridgeTest, AMissingCompilerShowsTheLibraryNotices) {
  EXPECT_EQ(RunCompilerBridge(engine(), nullptr), 1);
  EXPECT_EQ(engine().core.errors.dialog_title, kLicenseDialogTitle);
  EXPECT_EQ(engine().core.errors.composed, LookupMessage(engine(), kLibraryNoticesMessage));
  EXPECT_TRUE(engine().run.flags.quit);
}

}  // namespace
}  // namespace qv
