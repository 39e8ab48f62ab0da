// FILEINFO (21): one answer about a folder, file, image or sound, written
// into the result keyword's variable element.
#include <optional>
#include <string>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "platform/platform.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/variables.h"
#include "shell/files/file_commands.h"
#include "shell/files/file_keywords.h"

namespace qv {
namespace {

enum class InfoKind : uint8_t { kNone, kFolder, kFile, kImage, kSound };

struct InfoName {
  InfoKind kind = InfoKind::kNone;
  std::string name;  // lower-cased
};

// The last of the folder, file, image and sound keywords that is given.
InfoName NameAsked(const Engine& engine) {
  constexpr struct {
    int keyword;
    InfoKind kind;
  } kKinds[] = {{kInfoFolder, InfoKind::kFolder},
                {kInfoFile, InfoKind::kFile},
                {kInfoImage, InfoKind::kImage},
                {kInfoSound, InfoKind::kSound}};
  InfoName asked;
  for (const auto& kind : kKinds) {
    if (!HasArg(engine, kind.keyword)) continue;
    asked.kind = kind.kind;
    asked.name = ToLowerSjis(ArgText(engine, kind.keyword));
  }
  return asked;
}

// A folder by the file system; the other kinds by the engine's own search,
// which finds them in the cache, the compiler's files, packs and loose.
bool Exists(Engine& engine, const InfoName& asked) {
  if (asked.kind == InfoKind::kFolder) return engine.platform.files->IsDirectory(asked.name);
  ResourceKind mode = ResourceKind::kAsGiven;
  if (asked.kind == InfoKind::kImage) mode = ResourceKind::kImage;
  if (asked.kind == InfoKind::kSound) mode = ResourceKind::kSound;
  if (asked.kind == InfoKind::kNone) return false;
  FileLocation location;
  std::string resolved;
  std::string name = asked.name;
  return ResolveResourcePath(engine, location, resolved, name, static_cast<int>(mode)) == 0;
}

// The whole 64-bit size of a loose file; 0 for anything else.
int64_t SizeOf(const Engine& engine, const InfoName& asked) {
  if (asked.kind != InfoKind::kFile) return 0;
  const std::optional<uint64_t> size = engine.platform.files->FileSize(asked.name);
  return size ? static_cast<int64_t>(*size) : 0;
}

// The engine path of the program that opens the file; empty when none.
std::string ProgramFor(const Engine& engine, const InfoName& asked) {
  if (asked.kind == InfoKind::kFolder || asked.kind == InfoKind::kNone) return {};
  const platform::FileSystem& files = *engine.platform.files;
  const std::optional<std::string> host = files.ToHostPath(asked.name);
  if (!host) return {};
  const std::optional<std::string> program = engine.platform.processes->AssociatedProgram(*host);
  if (!program) return {};
  return files.EnginePathOf(*program).value_or(std::string());
}

}  // namespace

int CmdFileInfo(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandFileInfo) != 0) return kFailed;
  const ArgSlot* result = FindArg(engine, kInfoResult);
  const InfoName asked = NameAsked(engine);
  if (result == nullptr) return kNextInstruction;
  const LastVariableRef& out = result->variable;

  if (HasArg(engine, kInfoExists)) {
    // A text variable reports the wrong type.
    WriteNumberElement(engine, out.variable, out.element, Exists(engine, asked) ? 1 : 0);
  } else if (HasArg(engine, kInfoSize)) {
    WriteNumberElement(engine, out.variable, out.element, SizeOf(engine, asked));
  } else if (HasArg(engine, kInfoProgram)) {
    const VariableRecord* variable = FindVariable(engine, out.variable);
    if (variable != nullptr && variable->type == VariableType::kString) {
      WriteStringElement(engine, out.variable, out.element, ProgramFor(engine, asked));
    } else {
      WriteNumberElement(engine, out.variable, out.element, 0);
    }
  }
  return kNextInstruction;
}

}  // namespace qv
