#include "script/save_commands.h"

#include <cerrno>
#include <string>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/engine_settings.h"
#include "core/file_locator.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/save_data.h"
#include "script/script_state.h"

namespace qv {

namespace {

// Keyword ids of SAVE and LOAD.
constexpr int kFileKeyword = 0;
constexpr int kSlotKeyword = 1;
constexpr int kRecordKeyword = 2;
constexpr int kVariableKeyword = 3;
constexpr int kCgKeyword = 4;
constexpr int kCgNumberKeyword = 5;
constexpr int kFirstListKeyword = 6;  // 6-9 integers, 10-13 reals, 14-17 strings of groups 1-4
constexpr int kLastListKeyword = 17;

constexpr size_t kMaxSaveNameBytes = 32;
constexpr std::string_view kSaveExtension = ".sd";
// Save files are read whole; none is larger than its 32-bit offsets allow.
constexpr uint64_t kMaxSaveFileBytes = UINT32_MAX;

std::string_view KeywordName(const Engine& engine, int command, int keyword) {
  const KeywordInfo* info = FindKeyword(engine.script->commands, command, keyword);
  return info != nullptr ? std::string_view(info->name) : std::string_view();
}

// The save file's path from keyword 0: lower case, "/" as "\", at most 32
// bytes, no folder, ".sd" appended. nullopt after a message.
[[nodiscard]] std::optional<std::string> SaveFilePath(Engine& engine, int command) {
  std::string name(ArgText(engine, kFileKeyword));
  LowerCaseSjis(name);
  ReplaceSjisChar(name, '/', '\\');
  const std::string_view command_name = CommandName(engine.script->commands, command);
  if (name.size() > kMaxSaveNameBytes) {
    ShowScriptErrorF(engine, kSaveNameTooLongMessage, StopRun::kYes, command_name, name);
    return std::nullopt;
  }
  if (FindSjisChar(name, '\\') != std::string_view::npos) {
    ShowScriptErrorF(engine, kSaveNameSeparatorMessage, StopRun::kYes, command_name, name);
    return std::nullopt;
  }
  if (!EndsWithNoCase(name, kSaveExtension)) name += kSaveExtension;
  return engine.core.paths.save_folder + name;
}

// The CG that keyword 4 (with the number of keyword 5) names, with its
// absolute path. 0 (and no node) when keyword 4 is absent, -1 after a
// message.
struct NamedCg {
  ObjectNode* node = nullptr;
  std::string path;
};
[[nodiscard]] int FindNamedCg(Engine& engine, int command, NamedCg& cg) {
  if (!HasArg(engine, kCgKeyword)) return 0;
  std::string name(ArgText(engine, kCgKeyword));
  if (HasArg(engine, kCgNumberKeyword)) name.append(".").append(std::to_string(ArgValue(engine, kCgNumberKeyword)));
  ObjectTrees& objects = engine.core.objects;
  if (ResolveObjectPath(engine, cg.path, name, objects.cg_folder, false) == ObjectPathKind::kError) return -1;
  ObjectNode* node = FindObjectByPath(objects.cg.root(), cg.path, FindMode::kLeaf);
  if (PayloadOf(node, PayloadKind::kCgRecord) == nullptr) {
    ShowScriptErrorF(engine, kCgMissingMessage, StopRun::kYes, CommandName(engine.script->commands, command),
                     cg.path);
    return -1;
  }
  cg.node = node;
  return 0;
}

[[nodiscard]] bool ValidSlot(Engine& engine, int64_t slot) {
  if (slot >= 0 && slot < kMemorySlotCount) return true;
  ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
  return false;
}

// Group and type of the list keywords given; the later keyword wins.
bool ListKeywords(const Engine& engine, int& group, int& type) {
  group = 0;
  type = 0;
  for (int keyword = kFirstListKeyword; keyword <= kLastListKeyword; ++keyword) {
    if (!HasArg(engine, keyword)) continue;
    const int index = keyword - kFirstListKeyword;
    group = std::max(group, index % 4 + 1);
    type = std::max(type, index / 4 + 1);
  }
  return group != 0;
}

// The codec of a record kind whose payload belongs to a layer above the
// script runtime; null after message 900000 when none is installed.
const SaveRecordCodec* InstalledCodec(Engine& engine, SaveRecordKind kind) {
  const SaveRecordCodec& codec = engine.script->saves.codecs[static_cast<size_t>(kind)];
  if (codec.build != nullptr && codec.restore != nullptr) return &codec;
  ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
  return nullptr;
}

// Makes record `number` pending: a list, the named CG or a variable. 0, or
// -1 after a message.
[[nodiscard]] int BuildPendingRecord(Engine& engine, int64_t number, const ObjectNode* cg) {
  SaveDataState& saves = engine.script->saves;
  if (number < 1 || number > kSaveRecordCount) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return -1;
  }
  std::vector<uint8_t>& pending = saves.pending[static_cast<size_t>(number)];
  if (!pending.empty()) {
    ShowScriptErrorF(engine, kSaveRecordPendingMessage, StopRun::kYes,
                     CommandName(engine.script->commands, kCommandSaveData),
                     KeywordName(engine, kCommandSaveData, kRecordKeyword), number);
    return -1;
  }
  int group = 0;
  int type = 0;
  if (ListKeywords(engine, group, type)) return BuildListRecord(engine, group, type, pending);
  if (cg != nullptr) {
    const SaveRecordCodec* codec = InstalledCodec(engine, SaveRecordKind::kCgImage);
    return codec != nullptr ? codec->build(engine, *cg, pending) : -1;
  }
  const ArgSlot* variable = FindArg(engine, kVariableKeyword);
  if (variable == nullptr) return 0;  // nothing named: nothing to keep
  const LastVariableRef& ref = variable->variable;
  return BuildVariableRecord(engine, ref.variable, ref.element, ref.whole_variable, pending);
}

// A damaged save file would refuse every later save into its slot: it is
// kept aside as "<name>.damaged" (or ".damaged-2" ... when that name is
// taken), the save goes into a fresh file, and a box tells the user where
// the old one is. False when it cannot be moved (nothing changed then).
[[nodiscard]] bool SetDamagedSaveAside(Engine& engine, const std::string& path) {
  const platform::FileSystem& files = *engine.platform.files;
  constexpr int kMaxAsideNames = 100;
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const std::string aside = path + ".damaged" + (n == 1 ? std::string() : std::string("-").append(std::to_string(n)));
    if (files.Exists(aside)) continue;
    if (!files.Rename(path, aside)) return false;
    ShowMessageF(engine, "",
                 BuiltinText("セーブファイル[%s]が壊れていたため、[%s]として残し、新しいセーブファイルを作成します。"),
                 path, aside);
    return true;
  }
  errno = EEXIST;
  return false;
}

