// FILE (20) and FILEINFO (21) as compiled scripts on the headless platform:
// saving layers in each format with its extension and quality clamps (read
// back by our decoders and libpng), preloads with eviction, folders, copies
// and deletions in the game folder, programs run without a shell, documents
// and URLs handed to the desktop, and the file queries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cg/cg_record.h"
#include "cg/image_loader.h"
#include "cg/image_writers.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/file_cache.h"
#include "core/file_locator.h"
#include "core/pack_index.h"
#include "platform/stop_signals.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/png_file.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/pack_writer.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;
using IB = t::InstructionBuilder;

constexpr uint16_t kRanVar = 1000;
constexpr uint16_t kIntVar = 1001;
constexpr uint16_t kRealVar = 1002;
constexpr uint16_t kTextVar = 1003;

const auto I = [](int64_t value) { return Expr::Int(value); };
const auto S = [](std::string_view text) { return Expr::Str(text); };

// Opaque smooth colours, so that even JPEG keeps them closely.
uint32_t Smooth(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40u;
}

IB File(B& s) { return s.Cmd(t::kCmdFile); }
IB FileInfo(B& s, uint16_t result) { return s.Cmd(t::kCmdFileInfo).Arg("result", Expr::Ref(result)); }

class FileCommandsTest : public test::InterpreterFixture {
 protected:
  // Loads a game whose "SYSTEM" task runs `body` once, then sets variable
  // 1000 to 1; `before` prepares the game folder first.
  bool Load(const std::function<void(B&)>& body) {
    t::GameData game = RunOnceGame(body, kRanVar);
    game.messages = {{101140, "#101140"}, {101250, "#101250 %s %s"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kIntVar, t::VariableType::kInt, {}, int64_t{-7}});
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kRealVar, t::VariableType::kReal, {}, -7.0});
    game.definitions.push_back(
        {t::VariableScope::kGlobal, 1, 0, kTextVar, t::VariableType::kString, {}, Expr::Str("unset").bytes()});
    WindowRecord& window = engine().windows.windows[0];
    window.width = 640;
    window.height = 480;
    window.visible = 1;
    if (!LoadGame(game) || !AttachLayerRootRecords(engine())) return false;
    // What the whole start-up adds: the writers' companions, the packs
    // beside the game, and the extensions tried for names without one.
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    BindWebpDll(engine(), companion::BuiltinLibraryLoader());
    engine().core.files.search.image_extension_order = {1, 2, 3, 4, 5, 6, 0, 0};
    engine().core.files.search.sound_extension_order = {1, 2, 0, 0};
    return BuildPackIndex(engine()) == 0;
  }
  // Loads, runs the task once and says whether it went past the body.
  bool Run(const std::function<void(B&)>& body) {
    if (!Load(body)) return false;
    Pass();
    return ReadIntElement(engine(), kRanVar, 0) == 1;
  }

  CgRecord& Layer(const std::string& name, int32_t width, int32_t height) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, "W0/" + name, false, 1);
    CgRecord* record = AttachNewCgRecord(engine(), node);
    CgSetPixels(*record, CgAllocPixels(engine(), width, height, "test"), width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t value = Smooth(x, y);
        std::memcpy(record->pixels + (static_cast<size_t>(y) * width + x) * 4, &value, 4);
      }
    }
    return *record;
  }

  std::string Game(const std::string& relative) const { return fixture_.root.Join("Game Folder/" + relative); }
  void WriteGameFile(const std::string& relative, std::string_view text) {
    fixture_.root.WriteFile("Game Folder/" + relative, text);
  }
  std::string ReadGameText(const std::string& relative) {
    const std::vector<uint8_t> bytes = fixture_.root.ReadFile("Game Folder/" + relative);
    return std::string(bytes.begin(), bytes.end());
  }
  int64_t IntResult() { return ReadIntElement(engine(), kIntVar, 0); }
  double RealResult() { return ReadRealElement(engine(), kRealVar, 0); }
  std::string TextResult() {
    const std::string* text = ReadStringElement(engine(), kTextVar, 0);
    return text != nullptr ? *text : "<none>";
  }
  std::vector<std::string> TranscriptWith(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string& line : fixture_.transcript()) {
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

// ---- Saving layers ---------------------------------------------------------

struct SaveCase {
  const char* name;
  const char* path;                                // as the script gives it
  std::vector<std::pair<const char*, int>> flags;  // format keywords
  const char* written;                             // below the game folder
  int tolerance;                                   // per channel, read back
};

class FileSaveTableTest : public FileCommandsTest, public ::testing::WithParamInterface<SaveCase> {};

// Each case saves a 20 x 12 layer and reads the file back through the
// engine's decoders; a PNG is read by libpng as well.
TEST_P(FileSaveTableTest, WritesTheChosenFormatUnderItsExtension) {
  const SaveCase& c = GetParam();
  ASSERT_TRUE(fs::create_directories(Game("shots")));
  ASSERT_TRUE(Load([&](B& s) {
    IB save = File(s).Arg("path", S(c.path)).Arg("layer", S("pic"));
    for (const auto& [keyword, value] : c.flags) save.Arg(keyword, I(value));
  }));
  Layer("pic", 20, 12);
  Pass();
  EXPECT_EQ(TakeReport(), "");
  ASSERT_EQ(ReadIntElement(engine(), kRanVar, 0), 1);
  ASSERT_TRUE(fs::is_regular_file(Game(c.written))) << c.written;
  EXPECT_EQ(std::distance(fs::directory_iterator(Game("shots")), fs::directory_iterator()), 1) << "one file only";

  CgRecord loaded;
  ASSERT_EQ(LoadImageByType(engine(), loaded, std::string("shots\\") + fs::path(c.written).filename().string()), 0);
  ASSERT_EQ(loaded.width, 20);
  ASSERT_EQ(loaded.height, 12);
  int worst = 0;
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      uint32_t got = 0;
      std::memcpy(&got, loaded.pixels + (static_cast<size_t>(y) * 20 + x) * 4, 4);
      for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int((got >> shift) & 255) - int((Smooth(x, y) >> shift) & 255)));
      }
    }
  }
  EXPECT_LE(worst, c.tolerance);
  if (fs::path(c.written).extension() == ".png") {
    const std::optional<platform::ClientPixels> png = test::ReadPngFile(Game(c.written));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 20);
    uint32_t corner = 0;
    std::memcpy(&corner, png->bgra.data() + (11 * 20 + 19) * 4, 4);
    EXPECT_EQ(corner, Smooth(19, 11));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FileSaveTableTest,
    ::testing::Values(SaveCase{"PngByDefault", "Shots/Pic", {}, "shots/pic.png", 0},
                      SaveCase{"BmpZeroKeepsPng", "shots/pic", {{"bmp", 0}}, "shots/pic.png", 0},
                      SaveCase{"Bmp", "shots\\pic", {{"bmp", 1}}, "shots/pic.bmp", 0},
                      SaveCase{"JpegAppendsItsExtension", "shots/pic", {{"jpeg", 1}}, "shots/pic.jpg", 24},
                      SaveCase{"CapitalJpegExtensionIsKept", "SHOTS/PIC.JPG", {{"jpeg", 1}}, "shots/pic.jpg", 24},
                      SaveCase{"PngPathGetsJpegExtension", "shots/pic.png", {{"jpeg", 1}}, "shots/pic.png.jpg", 24},
                      SaveCase{"LaterKeywordWins", "shots/pic", {{"bmp", 1}, {"png", 1}}, "shots/pic.png", 0},
                      SaveCase{"JpegOverPng", "shots/pic", {{"png", 1}, {"jpeg", 1}}, "shots/pic.jpg", 24},
                      SaveCase{"WebpOverAll", "shots/pic", {{"bmp", 1}, {"jpeg", 1}, {"webp", 1}, {"quality", 101}},
                               "shots/pic.webp", 0}),
    [](const ::testing::TestParamInfo<SaveCase>& param_info) { return param_info.param.name; });

