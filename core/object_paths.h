// Turning a script's object name into an absolute tree path.
//
// A plain name (no ".", "/" or ":") lies in the current folder. Otherwise
// ":" (or ":/") at the start makes the name absolute, any other name is
// relative to the current folder; "./" segments are dropped, "../" removes
// the segment before it, and a trailing "/" names a group. Double-byte
// characters are walked whole, so their trail bytes never count.
#pragma once

#include <string>
#include <string_view>

#include "core/message_numbers.h"

namespace qv {

struct Engine;

enum class ObjectPathKind : int { kError = -1, kLeaf = 0, kGroup = 1 };

// Whether the byte is one of ".", "/", ":".
bool IsPathCharacter(unsigned char byte);

// Builds the absolute path of `name` in `out`. kGroup when the name ended
// with "/" (removed from `out`); kError after a space was reported.
ObjectPathKind ResolveObjectPath(Engine& engine, std::string& out, std::string_view name, std::string_view folder,
                                 bool allow_spaces);

// The position of the first "/" at or after `start` (a character boundary),
// or npos. The resolver and the lookups both split paths with it, so they
// agree on what a segment is.
size_t FindPathSeparator(std::string_view path, size_t start);

}  // namespace qv
