/*
 * Runs two script commands over arguments that the handlers fetch first. The string command
 * resolves its source and destination once, then either converts, extracts or removes and returns,
 * or works through the other requested changes in a fixed order, stopping at the first failure.
 * Texts are read as copies, changed and written through the element functions, while insertion and
 * deletion edit the variable's record in place. The file command reads a whole file and feeds its
 * lines to a writer that stops at the array's first dimension.
 */
#include "script/string_commands.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/cp932_forms.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/file_locator.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "script/command_args.h"
#include "script/declare_commands.h"
#include "script/evaluator.h"
#include "script/script_state.h"
#include "script/text_lines.h"
#include "script/variable_definitions.h"
#include "script/variables.h"

namespace qv {
namespace {

// The keywords of command 102.
enum StringKeyword : int {
  kSource = 0, kDestination = 1, kRemove = 2, kExtract = 3, kFirst = 4, kCount = 5, kConvert = 6,
  kUpperAscii = 7, kUpper = 8, kLowerAscii = 9, kLower = 10, kFullWidth = 11, kHalfWidth = 12,
  kResize = 13, kInsert = 14, kDelete = 15, kReinit = 16, kFirstIntGroup = 17, kFirstRealGroup = 21,
  kFirstStringGroup = 25,
};

// The variable element an argument named.
struct Named {
  int32_t variable = 0;
  int64_t element = 0;
  VariableRecord* record = nullptr;
};
// A missing argument gives a null record, which the type and dimension tests below treat as a
// mismatch, so callers need no separate check for it.
Named NamedBy(Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr) return {};
  return {slot->variable.variable, slot->variable.element, FindVariable(engine, slot->variable.variable)};
}

bool IsString(const Named& named) { return named.record != nullptr && named.record->type == VariableType::kString; }
bool IsNumeric(const Named& named) {
  return named.record != nullptr &&
         (named.record->type == VariableType::kInt || named.record->type == VariableType::kReal);
}

std::string TextOf(Engine& engine, const Named& named) {
  const std::string* text = ReadStringElement(engine, named.variable, named.element);
  return text != nullptr ? *text : std::string();
}

[[nodiscard]] int Fail(Engine& engine, MessageNumber number) {
  ShowScriptError(engine, number, StopRun::kYes);
  return kFailed;
}

// Converts between a number and its text.
[[nodiscard]] int Convert(Engine& engine, const Named& source, const Named& target) {
  const VariableType source_type = source.record != nullptr ? source.record->type : VariableType::kNone;
  const VariableType target_type = target.record != nullptr ? target.record->type : VariableType::kNone;
  // Two numeric variables are refused even when one is integer and the other real, as are two
  // strings or two missing variables. A missing source with an existing target passes this test
  // and is refused in the kNone case.
  if ((IsNumeric(source) && IsNumeric(target)) || source_type == target_type) {
    return Fail(engine, kConvertSameTypesMessage);
  }
  // The longest text is that of the largest double under %f: a sign, 309 digits, the point, 6
  // decimals and the nul make 318 bytes.
  char text[512];
  switch (source_type) {
    case VariableType::kInt:
      std::snprintf(text, sizeof text, "%" PRId64, ReadIntElement(engine, source.variable, source.element));
      return WriteStringElement(engine, target.variable, target.element, text) == 0 ? kNextInstruction : kFailed;
    case VariableType::kReal:
      // The text has six decimals whatever the value: 1.5 becomes "1.500000".
      std::snprintf(text, sizeof text, "%f", ReadRealElement(engine, source.variable, source.element));
      return WriteStringElement(engine, target.variable, target.element, text) == 0 ? kNextInstruction : kFailed;
    case VariableType::kString: {
      NumberText number;
      int written = 0;
      // The form of the text, not the type of the target, picks the write function.
      switch (ParseNumberText(TextOf(engine, source), number)) {
        case NumberTextResult::kInteger:
          written = WriteNumberElement(engine, target.variable, target.element, number.integer);
          return written == 0 ? kNextInstruction : kFailed;
        case NumberTextResult::kReal:
          written = WriteRealElement(engine, target.variable, target.element, number.real);
          return written == 0 ? kNextInstruction : kFailed;
        case NumberTextResult::kBadHex: return kFailed;
        case NumberTextResult::kNotANumber: return Fail(engine, kNotANumberMessage);
      }
      return kFailed;
    }
    case VariableType::kNone: return Fail(engine, kConvertSameTypesMessage);
  }
  return kFailed;
}

// Byte range [start, end) of the characters to extract or remove.
struct CharacterRange {
  size_t start = 0, end = 0;
};
// Walks the text character by character and gives byte positions. For a two-byte character
// followed by "AB", first 2 and count 1 skip two bytes and give the range [2, 3). A start exactly
// at the end is accepted when the count is 0; with a count of 1 it gives 2, and one character
// further gives 1.
[[nodiscard]] int FindCharacters(std::string_view text, int64_t first, int64_t count, CharacterRange& range) {
  size_t pos = 0;
  for (int64_t skip = 1; skip < first; ++skip) {
    if (pos >= text.size()) return 1;
    pos += SjisCharLength(text, pos);
  }
  range.start = pos;
  for (int64_t taken = 0; taken < count; ++taken) {
    if (pos >= text.size()) return 2;
    pos += SjisCharLength(text, pos);
  }
  range.end = count > 0 ? pos : range.start;
  return 0;
}

// Extraction and removal: the result goes into the destination when one is
// given, else back into the source.
[[nodiscard]] int ExtractOrRemove(Engine& engine, const Named& source, const Named& target, bool extract) {
  // Whether a destination was given is asked separately from its type, so a destination that is
  // not a string fails the command and the source is not overwritten in its place.
  const bool has_target = HasArg(engine, kDestination);
  if (!IsString(source) || (has_target && !IsString(target))) return Fail(engine, kNotAStringMessage);
  std::string result;
  const std::string text = TextOf(engine, source);
  const int64_t first = ArgValue(engine, kFirst), count = ArgValue(engine, kCount);
  const int status = extract ? ExtractCharacters(text, first, count, result) : RemoveCharacters(text, first, count, result);
  if (status == 1) return Fail(engine, extract ? kExtractStartPastEndMessage : kRemoveStartPastEndMessage);
  if (status == 2) return Fail(engine, extract ? kExtractCountPastEndMessage : kRemoveCountPastEndMessage);
  const Named& into = has_target ? target : source;
  return WriteStringElement(engine, into.variable, into.element, result) == 0 ? kNextInstruction : kFailed;
}

// The source's text, changed, into the destination.
template <typename Change>
[[nodiscard]] int Transform(Engine& engine, const Named& source, const Named& target, Change change) {
  // Unlike extraction and removal, these changes need a destination; to change a text in place a
  // script names the same element twice.
  if (!HasArg(engine, kDestination) || !IsString(source) || !IsString(target)) return Fail(engine, kNotAStringMessage);
  const std::string changed = change(TextOf(engine, source));
  return WriteStringElement(engine, target.variable, target.element, changed) == 0 ? kNextInstruction : kFailed;
}

std::string UpperAscii(std::string text) {
  UpperCaseSjis(text);
  return text;
}
std::string LowerAscii(std::string text) {
  LowerCaseSjis(text);
  return text;
}

// The plain boxes of the array operations: shown without a caption, they
// fail the command without ending the run.
[[nodiscard]] int ArrayBox(Engine& engine, const char* text_utf8) {
  ShowMessageText(engine, std::nullopt, BuiltinText(text_utf8));
  return kFailed;
}

// False for a missing record too, so the array operations may dereference the record once this has
// passed.
bool OneDimensional(const Named& named) { return named.record != nullptr && named.record->dimension_count == 1; }

// Sets one element of an array to zero or an empty text.
void ClearElement(VariableRecord& record, size_t i) {
  switch (record.type) {
    case VariableType::kInt: record.ints[i] = 0; break;
    case VariableType::kReal: record.reals[i] = 0.0; break;
    case VariableType::kString: record.strings[i].clear(); break;
    case VariableType::kNone: break;
  }
}

// Moves element `from` into element `to` of an array of any type.
void MoveElement(VariableRecord& record, size_t from, size_t to) {
  switch (record.type) {
    case VariableType::kInt: record.ints[to] = record.ints[from]; break;
    case VariableType::kReal: record.reals[to] = record.reals[from]; break;
    case VariableType::kString:
      // The moved-from text is left in an unspecified state. Both callers then overwrite that
      // element or clear it.
      record.strings[to] = std::move(record.strings[from]);
      // A capacity grows with the text it receives and is not lowered: moving from capacity 64 to
      // 16 gives 64, and from 16 to 64 keeps 64.
      record.string_capacities[to] = std::max(record.string_capacities[to], record.string_capacities[from]);
      break;
    case VariableType::kNone: break;
  }
}

[[nodiscard]] int Resize(Engine& engine, const Named& source) {
  if (!OneDimensional(source)) {
    return ArrayBox(engine, "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。");
  }
  const ArgSlot* slot = FindArg(engine, kResize);
  // The argument's operator is applied to the current size, so a resize can be relative to it. The
  // slot is not tested for null, because the caller enters only when kResize was given.
  const int64_t size = ApplyAssignOp(slot->descriptor.assign_op, source.record->dims[0], slot->value);
  if (size < 1) return ArrayBox(engine, "変更後の配列サイズが不正です。");
  if (size == static_cast<int64_t>(source.record->dims[0])) return kNextInstruction;
  return ResizeArray(engine, *source.record, size);
}

[[nodiscard]] int Insert(Engine& engine, const Named& source) {
  if (!OneDimensional(source)) {
    return ArrayBox(engine, "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。");
  }
  VariableRecord& record = *source.record;
  const int64_t at = ArgValue(engine, kInsert);
  const int64_t count = static_cast<int64_t>(record.element_count);
  if (at < 0 || record.type == VariableType::kNone) return kNextInstruction;
  // The last element is lost; past the end only the last one is cleared.
  for (int64_t i = count - 1; i > at; --i) MoveElement(record, static_cast<size_t>(i - 1), static_cast<size_t>(i));
  // With 5 elements and at = 1, the loop copies 3 to 4, 2 to 3 and 1 to 2, then element 1 is
  // cleared. Going from the end down keeps an element from being overwritten before it has moved.
  // With at = 9 the loop does not run and element 4 is cleared.
  ClearElement(record, static_cast<size_t>(std::min(at, count - 1)));
  return kNextInstruction;
}

[[nodiscard]] int Delete(Engine& engine, const Named& source) {
  if (!OneDimensional(source)) {
    return ArrayBox(engine, "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。");
  }
  VariableRecord& record = *source.record;
  const int64_t at = ArgValue(engine, kDelete);
  const int64_t count = static_cast<int64_t>(record.element_count);
  // A position past the end changes nothing here, whereas insertion clears the last element in
  // that case.
  if (at < 0 || at >= count || record.type == VariableType::kNone) return kNextInstruction;
  // Runs upwards so that each element is read before it is overwritten: with 5 elements and at =
  // 1, 2 goes to 1, 3 to 2 and 4 to 3, and the freed element 4 is cleared. The array keeps its
  // length.
  for (int64_t i = at; i + 1 < count; ++i) MoveElement(record, static_cast<size_t>(i + 1), static_cast<size_t>(i));
  ClearElement(record, static_cast<size_t>(count - 1));
  return kNextInstruction;
}

// Packs four consecutive keywords into bits 0 to 3: with first_keyword 17, giving keywords 17 and
// 19 yields binary 0101, which is 5.
uint8_t GroupMask(const Engine& engine, int first_keyword) {
  uint8_t mask = 0;
  for (int g = 0; g < 4; ++g) {
    if (HasArg(engine, first_keyword + g)) mask |= static_cast<uint8_t>(1u << g);
  }
  return mask;
}

// Stores one line of a text file into the next element while it fits.
struct LineWriter {
  Engine& engine;
  int32_t variable;
  uint64_t limit;  // the array's first dimension
  uint64_t next = 0;
  bool Store(std::string_view text) {
    // False tells the splitter's callback that the array is full; the element index does not
    // advance then.
    if (next >= limit) return false;
    WriteStringElement(engine, variable, static_cast<int64_t>(next++), text);
    return true;
  }
};

}  // namespace

