/*
 * Parses the project configuration and applies it to the engine. Parsing fills a local structure
 * field by field in file order, then checks the ranges; loading turns each failure into a return
 * code. Only a fully accepted configuration touches the main window, the run flags and the file
 * search settings, and it is kept in the project state at the end.
 */
#include "script/project_config.h"

#include <algorithm>

#include "base/bytes.h"
#include "core/engine.h"
#include "script/project_tables.h"
#include "script/script_state.h"

namespace qv {

namespace {

// 0 x 0 is the desktop; otherwise 128..8192 wide and 16..8192 high.
bool GameSizeInRange(int32_t width, int32_t height) {
  // Only two zeros mean the desktop: 0 by 480 goes on to the range test, where 0 - 128 wraps to a
  // huge number and fails.
  if (width == 0 && height == 0) return true;
  // As unsigned differences: one comparison per bound, and no overflow for
  // hostile values.
  return static_cast<uint32_t>(width) - 128u <= 8064u && static_cast<uint32_t>(height) - 16u <= 8176u;
}

}  // namespace

ProjectConfigResult ParseProjectConfig(std::span<const uint8_t> file, ProjectConfig& config) {
  ByteReader reader(file);
  reader.Seek(16);
  config.width = reader.I32();
  config.height = reader.I32();
  config.window_visible = static_cast<uint8_t>(reader.U32());
  for (uint8_t& code : config.image_extension_order) code = reader.U8();
  for (uint8_t& code : config.sound_extension_order) code = reader.U8();
  // Kept at full width until its check: cut to a byte like its neighbours, 257 would pass as 1.
  const uint32_t thread_mode = reader.U32();
  config.debug_mode = static_cast<uint8_t>(reader.U32());
  config.sound_mode = static_cast<uint8_t>(reader.U32());
  config.resizable = static_cast<uint8_t>(reader.U32());
  config.frame_style = static_cast<uint8_t>(reader.U32());
  reader.Skip(4);
  config.development_search_option = static_cast<uint8_t>(reader.U32());
  config.release_search_option = static_cast<uint8_t>(reader.U32());
  reader.Skip(4);
  const uint16_t title_length = reader.U16();
  const std::span<const uint8_t> title = reader.Bytes(title_length);
  // One check covers all the reads above; a size from a short file must not be judged before it.
  if (!reader.ok()) return ProjectConfigResult::kDamaged;

  if (!GameSizeInRange(config.width, config.height)) return ProjectConfigResult::kBadGameSize;
  // The title ends at its first nul, so the length limit counts only the bytes before it.
  const auto nul = std::find(title.begin(), title.end(), uint8_t{0});
  config.title.assign(title.begin(), nul);
  if (config.title.size() > kMaxWindowTitleBytes) return ProjectConfigResult::kTitleTooLong;
  if (config.title.empty()) config.title.assign(1, ' ');
  if (thread_mode > 1) return ProjectConfigResult::kBadThreadMode;
  config.game_thread_mode = thread_mode == 1;
  return ProjectConfigResult::kOk;
}

int LoadProjectConfig(Engine& engine) {
  const std::optional<std::vector<uint8_t>> file = ReadProjectFile(engine, kProjectConfigFile, true);
  if (!file) return -1;
  ProjectConfig config;
  switch (ParseProjectConfig(*file, config)) {
    case ProjectConfigResult::kOk: break;
    case ProjectConfigResult::kDamaged:
      ReportDamagedProjectFile(engine, kProjectConfigFile);
      return -1;
    case ProjectConfigResult::kBadGameSize:
    case ProjectConfigResult::kBadThreadMode:
      ShowError(engine, kProjectValueOutOfRangeMessage, StopRun::kYes);
      return 1;
    case ProjectConfigResult::kTitleTooLong:
      ShowError(engine, kProjectTitleTooLongMessage, StopRun::kYes);
      return 1;
  }

  WindowRecord& main_window = engine.windows.windows[0];
  // Testing the width is enough, since parsing lets a zero width through only with a zero height.
  if (config.width == 0) {
    const platform::DesktopInfo desktop = engine.platform.display->Desktop();
    main_window.width = desktop.width;
    main_window.height = desktop.height;
  } else {
    main_window.width = config.width;
    main_window.height = config.height;
  }
  main_window.visible = config.window_visible;
  main_window.title = config.title;
  engine.run.flags.game_thread_mode = config.game_thread_mode;
  engine.core.errors.debug_mode = config.debug_mode == 1;

  FileSearchSettings& search = engine.core.files.search;
  search.image_extension_order = config.image_extension_order;
  search.sound_extension_order = config.sound_extension_order;
  search.development_search_option = config.development_search_option;
  search.release_search_option = config.release_search_option;
  // Moved last, because the lines above still read from the local copy.
  engine.script->project.config = std::move(config);
  return 0;
}

}  // namespace qv
