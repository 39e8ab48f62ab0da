/*
 * Plays one Theora movie into a CG: the whole file is held in memory, a library loaded at run time
 * decodes it through callbacks into a buffer of 4-byte pixels, and the rows are copied into the
 * target's pixels. OgvState is shared by all steps and is also the context pointer the library
 * hands back, so it must stay in place while a movie is open. OpenOgv has to succeed before the
 * caller sets the target, the start time and the running flag; from then on TickTheoraMovie picks
 * the frame by the clock. Playback ends in CloseOgv, which undoes the opening in reverse order.
 */
#include "media/theora/theora_player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "media/media_state.h"

namespace qv {
namespace {

OgvState& StateOf(Engine& engine) { return engine.media->theora; }

// --- what the library calls back ---------------------------------------

// A read from past the end gives nothing (the count would go negative).
int64_t OgvReadCallback(void* file, uint8_t* destination, int64_t offset, int64_t count) {
  const std::vector<uint8_t>& image = static_cast<OgvState*>(file)->file_image;
  const auto size = static_cast<int64_t>(image.size());
  if (destination == nullptr || offset < 0 || offset >= size || count <= 0) return 0;
  // With a 100-byte image, 20 bytes asked at offset 90 give 10. Subtracting from the size avoids
  // the overflow that offset + count could have.
  const int64_t n = std::min(count, size - offset);
  std::memcpy(destination, image.data() + offset, static_cast<size_t>(n));
  return n;
}

int64_t TheoraSizeCallback(void* file) { return static_cast<int64_t>(static_cast<OgvState*>(file)->file_image.size()); }

// A row outside the buffer is none: the library then leaves it out.
uint8_t* OgvRowPointer(void* context, int32_t row) {
  const OgvState& state = *static_cast<OgvState*>(context);
  // After a refused frame size the table is empty, so every row is answered with null.
  if (row < 0 || static_cast<size_t>(row) >= state.rows.size()) return nullptr;
  return state.rows[static_cast<size_t>(row)];
}

// The library tells the size with no way to answer; the buffer is made
// for it at once, with its boxes.
void OgvFrameSizeCallback(void* context, int32_t width, int32_t height) {
  OgvState& state = *static_cast<OgvState*>(context);
  if (state.engine == nullptr) return;
  // The result is dropped here; OpenOgv finds a failure afterwards by the missing rows. A refused
  // size is stored too, so reporting it again shows no second box.
  if (width != state.frame_width || height != state.frame_height) AllocOgvFrame(*state.engine, width, height);
}

// The slot's type is deduced and the entry is cast to it unchecked, so each name must be passed
// with the slot of its own signature.
template <typename Function>
void Take(const companion::CompanionLibrary& library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(companion::FindEntryByName(library, name));
}

// The entries the engine calls; without any of them the library counts as
// not loaded.
bool HasCalledEntries(const TheoraLibEntries& e) {
  // The entries w_info and w_decodesample are left out because their calls test them first;
  // without them the movie still plays and the sound position is just not followed.
  return e.m_create != nullptr && e.m_free != nullptr && e.m_setvrevers != nullptr && e.m_load != nullptr &&
         e.m_totalframe != nullptr && e.m_decodeframe != nullptr && e.w_create != nullptr && e.w_free != nullptr &&
         e.w_load != nullptr && e.w_nowsample != nullptr;
}

// Forgets the entries without freeing any handle, so the handles must be released first: m_free
// and w_free are lost here.
void UnloadTheoraLib(OgvState& state) { state.entries = TheoraLibEntries{}; }

}  // namespace

int LoadTheoraLib(Engine& engine) {
  OgvState& state = StateOf(engine);
  UnloadTheoraLib(state);
  companion::LoadError error;
  const companion::CompanionLibrary* library = state.loader ? state.loader("TheoraLib.dll", &error) : nullptr;
  if (library == nullptr) return 0;
  TheoraLibEntries& e = state.entries;
  e.library = library;
  Take(*library, "theoralib_m_create", e.m_create);
  Take(*library, "theoralib_m_free", e.m_free);
  Take(*library, "theoralib_m_init", e.m_init);
  Take(*library, "theoralib_m_load", e.m_load);
  Take(*library, "theoralib_m_exists", e.m_exists);
  Take(*library, "theoralib_m_decodeframe", e.m_decodeframe);
  Take(*library, "theoralib_m_setvrevers", e.m_setvrevers);
  Take(*library, "theoralib_m_nowframe", e.m_nowframe);
  Take(*library, "theoralib_m_totalframe", e.m_totalframe);
  Take(*library, "theoralib_m_totaltime", e.m_totaltime);
  Take(*library, "theoralib_m_info", e.m_info);
  Take(*library, "theoralib_w_create", e.w_create);
  Take(*library, "theoralib_w_free", e.w_free);
  Take(*library, "theoralib_w_init", e.w_init);
  Take(*library, "theoralib_w_load", e.w_load);
  Take(*library, "theoralib_w_exists", e.w_exists);
  Take(*library, "theoralib_w_decodesample", e.w_decodesample);
  Take(*library, "theoralib_w_nowsample", e.w_nowsample);
  Take(*library, "theoralib_w_totalsample", e.w_totalsample);
  Take(*library, "theoralib_w_totaltime", e.w_totaltime);
  Take(*library, "theoralib_w_info", e.w_info);
  // All or nothing: a partly filled table is emptied again, so later code never meets a library
  // without its required entries.
  if (!HasCalledEntries(e)) {
    UnloadTheoraLib(state);
    return 0;
  }
  return 1;
}

int AllocOgvFrame(Engine& engine, int32_t width, int32_t height) {
  OgvState& state = StateOf(engine);
  // The rows point into the frame buffer, so they go before the buffer is reassigned and its
  // storage may move.
  state.rows.clear();
  state.frame_width = width;
  state.frame_height = height;
  if (height <= 0) return 0;
  ShowMessageF(engine, "", BuiltinText("メモリ確保します. OGV_SX = %d, OGV_SY = %d"), width, height);
  // A size no CG can take is refused as an allocation that failed.
  bool allocated = width > 0 && width <= kTheoraMaxFrameSide && height <= kTheoraMaxFrameSide;
  if (allocated) {
    try {
      // The side limit keeps this at 8192 * 4 * 8192 = 268435456 bytes at most, which fits a
      // 32-bit size_t as well.
      state.frame.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    state.frame.clear();
    ShowMessageF(engine, "", BuiltinText("メモリ確保失敗. OGV_SX = %d, OGV_SY = %d"), width, height);
    return -1;
  }
  state.rows.resize(static_cast<size_t>(height));
  for (int32_t i = 0; i < height; ++i) {
    // Rows are packed without padding: at width 320, row 2 starts at byte 2 * 320 * 4 = 2560.
    state.rows[static_cast<size_t>(i)] = state.frame.data() + static_cast<size_t>(i) * width * 4;
  }
  return 0;
}

int OpenOgv(Engine& engine, std::string_view file_name) {
  OgvState& state = StateOf(engine);
  CloseOgv(engine);
  if (LoadTheoraLib(engine) == 0) {
    ShowMessageText(engine, "", BuiltinText("DLLの読み込みに失敗しました。"));
    return -1;
  }
  // A 1 x 1 buffer stands ready until the library reports the real size through
  // OgvFrameSizeCallback.
  if (AllocOgvFrame(engine, 1, 1) != 0) {
    CloseOgv(engine);
    return -1;
  }
  FileLocation location;
  if (ReadWholeFile(engine, location, file_name, true, true) < 0) {
    CloseOgv(engine);
    return -1;
  }
  // Both decoders read from this image through the callbacks, so it has to outlive their handles.
  state.file_image = std::move(location.data);
  const TheoraLibEntries& e = state.entries;
  state.video = e.m_create();
  if (state.video == nullptr) {
    CloseOgv(engine);
    return -1;
  }
  e.m_setvrevers(state.video, 1);
  // Set before m_load, because the size callback does nothing without an engine.
  state.engine = &engine;
  const int32_t loaded = e.m_load(state.video, &state, &OgvReadCallback, &TheoraSizeCallback, &state, &OgvRowPointer,
                                  &OgvFrameSizeCallback, 0);
  // A file the library cannot play is the file's fault; a frame buffer
  // that did not take the frame's size has been reported with its box.
  if (loaded != companion::kTheoraOk) {
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, file_name);
    CloseOgv(engine);
    return -1;
  }
  // A 640 x 9000 movie ends here: its height is stored, but 9000 exceeds the side limit and left
  // no rows.
  if (state.frame_width <= 0 || state.frame_height <= 0 || state.rows.size() != static_cast<size_t>(state.frame_height)) {
    CloseOgv(engine);
    return -1;
  }
  state.sound = e.w_create();
  // Sound is optional: without a handle or a rate, sound_rate keeps the 0 from CloseOgv and the
  // movie opens all the same.
  if (state.sound != nullptr) {
    e.w_load(state.sound, &state, &OgvReadCallback, &TheoraSizeCallback);
    companion::TheoraSoundInfo info{};
    if (e.w_info != nullptr && e.w_info(state.sound, &info) == 0) state.sound_rate = info.rate;
  }
  state.total_frames = e.m_totalframe(state.video);
  return 0;
}

bool FitTheoraTargetToFrame(Engine& engine, ObjectNode* node) {
  const OgvState& state = StateOf(engine);
  CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return false;
  // Equal sides are not enough, since UploadOgvFrame writes straight into the record's pixels and
  // needs them to be there.
  if (record->width == state.frame_width && record->height == state.frame_height && HoldsPixelsOfItsSize(*record)) {
    return true;
  }
  InvalidateLayer(engine, node);
  PixelBuffer buffer = CgAllocPixels(engine, state.frame_width, state.frame_height, nullptr);
  // The record is still untouched at this point, so a failed allocation leaves the CG its old
  // picture and size.
  if (buffer == nullptr) return false;
  CgSetPixels(*record, std::move(buffer), state.frame_width, state.frame_height);
  InvalidateLayer(engine, node);
  return true;
}

void UploadOgvFrame(Engine& engine, ObjectNode* node) {
  OgvState& state = StateOf(engine);
  if (state.video == nullptr || state.entries.m_decodeframe == nullptr) return;
  // Any answer but 1 leaves the CG with the picture it already has.
  if (state.entries.m_decodeframe(state.video, static_cast<int32_t>(state.frame_number)) != 1) return;
  // The fit is repeated for each decoded frame, since the CG may have been given another size
  // since the last one; the copy below relies on it.
  if (state.rows.empty() || !FitTheoraTargetToFrame(engine, node)) return;
  CgRecord* record = CgRecordOf(node);
  const size_t row_bytes = static_cast<size_t>(state.frame_width) * 4;
  for (size_t i = 0; i < state.rows.size(); ++i) std::memcpy(record->pixels + i * row_bytes, state.rows[i], row_bytes);
  record->has_transparency = 0;
  // A filtered copy made from the previous frame would no longer match the pixels.
  CgDropFilteredCopy(*record);
  InvalidateLayer(engine, node);
}

void ReleaseTheoraHandles(OgvState& state) {
  if (state.video != nullptr && state.entries.m_free != nullptr) state.entries.m_free(state.video);
  if (state.sound != nullptr && state.entries.w_free != nullptr) state.entries.w_free(state.sound);
  // Cleared handles make a second call harmless.
  state.video = nullptr;
  state.sound = nullptr;
}

void CloseOgv(Engine& engine) {
  OgvState& state = StateOf(engine);
  // The handles go first, while their free entries are still loaded and the buffers they use still
  // exist.
  ReleaseTheoraHandles(state);
  state.sound_rate = 0;
  state.rows.clear();
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<uint8_t>().swap(state.frame);
  std::vector<uint8_t>().swap(state.file_image);
  state.frame_width = 1;
  state.frame_height = 1;
  UnloadTheoraLib(state);
}

void StopTheoraPlayback(Engine& engine) {
  OgvState& state = StateOf(engine);
  CloseOgv(engine);
  state.target = nullptr;
  state.running = false;
}

void TickTheoraMovie(Engine& engine) {
  if (engine.media == nullptr) return;
  OgvState& state = StateOf(engine);
  if (!state.running) return;
  // A target CG deleted during playback ends the movie.
  if (CgRecordOf(state.target) == nullptr) {
    StopTheoraPlayback(engine);
    return;
  }
  // Stored as unsigned 32 bits, the difference stays right when the clock wraps: from 4294967290
  // to 10 is 16 ms.
  state.elapsed = engine.platform.clock->Milliseconds() - state.start_time;
  // At 100 ms this is frame 3. A late tick skips frames instead of slowing the movie.
  state.frame_number = (state.elapsed * 30u) / 1000u;
  // Frames run from 0 to total_frames - 1. A negative total counts as 0, since the cast would
  // otherwise make it huge, and the movie ends at once.
  if (state.frame_number >= static_cast<uint32_t>(std::max(state.total_frames, 0))) {
    StopTheoraPlayback(engine);
    return;
  }
  UploadOgvFrame(engine, state.target);
  // The sound track is not played, but its position keeps up with the
  // movie's time, so that a script can follow it.
  if (state.sound != nullptr && state.sound_rate > 0 && state.entries.w_decodesample != nullptr) {
    // After 2000 ms at rate 44100, 88200 samples are due. The product needs 64 bits: 100000 ms at
    // that rate already exceeds 32.
    const int64_t due = static_cast<int64_t>(state.elapsed) * state.sound_rate / 1000;
    const int64_t behind = due - state.entries.w_nowsample(state.sound);
    // A position that is level or ahead is left alone; whatever the clamp cuts off is made up on
    // later ticks.
    if (behind > 0) state.entries.w_decodesample(state.sound, nullptr, static_cast<int32_t>(std::min<int64_t>(behind, INT32_MAX)));
  }
}

}  // namespace qv