int CmdStringArray(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandStringArray) != 0) return kFailed;
  return RunStringArrayCommand(engine);
}

int CmdReadTextLines(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandReadTextLines) != 0) return kFailed;
  return RunReadTextLinesCommand(engine);
}

void InstallStringCommands(CommandHandlerTable& handlers) {
  handlers[kCommandStringArray] = CmdStringArray;
  handlers[kCommandReadTextLines] = CmdReadTextLines;
}

// On a non-zero status `out` is left untouched.
int ExtractCharacters(std::string_view text, int64_t first, int64_t count, std::string& out) {
  CharacterRange range;
  if (const int status = FindCharacters(text, first, count, range); status != 0) return status;
  out.assign(text.substr(range.start, range.end - range.start));
  return 0;
}

// `text` must not view the storage of `out`, which is overwritten before the tail is read.
// Removing 3 characters from the second of "ABCDE" joins "A" and "E".
int RemoveCharacters(std::string_view text, int64_t first, int64_t count, std::string& out) {
  CharacterRange range;
  if (const int status = FindCharacters(text, first, count, range); status != 0) return status;
  out.assign(text.substr(0, range.start));
  out.append(text.substr(range.end));
  return 0;
}

int RunStringArrayCommand(Engine& engine) {
  const Named source = NamedBy(engine, kSource);
  const Named target = NamedBy(engine, kDestination);
  // Conversion wins over extraction, and extraction over removal; each returns at once, so other
  // keywords given with them have no effect.
  if (HasArg(engine, kConvert)) return Convert(engine, source, target);
  if (HasArg(engine, kExtract)) return ExtractOrRemove(engine, source, target, true);
  if (HasArg(engine, kRemove)) return ExtractOrRemove(engine, source, target, false);

  const struct {
    int keyword;
    std::string (*change)(std::string);
  } transforms[] = {
      {kFullWidth, [](std::string t) { return ToFullWidthCp932(t); }},
      {kHalfWidth, [](std::string t) { return ToHalfWidthCp932(t); }},
      {kUpperAscii, UpperAscii},
      {kUpper, [](std::string t) { return UpperCaseCp932(t); }},
      {kLowerAscii, LowerAscii},
      {kLower, [](std::string t) { return LowerCaseCp932(t); }},
  };
  // Each change reads the source afresh and writes the destination. When both name the same
  // element the changes build on one another in table order; with different elements the last one
  // requested replaces the earlier results.
  for (const auto& transform : transforms) {
    if (HasArg(engine, transform.keyword) && Transform(engine, source, target, transform.change) != 0) {
      return kFailed;
    }
  }
  // Insertion and deletion read the element count when they run, so they work on the array as the
  // resize left it.
  if (HasArg(engine, kResize) && Resize(engine, source) != 0) return kFailed;
  if (HasArg(engine, kInsert) && Insert(engine, source) != 0) return kFailed;
  if (HasArg(engine, kDelete) && Delete(engine, source) != 0) return kFailed;
  if (HasArg(engine, kReinit)) {
    if (ReinitVariableGroups(engine, -1, GroupMask(engine, kFirstIntGroup), GroupMask(engine, kFirstRealGroup),
                             GroupMask(engine, kFirstStringGroup)) != 0) {
      return kFailed;
    }
  }
  return kNextInstruction;
}

