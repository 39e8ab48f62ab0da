// The project configuration "qvbin\qvcfg.qbn": game size, main-window and
// thread options, the extension orders and search options of the file
// locator, and the window title.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/message_numbers.h"

namespace qv {

struct Engine;

inline constexpr size_t kMaxWindowTitleBytes = 128;

inline constexpr char kProjectConfigFile[] = "qvbin\\qvcfg.qbn";

struct ProjectConfig {
  int32_t width = 0;  // 0 with height 0: the desktop size
  int32_t height = 0;
  uint8_t window_visible = 0;
  std::array<uint8_t, 8> image_extension_order{};
  std::array<uint8_t, 4> sound_extension_order{};
  bool game_thread_mode = false;
  uint8_t debug_mode = 0;
  uint8_t sound_mode = 0;  // 0 no sound, 1 sound when the device starts, 2 sound required
  uint8_t resizable = 0;
  uint8_t frame_style = 0;
  uint8_t development_search_option = 0;
  uint8_t release_search_option = 0;
  std::string title;  // CP932; one space when the file's is empty
};

enum class ProjectConfigResult : uint8_t {
  kOk,
  kDamaged,        // a field or the title lies past the end of the file
  kBadGameSize,    // 901020
  kTitleTooLong,   // 901000
  kBadThreadMode,  // 901020
};

// Checks in the order the engine applies the fields: size, title, thread
// mode. `config` is complete only with kOk.
ProjectConfigResult ParseProjectConfig(std::span<const uint8_t> file, ProjectConfig& config);

// Loads the configuration and applies it: the main window's size, visible
// byte and title, the thread mode, the debug switch and the file search
// settings. 0; 1 after a reported range error; -1 after a reported search
// or read failure.
int LoadProjectConfig(Engine& engine);

}  // namespace qv
