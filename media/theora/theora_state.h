// The Theora movie played into a CG: one at a time, decoded by the Theora
// companion "TheoraLib.dll", which is loaded while the movie is open.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "companion/library_loader.h"
#include "companion/theora_companion.h"

namespace qv {

struct Engine;
struct ObjectNode;

// The entries of "TheoraLib.dll" the engine takes by name.
struct TheoraLibEntries {
  const companion::CompanionLibrary* library = nullptr;
  companion::TheoraMCreateFn m_create = nullptr;
  companion::TheoraMFreeFn m_free = nullptr;
  companion::TheoraMInitFn m_init = nullptr;
  companion::TheoraMLoadFn m_load = nullptr;
  companion::TheoraMExistsFn m_exists = nullptr;
  companion::TheoraMDecodeFrameFn m_decodeframe = nullptr;
  companion::TheoraMSetVReversFn m_setvrevers = nullptr;
  companion::TheoraMNowFrameFn m_nowframe = nullptr;
  companion::TheoraMTotalFrameFn m_totalframe = nullptr;
  companion::TheoraMTotalTimeFn m_totaltime = nullptr;
  companion::TheoraMInfoFn m_info = nullptr;
  companion::TheoraWCreateFn w_create = nullptr;
  companion::TheoraWFreeFn w_free = nullptr;
  companion::TheoraWInitFn w_init = nullptr;
  companion::TheoraWLoadFn w_load = nullptr;
  companion::TheoraWExistsFn w_exists = nullptr;
  companion::TheoraWDecodeSampleFn w_decodesample = nullptr;
  companion::TheoraWNowSampleFn w_nowsample = nullptr;
  companion::TheoraWTotalSampleFn w_totalsample = nullptr;
  companion::TheoraWTotalTimeFn w_totaltime = nullptr;
  companion::TheoraWInfoFn w_info = nullptr;
};

struct OgvState {
  // Where "TheoraLib.dll" comes from (start-up's loader; tests give one
  // that lacks it).
  companion::LibraryLoader loader = companion::BuiltinLibraryLoader();
  TheoraLibEntries entries;
  // The engine the library's callbacks belong to, set at each open.
  Engine* engine = nullptr;
  companion::TheoraMovie* video = nullptr;
  companion::TheoraSound* sound = nullptr;
  int32_t sound_rate = 0;  // of the sound track, 0 without one
  std::vector<uint8_t> file_image;
  // The frame buffer: frame_width x frame_height pixels of 4 bytes, and
  // its row table.
  int32_t frame_width = 1;
  int32_t frame_height = 1;
  std::vector<uint8_t> frame;
  std::vector<uint8_t*> rows;
  // The CG the frames go into; the node stays allocated while the tree
  // lives, and loses its record when the CG is deleted.
  ObjectNode* target = nullptr;
  uint32_t frame_number = 0;
  int32_t total_frames = 0;
  uint32_t start_time = 0;
  uint32_t elapsed = 0;
  bool running = false;
};

}  // namespace qv
