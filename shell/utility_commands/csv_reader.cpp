#include "shell/utility_commands/csv_reader.h"

#include "base/sjis.h"

namespace qv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes of the line end at `pos` (CR LF 2, a lone CR or LF 1), else 0.
size_t LineEndLength(std::string_view text, size_t pos) {
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Bytes of the character at `pos`: a lead byte takes its trail byte only
// when the trail byte lies inside the file (`file_end`), never the line
// break the reader appends and never past the end.
size_t CharacterLength(std::string_view text, size_t pos, size_t file_end) {
  return IsSjisLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < file_end ? 2 : 1;
}

// The two kinds of quotes; a comma inside either does not end a field.
struct Quotes {
  bool double_quoted = false;
  bool apostrophed = false;  // goes on over line ends
  // Toggles the kind `c` opens or closes; false when `c` is no quote.
  bool Toggle(char c) {
    if (c == '"') double_quoted = !double_quoted;
    if (c == '\'') apostrophed = !apostrophed;
    return c == '"' || c == '\'';
  }
  bool open() const { return double_quoted || apostrophed; }
};

std::string_view BoundedField(std::string_view field) {
  return field.substr(0, SjisCutLength(field, kMaxCsvFieldBytes));
}

}  // namespace

void ReadCsvFields(std::string_view file, const std::function<bool(std::string_view field)>& store) {
  std::string text(file);
  text += "\r\n";
  const std::string_view all = text;
  size_t pos = 0;
  size_t start = 0;  // the field's first byte
  Quotes quotes;
  bool content = false;     // a non-blank character in this field
  bool comma_ended = false; // a comma ended a field on this line
  bool empty_line = true;   // only blanks and quote characters on this line so far

  // Commas outside quotes end fields (one after another, empty ones).
  const auto end_fields_at_commas = [&]() {
    while (pos < all.size() && all[pos] == ',' && !quotes.open()) {
      if (!store(BoundedField(all.substr(start, pos - start)))) return false;
      start = ++pos;
      comma_ended = true;
      content = false;
      empty_line = false;
    }
    return true;
  };

  if (!end_fields_at_commas()) return;
  while (pos < all.size()) {
    const char c = all[pos];
    if (const size_t line_end = LineEndLength(all, pos)) {
      if (comma_ended && !store(BoundedField(all.substr(start, pos - start)))) return;
      if (empty_line && !store({})) return;
      pos += line_end;
      start = pos;
      quotes.double_quoted = false;
      content = false;
      comma_ended = false;
      empty_line = true;
    } else if (quotes.Toggle(c)) {
      ++pos;
    } else if (IsBlank(c) && !content) {
      start = ++pos;
    } else {
      pos += CharacterLength(all, pos, file.size());
      content = true;
      empty_line = false;
    }
    if (!end_fields_at_commas()) return;
  }
}

int64_t CountCsvFields(std::string_view file) {
  int64_t count = 0;
  size_t pos = 0;
  Quotes quotes;
  bool empty_line = true;
  const auto count_commas = [&]() {
    while (pos < file.size() && file[pos] == ',' && !quotes.open()) {
      ++count;
      ++pos;
      empty_line = false;
    }
  };

  count_commas();
  while (pos < file.size()) {
    const char c = file[pos];
    if (const size_t line_end = LineEndLength(file, pos)) {
      if (!empty_line) ++count;
      pos += line_end;
      quotes.double_quoted = false;
      empty_line = true;
    } else if (quotes.Toggle(c)) {
      ++pos;
    } else if (IsBlank(c) && empty_line) {
      ++pos;
    } else {
      pos += CharacterLength(file, pos, file.size());
      empty_line = false;
    }
    count_commas();
  }
  return count;
}

}  // namespace qv