// What the companions were asked for: the level or quality each format's
// clamp passes on.
int g_png_level = -100;
int g_webp_quality = -100;

struct QualityCase {
  const char* format;
  std::optional<int64_t> given;
  int passed;  // PNG level, JPEG quality, or the WebP encoder's quality (-1 lossless)
};

TEST_F(FileCommandsTest, QualityAndLevelAreClampedPerFormat) {
  const QualityCase cases[] = {
      {"png", std::nullopt, 5}, {"png", 12, 9},     {"png", -3, 0},       {"png", 7, 7},
      {"jpeg", std::nullopt, 90}, {"jpeg", 0, 1},   {"jpeg", -5, 1},      {"jpeg", 150, 100}, {"jpeg", 55, 55},
      {"webp", std::nullopt, 90}, {"webp", 101, -1}, {"webp", 5000, -1}, {"webp", -2, 0},    {"webp", 50, 50},
  };
  ASSERT_TRUE(Load([&](B& s) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      IB save = File(s).Arg("path", S("q" + std::to_string(i))).Arg("layer", S("pic")).Arg(cases[i].format, I(1));
      if (cases[i].given) save.Arg("quality", I(*cases[i].given));
      s.Wait(1);
    }
  }));
  const CgRecord& pic = Layer("pic", 16, 16);
  engine().core.companions.png_encode = [](std::FILE* file, const uint8_t*, int32_t, int32_t, uint8_t, int32_t level) {
    g_png_level = level;
    std::fputs("png", file);
    return 0;
  };
  engine().core.companions.webp_encode = [](const uint8_t*, uint8_t* output, size_t, int32_t, int32_t, int32_t,
                                            int32_t quality) -> size_t {
    g_webp_quality = quality;
    output[0] = 'w';
    return 1;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QualityCase& c = cases[i];
    SCOPED_TRACE(std::string(c.format) + " " + (c.given ? std::to_string(*c.given) : "absent"));
    g_png_level = g_webp_quality = -100;
    Pass();
    const std::string name = "q" + std::to_string(i);
    if (std::string_view(c.format) == "png") {
      EXPECT_EQ(g_png_level, c.passed);
    }
    if (std::string_view(c.format) == "webp") {
      EXPECT_EQ(g_webp_quality, c.passed);
    }
    if (std::string_view(c.format) == "jpeg") {
      // libjpeg is deterministic: the file is the one the writer makes at
      // that quality.
      ASSERT_EQ(SaveJPEG(engine(), pic, "expected.jpg", c.passed), 0);
      EXPECT_EQ(ReadGameText(name + ".jpg"), ReadGameText("expected.jpg"));
    }
  }
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(FileCommandsTest, AMissingLayerEndsTheRunAndWritesNothing) {
  EXPECT_FALSE(Run([](B& s) { File(s).Arg("path", S("shot")).Arg("layer", S("pic")).Arg("layer_number", I(3)); }));
  EXPECT_EQ(TranscriptWith("#101250 FILE W0/pic.3").size(), 1u);
  EXPECT_FALSE(fs::exists(Game("shot.png")));
}

