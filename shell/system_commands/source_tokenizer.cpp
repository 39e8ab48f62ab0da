#include "shell/system_commands/source_tokenizer.h"

#include "base/sjis.h"

namespace qv {
namespace {

constexpr char kCarriageReturn = '\r';

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Bytes that begin a word (a lead byte begins one too).
bool StartsWord(uint8_t b) { return IsDigit(b) || IsLetter(b) || b == '-' || b == '_' || b == '.'; }
// Bytes that go on with a word: no minus sign, but slashes.
bool ContinuesWord(uint8_t b) { return IsDigit(b) || IsLetter(b) || b == '.' || b == '/' || b == '_'; }

int PunctuationCode(uint8_t b) {
  switch (b) {
    case '\\': return kTokenBackslash;
    case '(': return kTokenOpenParen;
    case ')': return kTokenCloseParen;
    case ',': return kTokenComma;
    case '@': return kTokenAt;
    case '$': return kTokenDollar;
    default: return -1;
  }
}

// The two-byte operators.
int OperatorCode(uint8_t b, uint8_t next) {
  if (b == '+' && next == '+') return kTokenIncrement;
  if (b == '+' && next == '=') return kTokenAddAssign;
  if (b == '*' && next == '=') return kTokenMultiplyAssign;
  if (b == '/' && next == '=') return kTokenDivideAssign;
  return -1;
}

class LineScanner {
 public:
  LineScanner(std::string_view line, int64_t comment_state) : line_(line.substr(0, line.find('\0'))) {
    result_.comment_state = comment_state;
    in_comment_ = comment_state != 0;
  }

  SourceTokens Scan() {
    while (pos_ < line_.size()) {
      if (in_comment_) {
        InComment();
      } else if (in_word_) {
        InWord();
      } else if (in_string_) {
        InString();
      } else if (!AtStart()) {
        return std::move(result_);  // a line comment ends the line
      }
    }
    // A word or string still open at the end is dropped.
    return std::move(result_);
  }

 private:
  uint8_t At(size_t pos) const { return pos < line_.size() ? static_cast<uint8_t>(line_[pos]) : 0; }

  // A double-byte character, or one byte for a lead byte that ends the line.
  size_t CharLength() const { return SjisCharLength(line_, pos_); }

  void Emit(int code, std::string text) {
    result_.writes.push_back({result_.count, std::move(text), code});
    ++result_.count;
  }

  // False when a line comment ended the scan.
  bool AtStart() {
    const uint8_t b = At(pos_);
    const uint8_t next = At(pos_ + 1);
    if (StartsWord(b) || IsSjisLeadByte(b)) {
      const size_t length = CharLength();
      word_.assign(line_.substr(pos_, length));
      pos_ += length;
      in_word_ = true;
    } else if (b == '"') {
      text_start_ = pos_++;
      in_string_ = true;
    } else if (b == ' ' || b == '\t' || b == ';') {
      ++pos_;
    } else if (b == '/' && next == '/') {
      Emit(kTokenLineEnd, std::string(1, kCarriageReturn));
      result_.comment_state = 0;
      return false;
    } else if (b == '/' && next == '*') {
      // Only the slash is stepped over: its star may also begin "*/".
      in_comment_ = true;
      result_.comment_state = 1;
      text_start_ = pos_++;
    } else if (const int punctuation = PunctuationCode(b); punctuation >= 0) {
      Emit(punctuation, std::string(1, static_cast<char>(b)));
      ++pos_;
    } else if (b == '#') {
      Emit(kTokenHash, "#");
      pos_ += next == '=' ? 2 : 1;
    } else if (const int operation = OperatorCode(b, next); operation >= 0) {
      Emit(operation, std::string(line_.substr(pos_, 2)));
      pos_ += 2;
    } else {
      Emit(kTokenOtherByte, std::string(1, static_cast<char>(b)));
      ++pos_;
    }
    return true;
  }

  void InWord() {
    const uint8_t b = At(pos_);
    if (ContinuesWord(b) || IsSjisLeadByte(b)) {
      const size_t length = CharLength();
      word_.append(line_.substr(pos_, length));
      pos_ += length;
      return;
    }
    // The byte that ended the word is looked at again from the start state.
    Emit(kTokenWord, std::move(word_));
    word_.clear();
    in_word_ = false;
  }

  void InString() {
    const uint8_t b = At(pos_++);
    if (b != '"' && b != kCarriageReturn) return;
    Emit(kTokenString, std::string(line_.substr(text_start_, pos_ - text_start_)));
    in_string_ = false;
  }

  void InComment() {
    const uint8_t b = At(pos_);
    if (b == '*' && At(pos_ + 1) == '/') {
      pos_ += 2;
      // Written where the next token goes, without a code or a count.
      result_.writes.push_back({result_.count, std::string(line_.substr(text_start_, pos_ - text_start_)), {}});
      in_comment_ = false;
      result_.comment_state = 0;
      return;
    }
    if (b == kCarriageReturn) Emit(kTokenLineEnd, std::string(1, kCarriageReturn));
    ++pos_;
  }

  std::string_view line_;
  size_t pos_ = 0;
  SourceTokens result_;
  bool in_comment_ = false;
  bool in_word_ = false;
  bool in_string_ = false;
  size_t text_start_ = 0;  // of the open string or comment (0 for a comment begun on an earlier line)
  std::string word_;
};

}  // namespace

SourceTokens TokenizeSourceLine(std::string_view line, int64_t comment_state) {
  return LineScanner(line, comment_state).Scan();
}

}  // namespace qv
