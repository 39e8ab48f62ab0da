/*
 * Turns script variables and memory slots into save records, gathers pending records into a save
 * image, and reads such images back. Saving runs from BuildVariableImage through snappy
 * compression into a record, which waits in `saves.pending` until MergeSaveImage or
 * ComposeSlotImage lays it out behind a header and an offset table. Loading goes the other way:
 * CheckSaveHeader, SaveRecordOffset, ParseSaveRecord, DecompressRecord, then RestoreVariable. The
 * memory slots travel as one special record, built by PackMemorySlots and unpacked by
 * RestoreMemorySlots. Neither image builder clears the pending records; the caller does that with
 * FreeSaveBuffers.
 */
#include "script/save_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/bytes.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_slots.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace qv {

namespace {

constexpr uint8_t kSaveMagic[4] = {'Q', 'V', 'S', 'D'};
// Also the length of the fixed header before the table: magic, version, record count and table
// size, four bytes each.
constexpr size_t kOffsetTableAt = 16;
// Tested against the data size field when a variable image is read back, before any element is
// touched.
constexpr uint32_t kMaxImageDataBytes = 40'000'000;
constexpr uint32_t kMaxLoadedStringBytes = 4096;
// Every size and offset of a save image is 32-bit.
constexpr uint64_t kMaxImageBytes = UINT32_MAX;
// Deflate cannot expand more than 1032 to 1.
constexpr uint64_t kMaxInflateRatio = 1032;
// Nor snappy more than 64 bytes from a 3-byte copy: under 22 to 1.
constexpr uint64_t kMaxSnappyRatio = 22;
// All 500 memory slots together, as record 1024 holds them: a game keeps
// them in memory at once, so they stay within what one image may take.
constexpr uint64_t kMaxMemorySlotsBytes = uint64_t{1} << 30;


// The declaring commands of the three types, named in 102120.
constexpr int kDeclareCommandOfType[] = {0, kCommandDeclareInt, kCommandDeclareReal, kCommandDeclareString};

std::string Utf8Box(std::string_view utf8) { return BuiltinText(utf8); }

void ShowBox(Engine& engine, std::string_view utf8) { ShowMessageText(engine, "", Utf8Box(utf8)); }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  StoreU32Le(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// Appends the snappy form of `raw`; false when the companion is missing.
bool AppendSnappy(const Engine& engine, std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
  const CompanionEntries& c = engine.core.companions;
  if (c.snappy_compress == nullptr || c.snappy_compressed_length == nullptr) return false;
  // `out` may already hold a header or earlier chunks, so the compressed bytes go behind them. The
  // buffer is first grown by the length snappy asks for, then cut to the length it reports back
  // through `length`.
  const size_t start = out.size();
  uint32_t length = c.snappy_compressed_length(static_cast<uint32_t>(raw.size()));
  out.resize(start + length);
  if (c.snappy_compress(raw.data(), static_cast<uint32_t>(raw.size()), out.data() + start, &length) != 0) return false;
  out.resize(start + length);
  return true;
}

// A chunk or record of kind 0: header and the snappy-compressed image.
bool AppendVariableChunk(const Engine& engine, uint16_t variable, std::span<const uint8_t> image,
                         std::vector<uint8_t>& out) {
  // The header's place is kept as an offset, not a pointer: the buffer grows during compression,
  // and a list record already holds other chunks in front of this one.
  const size_t header = out.size();
  PutRecordHeader(out, SaveRecordKind::kVariable, variable, 0, static_cast<uint32_t>(image.size()));
  if (!AppendSnappy(engine, image, out)) return false;
  // The stored size is known only after compression, so the header went out with 0 there and the
  // field at byte 4 is filled in now.
  const uint64_t stored = out.size() - header - kRecordHeaderBytes;
  if (stored > kMaxImageBytes) return false;
  PatchU32(out, header + 4, static_cast<uint32_t>(stored));
  return true;
}

std::string_view CommandNameOf(const Engine& engine, int command) {
  return CommandName(engine.script->commands, command);
}

// Reads four bytes per dimension of the record, so the caller must have matched the dimension
// counts first, as RestoreVariable does.
bool SameDimensions(const VariableRecord& record, std::span<const uint8_t> dims) {
  for (int i = 0; i < record.dimension_count; ++i) {
    if (LoadU32Le(dims.data() + 4 * i) != record.dims[static_cast<size_t>(i)]) return false;
  }
  return true;
}

// Reads `count` strings, each a 32-bit length and its bytes, and writes them one by one. A failure
// part way returns -1 and leaves the elements before it with their new text.
int RestoreStrings(Engine& engine, int64_t variable, uint64_t count, int64_t first, ByteReader& data,
                   std::string_view file_name) {
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t length = data.U32();
    // Tested before the bytes are taken; a length of exactly 4096 still passes. `file_name` is
    // empty when the image came from a memory slot.
    if (length > kMaxLoadedStringBytes) {
      ShowMessageF(engine, "",
                   Utf8Box("※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、"
                           "予期せぬ動作をおこなう恐れがあります。\r\n読み込みを強制的に中断します。"),
                   file_name);
      return -1;
    }
    const std::span<const uint8_t> text = data.Bytes(length);
    if (!data.ok()) {
      ShowScriptError(engine, kSaveDataSizeMessage, StopRun::kYes);
      return -1;
    }
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    if (WriteStringElement(engine, variable, first + static_cast<int64_t>(i), view) != 0) return -1;
  }
  return 0;
}

}  // namespace

