/*
 * Parses the text of a registry export into a list of ImportStep records without touching the
 * store. ParseRegistryExport converts UTF-16 input to CP932 and hands the text to ExportParser,
 * whose Run walks the lines and sends each to KeyLine or ValueLine. A key line sets the current
 * root and key, which the value lines after it copy into their steps, so the order of lines
 * matters. The first bad line ends the parse with its number and a reason, but steps found before
 * it stay in the caller's vector and must be dropped there.
 */
#include "shell/registry/registry_import.h"

#include <cstdint>

#include "base/sjis.h"
#include "base/text_encoding.h"

namespace qv::registry {
namespace {

// Space and tab are never trail bytes in CP932, so trimming byte by byte cannot cut a two-byte
// character.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The value 0 to 15, or -1 for any other character; callers test for the negative before they
// compute with it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Splits the text into lines at CR LF, a lone CR or LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The lines are views into `text`, which has to outlive them. Empty lines are kept so that an
  // index plus 1 is the line number, but a line end at the very end of the text adds no further
  // line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\r' && text[pos] != '\n') continue;
    lines.push_back(text.substr(start, pos - start));
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    start = pos + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Good for one parse: the current key and line number are not reset. It owns neither the steps nor
// the result, and its lines point into the caller's text.
class ExportParser {
 public:
  ExportParser(std::string_view text, std::vector<ImportStep>* steps, ImportResult* result)
      : lines_(SplitLines(text)), steps_(steps), result_(result) {}

  bool Run() {
    size_t index = 0;
    // The header line is optional: without one, the first line is read like the others.
    if (!lines_.empty()) {
      const std::string_view first = Trim(lines_[0]);
      if (first == "REGEDIT4" || first == "Windows Registry Editor Version 5.00") index = 1;
    }
    for (; index < lines_.size(); ++index) {
      // Set before continuation lines are joined, so an error in a long hexadecimal list names the
      // line where the value starts.
      line_number_ = index + 1;
      const std::string_view line = Trim(lines_[index]);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        if (!KeyLine(line)) return false;
        continue;
      }
      std::string joined(line);
      // Hexadecimal lists go on over lines that end with "\". Each line
      // starts on a character, so only the newest one needs looking at.
      std::string_view last = line;
      // Lines `"a"=hex:01,\` and `  02` are joined to `"a"=hex:01,02`. On the last line of the
      // text there is nothing to join, so the "\" stays and is parsed with the value.
      while (SjisEndsWithChar(last, '\\') && index + 1 < lines_.size()) {
        joined.pop_back();
        last = Trim(lines_[++index]);
        joined += last;
      }
      if (!ValueLine(joined)) return false;
    }
    return true;
  }

 private:
  // Returns false so that a caller can report and leave in one statement.
  bool Fail(std::string why) {
    result_->bad_line = line_number_;
    result_->error = "line " + std::to_string(line_number_) + ": " + std::move(why);
    return false;
  }

  bool KeyLine(std::string_view line) {
    // At least 3 characters means at least one between the brackets, so path.front() below has
    // something to read.
    if (line.back() != ']' || line.size() < 3) return Fail("a key line must be [ROOT\\PATH]");
    std::string_view path = line.substr(1, line.size() - 2);
    bool remove = false;
    if (path.front() == '-') {
      remove = true;
      path.remove_prefix(1);
    }
    RegistryRoot root{};
    std::string_view sub_key;
    // SplitRootPrefix wants a "\" after the root name, so a bare [HKEY_CURRENT_USER] is matched by
    // the loop instead. The loop ends at the first number for which RootName has no name.
    bool found = SplitRootPrefix(path, &root, &sub_key);
    for (size_t i = 0; !found && !RootName(static_cast<RegistryRoot>(i)).empty(); ++i) {
      if (path == RootName(static_cast<RegistryRoot>(i))) {
        root = static_cast<RegistryRoot>(i);
        sub_key = {};
        found = true;
      }
    }
    if (!found) return Fail("the key does not start with a root such as HKEY_CURRENT_USER");
    std::optional<KeyPath> key = NormalizeKeyPath(sub_key);
    // NormalizeKeyPath cuts the path at a NUL and accepts what comes before it, so a NUL has to be
    // refused separately here.
    if (!key || sub_key.find('\0') != std::string_view::npos) return Fail("the key path is not a valid path");
    if (remove && key->folded.empty()) return Fail("a root cannot be deleted");
    ImportStep step;
    step.kind = remove ? ImportStep::Kind::kDeleteTree : ImportStep::Kind::kMakeKey;
    step.root = root;
    step.key = *key;
    step.line = line_number_;
    steps_->push_back(step);
    // Values after a deleted key have nowhere to go.
    has_key_ = !remove;
    root_ = root;
    key_ = std::move(*key);
    return true;
  }

  // A quoted text with \\ and \" escapes; `*rest` is what follows it.
  bool QuotedText(std::string_view text, std::string* out, std::string_view* rest) {
    // The text is appended to `*out`, so the caller passes an empty string; after false it may
    // hold a part. Characters are taken whole, because a CP932 trail byte can have the value of
    // "\" and must not start an escape.
    if (text.empty() || text.front() != '"') return false;
    for (size_t pos = 1; pos < text.size();) {
      const size_t length = SjisCharLength(text, pos);
      const char c = text[pos];
      if (length == 1 && c == '"') {
        *rest = text.substr(pos + 1);
        return true;
      }
      if (length == 1 && c == '\\') {
        if (pos + 1 >= text.size()) return false;
        const char escaped = text[pos + 1];
        if (escaped != '\\' && escaped != '"') return false;
        *out += escaped;
        pos += 2;
        continue;
      }
      if (length == 1 && c == '\0') return false;
      out->append(text.substr(pos, length));
      pos += length;
    }
    return false;
  }