TEST_F(FileCommandsTest, ANumberedLayerIsSavedAndAFailedWriteKeepsTheOldFile) {
  WriteGameFile("shot.bmp", "old");
  ASSERT_TRUE(Load([](B& s) {
    File(s).Arg("path", S("Shot")).Arg("layer", S("pic")).Arg("layer_number", I(2)).Arg("bmp", I(1));
    s.Wait(1);
    // A folder in the way of the file: the save fails, the script stops.
    File(s).Arg("path", S("blocked")).Arg("layer", S("pic.2")).Arg("bmp", I(1));
  }));
  Layer("pic.2", 3, 2);
  Pass();
  EXPECT_EQ(fs::file_size(Game("shot.bmp")), 78u);
  fs::create_directories(Game("blocked.bmp/inside"));
  Pass();
  EXPECT_EQ(ReadIntElement(engine(), kRanVar, 0), 0);
  EXPECT_TRUE(fs::is_directory(Game("blocked.bmp/inside")));
  EXPECT_EQ(TranscriptWith("File Create Error.").size(), 1u);
}

// ---- Preloading ------------------------------------------------------------

TEST_F(FileCommandsTest, PreloadFillsItsBankAndEvictsTheOldest) {
  for (int i = 0; i <= 512; ++i) WriteGameFile("img/i" + std::to_string(i) + ".png", std::to_string(i));
  WriteGameFile("se/hit.ogg", "ogg");
  ASSERT_TRUE(Run([](B& s) {
    for (int i = 0; i < 512; ++i) File(s).Arg("path", S("IMG/I" + std::to_string(i) + ".png")).Arg("cache_image", I(2));
    // Again: the entry moves to the end instead of being added.
    File(s).Arg("path", S("img/i0.png")).Arg("cache_image", I(2));
    // The 513th name: the oldest (now i1) leaves.
    File(s).Arg("path", S("img/i512.png")).Arg("cache_image", I(2));
    // A sound without extension, bank 4; bank 0 and a missing file cache nothing.
    File(s).Arg("path", S("se/hit")).Arg("cache_sound", I(4));
    File(s).Arg("path", S("img/i3.png")).Arg("cache_image", I(0));
    File(s).Arg("path", S("img/none.png")).Arg("cache_image", I(1));
    File(s).Arg("path", S(std::string(4000, 'x') + ".png")).Arg("cache_image", I(1));
  }));
  EXPECT_EQ(TakeReport(), "");
  const FileCacheBank& bank = engine().core.files.cache.banks[1];
  ASSERT_EQ(bank.entries.size(), 512u);
  EXPECT_EQ(bank.entries.front().name, "img\\i2.png");
  EXPECT_EQ(bank.entries[510].name, "img\\i0.png");
  EXPECT_EQ(bank.entries.back().name, "img\\i512.png");
  EXPECT_EQ(*bank.entries.back().data, (std::vector<uint8_t>{'5', '1', '2'}));
  EXPECT_EQ(FileCacheCount(engine(), 0), 0u);
  EXPECT_EQ(FileCacheCount(engine(), 2), 0u);
  ASSERT_EQ(FileCacheCount(engine(), 3), 1u);
  EXPECT_EQ(engine().core.files.cache.banks[3].entries[0].name, "se\\hit.ogg");
}