// Overwrites four bytes already in `out`, which must reach at least to `at` + 4; nothing is
// appended.
void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t value) { StoreU32Le(out.data() + at, value); }

// Appends 12 bytes: kind, a constant 1, the variable number low byte first, then the stored and
// raw sizes. Variable 0x0123 gives the bytes 23 01. Callers that learn a size later pass 0 and
// patch bytes 4 and 8 of the header.
void PutRecordHeader(std::vector<uint8_t>& out, SaveRecordKind kind, uint16_t variable, uint32_t stored,
                     uint32_t raw) {
  out.push_back(static_cast<uint8_t>(kind));
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(variable));
  out.push_back(static_cast<uint8_t>(variable >> 8));
  PutU32(out, stored);
  PutU32(out, raw);
}

void ShowSaveMemoryBox(Engine& engine) { ShowBox(engine, "メモリ不足です."); }


// ---- Variable images ------------------------------------------------------------

bool BuildVariableImage(const VariableRecord& record, int64_t element, bool whole, std::vector<uint8_t>& image) {
  // The image is type, dimension count, the dimensions, data size, then the elements. A whole
  // integer array of 2 by 3 takes 4 + 4 + 8 + 4 + 48 = 68 bytes, a single integer 20.
  image.clear();
  PutU32(image, static_cast<uint32_t>(record.type));
  // An undeclared variable ends after these eight bytes, with no data size field; RestoreVariable
  // does not accept such an image.
  if (record.type == VariableType::kNone) {
    PutU32(image, 0);
    return true;
  }
  // A single element is written with no dimensions, which is how RestoreVariable tells it from a
  // whole array.
  const int dimension_count = whole ? record.dimension_count : 0;
  PutU32(image, static_cast<uint32_t>(dimension_count));
  for (int i = 0; i < dimension_count; ++i) PutU32(image, record.dims[static_cast<size_t>(i)]);
  uint64_t first = 0;
  uint64_t count = record.element_count;
  if (!whole) {
    if (!HasElement(record, element)) return false;
    first = static_cast<uint64_t>(element);
    count = 1;
  }
  // The data size is summed in 64 bits: a whole string array can pass 4 GB.
  uint64_t data_size = count * 8;
  // Each string costs its length field too: "ab" and an empty string make 6 + 4 = 10 bytes.
  if (record.type == VariableType::kString) {
    data_size = 0;
    for (uint64_t i = first; i < first + count; ++i) data_size += 4 + record.strings[i].size();
  }
  // The 4 is the data size field about to be written, so the finished image still fits 32 bits.
  // The test must come before the cast below, which would otherwise cut the size short.
  if (data_size > kMaxImageBytes - image.size() - 4) return false;
  PutU32(image, static_cast<uint32_t>(data_size));
  const size_t start = image.size();
  try {
    image.resize(start + data_size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The buffer has its final size from here on, so the raw pointer stays valid through the loop.
  uint8_t* out = image.data() + start;
  for (uint64_t i = first; i < first + count; ++i) {
    switch (record.type) {
      case VariableType::kInt: StoreU64Le(out, static_cast<uint64_t>(record.ints[i])); out += 8; break;
      case VariableType::kReal: StoreF64Le(out, record.reals[i]); out += 8; break;
      case VariableType::kString: {
        const std::string& text = record.strings[i];
        StoreU32Le(out, static_cast<uint32_t>(text.size()));
        if (!text.empty()) std::memcpy(out + 4, text.data(), text.size());
        out += 4 + text.size();
        break;
      }
      case VariableType::kNone: break;
    }
  }
  return true;
}

// Gives 0, or -1 when nothing more can be restored. Type, dimensions and sizes are checked before
// the first element is written, so an image refused by those checks leaves the variable as it was.
// `element` counts only when `whole` is false.
int RestoreVariable(Engine& engine, int64_t variable, bool whole, std::span<const uint8_t> image, int64_t element,
                    std::string_view file_name) {
  VariableRecord* record = FindVariable(engine, variable);
  ByteReader reader(image);
  const uint32_t type = reader.U32();
  const uint32_t dimension_count = reader.U32();
  if (!reader.ok()) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return -1;
  }
  // Returns without a message of its own, and must come before the type comparison: past it the
  // record's type is never kNone.
  if (record == nullptr || record->type == VariableType::kNone) return -1;
  if (type != static_cast<uint32_t>(record->type)) {
    // A known but different type names the command that declares the variable's present type; any
    // other value means the image itself is bad.
    if (type >= 1 && type <= 3) {
      ShowScriptErrorF(engine, kSaveTypeMismatchMessage, StopRun::kYes, CommandNameOf(engine, kCommandLoadData),
                       CommandNameOf(engine, kDeclareCommandOfType[static_cast<size_t>(record->type)]));
    } else {
      ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    }
    return -1;
  }
  if (dimension_count > kMaxDimensions) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return -1;
  }
  const std::span<const uint8_t> dims = reader.Bytes(4ull * dimension_count);
  const uint32_t data_size = reader.U32();
  if (!reader.ok()) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return -1;
  }
  if (data_size > kMaxImageDataBytes || data_size > reader.remaining()) {
    ShowScriptError(engine, kSaveDataSizeMessage, StopRun::kYes);
    return -1;
  }
  // A whole restore needs the same number of dimensions, a single element needs an image without
  // any. The 2 by 3 array's image, with its count of 2, is therefore refused for one element.
  if (whole ? dimension_count != static_cast<uint32_t>(record->dimension_count) : dimension_count > 0) {
    ShowScriptError(engine, kSaveDimensionCountMessage, StopRun::kYes);
    return -1;
  }
  if (whole && !SameDimensions(*record, dims)) {
    ShowScriptError(engine, kSaveDimensionSizeMessage, StopRun::kYes);
    return -1;
  }
  const int64_t first = whole ? 0 : element;
  const uint64_t count = whole ? record->element_count : 1;
  // A second reader over just the data bytes keeps a string's length from reaching past the data
  // the image declared.
  ByteReader data(reader.Bytes(data_size));
  if (record->type == VariableType::kString) return RestoreStrings(engine, variable, count, first, data, file_name);

  // Numbers: the image must hold exactly the elements it names, and they
  // must lie inside the variable.
  if (!HasElement(*record, first) || data_size != count * 8) {
    ShowScriptError(engine, kSaveDataSizeMessage, StopRun::kYes);
    return -1;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(first) + i;
    if (record->type == VariableType::kInt) {
      record->ints[at] = data.I64();
    } else {
      record->reals[at] = data.F64();
    }
  }
  return 0;
}