// Writes the pending records into the save file at `path`: the merged file
// is written beside the old one and renamed over it.
[[nodiscard]] int WriteSaveFile(Engine& engine, const std::string& path) {
  const platform::FileSystem& files = *engine.platform.files;
  const std::string_view command_name = CommandName(engine.script->commands, kCommandSaveData);
  auto report = [&](int host_errno) {
    ShowScriptErrorF(engine, kSaveCreateMessage, StopRun::kYes, command_name, path, SaveErrnoNumber(host_errno),
                     SaveErrnoText(engine, host_errno));
    return -1;
  };
  std::optional<std::vector<uint8_t>> old;
  if (files.Exists(path)) {
    errno = 0;
    old = files.ReadWholeFile(path, kMaxSaveFileBytes);
    if (!old) return report(errno != 0 ? errno : EFBIG);
    if (SaveImageIsDamaged(*old)) {
      errno = 0;
      if (!SetDamagedSaveAside(engine, path)) return report(errno != 0 ? errno : EIO);
      old.reset();
    }
  }
  std::optional<std::span<const uint8_t>> old_view;
  if (old) old_view = std::span<const uint8_t>(*old);
  const std::optional<std::vector<uint8_t>> image = MergeSaveImage(engine, old_view);
  if (!image) return -1;
  // The whole chain of folders, not only the last one.
  EnsureSaveFolder(engine);
  errno = 0;
  if (!files.WriteWholeFile(path, *image)) return report(errno != 0 ? errno : EIO);
  return 0;
}

