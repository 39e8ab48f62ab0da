/*
 * Checks what the engine learns about its system: the code for an OS build number, the worker
 * count, the desktop, and whether the project folder can be written. The first tests call the
 * conversion functions with plain numbers. ProbeSystem and TestFolderWritable work on the
 * fixture's Engine and leave their answers in engine.core.system. So the later tests set up the
 * display, the worker limit or the project folder first, then call, then read the facts.
 */
#include "core/system_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/format.h"
#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

TEST(SystemProbeTest, OsCodesOfBuildNumbers) {
  // Some codes are tried with two builds, such as 80 with 6801 and 7600. Build 7601, one past that
  // pair, already gives 255, as do 0 and 10240.
  const std::pair<uint32_t, int> cases[] = {
      {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20}, {2222, 21},
      {3000, 30}, {2195, 40}, {2211, 45}, {2257, 45}, {2600, 50}, {3790, 60}, {5219, 65}, {5743, 65},
      {6000, 70}, {6002, 70}, {6801, 80}, {7600, 80}, {8158, 90}, {9200, 90}, {9374, 91}, {9600, 91},
      {7601, 255}, {0, 255},  {10240, 255},
      {0x12341DB0, 80},  // only the low 16 bits count: 0x1DB0 is 7600
  };
  for (auto [build, code] : cases) EXPECT_EQ(OsCodeForBuild(build), code) << build;
  EXPECT_EQ(GetOsCode(std::nullopt), -1);
  EXPECT_TRUE(IsUnsupportedOsCode(1));
  EXPECT_TRUE(IsUnsupportedOsCode(13));
  EXPECT_FALSE(IsUnsupportedOsCode(20));
  EXPECT_FALSE(IsUnsupportedOsCode(255));
  // Codes 1 and 13 are unsupported and 20 is not, but 0 is not either, so a plain "below 20" test
  // would be wrong.
  EXPECT_FALSE(IsUnsupportedOsCode(0));
}

TEST(SystemProbeTest, WorkerCounts) {
  // The smaller of processor count and limit wins, but the result does not fall below 1: 2
  // processors with a limit of 4 give 2.
  EXPECT_EQ(WorkerCountFor(8, 4), 4);
  EXPECT_EQ(WorkerCountFor(8, 1), 1);
  EXPECT_EQ(WorkerCountFor(2, 4), 2);
  EXPECT_EQ(WorkerCountFor(0, 4), 1);  // 256 processors in a byte
}

// Gives a fixed desktop, so the expected sizes and rates do not depend on the screen of the
// machine running the test.
class FakeDisplay : public platform::Display {
 public:
  explicit FakeDisplay(platform::DesktopInfo info) : info_(info) {}
  platform::DesktopInfo Desktop() override { return info_; }

 private:
  platform::DesktopInfo info_;
};

TEST(SystemProbeTest, ProbeReportsTheNewestSystemAndTheDesktop) {
  test::EngineFixture fixture;
  fixture.platform().display = std::make_unique<FakeDisplay>(platform::DesktopInfo{1600, 900, 32, 59});
  Engine& engine = fixture.engine();
  // A limit of 1 fixes the worker count on whatever machine runs this; the processor count is the
  // machine's own, so it is just checked to be at least 1.
  engine.core.settings.worker_limit = 1;
  ASSERT_EQ(ProbeSystem(engine), 0);
  const SystemFacts& facts = engine.core.system;
  EXPECT_EQ(facts.os_code, 91);
  EXPECT_GE(facts.processor_count, 1);
  EXPECT_EQ(facts.worker_count, 1);
  EXPECT_EQ(facts.desktop_width, 1600);
  EXPECT_EQ(facts.desktop_height, 900);
  EXPECT_EQ(facts.desktop_bits_per_pixel, 32);
  EXPECT_EQ(facts.desktop_refresh_rate, -1);  // below 60 Hz
  EXPECT_EQ(facts.directx_version, 9);

  // A second probe replaces the earlier facts: 144 is kept as given, where 59 became -1.
  fixture.platform().display = std::make_unique<FakeDisplay>(platform::DesktopInfo{1920, 1080, 32, 144});
  ProbeSystem(engine);
  EXPECT_EQ(engine.core.system.desktop_refresh_rate, 144);
}

TEST(SystemProbeTest, FolderWriteTestLeavesNothingBehind) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  TestFolderWritable(engine);
  EXPECT_FALSE(engine.core.system.folder_read_only);
  auto entries = fixture.platform().files->ListDirectory(engine.core.paths.project_folder);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "Game");

  // This folder is never created, so the probe cannot make its file there and must report it as
  // read-only.
  engine.core.paths.project_folder = engine.core.paths.program_folder + "missing\\";
  TestFolderWritable(engine);
  EXPECT_TRUE(engine.core.system.folder_read_only);
}

TEST(SystemProbeTest, FolderWriteTestNeverWritesThroughALink) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  // Dangling links under the names the probe tries first, pointing into
  // another folder.
  fixture.root.WriteFile("elsewhere/keep", "");
  const uint32_t first = engine.platform.clock->Milliseconds() & 0xFFFF;
  // Blocks three names in a row, counting on from the clock's low 16 bits. If the first is 0xFFFF,
  // the links are iniFFFF and ini1: the value 0 between them is skipped, since a link for it as 1
  // would clash with the next.
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t unique = (first + i) & 0xFFFF;
    if (unique == 0) continue;  // 0 is tried as 1
    const std::string link = FormatF(64, "Game Folder/ini%X.tmp", unique);
    // The target does not exist, so a probe that followed the link while creating its file would
    // make it in elsewhere and raise the count below from 1.
    const std::string target = fixture.root.Join(FormatF(64, "elsewhere/victim%u", i));
    ASSERT_EQ(symlink(target.c_str(), fixture.root.Join(link).c_str()), 0);
  }
  TestFolderWritable(engine);
  EXPECT_FALSE(engine.core.system.folder_read_only);
  size_t elsewhere = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fixture.root.Join("elsewhere"))) {
    ++elsewhere;
  }
  EXPECT_EQ(elsewhere, 1u) << "a file was made through a link";
  // The links stay; the probe's own file is gone.
  auto entries = fixture.platform().files->ListDirectory(engine.core.paths.project_folder);
  ASSERT_TRUE(entries.has_value());
  // Game and at least two links: three are made unless one value was 0 and was skipped.
  EXPECT_GE(entries->size(), 3u);
  for (const auto& entry : *entries) EXPECT_TRUE(entry.name == "Game" || entry.name.starts_with("ini"));
}

}  // namespace
}  // namespace qv
