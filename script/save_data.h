// Save data: numbered records (one variable element, a whole variable,
// every variable of one group and type, or one CG image) collected as
// pending records, then written into a save file ("QVSD", version 480: a
// header, 1024 record offsets, the records from byte 4112) or into one of
// 500 memory slots that hold the same layout. Record 1024 of a file can
// hold all memory slots. Variable records are snappy-compressed, CG images
// and the packed slots zlib-compressed, through the companion entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct Engine;
struct ObjectNode;
struct VariableRecord;

inline constexpr int kSaveRecordCount = 1024;
inline constexpr int kPackedSlotsRecord = 1024;
inline constexpr int kMemorySlotCount = 500;
inline constexpr uint32_t kSaveFileVersion = 480;
inline constexpr size_t kSaveRecordsStart = 4112;  // 16 header bytes and 1024 offsets
inline constexpr size_t kRecordHeaderBytes = 12;   // kind, 1, variable, stored size, raw size
inline constexpr int64_t kPackMemorySlotsValue = 99999;

enum class SaveRecordKind : uint8_t { kVariable = 0, kCgImage = 1, kVariableList = 2 };
inline constexpr size_t kSaveRecordKindCount = 3;

// The records whose payload belongs to a layer above the script runtime (CG
// images): how each kind is built from a node of the object trees and
// restored into one. The top layer installs them at start-up, indexed by
// SaveRecordKind; the script runtime's own kinds need none.
struct SaveRecordCodec {
  // Makes the pending record of `node`'s payload. 0, or -1 after a message.
  int (*build)(Engine& engine, const ObjectNode& node, std::vector<uint8_t>& record) = nullptr;
  // Restores the decompressed `raw` record as the object at `path`,
  // replacing `node` (the object there now, or null). 0, or -1 after a
  // message.
  int (*restore)(Engine& engine, ObjectNode* node, std::string_view path, std::span<const uint8_t> raw) = nullptr;
};
using SaveRecordCodecTable = std::array<SaveRecordCodec, kSaveRecordKindCount>;

struct MemorySaveSlot {
  std::vector<uint8_t> data;  // a whole save-file image; its size is the write length
  size_t read_position = 0;
};

struct SaveDataState {
  // Per record number 1..1024 the record as it will be written, without its
  // number; empty when nothing is pending.
  std::array<std::vector<uint8_t>, kSaveRecordCount + 1> pending;
  std::array<MemorySaveSlot, kMemorySlotCount> slots;
  SaveRecordCodecTable codecs{};
};

// ---- Variable images ----------------------------------------------------------

// The raw image of one element (`whole` false) or of the whole variable:
// type, dimension count, dimension sizes, data size and the values. False
// when the element does not exist or the image would not fit 32-bit sizes.
bool BuildVariableImage(const VariableRecord& record, int64_t element, bool whole, std::vector<uint8_t>& image);

// Loads an image into variable `variable` (into `element`, or the whole
// variable from element 0). `file_name` names the save file in the box
// about a damaged string ("" for a memory slot). 0, or -1 after a message.
[[nodiscard]]
int RestoreVariable(Engine& engine, int64_t variable, bool whole, std::span<const uint8_t> image, int64_t element,
                    std::string_view file_name);

// ---- Records ------------------------------------------------------------------

// A pending record of kind 0 (one element or whole variable) or kind 2 (every
// variable of `group` 1..4 and `type` 1..3, as whole-variable chunks). 0, or
// -1 after a message.
[[nodiscard]]
int BuildVariableRecord(Engine& engine, int64_t variable, int64_t element, bool whole, std::vector<uint8_t>& record);
[[nodiscard]] int BuildListRecord(Engine& engine, int group, int type, std::vector<uint8_t>& record);

// Starts a record: kind, 1, variable, stored size, raw size.
void PutRecordHeader(std::vector<uint8_t>& out, SaveRecordKind kind, uint16_t variable, uint32_t stored,
                     uint32_t raw);
// Writes `value` little-endian at `at` of `out`.
void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t value);
// The save's box about memory it could not have ("メモリ不足です.").
void ShowSaveMemoryBox(Engine& engine);

// Decompresses `stored` into exactly `raw_size` bytes, from snappy or the
// zlib format. 0, or -1 after the box of its format.
[[nodiscard]] int DecompressRecord(Engine& engine, std::span<const uint8_t> stored, uint32_t raw_size, bool zlib,
                     std::vector<uint8_t>& raw);

// One record of a save image, bounds-checked against the image.
struct SaveRecordView {
  uint32_t number = 0;
  uint8_t kind = 0;
  uint16_t variable = 0;
  uint32_t raw_size = 0;
  std::span<const uint8_t> stored;
  size_t total_bytes = 0;  // number, header and stored bytes
};
bool ParseSaveRecord(std::span<const uint8_t> image, size_t offset, SaveRecordView& record);

// The header of a save image.
enum class SaveHeaderCheck { kOk, kBadMagic, kBadVersion };
SaveHeaderCheck CheckSaveHeader(std::span<const uint8_t> image);
// Whether an existing save file is damaged beyond merging: shorter than its
// header and offset table, a wrong magic, or records that do not run to its
// end (a write cut short). Another version is not damage.
bool SaveImageIsDamaged(std::span<const uint8_t> image);
// The offset of record `number` (1..1024); 0 when absent or outside the image.
uint32_t SaveRecordOffset(std::span<const uint8_t> image, int number);

// ---- Save images ------------------------------------------------------------

// A memory slot's image of the pending records 1..1023.
std::vector<uint8_t> ComposeSlotImage(const SaveDataState& saves);

// The new file image: every pending record merged into `old` (nullopt: no
// file yet). Pending records replace the same numbers in place; the others
// are appended. nullopt after a message when `old` cannot be merged (the
// old file is then left as it is).
std::optional<std::vector<uint8_t>> MergeSaveImage(Engine& engine, std::optional<std::span<const uint8_t>> old);

// Packs the 500 memory slots into pending record 1024. 0, or -1 after a box
// (also for slots over 1 GiB together, which no load would take back).
[[nodiscard]] int PackMemorySlots(Engine& engine);
// Restores every memory slot from record 1024's bytes after its number.
// 0, or -1 after a box; sizes over 1 GiB together are refused before
// anything is inflated.
[[nodiscard]] int RestoreMemorySlots(Engine& engine, std::span<const uint8_t> record);

// Drops pending record `number`, or every one for -1.
void FreeSaveBuffers(Engine& engine, int number);

// The number under which the command table's errno texts describe a host
// errno value (they follow the Windows run-time library's numbering).
int SaveErrnoNumber(int host_errno);
// The text for that number: the command table's, or the host's own for
// numbers the table does not cover.
std::string SaveErrnoText(const Engine& engine, int host_errno);

}  // namespace qv