// ---- Folders, copies and deletions ----------------------------------------

TEST_F(FileCommandsTest, FoldersCopiesAndDeletionsInTheGameFolder) {
  WriteGameFile("Data/Note.txt", "note");
  WriteGameFile("Data/Move.txt", "moved");
  WriteGameFile("Out/Old.txt", "old");
  WriteGameFile("Full/stay.txt", "");
  fs::create_directories(Game("empty"));
  ASSERT_TRUE(Run([](B& s) {
    File(s).Arg("folder", S("New/Deep")).Arg("mkdir", I(1));
    // Copies over an existing file, in any letter case.
    File(s).Arg("path", S("DATA/NOTE.TXT")).Arg("target", S("out/old.txt")).Arg("copy", I(1));
    // Copy, then delete: a move.
    File(s)
        .Arg("path", S("data/move.txt"))
        .Arg("target", S("new/deep/moved.txt"))
        .Arg("copy", I(1))
        .Arg("delete", I(1));
    // Only an empty folder goes.
    File(s).Arg("folder", S("empty")).Arg("delete", I(1));
    File(s).Arg("folder", S("full/")).Arg("delete", I(1));
    // Failures are ignored: a missing source, a missing target folder.
    File(s).Arg("path", S("data/none.txt")).Arg("target", S("out/none.txt")).Arg("copy", I(1));
    File(s).Arg("path", S("data/note.txt")).Arg("target", S("nowhere/x.txt")).Arg("copy", I(1));
  }));
  EXPECT_TRUE(fs::is_directory(Game("new/deep")));
  EXPECT_EQ(ReadGameText("Out/Old.txt"), "note");
  EXPECT_EQ(ReadGameText("new/deep/moved.txt"), "moved");
  EXPECT_FALSE(fs::exists(Game("Data/Move.txt")));
  EXPECT_TRUE(fs::exists(Game("Data/Note.txt")));
  EXPECT_FALSE(fs::exists(Game("empty")));
  EXPECT_TRUE(fs::exists(Game("Full/stay.txt")));
  EXPECT_FALSE(fs::exists(Game("out/none.txt")));
  EXPECT_FALSE(fs::exists(Game("nowhere")));
  for (const auto& entry : fs::recursive_directory_iterator(Game(""))) {
    EXPECT_EQ(entry.path().string().find(".qvtmp-"), std::string::npos) << entry.path();
  }
}

