/*
 * Resolves a script's object name against a folder in one pass over its segments. A name without
 * path characters is simply joined to the folder; any other is first turned into one work text,
 * whose segments are then copied, dropped or taken back while the result grows. The caller gets
 * the path without its trailing slash and learns from the return value whether a group was meant.
 */
#include "core/object_paths.h"

#include <vector>

#include "base/sjis.h"
#include "core/messages.h"

namespace qv {

namespace {

bool HasPathCharacter(std::string_view name) {
  for (size_t pos = 0; pos < name.size();) {
    const size_t length = SjisCharLength(name, pos);
    if (length == 1 && IsPathCharacter(static_cast<unsigned char>(name[pos]))) return true;
    pos += length;
  }
  return false;
}

bool HasSpace(std::string_view segment) {
  for (size_t pos = 0; pos < segment.size();) {
    const size_t length = SjisCharLength(segment, pos);
    if (length == 1 && segment[pos] == ' ') return true;
    pos += length;
  }
  return false;
}

// The text the segments are taken from: absolute names lose their ":" or
// ":/", relative ones are put after the folder.
std::string WorkText(std::string_view name, std::string_view folder) {
  if (name.starts_with(":/")) return std::string(name.substr(2));
  if (name.starts_with(":")) return std::string(name.substr(1));
  std::string work(folder);
  if (!folder.empty()) work += '/';
  work += name.starts_with("/") ? name.substr(1) : name;
  return work;
}

}  // namespace

bool IsPathCharacter(unsigned char byte) { return byte == '.' || byte == '/' || byte == ':'; }

size_t FindPathSeparator(std::string_view path, size_t start) {
  for (size_t pos = start; pos < path.size();) {
    const size_t length = SjisCharLength(path, pos);
    if (length == 1 && path[pos] == '/') return pos;
    pos += length;
  }
  return std::string_view::npos;
}

// `out` is cleared before the inputs are read, so `name` and `folder` must not be views into it.
ObjectPathKind ResolveObjectPath(Engine& engine, std::string& out, std::string_view name, std::string_view folder,
                                 bool allow_spaces) {
  out.clear();
  if (!HasPathCharacter(name)) {
    // A plain name lies in the folder; it is not checked for spaces.
    if (!folder.empty()) {
      out.assign(folder);
      out += '/';
    }
    out += name;
    return ObjectPathKind::kLeaf;
  }

  const std::string work = WorkText(name, folder);
  // Where each segment of `out` starts, so that "../" can take the last one
  // back without searching.
  std::vector<size_t> segment_starts;
  for (size_t pos = 0; pos < work.size();) {
    const size_t separator = FindPathSeparator(work, pos);
    const size_t end = separator == std::string::npos ? work.size() : separator + 1;
    const std::string_view segment = std::string_view(work).substr(pos, end - pos);
    pos = end;
    // The folder is part of the work text and is checked too. The check comes before "../" is
    // applied, so "a b/../c" fails although "a b" would not be in the result.
    if (!allow_spaces && HasSpace(segment)) {
      out.clear();
      ShowScriptErrorF(engine, kSpaceInObjectNameMessage, StopRun::kYes, work);
      return ObjectPathKind::kError;
    }
    if (segment == "./") continue;
    // With an empty folder "a/b/../c" has recorded starts 0 and 2 here; cutting `out` to 2 leaves
    // "a/", and the result is "a/c". With nothing left to take back, "../" is ignored. A final
    // ".." without a slash is an ordinary name.
    if (segment == "../") {
      if (!segment_starts.empty()) {
        out.resize(segment_starts.back());
        segment_starts.pop_back();
      }
      continue;
    }
    segment_starts.push_back(out.size());
    out += segment;
  }

  // An empty result counts as a leaf, as for the name ":" alone.
  if (!out.empty() && SjisEndsWithChar(out, '/')) {
    out.pop_back();
    return ObjectPathKind::kGroup;
  }
  return ObjectPathKind::kLeaf;
}

}  // namespace qv