  // Blanks are allowed around each byte, and an empty list is a value of zero bytes. "01,ff" gives
  // two bytes; "01," fails because a comma must be followed by another byte, and "1,ff" fails
  // because a byte needs two digits.
  bool HexList(std::string_view text, std::string* out) {
    text = Trim(text);
    if (text.empty()) return true;
    for (;;) {
      text = Trim(text);
      if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return false;
      // Tested before each byte is added, so the data can reach kMaxValueDataBytes but not pass
      // it.
      if (out->size() >= kMaxValueDataBytes) return false;
      *out += static_cast<char>(HexDigit(text[0]) * 16 + HexDigit(text[1]));
      text = Trim(text.substr(2));
      if (text.empty()) return true;
      if (text.front() != ',') return false;
      text.remove_prefix(1);
    }
  }

  bool ValueLine(std::string_view line) {
    if (!has_key_) return Fail("a value comes before any key");
    ImportStep step;
    step.root = root_;
    step.key = key_;
    step.line = line_number_;
    std::string_view rest;
    // "@" leaves step.name empty, which is the name of the key's default value.
    if (line.front() == '@') {
      rest = line.substr(1);
    } else if (!QuotedText(line, &step.name, &rest)) {
      return Fail("a value line must start with \"NAME\" or @");
    }
    if (step.name.size() > kMaxValueNameBytes) return Fail("the value name is longer than 16383 bytes");
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return Fail("\"=\" is missing after the value name");
    rest = Trim(rest.substr(1));
    if (!ValueData(rest, &step)) return false;
    // Counted only once the data has parsed; a deletion with "-" counts as well as a setting.
    ++result_->values;
    steps_->push_back(std::move(step));
    return true;
  }

  bool ValueData(std::string_view data, ImportStep* step) {
    if (data == "-") {
      step->kind = ImportStep::Kind::kDeleteValue;
      return true;
    }
    step->kind = ImportStep::Kind::kSetValue;
    RegistryValue& value = step->value;
    if (!data.empty() && data.front() == '"') {
      std::string_view after;
      if (!QuotedText(data, &value.data, &after) || !Trim(after).empty()) return Fail("a text value is not closed");
      // The closing NUL added below counts toward the limit, so the longest text is one byte
      // shorter than kMaxValueDataBytes.
      if (value.data.size() >= kMaxValueDataBytes) return Fail("the value is larger than 1 MiB");
      value.data += '\0';
      value.type = ValueType::kString;
      return true;
    }
    if (StartsWith(data, "dword:")) {
      const std::string_view digits = data.substr(6);
      if (digits.empty() || digits.size() > 8) return Fail("a dword needs 1 to 8 hexadecimal digits");
      uint32_t number = 0;
      for (char c : digits) {
        if (HexDigit(c) < 0) return Fail("a dword needs 1 to 8 hexadecimal digits");
        number = number * 16 + static_cast<uint32_t>(HexDigit(c));
      }
      // Stored with the lowest byte first: dword:1a2b becomes 2B 1A 00 00.
      for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
      value.type = ValueType::kDword;
      return true;
    }
    uint64_t type = static_cast<uint64_t>(ValueType::kBinary);
    // "hex(" is tested before "hex", which would match it too. For `hex(2):41,00` the bracket is
    // at 5, the digits are "2" and the data goes on as ":41,00".
    if (StartsWith(data, "hex(")) {
      const size_t close = data.find(')');
      const std::string_view digits = close == std::string_view::npos ? std::string_view() : data.substr(4, close - 4);
      if (digits.empty() || digits.size() > 8) return Fail("hex(N) needs a type of 1 to 8 hexadecimal digits");
      type = 0;
      for (char c : digits) {
        if (HexDigit(c) < 0) return Fail("hex(N) needs a type of 1 to 8 hexadecimal digits");
        type = type * 16 + static_cast<uint64_t>(HexDigit(c));
      }
      data = data.substr(close + 1);
    } else if (StartsWith(data, "hex")) {
      data = data.substr(3);
    } else {
      return Fail("a value is \"text\", dword:, hex: or hex(N):, or - to delete it");
    }
    if (data.empty() || data.front() != ':') return Fail("\":\" is missing after hex");
    if (!HexList(data.substr(1), &value.data)) return Fail("a hexadecimal list is bytes such as 01,ff separated by commas");
    // The type is kept as the number given, whether or not ValueType has a name for it.
    value.type = static_cast<ValueType>(type);
    return true;
  }

  std::vector<std::string_view> lines_;
  std::vector<ImportStep>* steps_;
  ImportResult* result_;
  size_t line_number_ = 0;
  // False before the first key line and after a deleted key; ValueLine refuses a value in both
  // cases.
  bool has_key_ = false;
  RegistryRoot root_ = RegistryRoot::kCurrentUser;
  KeyPath key_;
};

}  // namespace

bool ParseRegistryExport(std::string_view text, std::vector<ImportStep>* steps, ImportResult* result) {
  // Registry Editor writes its exports in UTF-16 with a byte-order mark.
  constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
  // Declared out here because `text` and the parser's lines point into it until Run returns.
  std::string converted;
  if (text.substr(0, kUtf16LeMark.size()) == kUtf16LeMark) {
    std::optional<std::string> cp932 = Utf16LeToCp932(text.substr(kUtf16LeMark.size()));
    if (!cp932) {
      result->error = "the UTF-16 text is damaged or holds a character that code page 932 lacks";
      return false;
    }
    converted = std::move(*cp932);
    text = converted;
  }
  return ExportParser(text, steps, result).Run();
}

}  // namespace qv::registry