// The save image a LOAD reads: a file's bytes or a slot's. nullopt after a
// message.
std::optional<std::vector<uint8_t>> ReadSaveSource(Engine& engine, const std::string& path, bool from_slot,
                                                   int64_t slot) {
  if (from_slot) return engine.script->saves.slots[static_cast<size_t>(slot)].data;
  std::optional<std::vector<uint8_t>> bytes = engine.platform.files->ReadWholeFile(path, kMaxSaveFileBytes);
  if (!bytes) {
    ShowScriptErrorF(engine, kSaveOpenMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandLoadData),
                     KeywordName(engine, kCommandLoadData, kFileKeyword), ArgText(engine, kFileKeyword));
  }
  return bytes;
}

// A list record: every chunk into its whole variable. The command ends the
// task's turn whether or not it succeeded.
[[nodiscard]] int RestoreList(Engine& engine, std::span<const uint8_t> stored, std::string_view file_name) {
  size_t at = 0;
  while (at < stored.size()) {
    // Each chunk is a record header and its bytes, without a number.
    const std::span<const uint8_t> rest = stored.subspan(at);
    ByteReader reader(rest);
    reader.U8();
    reader.U8();
    const uint16_t variable = reader.U16();
    const uint32_t stored_size = reader.U32();
    const uint32_t raw_size = reader.U32();
    const std::span<const uint8_t> bytes = reader.Bytes(stored_size);
    if (!reader.ok()) {
      ShowScriptError(engine, kSaveBadMagicMessage, StopRun::kYes);
      return kFailed;
    }
    std::vector<uint8_t> raw;
    if (DecompressRecord(engine, bytes, raw_size, false, raw) != 0) return kFailed;
    if (RestoreVariable(engine, variable, true, raw, 0, file_name) != 0) return kFailed;
    at += reader.position();
  }
  return kEndTurn;
}

}  // namespace

int LoadDataWithArgs(Engine& engine) {
  NamedCg cg;
  if (FindNamedCg(engine, kCommandLoadData, cg) != 0) return kFailed;
  const std::optional<std::string> path = SaveFilePath(engine, kCommandLoadData);
  if (!path) return kFailed;
  const int64_t number = ArgValue(engine, kRecordKeyword);
  const bool from_slot = HasArg(engine, kSlotKeyword);
  const int64_t slot = ArgValue(engine, kSlotKeyword);
  if (from_slot && !ValidSlot(engine, slot)) return kFailed;
  const std::optional<std::vector<uint8_t>> image = ReadSaveSource(engine, *path, from_slot, slot);
  if (!image) return kFailed;
  switch (CheckSaveHeader(*image)) {
    case SaveHeaderCheck::kOk: break;
    case SaveHeaderCheck::kBadMagic: ShowScriptError(engine, kSaveBadMagicMessage, StopRun::kYes); return kFailed;
    case SaveHeaderCheck::kBadVersion: ShowScriptError(engine, kSaveBadVersionMessage, StopRun::kYes); return kFailed;
  }
  const uint32_t offset = SaveRecordOffset(*image, static_cast<int>(std::clamp<int64_t>(number, 0, kSaveRecordCount + 1)));
  if (offset == 0) {
    ShowScriptErrorF(engine, kSaveNoRecordMessage, StopRun::kYes, CommandName(engine.script->commands, kCommandLoadData),
                     KeywordName(engine, kCommandLoadData, kRecordKeyword));
    return kNextInstruction;
  }
  const std::string_view file_name = from_slot ? std::string_view() : std::string_view(*path);
  if (number == kPackedSlotsRecord) {
    if (image->size() - offset < 4) {
      ShowScriptError(engine, kSaveBadMagicMessage, StopRun::kYes);
      return kFailed;
    }
    if (RestoreMemorySlots(engine, std::span<const uint8_t>(*image).subspan(offset + 4)) != 0) {
      return kFailed;
    }
    return kNextInstruction;
  }
  SaveRecordView record;
  if (!ParseSaveRecord(*image, offset, record)) {
    ShowScriptError(engine, kSaveBadMagicMessage, StopRun::kYes);
    return kFailed;
  }
  if (record.kind == static_cast<uint8_t>(SaveRecordKind::kVariableList)) {
    return RestoreList(engine, record.stored, file_name);
  }
  if (record.kind > static_cast<uint8_t>(SaveRecordKind::kVariableList)) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return kFailed;
  }
  const bool cg_record = record.kind == static_cast<uint8_t>(SaveRecordKind::kCgImage);
  std::vector<uint8_t> raw;
  if (DecompressRecord(engine, record.stored, record.raw_size, cg_record, raw) != 0) return kFailed;
  if (cg.node != nullptr) {
    if (!cg_record) {
      ShowScriptError(engine, kSaveVariableRecordAsCgMessage, StopRun::kYes);
      return kFailed;
    }
    const SaveRecordCodec* codec = InstalledCodec(engine, SaveRecordKind::kCgImage);
    return codec != nullptr ? codec->restore(engine, cg.node, cg.path, raw) : -1;
  }
  if (cg_record) {
    ShowScriptError(engine, kSaveCgRecordAsVariableMessage, StopRun::kYes);
    return kFailed;
  }
  const ArgSlot* target = FindArg(engine, kVariableKeyword);
  if (target == nullptr) return kNextInstruction;
  const LastVariableRef& ref = target->variable;
  const int restored = RestoreVariable(engine, ref.variable, ref.whole_variable, raw, ref.element, file_name);
  return restored == 0 ? kNextInstruction : kFailed;
}