// ---- Records ----------------------------------------------------------------------

int BuildVariableRecord(Engine& engine, int64_t variable, int64_t element, bool whole, std::vector<uint8_t>& record) {
  // The record header has 16 bits for the variable number, so a larger one is refused here instead
  // of being cut off by the cast.
  const VariableRecord* source = FindVariable(engine, variable);
  std::vector<uint8_t> image;
  if (source == nullptr || variable > UINT16_MAX || !BuildVariableImage(*source, element, whole, image)) {
    ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
    return -1;
  }
  record.clear();
  if (!AppendVariableChunk(engine, static_cast<uint16_t>(variable), image, record)) {
    ShowSaveMemoryBox(engine);
    return -1;
  }
  return 0;
}

// Joins every variable of the group and type into one record: an outer header, then chunks with
// their own headers but no record number, the form RestoreList walks. With no match the record is
// the bare header, which is not empty and so still counts as pending.
int BuildListRecord(Engine& engine, int group, int type, std::vector<uint8_t>& record) {
  record.clear();
  PutRecordHeader(record, SaveRecordKind::kVariableList, 0, 0, 0);
  // Each chunk is sized for itself: many small variables each add a header
  // and their own compression overhead.
  uint64_t raw_total = 0;
  std::vector<uint8_t> image;
  const std::vector<VariableRecord>& records = engine.script->variables.records;
  for (size_t number = 0; number < records.size() && number <= UINT16_MAX; ++number) {
    const VariableRecord& v = records[number];
    if (v.group != group || static_cast<int>(v.type) != type) continue;
    if (!BuildVariableImage(v, 0, true, image) ||
        !AppendVariableChunk(engine, static_cast<uint16_t>(number), image, record)) {
      ShowSaveMemoryBox(engine);
      return -1;
    }
    // Counts the chunk headers as well: images of 20 and 68 bytes give 20 + 12 + 68 + 12 = 112.
    raw_total += image.size() + kRecordHeaderBytes;
  }
  const uint64_t stored_total = record.size() - kRecordHeaderBytes;
  if (raw_total > kMaxImageBytes || stored_total > kMaxImageBytes) {
    ShowSaveMemoryBox(engine);
    return -1;
  }
  PatchU32(record, 4, static_cast<uint32_t>(stored_total));
  PatchU32(record, 8, static_cast<uint32_t>(raw_total));
  return 0;
}

