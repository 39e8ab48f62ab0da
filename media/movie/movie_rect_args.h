// What the movie command (70) and the Flash command (22) share: keywords
// 2 to 5 move the stored rectangle (each with its operator), a new file
// without them fills the main window, and a file must be local and
// readable.
#pragma once

#include <string>

#include "media/movie/movie_geometry.h"

namespace qv {

struct Engine;

inline constexpr int kRectXKeyword = 2, kRectYKeyword = 3, kRectWidthKeyword = 4, kRectHeightKeyword = 5;

// Keywords 2-5 applied to `rect` (32-bit fields, as stored).
void UpdateRectFromArgs(Engine& engine, MovieRect& rect);
// Keywords 4 and 5 alone: the size, as the Theora command (73) stores it.
void UpdateRectSizeFromArgs(Engine& engine, MovieRect& rect);
// The fields whose keywords are absent: the place 0, 0 and the main
// window's size.
void ResetAbsentRectFields(Engine& engine, MovieRect& rect);
// The size alone: the main window's where keywords 4 and 5 are absent.
void ResetAbsentRectSize(Engine& engine, MovieRect& rect);
// Whether `path` (engine form) names a readable local file; a name with a
// URL scheme never does.
bool CanOpenLocalFile(Engine& engine, const std::string& path);

}  // namespace qv
