/*
 * Checks how a block of little-endian 32-bit values becomes engine settings and a save folder,
 * first by parsing bytes in memory and then through files in a temporary program folder. A value's
 * byte offset is four times its index. The tests keep two cases apart: without a file the defaults
 * hold, while a file that is too short supplies zeros, which often mean something else. The save
 * folder mode comes from a second file of the same layout, and its folders are created in a
 * separate step.
 */
#include "core/engine_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"
#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// A settings file of `size` bytes holding `values` at their indexes.
std::vector<uint8_t> SettingsFile(std::initializer_list<std::pair<int, int32_t>> values, size_t size = 128) {
  // The bytes start as zero, so an index that is not listed reads as 0. The usual 128 bytes hold
  // 32 values.
  std::vector<uint8_t> bytes(size);
  for (auto [index, value] : values) {
    // A value is stored only if all four of its bytes fit: index 21 needs 21 * 4 + 4 = 88 bytes
    // and is left out of a file of 87.
    if (static_cast<size_t>(index) * 4 + 4 <= size) StoreU32Le(bytes.data() + index * 4, static_cast<uint32_t>(value));
  }
  return bytes;
}

EngineSettings Parse(const std::vector<uint8_t>& file) { return ParseEngineSettings(std::span<const uint8_t>(file)); }

TEST(EngineSettingsTest, WithoutAFileEveryDefaultHolds) {
  const EngineSettings s = ParseEngineSettings(std::nullopt);
  EXPECT_FALSE(s.file_found);
  EXPECT_EQ(s.movie_player, MoviePlayer::kDirectShow);
  EXPECT_TRUE(s.allow_sse);
  EXPECT_TRUE(s.allow_sse2);
  // Differs from the 1 that a file of zeros gives, which lets later tests tell defaults from
  // parsed zeros.
  EXPECT_EQ(s.worker_limit, 4);
  EXPECT_TRUE(s.same_aspect_mode);
  EXPECT_EQ(s.scaling_mode, ScalingMode::kFit);
  // No value 0 at index 8 leads here: that would give three taps. The default matches an unknown
  // value at that index.
  EXPECT_EQ(s.present_filter_taps, 0);
  EXPECT_TRUE(s.bilinear_presentation);
  EXPECT_FALSE(s.caption_double_click_to_script);
  EXPECT_EQ(s.script_setting, 0);
  EXPECT_FALSE(s.no_hardware_vertex_processing);
  EXPECT_EQ(s.texture_format, TextureFormat::kA8R8G8B8);
  EXPECT_TRUE(s.dither_textures);
  EXPECT_FALSE(s.disable_desktop_composition);
  EXPECT_EQ(s.texture_tile_max_width, 0);  // no tile limit without the file
  EXPECT_EQ(s.texture_tile_max_height, 0);
}

TEST(EngineSettingsTest, AShortFileReadsItsMissingValuesAsZero) {
  // 40 bytes: indexes 0-9 present (all 0), 10-31 missing.
  const EngineSettings s = Parse(SettingsFile({}, 40));
  EXPECT_TRUE(s.file_found);
  EXPECT_EQ(s.movie_player, MoviePlayer::kMci);
  EXPECT_FALSE(s.allow_sse);
  // Zero is raised to the lowest limit, 1; the next test shows 7 brought down to 4.
  EXPECT_EQ(s.worker_limit, 1);
  // The value counts downwards: 0 gives three taps, 1 gives two, 2 gives one, and 3 gives none and
  // turns bilinear filtering off.
  EXPECT_EQ(s.present_filter_taps, 3);     // index 8 = 0
  EXPECT_TRUE(s.bilinear_presentation);
  EXPECT_FALSE(s.disable_desktop_composition);  // index 22 reads 0
  EXPECT_EQ(s.texture_format, TextureFormat::kA8R8G8B8);
  EXPECT_FALSE(s.dither_textures);
  // An existing file fixes the texture tile limits and filters.
  EXPECT_EQ(s.texture_tile_max_width, 512);
  EXPECT_EQ(s.texture_tile_max_height, 256);
  EXPECT_EQ(s.texture_mag_filter, 1);
  EXPECT_EQ(s.texture_min_filter, 1);

  // A partial last value is not read.
  EXPECT_EQ(Parse(SettingsFile({{0, 1}}, 3)).movie_player, MoviePlayer::kMci);
  // Even an empty file counts as found, so it yields zeros and not the defaults.
  EXPECT_TRUE(Parse(SettingsFile({}, 0)).file_found);
}

