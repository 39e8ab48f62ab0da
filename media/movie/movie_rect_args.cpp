/*
 * Applies a command's rectangle keywords to a stored MovieRect, fills in defaults for absent ones,
 * and checks that a file can be opened. Both rectangle functions leave the size to a narrower one
 * that can be called alone.
 */
#include "media/movie/movie_rect_args.h"

#include "core/engine.h"
#include "media/movie/movie_paths.h"
#include "script/command_args.h"

namespace qv {

namespace {

// An absent keyword leaves the field untouched; a present one is combined with the old value by
// its operator, then cut to 32 bits.
void UpdateField(Engine& engine, int keyword, int32_t& field) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr) return;
  field = static_cast<int32_t>(ApplyAssignOp(slot->descriptor.assign_op, field, slot->value));
}

}  // namespace

void UpdateRectFromArgs(Engine& engine, MovieRect& rect) {
  UpdateField(engine, kRectXKeyword, rect.x);
  UpdateField(engine, kRectYKeyword, rect.y);
  UpdateRectSizeFromArgs(engine, rect);
}

void UpdateRectSizeFromArgs(Engine& engine, MovieRect& rect) {
  UpdateField(engine, kRectWidthKeyword, rect.width);
  UpdateField(engine, kRectHeightKeyword, rect.height);
}

// Fields whose keywords are present are not touched, so this cannot undo what UpdateRectFromArgs
// stored.
void ResetAbsentRectFields(Engine& engine, MovieRect& rect) {
  if (!HasArg(engine, kRectXKeyword)) rect.x = 0;
  if (!HasArg(engine, kRectYKeyword)) rect.y = 0;
  ResetAbsentRectSize(engine, rect);
}

void ResetAbsentRectSize(Engine& engine, MovieRect& rect) {
  const WindowRecord& main_window = engine.windows.windows[0];
  if (!HasArg(engine, kRectWidthKeyword)) rect.width = main_window.width;
  if (!HasArg(engine, kRectHeightKeyword)) rect.height = main_window.height;
}

bool CanOpenLocalFile(Engine& engine, const std::string& path) {
  if (HasUrlScheme(path) || !engine.platform.files->IsFile(path)) return false;
  // The file is opened as a trial and closed again at once; existing is not enough.
  return engine.platform.files->Open(path, platform::OpenMode::kRead) != nullptr;
}

}  // namespace qv