// ---- Opening and running ---------------------------------------------------

// A shell script that writes each argument on a line of its own, waits a
// little and then marks that it ended.
void WriteArgumentEcho(const std::string& path) {
  std::ofstream script(path);
  script << "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/args.txt\"\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n"
            "sleep 0.3\n"
            "echo ended >> \"$out\"\n";
  script.close();
  chmod(path.c_str(), 0755);
}

TEST_F(FileCommandsTest, RunWaitsForAProgramStartedWithoutAShell) {
  fs::create_directories(Game("tools"));
  WriteArgumentEcho(Game("tools/echo.sh"));
  ASSERT_TRUE(Run([](B& s) {
    File(s)
        .Arg("path", S("Tools/Echo.sh"))
        .Arg("params", S("plain \"two words\" $(touch pwned) `touch pwned2` ;touch pwned3 |x >y &z *"))
        .Arg("run", I(1));
  }));
  // The script went on only after the program ended.
  EXPECT_EQ(ReadGameText("tools/args.txt"),
            "[plain]\n[two words]\n[$(touch]\n[pwned)]\n[`touch]\n[pwned2`]\n[;touch]\n[pwned3]\n"
            "[|x]\n[>y]\n[&z]\n[*]\n"
            "ended\n");
  for (const char* name : {"pwned", "pwned2", "pwned3", "y"}) {
    EXPECT_FALSE(fs::exists(Game(name))) << name;
    EXPECT_FALSE(fs::exists(name)) << name;
  }
  EXPECT_EQ(TranscriptWith(R"("kind":"process")").size(), 1u);
}

