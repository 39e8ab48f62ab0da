/*
 * Builds normalised copies of path texts; folder paths pass through the file form first, so only
 * one kind of separator remains to test.
 */
#include "shell/files/file_paths.h"

#include "base/sjis.h"
#include "core/file_locator.h"

namespace qv {

std::string PrepareFilePath(std::string_view text) {
  std::string path(text);
  LowerCaseSjis(path);
  ReplaceSjisChar(path, '/', '\\');
  return path;
}

std::string PrepareFolderPath(std::string_view text) {
  std::string path = PrepareFilePath(text);
  // "A/B" becomes "a\b\", while "a\" is left alone.
  if (!path.empty() && !SjisEndsWithChar(path, '\\')) path += '\\';
  return path;
}

std::string WithExtension(std::string path, std::string_view extension) {
  if (!EndsWithNoCase(path, extension)) path += extension;
  return path;
}

}  // namespace qv