int RunReadTextLinesCommand(Engine& engine) {
  if (HasArg(engine, 0)) {
    std::string name(ArgText(engine, 0));
    // Case and slashes are changed by character, since the second byte of a Shift-JIS character
    // can have the value of an ASCII letter.
    LowerCaseSjis(name);
    ReplaceSjisChar(name, '/', '\\');
    FileLocation location;
    if (ReadWholeFile(engine, location, name, true, true) != 0) return kFailed;

    const ArgSlot* array = FindArg(engine, 1);
    const VariableRecord* record = array != nullptr ? FindVariable(engine, array->variable.variable) : nullptr;
    // A missing array gives a limit of 0, so nothing is stored, but the file has been read by then
    // and a failed read still fails the command.
    LineWriter lines{engine, array != nullptr ? array->variable.variable : 0,
                     record != nullptr && record->dimension_count >= 1 ? record->dims[0] : 0};
    const std::string_view text(reinterpret_cast<const char*>(location.data.data()), location.data.size());
    SplitTextLines(text, [&](std::string_view body, std::string_view end) {
      // A body longer than an element keeps is cut before its end.
      if (body.size() > kMaxStringElementBytes) return lines.Store(body);
      std::string line(body);
      line += end;
      return lines.Store(line);
    });
    // An empty line after the last one, then an empty text as the end mark.
    lines.Store("");
    // Both marks are dropped when there is no room: an array of 3 that took two lines gets the
    // empty line but no end mark.
    lines.Store("");
  }
  // Keyword 2 with 1 empties the message text and its classes.
  if (ArgValue(engine, 2) == 1) {
    TextStyle& message = engine.script->text_style;
    message.reset = 1;
    ResetTextBuffers(message);
  }
  return kNextInstruction;
}

}  // namespace qv
