// FILE (20): each step runs only when its keyword is given, in a fixed
// order: the image format, the preloads, the layer save, the new folders,
// the copy, the deletions, and opening or running a file.
#include <string>

#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/file_cache.h"
#include "core/file_locator.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/script_state.h"
#include "shell/files/file_commands.h"
#include "shell/files/file_keywords.h"
#include "shell/files/file_paths.h"
#include "shell/files/layer_save.h"
#include "shell/files/shell_open.h"

namespace qv {
namespace {

// The path arguments in the engine's form; absent ones are empty.
struct FilePaths {
  std::string file;
  std::string target;
  std::string folder;
};

FilePaths PreparedPaths(const Engine& engine) {
  FilePaths paths;
  if (HasArg(engine, kFilePath)) paths.file = PrepareFilePath(ArgText(engine, kFilePath));
  if (HasArg(engine, kFileTarget)) paths.target = PrepareFilePath(ArgText(engine, kFileTarget));
  if (HasArg(engine, kFileFolder)) paths.folder = PrepareFolderPath(ArgText(engine, kFileFolder));
  return paths;
}

// Banks are numbered 1 to 4 by scripts; 0 preloads nothing. A file found
// nowhere is not cached, and a failed read leaves the bank as it was: the
// command goes on either way.
void Preload(Engine& engine, int keyword, ResourceKind kind, const std::string& path) {
  const int64_t bank = ArgValue(engine, keyword);
  if (bank == 0) return;
  (void)FileCacheInsert(engine, static_cast<int>(bank - 1), path, static_cast<int>(kind));
}

// 0 after the save, -1 after a reported missing layer or a failed write.
int SaveNamedLayer(Engine& engine, const std::string& file, SaveFormat format) {
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kFileLayer, kFileLayerNumber), name)) return -1;
  const ObjectNode* node = FindObjectByPath(engine.core.objects.cg.root(), name.path, FindMode::kLeaf);
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) {
    ShowScriptErrorF(engine, kCgMissingMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandFile),
                     name.path);
    return -1;
  }
  const int quality = ClampedQuality(format, HasArg(engine, kFileQuality), ArgValue(engine, kFileQuality));
  const std::string path = WithExtension(file, SaveFormatInfoOf(format).extension);
  return SaveLayer(engine, *record, path, format, quality) < 0 ? -1 : 0;
}

}  // namespace

int CmdFile(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFile) != 0) return kFailed;
  const FilePaths paths = PreparedPaths(engine);
  const SaveFormat format = ChosenSaveFormat(engine);
  const platform::FileSystem& files = *engine.platform.files;

  if (HasArg(engine, kFileCacheImage)) Preload(engine, kFileCacheImage, ResourceKind::kImage, paths.file);
  if (HasArg(engine, kFileCacheSound)) Preload(engine, kFileCacheSound, ResourceKind::kSound, paths.file);
  if (HasArg(engine, kFileLayer) && SaveNamedLayer(engine, paths.file, format) != 0) return kFailed;

  // Failures of the file operations are not reported: the script goes on.
  if (HasArg(engine, kFileMakeFolder)) CreateDirectories(engine, paths.folder);
  if (HasArg(engine, kFileCopy)) (void)files.CopyFile(paths.file, paths.target);
  if (HasArg(engine, kFileDelete)) {
    if (HasArg(engine, kFilePath)) (void)files.RemoveFile(paths.file);
    if (HasArg(engine, kFileFolder)) (void)files.RemoveDirectory(paths.folder);
  }
  const std::string_view parameters = ArgText(engine, kFileParameters);
  if (HasArg(engine, kFileOpen) && !paths.file.empty()) {
    (void)OpenWithShell(engine, paths.file, parameters, ShellWait::kNo);
  } else if (HasArg(engine, kFileRun) && !paths.file.empty()) {
    (void)OpenWithShell(engine, paths.file, parameters, ShellWait::kUntilProgramEnds);
  }
  return kNextInstruction;
}

void InstallFileCommands(CommandHandlerTable& handlers) {
  handlers[kCommandFile] = CmdFile;
  handlers[kCommandFileInfo] = CmdFileInfo;
}

}  // namespace qv