// The user may still end the engine while it waits: a stop signal ends
// the wait, and the program with it.
TEST_F(FileCommandsTest, AStopSignalEndsTheWaitAndTheProgram) {
  WriteGameFile("tools/long.sh", "");
  {
    std::ofstream script(Game("tools/long.sh"));
    script << "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\nmv \"$(dirname \"$0\")/pid.tmp\" "
              "\"$(dirname \"$0\")/pid\"\nexec sleep 60\n";
  }
  chmod(Game("tools/long.sh").c_str(), 0755);
  ASSERT_TRUE(Load([](B& s) { File(s).Arg("path", S("tools/long.sh")).Arg("run", I(1)); }));
  platform::InstallStopSignalHandlers();
  std::thread user([this] {
    // Once the program runs, the user asks the engine to stop.
    for (int turn = 0; turn < 1000 && !fs::exists(Game("tools/pid")); ++turn) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(getpid(), SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  Pass();
  user.join();
  const auto waited = std::chrono::steady_clock::now() - start;
  platform::ClearStopSignal();
  signal(SIGTERM, SIG_DFL);
  EXPECT_LT(waited, std::chrono::seconds(20));
  const pid_t program = static_cast<pid_t>(std::stol(ReadGameText("tools/pid")));
  EXPECT_NE(kill(program, 0), 0) << "the program still runs";
}

TEST_F(FileCommandsTest, OpenHandsDocumentsAndUrlsToTheDesktopAndDoesNotWait) {
  fs::create_directories(Game("tools"));
  WriteArgumentEcho(Game("tools/echo.sh"));
  WriteGameFile("Docs/Manual.html", "<p>");
  ASSERT_TRUE(Run([](B& s) {
    File(s).Arg("path", S("docs/manual.html")).Arg("open", I(1));
    File(s).Arg("path", S("HTTPS://Example.com/Support/Page")).Arg("open", I(1));
    // Run on a document opens it the same way.
    File(s).Arg("path", S("docs\\manual.html")).Arg("run", I(1));
    // A program opened without waiting: the headless desktop starts nothing.
    File(s).Arg("path", S("tools/echo.sh")).Arg("params", S("a")).Arg("open", I(1));
    // Nothing to open: ignored.
    File(s).Arg("path", S("docs/none.html")).Arg("open", I(1));
    File(s).Arg("open", I(1));
  }));
  const std::string manual = "{\"kind\":\"shell\",\"open\":\"" + Game("Docs/Manual.html") + "\"}";
  const std::string url = R"({"kind":"shell","open":"https://example.com/support/page"})";
  EXPECT_EQ(TranscriptWith(R"("kind":"shell")"), (std::vector<std::string>{manual, url, manual}));
  const std::vector<std::string> started = TranscriptWith(R"("kind":"process")");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("tools/echo.sh\\\" a\""), std::string::npos) << started[0];
  EXPECT_FALSE(fs::exists(Game("tools/args.txt")));
}

// ---- Queries ---------------------------------------------------------------

struct InfoCase {
  const char* name;
  const char* kind;  // folder, file, image, sound
  const char* path;
  const char* question;  // exists, size
  int64_t answer;
};

TEST_F(FileCommandsTest, FileInfoAnswersEachKind) {
  WriteGameFile("Data/Note.txt", "twelve bytes");
  WriteGameFile("cg/bg.bmp", "bmp");
  WriteGameFile("se/hit.wav", "wav");
  t::PackInput packed;
  packed.name = "docs/packed.txt";
  packed.data = {'p', 'k'};
  const t::WrittenPack pack = t::WritePack(std::vector<t::PackInput>{packed});
  fixture_.root.WriteFile("Game Folder/extra.qpf", pack.bytes);
  // A sparse file beyond 4 GiB.
  const uint64_t big = (uint64_t{5} << 30) + 3;
  fs::create_directories(Game("big"));
  { std::ofstream(Game("big/huge.bin")); }
  fs::resize_file(Game("big/huge.bin"), big);

  const std::string long_name = std::string(3000, 'a') + "\\" + std::string(1000, 'b');
  const InfoCase cases[] = {
      {"folder exists", "folder", "DATA", "exists", 1},
      {"folder kind on a file", "folder", "data/note.txt", "exists", 0},
      {"file exists in any case", "file", "Data\\NOTE.txt", "exists", 1},
      {"file missing", "file", "data/none.txt", "exists", 0},
      {"file only in a pack", "file", "docs/packed.txt", "exists", 1},
      {"image without extension", "image", "cg/bg", "exists", 1},
      {"sound without extension", "sound", "se/hit", "exists", 1},
      {"sound missing", "sound", "se/none", "exists", 0},
      {"file size", "file", "data/note.txt", "size", 12},
      {"size beyond 32 bits", "file", "big/huge.bin", "size", static_cast<int64_t>(big)},
      {"size of a packed file", "file", "docs/packed.txt", "size", 0},
      {"size of a folder", "file", "data", "size", 0},
      {"size asked of another kind", "image", "cg/bg.bmp", "size", 0},
      // Names beyond the system's path length are answered, not overrun.
      {"long file name", "file", long_name.c_str(), "exists", 0},
      {"long image name", "image", long_name.c_str(), "exists", 0},
      {"long folder name", "folder", long_name.c_str(), "exists", 0},
      {"size of a long name", "file", long_name.c_str(), "size", 0},
  };
  ASSERT_TRUE(Load([&](B& s) {
    for (const InfoCase& c : cases) {
      FileInfo(s, kIntVar).Arg(c.kind, S(c.path)).Arg(c.question, I(1));
      s.Wait(1);
    }
  }));
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pass();
    EXPECT_EQ(IntResult(), c.answer);
  }
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(FileCommandsTest, FileInfoWritesByTheResultVariablesType) {
  fs::create_directories(Game("tools"));
  WriteArgumentEcho(Game("tools/echo.sh"));
  WriteGameFile("readme.txt", "");
  WriteGameFile("cache/only.png", "png");
  ASSERT_TRUE(Load([](B& s) {
    // A real answer.
    FileInfo(s, kRealVar).Arg("folder", S("tools")).Arg("exists", I(1));
    s.Wait(1);
    // The program of a program is itself, as an engine path.
    FileInfo(s, kTextVar).Arg("file", S("tools/echo.sh")).Arg("program", I(1));
    s.Wait(1);
    // Headless, a document has no program; a folder never has one; a
    // number variable gets 0.
    FileInfo(s, kTextVar).Arg("file", S("readme.txt")).Arg("program", I(1));
    s.Wait(1);
    FileInfo(s, kIntVar).Arg("file", S("tools/echo.sh")).Arg("program", I(1));
    s.Wait(1);
    // Several kinds: the last one in keyword order decides.
    FileInfo(s, kIntVar).Arg("sound", S("none")).Arg("folder", S("tools")).Arg("exists", I(1));
    s.Wait(1);
    // A preloaded file whose loose copy is gone is still found.
    File(s).Arg("path", S("cache/only.png")).Arg("cache_image", I(1));
    s.Wait(1);
    FileInfo(s, kIntVar).Arg("file", S("cache/only.png")).Arg("exists", I(1));
    s.Wait(1);
    // Without a question nothing is written.
    FileInfo(s, kIntVar).Arg("file", S("readme.txt"));
    s.Wait(1);
    FileInfo(s, kTextVar).Arg("file", S("readme.txt")).Arg("exists", I(1));
  }));
  Pass();
  EXPECT_EQ(RealResult(), 1.0);
  Pass();
  const std::optional<std::string> echo = engine().platform.files->EnginePathOf(Game("tools/echo.sh"));
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ(TextResult(), *echo);
  EXPECT_NE(echo->find("\\tools\\echo.sh"), std::string::npos) << *echo;
  Pass();
  EXPECT_EQ(TextResult(), "");
  Pass();
  EXPECT_EQ(IntResult(), 0);
  Pass();
  EXPECT_EQ(IntResult(), 0) << "the sound kind comes last and does not exist";
  Pass();
  fs::remove(Game("cache/only.png"));
  Pass();
  EXPECT_EQ(IntResult(), 1);
  WriteNumberElement(engine(), kIntVar, 0, -7);
  Pass();
  EXPECT_EQ(IntResult(), -7);
  EXPECT_EQ(TakeReport(), "");
  // A yes-or-no answer cannot go into a text: the run ends.
  Pass();
  EXPECT_EQ(TranscriptWith("#101140").size(), 1u);
  EXPECT_EQ(ReadIntElement(engine(), kRanVar, 0), 0);
}

}  // namespace
}  // namespace qv