int SaveDataWithArgs(Engine& engine) {
  NamedCg cg;
  if (FindNamedCg(engine, kCommandSaveData, cg) != 0) return kFailed;
  std::optional<std::string> path;
  if (HasArg(engine, kFileKeyword)) {
    path = SaveFilePath(engine, kCommandSaveData);
    if (!path) return kFailed;
  }
  const bool to_slot = HasArg(engine, kSlotKeyword);
  const int64_t slot = ArgValue(engine, kSlotKeyword);
  if (to_slot && slot == kPackMemorySlotsValue) return PackMemorySlots(engine);
  if (to_slot && !ValidSlot(engine, slot)) return kFailed;
  if (HasArg(engine, kRecordKeyword) && BuildPendingRecord(engine, ArgValue(engine, kRecordKeyword), cg.node) != 0) {
    return kFailed;
  }
  if (!path && !to_slot) return kNextInstruction;  // the record stays pending

  int result = 0;
  if (to_slot) {
    MemorySaveSlot& target = engine.script->saves.slots[static_cast<size_t>(slot)];
    target.data = ComposeSlotImage(engine.script->saves);
    target.read_position = 0;
  } else {
    result = WriteSaveFile(engine, *path);
  }
  FreeSaveBuffers(engine, -1);
  return result;
}

int CmdSaveData(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandSaveData) != 0) return kFailed;
  return SaveDataWithArgs(engine);
}

int CmdLoadData(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandLoadData) != 0) return kFailed;
  return LoadDataWithArgs(engine);
}

int CmdDropPendingSaves(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandDropPendingSaves) != 0) return kFailed;
  FreeSaveBuffers(engine, -1);
  return kNextInstruction;
}

int CmdSaveNoOp(Engine& engine) {
  return FetchCommandArgs(engine, kCommandNop88) != 0 ? kFailed : kNextInstruction;
}

void InstallSaveCommands(CommandHandlerTable& handlers) {
  handlers[kCommandSaveData] = CmdSaveData;
  handlers[kCommandLoadData] = CmdLoadData;
  handlers[kCommandDropPendingSaves] = CmdDropPendingSaves;
  handlers[kCommandNop88] = CmdSaveNoOp;
}

}  // namespace qv