TEST(EngineSettingsTest, EachIndexMapsItsValues) {
  struct Case {
    int index;
    int32_t value;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*check)(const EngineSettings&);
  };
  // Each row sets one index and leaves the others zero. Rows with values outside the known ones
  // show the fallback: 4 at index 7 means fit, and 5 at index 22 does not count as on.
  const Case cases[] = {
      {0, 1, [](const EngineSettings& s) { return s.movie_player == MoviePlayer::kDirectShow; }},
      {2, 1, [](const EngineSettings& s) { return s.allow_sse; }},
      {3, 1, [](const EngineSettings& s) { return s.allow_sse2; }},
      {4, 7, [](const EngineSettings& s) { return s.worker_limit == 4; }},
      {6, 1, [](const EngineSettings& s) { return !s.same_aspect_mode; }},
      {7, 1, [](const EngineSettings& s) { return s.scaling_mode == ScalingMode::kFill; }},
      {7, 2, [](const EngineSettings& s) { return s.scaling_mode == ScalingMode::kStretch; }},
      {7, 3, [](const EngineSettings& s) { return s.scaling_mode == ScalingMode::kNone; }},
      {7, 4, [](const EngineSettings& s) { return s.scaling_mode == ScalingMode::kFit; }},
      {8, 1, [](const EngineSettings& s) { return s.present_filter_taps == 2 && s.bilinear_presentation; }},
      {8, 2, [](const EngineSettings& s) { return s.present_filter_taps == 1 && s.bilinear_presentation; }},
      {8, 3, [](const EngineSettings& s) { return s.present_filter_taps == 0 && !s.bilinear_presentation; }},
      {8, 7, [](const EngineSettings& s) { return s.present_filter_taps == 0 && s.bilinear_presentation; }},
      {8, -1, [](const EngineSettings& s) { return s.present_filter_taps == 0 && s.bilinear_presentation; }},
      {9, 1, [](const EngineSettings& s) { return s.caption_double_click_to_script; }},
      {10, 1, [](const EngineSettings& s) { return s.script_setting == 1; }},
      {10, 2, [](const EngineSettings& s) { return s.script_setting == 0; }},
      {12, 1, [](const EngineSettings& s) { return s.no_hardware_vertex_processing; }},
      {13, 1, [](const EngineSettings& s) { return s.texture_format == TextureFormat::kA4R4G4B4; }},
      {14, 1, [](const EngineSettings& s) { return s.dither_textures; }},
      {22, 1, [](const EngineSettings& s) { return s.disable_desktop_composition; }},
      {22, 5, [](const EngineSettings& s) { return !s.disable_desktop_composition; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.check(Parse(SettingsFile({{c.index, c.value}})))) << "index " << c.index << " value " << c.value;
  }
}

TEST(EngineSettingsTest, BytesPastTheThirtyTwoValuesAreIgnored) {
  auto file = SettingsFile({{22, 1}}, 4096);
  // Filling starts at 32 * 4 = 128, just after the last value. Any of these bytes taken into a
  // value would upset the two checks below.
  for (size_t i = 128; i < file.size(); ++i) file[i] = 0xFF;
  const EngineSettings s = Parse(file);
  EXPECT_TRUE(s.disable_desktop_composition);
  EXPECT_EQ(s.worker_limit, 1);
}

TEST(EngineSettingsTest, SaveFolderModeComesFromIndex21) {
  EXPECT_EQ(ParseSaveFolderMode(std::nullopt), SaveFolderMode::kProgramFolder);
  // Values on both sides of the known range, 4 and -1, fall back to the program folder.
  const std::pair<int32_t, SaveFolderMode> cases[] = {
      {0, SaveFolderMode::kProgramFolder}, {1, SaveFolderMode::kAppData}, {2, SaveFolderMode::kDocuments},
      {3, SaveFolderMode::kMyGames},       {4, SaveFolderMode::kProgramFolder},
      {-1, SaveFolderMode::kProgramFolder}};
  for (auto [value, mode] : cases) {
    auto file = SettingsFile({{21, value}});
    EXPECT_EQ(ParseSaveFolderMode(std::span<const uint8_t>(file)), mode) << value;
  }
  // Index 21 occupies bytes 84 to 87, and a file of 87 bytes ends at byte 86.
  auto short_file = SettingsFile({{21, 3}}, 87);  // index 21 cut short
  EXPECT_EQ(ParseSaveFolderMode(std::span<const uint8_t>(short_file)), SaveFolderMode::kProgramFolder);
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  test::EngineFixture fixture;
  // Must be declared after fixture, since members are initialised in order and this reference is
  // taken from it.
  Engine& engine = fixture.engine();
};