namespace {

// `stored` into exactly `raw_size` bytes; false on any damage.
bool Decompress(const Engine& engine, std::span<const uint8_t> stored, uint32_t raw_size, bool zlib,
                std::vector<uint8_t>& raw) {
  const CompanionEntries& c = engine.core.companions;
  // The size comes from the file: check it against what the data can hold
  // before allocating it.
  const auto stored_size = static_cast<uint32_t>(stored.size());
  // Ten stored bytes may claim at most 10 * 1032 + 64 = 10384 bytes here, and 220 in the snappy
  // case below.
  if (zlib && raw_size > static_cast<uint64_t>(stored_size) * kMaxInflateRatio + 64) return false;
  // Snappy's own length field only repeats what the record says.
  if (!zlib && raw_size > static_cast<uint64_t>(stored_size) * kMaxSnappyRatio) return false;
  uint32_t declared = 0;
  if (!zlib && (c.snappy_uncompressed_length == nullptr ||
                c.snappy_uncompressed_length(stored.data(), stored_size, &declared) != 0 || declared != raw_size)) {
    return false;
  }
  try {
    raw.assign(raw_size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Goes in as the room in `raw` and comes back as the bytes produced, which the last line
  // compares with the promised size.
  uint32_t length = raw_size;
  bool ok = false;
  if (zlib) {
    ok = c.zlib_decompress != nullptr && c.zlib_decompress(raw.data(), &length, stored.data(), stored_size) == 0;
  } else {
    ok = c.snappy_uncompress != nullptr && c.snappy_uncompress(stored.data(), stored_size, raw.data(), &length) == 0;
  }
  // Bytes the record promised but the data did not hold are damage too.
  return ok && length == raw_size;
}

}  // namespace

// Adds the message box and leaves `raw` empty on failure. RestoreMemorySlots calls Decompress
// directly instead, because it shows a message of its own.
int DecompressRecord(Engine& engine, std::span<const uint8_t> stored, uint32_t raw_size, bool zlib,
                     std::vector<uint8_t>& raw) {
  if (!Decompress(engine, stored, raw_size, zlib, raw)) {
    raw.clear();
    ShowMessageText(engine, "", zlib ? "Uncompress Error." : "Snp Uncompress Error.");
    return -1;
  }
  return 0;
}

// `offset` points at the record number in front of the header. The reader is asked only once, at
// the end, so the fields mean something only when this gives true. `record.stored` is a view into
// `image`, which must outlive it.
bool ParseSaveRecord(std::span<const uint8_t> image, size_t offset, SaveRecordView& record) {
  ByteReader reader(image);
  reader.Seek(offset);
  record.number = reader.U32();
  record.kind = reader.U8();
  reader.U8();
  record.variable = reader.U16();
  const uint32_t stored_size = reader.U32();
  record.raw_size = reader.U32();
  record.stored = reader.Bytes(stored_size);
  // The step to the next record, number included: 30 stored bytes make 4 + 12 + 30 = 46.
  record.total_bytes = 4 + kRecordHeaderBytes + stored_size;
  return reader.ok();
}

// Looks at the first eight bytes only. A pass does not mean that the offset table is there, so
// callers that need the table check the size themselves.
SaveHeaderCheck CheckSaveHeader(std::span<const uint8_t> image) {
  if (image.size() < 8 || !std::equal(std::begin(kSaveMagic), std::end(kSaveMagic), image.begin())) {
    return SaveHeaderCheck::kBadMagic;
  }
  return LoadU32Le(image.data() + 4) == kSaveFileVersion ? SaveHeaderCheck::kOk : SaveHeaderCheck::kBadVersion;
}

// Walks the records from the first to the end of the image; leftover bytes that do not form a
// whole record count as damage.
bool SaveImageIsDamaged(std::span<const uint8_t> image) {
  switch (CheckSaveHeader(image)) {
    case SaveHeaderCheck::kBadMagic: return true;
    // A file of another version is not damaged: it must not be set aside, and MergeSaveImage then
    // refuses it with the version message.
    case SaveHeaderCheck::kBadVersion: return false;
    case SaveHeaderCheck::kOk: break;
  }
  if (image.size() < kSaveRecordsStart) return true;
  SaveRecordView record;
  for (size_t at = kSaveRecordsStart; at < image.size(); at += record.total_bytes) {
    if (!ParseSaveRecord(image, at, record)) return true;
  }
  return false;
}

// Gives 0 for a number out of range, a table that is too short, an unused entry or an offset past
// the end. Callers treat them alike as "no such record".
uint32_t SaveRecordOffset(std::span<const uint8_t> image, int number) {
  if (number < 1 || number > kSaveRecordCount) return 0;
  // Numbers start at 1, so the base is 12 and not 16: record 1 has its entry at 16, record 1024 at
  // 4108.
  const size_t at = 12 + 4 * static_cast<size_t>(number);
  if (image.size() < at + 4) return 0;
  const uint32_t offset = LoadU32Le(image.data() + at);
  return offset < image.size() ? offset : 0;
}

// ---- Save images -------------------------------------------------------------------

namespace {

// A fresh image: magic, version, count 0, 1024 and an empty offset table.
std::vector<uint8_t> EmptySaveImage() {
  // The zero fill is what makes the table empty, since an entry of 0 reads as no record.
  std::vector<uint8_t> image(kSaveRecordsStart, 0);
  std::copy(std::begin(kSaveMagic), std::end(kSaveMagic), image.begin());
  StoreU32Le(image.data() + 4, kSaveFileVersion);
  StoreU32Le(image.data() + 12, kSaveRecordCount);
  return image;
}

// Appends record `number` and notes its offset; false past 32-bit offsets.
bool AppendRecord(std::vector<uint8_t>& image, int number, std::span<const uint8_t> bytes) {
  // The extra 4 is the record number written in front of `bytes`. The table entry is set before
  // anything is appended, so it points at that number, where ParseSaveRecord starts.
  if (image.size() + 4 + bytes.size() > kMaxImageBytes) return false;
  StoreU32Le(image.data() + 12 + 4 * static_cast<size_t>(number), static_cast<uint32_t>(image.size()));
  PutU32(image, static_cast<uint32_t>(number));
  image.insert(image.end(), bytes.begin(), bytes.end());
  return true;
}

void ShowBadRecordNumber(Engine& engine, uint32_t number) {
  ShowMessageF(engine, "", Utf8Box("( DNO = %d ) 不正なDNO番号を検出しました。"), static_cast<int64_t>(number));
}

}  // namespace

// Builds a slot's image from the pending records alone; what the slot held before is not merged
// in.
std::vector<uint8_t> ComposeSlotImage(const SaveDataState& saves) {
  std::vector<uint8_t> image = EmptySaveImage();
  uint32_t count = 0;
  // A slot never holds record 1024 (the slots themselves).
  for (int number = 1; number < kPackedSlotsRecord; ++number) {
    const std::vector<uint8_t>& pending = saves.pending[static_cast<size_t>(number)];
    if (pending.empty() || !AppendRecord(image, number, pending)) continue;
    ++count;
  }
  StoreU32Le(image.data() + 8, count);
  return image;
}

// Gives the complete new file: the old records with the pending ones added or put in their place.
// nullopt follows a message, and the pending records are unchanged either way.
std::optional<std::vector<uint8_t>> MergeSaveImage(Engine& engine, std::optional<std::span<const uint8_t>> old) {
  SaveDataState& saves = engine.script->saves;
  auto pending_of = [&](int number) -> std::vector<uint8_t>& { return saves.pending[static_cast<size_t>(number)]; };
  std::vector<uint8_t> image;
  uint32_t count = 0;
  std::array<bool, kSaveRecordCount + 1> written{};

  if (old) {
    if (CheckSaveHeader(*old) != SaveHeaderCheck::kOk || old->size() < kSaveRecordsStart) {
      ShowScriptError(engine,
                      CheckSaveHeader(*old) == SaveHeaderCheck::kBadVersion ? kSaveBadVersionMessage
                                                                           : kSaveBadMagicMessage,
                      StopRun::kYes);
      return std::nullopt;
    }
    // Starts from the old count, and only records new to the file raise it. Five old records with
    // 2 and 9 pending, of which only 2 is in the file, end at 6.
    count = LoadU32Le(old->data() + 8);
    bool replaces = false;
    for (int number = 1; number <= kSaveRecordCount; ++number) {
      replaces = replaces || (!pending_of(number).empty() && SaveRecordOffset(*old, number) != 0);
    }
    if (!replaces) {
      // With no number in common the old bytes and offsets stay valid, so the new records can
      // simply go behind them.
      image.assign(old->begin(), old->end());
    } else {
      // Every old record in file order is written back, a pending one in
      // place of the old record of its number.
      image = EmptySaveImage();
      // Only the header is carried over. A replacement can differ in length and shift the records
      // after it, so AppendRecord fills the table anew.
      std::copy(old->begin(), old->begin() + kOffsetTableAt, image.begin());
      SaveRecordView record;
      for (size_t at = kSaveRecordsStart; at < old->size(); at += record.total_bytes) {
        if (!ParseSaveRecord(*old, at, record)) {
          ShowScriptError(engine, kSaveBadMagicMessage, StopRun::kYes);
          return std::nullopt;
        }
        if (record.number < 1 || record.number > kSaveRecordCount) {
          ShowBadRecordNumber(engine, record.number);
          return std::nullopt;
        }
        const int number = static_cast<int>(record.number);
        const bool replaced = !pending_of(number).empty();
        // The old record is taken without its number, because AppendRecord writes that again.
        const std::span<const uint8_t> bytes =
            replaced ? std::span<const uint8_t>(pending_of(number)) : old->subspan(at + 4, record.total_bytes - 4);
        if (!AppendRecord(image, number, bytes)) {
          ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
          return std::nullopt;
        }
        // Marks pending records already placed, so that the loop below does not append them a
        // second time.
        written[static_cast<size_t>(number)] = written[static_cast<size_t>(number)] || replaced;
      }
    }
  } else {
    image = EmptySaveImage();
  }
  for (int number = 1; number <= kSaveRecordCount; ++number) {
    if (pending_of(number).empty() || written[static_cast<size_t>(number)]) continue;
    if (!AppendRecord(image, number, pending_of(number))) {
      ShowScriptError(engine, kInternalErrorMessage, StopRun::kYes);
      return std::nullopt;
    }
    ++count;
  }
  StoreU32Le(image.data() + 8, count);
  StoreU32Le(image.data() + 12, kSaveRecordCount);
  return image;
}

// Puts the slots into the pending record kPackedSlotsRecord, replacing one already there; a later
// SAVE to a file writes it. Each slot is its length, its compressed length and its zlib bytes. 500
// empty slots give 12 + 4000 bytes. The kind in the header is not what marks this record: LOAD
// knows it by its number.
int PackMemorySlots(Engine& engine) {
  SaveDataState& saves = engine.script->saves;
  const companion::ZlibCompressFn compress = engine.core.companions.zlib_compress;
  std::vector<uint8_t> record;
  PutRecordHeader(record, SaveRecordKind::kVariable, 0, 0, 0);
  uint64_t raw_total = 0, slot_total = 0;
  for (const MemorySaveSlot& slot : saves.slots) {
    const size_t header = record.size();
    PutU32(record, static_cast<uint32_t>(slot.data.size()));
    PutU32(record, 0);
    raw_total += 8 + slot.data.size();
    slot_total += slot.data.size();
    // Slots a load would refuse are not written.
    if (slot_total > kMaxMemorySlotsBytes) {
      ShowBox(engine, "圧縮エラー.");
      return -1;
    }
    // An empty slot is just its two zero lengths; the reading side takes no bytes for it.
    if (slot.data.empty()) continue;
    // zlib's own bound: a fixed 1.2 times the length is too little for
    // small slots.
    uint32_t length = companion::ZlibCompressBound(static_cast<uint32_t>(slot.data.size()));
    record.resize(header + 8 + length);
    if (compress == nullptr ||
        compress(record.data() + header + 8, &length, slot.data.data(), static_cast<uint32_t>(slot.data.size()), 1) !=
            0) {
      ShowBox(engine, "圧縮エラー.");
      return -1;
    }
    record.resize(header + 8 + length);
    PatchU32(record, header + 4, length);
  }
  if (record.size() > kMaxImageBytes || raw_total > kMaxImageBytes) {
    ShowBox(engine, "圧縮エラー.");
    return -1;
  }
  PatchU32(record, 4, static_cast<uint32_t>(record.size() - kRecordHeaderBytes));
  PatchU32(record, 8, static_cast<uint32_t>(raw_total));
  saves.pending[kPackedSlotsRecord] = std::move(record);
  return 0;
}

namespace {

// Whether record 1024's slot sizes are whole and together within the cap,
// before anything is inflated.
bool MemorySlotSizesFit(std::span<const uint8_t> record) {
  // Steps over the lengths exactly as RestoreMemorySlots does. Both must ignore the stored length
  // of an empty slot, or they would disagree on where the next slot begins.
  ByteReader reader(record);
  reader.Skip(kRecordHeaderBytes);
  uint64_t total = 0;
  for (int slot = 0; slot < kMemorySlotCount; ++slot) {
    const uint32_t length = reader.U32();
    const uint32_t stored_length = reader.U32();
    reader.Bytes(length > 0 ? stored_length : 0);
    total += length;
    if (!reader.ok() || total > kMaxMemorySlotsBytes) return false;
  }
  return true;
}

}  // namespace

// `record` starts at the record header, after the number. Bad sizes are found before any slot
// changes, but compressed data that fails later leaves the earlier slots already replaced.
int RestoreMemorySlots(Engine& engine, std::span<const uint8_t> record) {
  SaveDataState& saves = engine.script->saves;
  if (!MemorySlotSizesFit(record)) {
    ShowMessageText(engine, "", "Load Error.");
    return -1;
  }
  ByteReader reader(record);
  reader.Skip(kRecordHeaderBytes);
  for (MemorySaveSlot& slot : saves.slots) {
    const uint32_t length = reader.U32();
    const uint32_t stored_length = reader.U32();
    const std::span<const uint8_t> stored = reader.Bytes(length > 0 ? stored_length : 0);
    // Unpacked into a buffer of its own, so a slot keeps its old bytes unless its new ones came
    // out whole.
    std::vector<uint8_t> data;
    if (!reader.ok() || (length > 0 && !Decompress(engine, stored, length, true, data))) {
      ShowMessageText(engine, "", "Load Error.");
      return -1;
    }
    slot.data = std::move(data);
    // The old position belonged to the bytes just replaced.
    slot.read_position = 0;
  }
  return 0;
}

// A negative number empties every pending record, and one above kSaveRecordCount does nothing. An
// empty record is what counts as not pending.
void FreeSaveBuffers(Engine& engine, int number) {
  auto& pending = engine.script->saves.pending;
  if (number < 0) {
    for (auto& record : pending) record = {};
  } else if (number <= kSaveRecordCount) {
    pending[static_cast<size_t>(number)] = {};
  }
}

// Translates a host errno into the numbering of the `errno_texts` table. On Linux, for example,
// ENAMETOOLONG is 36, which unchanged would pick the text for a deadlock.
int SaveErrnoNumber(int host_errno) {
  // 1..34 mean the same on both sides, except the two numbers the texts
  // leave unknown; the rest is translated by name.
  if (host_errno >= 1 && host_errno <= 34) return host_errno;
  switch (host_errno) {
    case EDEADLK: return 36;
    case ENAMETOOLONG: return 38;
    case ENOLCK: return 39;
    case ENOSYS: return 40;
    case ENOTEMPTY: return 41;
    case EILSEQ: return 42;
    // These two have no number of their own in the table and borrow the nearest meaning: a used-up
    // quota reads as a full disk, a link loop as a missing file.
    case EDQUOT: return ENOSPC;
    case ELOOP: return ENOENT;
    default: return host_errno;
  }
}

std::string SaveErrnoText(const Engine& engine, int host_errno) {
  const int number = SaveErrnoNumber(host_errno);
  const auto& texts = engine.script->commands.errno_texts;
  if (number >= 0 && static_cast<size_t>(number) < texts.size()) return texts[static_cast<size_t>(number)];
  // Past the table the host's own text is used, so it is asked with the untranslated number.
  return std::strerror(host_errno);
}

}  // namespace qv