TEST_F(SettingsFilesTest, LoadsTheFileFromTheProgramFolder) {
  fixture.root.WriteFile("Game Folder/qvcfg.dat", std::span<const uint8_t>(SettingsFile({{7, 3}, {4, 2}})));
  LoadEngineSettings(engine);
  EXPECT_TRUE(engine.core.settings.file_found);
  EXPECT_EQ(engine.core.settings.scaling_mode, ScalingMode::kNone);
}

TEST_F(SettingsFilesTest, FindsTheFileWhateverTheCaseOfItsName) {
  // The name is in capitals, so on a host that tells case apart the lookup has to match it without
  // regard to case.
  fixture.root.WriteFile("Game Folder/QVCFG.DAT", std::span<const uint8_t>(SettingsFile({{13, 1}})));
  LoadEngineSettings(engine);
  EXPECT_EQ(engine.core.settings.texture_format, TextureFormat::kA4R4G4B4);
}

TEST_F(SettingsFilesTest, MissingOrUnreadableFilesKeepTheDefaults) {
  LoadEngineSettings(engine);
  EXPECT_FALSE(engine.core.settings.file_found);
  // A folder where the file should be is not a settings file of zeros.
  fixture.root.WriteFile("Game Folder/qvcfg.dat/inside", "x");
  // Writing a file beneath that name turns the name itself into a folder, which can be found but
  // not read as a file.
  fixture.root.WriteFile("Game Folder/qvsfs.dat/inside", "x");
  LoadEngineSettings(engine);
  LoadSaveFolderSetting(engine);
  EXPECT_FALSE(engine.core.settings.file_found);
  // Parsed zeros would give 1 here, so 4 proves that the defaults were kept.
  EXPECT_EQ(engine.core.settings.worker_limit, 4);
  EXPECT_EQ(engine.core.paths.save_folder, "save\\");
}

TEST_F(SettingsFilesTest, SaveFolderModesBuildAndCreateTheirFolderChain) {
  struct Case {
    int32_t mode;
    // The engine's form of the path, with backslashes and a closing one; host_folder is the same
    // place as seen from the temporary root.
    const char* engine_suffix;
    const char* host_folder;
  };
  const Case cases[] = {
      {0, "save\\", "Game Folder/save"},
      {1, "\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\", "home/.local/share/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
      {2, "\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\", "home/Documents/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
      {3, "\\My Games\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\",
       "home/Documents/My Games/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
  };
  for (const Case& c : cases) {
    // Rewritten for each mode; the mode is still at index 21, but in this file and not in
    // qvcfg.dat.
    fixture.root.WriteFile("Game Folder/qvsfs.dat", std::span<const uint8_t>(SettingsFile({{21, c.mode}})));
    LoadEngineSettings(engine);
    LoadSaveFolderSetting(engine);
    // The enumerators carry the same numbers as the file, 0 to 3.
    EXPECT_EQ(static_cast<int>(engine.core.save_folder_mode), c.mode);
    const std::string& folder = engine.core.paths.save_folder;
    // Guards the subtraction below, which would wrap around if the path were shorter than the
    // suffix.
    ASSERT_GE(folder.size(), std::string(c.engine_suffix).size());
    // Only the end is compared, because for modes 1 to 3 the front depends on where the temporary
    // folder lies.
    EXPECT_EQ(folder.substr(folder.size() - std::string(c.engine_suffix).size()), c.engine_suffix) << c.mode;
    // Loading the setting only works out the path; nothing is created until EnsureSaveFolder runs.
    EXPECT_FALSE(fixture.root.Exists(c.host_folder));
    ASSERT_TRUE(EnsureSaveFolder(engine)) << c.mode;
    // Several levels may be missing at once: mode 3 needs four folders below the documents folder,
    // each made before the next.
    EXPECT_TRUE(fixture.root.Exists(c.host_folder)) << c.mode;
    EXPECT_TRUE(EnsureSaveFolder(engine)) << "a second time, with the chain in place";
  }
}

}  // namespace
}  // namespace qv
