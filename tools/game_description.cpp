/*
 * Turns the line-based text of a game description into a GameData. ParseGameDescription feeds
 * numbered lines to one DescriptionReader, which first tries each as a project setting, then as
 * the start of a script, then as a statement of the latest script. Most lines pass through a
 * Tokenizer and a Parser that builds Expr values, while paths and label names are cut off as plain
 * words first. The reader collects files, packs, variables and script builders as it goes, so a
 * variable must be declared before a line uses its name, and a file given before it is packed.
 * Finish then writes the packs, builds the scripts and hands over the result. Bad input ends the
 * whole parse with a DescriptionError that carries a line number.
 */
#include "tools/game_description.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>

#include "base/text_encoding.h"
#include "tools/command_numbers.h"
#include "tools/engine_messages.h"
#include "tools/generated_images.h"
#include "tools/generated_movie.h"
#include "tools/generated_sounds.h"
#include "tools/ogv_writer.h"
#include "tools/pack_writer.h"

#include "tools/jpeg_sequence_writer.h"

namespace qv::tools {
namespace {

// kEnd is both the default type of a Token and the sentinel that closes every token list.
enum class Tok { kEnd, kIdent, kInt, kReal, kString, kVar, kOp };

// One lexical unit. Its type tells which value field counts; the others keep their empty or zero
// defaults.
struct Token {
  Tok type = Tok::kEnd;
  std::string text;  // identifier, variable name, operator, or CP932 string
  // Signed 64-bit even for hexadecimal input, so 0xFFFFFFFFFFFFFFFF is held as -1.
  int64_t int_value = 0;
  double real_value = 0;
};

// What an expression needs to know of a declared variable: its number for the compiled reference
// and its type for the kind of the resulting Expr.
struct Variable {
  uint16_t number;
  VariableType type;
};

// Order matters, since the first match wins: a longer operator must stand before its own prefix.
// With "<" ahead of "<=", the text "<=" would split into "<" and "=".
constexpr const char* kOperators[] = {"||", "&&", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=",
                                      "|=", "^=", "|",  "^",  "&",  "<",  ">",  "+",  "-",  "*",  "/",  "%",
                                      "(",  ")",  "[",  "]",  ",",  "="};

// Bytes from 0x80 up count as letters, so names may hold any non-ASCII UTF-8 character. A dot or a
// digit is accepted only after the first byte, which keeps names apart from numbers. The cast to
// unsigned char is required because isalpha and isdigit are undefined for negative values.
bool IsIdentByte(char c, bool first) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalpha(u) || c == '_' || u >= 0x80 || (!first && (std::isdigit(u) || c == '.'));
}

// Splits one line into tokens. It holds only a view of the text, which must outlive it, but the
// tokens own copies of their strings and may be kept longer.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, int line) : text_(text), line_(line) {}

  // Appends one kEnd token whatever the line held, so the list is never empty and the parser can
  // look at its current token without a bounds check.
  std::vector<Token> Run() {
    std::vector<Token> tokens;
    while (true) {
      while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      // A '#' between tokens starts a comment. One inside quotes never gets here, because Next
      // consumes the whole string at once.
      if (pos_ >= text_.size() || text_[pos_] == '#') break;
      tokens.push_back(Next());
    }
    tokens.push_back(Token{});
    return tokens;
  }

 private:
  Token Next() {
    char c = text_[pos_];
    Token t;
    if (std::isdigit(static_cast<unsigned char>(c))) return Number();
    if (c == '"') {
      t.type = Tok::kString;
      // Escapes are resolved on the UTF-8 text before the conversion. The second byte of a CP932
      // character can be 0x5C, the code of the backslash, and would be taken for an escape if the
      // order were reversed.
      t.text = ToCp932(QuotedText(), line_);
      return t;
    }
    if (c == '$') {
      ++pos_;
      t.type = Tok::kVar;
      t.text = Word();
      if (t.text.empty()) throw DescriptionError(line_, "variable name expected after $");
      return t;
    }
    if (IsIdentByte(c, true)) {
      t.type = Tok::kIdent;
      t.text = Word();
      return t;
    }
    // Takes the first operator that matches at this position; the order of kOperators makes that
    // the longest one.
    for (const char* op : kOperators) {
      std::string_view o(op);
      if (text_.substr(pos_, o.size()) == o) {
        pos_ += o.size();
        t.type = Tok::kOp;
        t.text = o;
        return t;
      }
    }
    throw DescriptionError(line_, std::string("unexpected character '") + c + "'");
  }

  // A name, or the digits of a variable number after "$".
  std::string Word() {
    // Tries a name first and falls back to digits only when no name byte was found. "$12" gives
    // "12", "$hp2" gives "hp2", and a "$" before a space gives an empty word, which Next reports.
    size_t start = pos_;
    while (pos_ < text_.size() && IsIdentByte(text_[pos_], pos_ == start)) ++pos_;
    if (pos_ == start) {
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Reads an unsigned literal. A sign is a separate operator token, which Unary or SignedNumber
  // applies later.
  Token Number() {
    size_t start = pos_;
    if (text_.substr(pos_, 2) == "0x") {
      pos_ += 2;
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      std::string digits(text_.substr(start + 2, pos_ - start - 2));
      // Sixteen hexadecimal digits fill 64 bits exactly, so this length check also rules out
      // overflow in strtoull.
      if (digits.empty() || digits.size() > 16) throw DescriptionError(line_, "bad hexadecimal number");
      Token t;
      t.type = Tok::kInt;
      t.int_value = static_cast<int64_t>(std::strtoull(digits.c_str(), nullptr, 16));
      return t;
    }
    bool real = false;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
      // One dot anywhere makes the literal real: "2" is an integer and "2." is the real number
      // 2.0.
      real |= text_[pos_] == '.';
      ++pos_;
    }
    std::string digits(text_.substr(start, pos_ - start));
    Token t;
    if (real) {
      t.type = Tok::kReal;
      t.real_value = std::strtod(digits.c_str(), nullptr);
    } else {
      // strtoll sets errno on overflow but does not clear it on success, so a value left by an
      // earlier call would be reported as a range error here.
      errno = 0;
      t.type = Tok::kInt;
      t.int_value = std::strtoll(digits.c_str(), nullptr, 10);
      if (errno == ERANGE) throw DescriptionError(line_, "integer out of range: " + digits);
    }
    return t;
  }

  std::string QuotedText() {
    std::string out;
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        char e = text_[pos_++];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        out += c;
      }
    }
    if (pos_ >= text_.size()) throw DescriptionError(line_, "unterminated string");
    ++pos_;
    return out;
  }

 public:
  // Also used by DescriptionReader for paths, script names and labels, so those fail with a line
  // number in the same way when CP932 cannot express them.
  static std::string ToCp932(const std::string& utf8, int line) {
    std::optional<std::string> cp932 = Utf8ToCp932(utf8);
    if (!cp932) throw DescriptionError(line, "text has no code page 932 form: " + utf8);
    return *cp932;
  }

 private:
  std::string_view text_;
  int line_;
  size_t pos_ = 0;
};

// Binary operators by precedence level, loosest first.
const std::vector<std::vector<std::string>> kPrecedence = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"+", "-"}, {"*", "/", "%"}};

// Combines two operands with the operators of Expr. The last return takes whatever is left as "%",
// so a new operator needs a branch here as well as its entries in kOperators and kPrecedence.
Expr ApplyBinary(const std::string& op, const Expr& a, const Expr& b) {
  if (op == "||") return a || b;
  if (op == "&&") return a && b;
  if (op == "|") return a | b;
  if (op == "^") return a ^ b;
  if (op == "&") return a & b;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  if (op == "+") return a + b;
  if (op == "-") return a - b;
  if (op == "*") return a * b;
  if (op == "/") return a / b;
  return a % b;
}

// Recursive descent over the tokens of one line. It keeps a reference to the variable table, so
// the table must outlive it; the reader makes a new parser for each line.
class Parser {
 public:
  Parser(std::vector<Token> tokens, int line, const std::map<std::string, Variable>& variables)
      : tokens_(std::move(tokens)), line_(line), variables_(variables) {}

  const Token& Peek() const { return tokens_[pos_]; }
  bool AtEnd() const { return Peek().type == Tok::kEnd; }
  bool PeekOp(std::string_view op) const { return Peek().type == Tok::kOp && Peek().text == op; }
  // At the end it returns the kEnd token without moving on, so pos_ never passes the sentinel and
  // callers may take a token first and check its type afterwards.
  Token Take() { return AtEnd() ? Peek() : tokens_[pos_++]; }
  void ExpectOp(std::string_view op) {
    if (!PeekOp(op)) Fail("expected '" + std::string(op) + "'");
    ++pos_;
  }
  std::string ExpectIdent() {
    if (Peek().type != Tok::kIdent) Fail("name expected");
    return Take().text;
  }
  // Called once a statement has all it wants. Without it, extra words at the end of a line would
  // be dropped silently.
  void ExpectEnd() {
    if (!AtEnd()) Fail("unexpected text after the statement");
  }
  [[noreturn]] void Fail(const std::string& message) const { throw DescriptionError(line_, message); }

  // Precedence climbing: each level reads its operands from the next tighter level, and past the
  // last level Unary takes over. In 1 + 2 * 3 the "+" level gets 2 * 3 as a finished right
  // operand. The loop groups to the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3. Assignment operators
  // belong to no level, so an expression stops in front of them, which "let" and keyword arguments
  // depend on.
  Expr Expression(size_t level = 0) {
    if (level == kPrecedence.size()) return Unary();
    Expr left = Expression(level + 1);
    while (Peek().type == Tok::kOp) {
      const auto& ops = kPrecedence[level];
      std::string op = Peek().text;
      if (std::find(ops.begin(), ops.end(), op) == ops.end()) break;
      ++pos_;
      left = ApplyBinary(op, left, Expression(level + 1));
    }
    return left;
  }

  // An initial value of a declaration: a signed number literal.
  Token SignedNumber() {
    bool negative = PeekOp("-");
    if (negative) ++pos_;
    Token t = Take();
    if (t.type != Tok::kInt && t.type != Tok::kReal) Fail("number expected");
    // Both fields are negated whatever the type; the unused one is zero, so this does no harm and
    // callers can read the field they need.
    t.int_value = negative ? -t.int_value : t.int_value;
    t.real_value = negative ? -t.real_value : t.real_value;
    return t;
  }

 private:
  // Binds tighter than every binary operator. "-5" becomes the literal -5, while "-$x" and "--5"
  // reach the last line and negate an operand that is itself parsed by Unary.
  Expr Unary() {
    if (PeekOp("-")) {
      ++pos_;
      // A negated literal is a negative literal, as a compiler writes it.
      if (Peek().type == Tok::kInt) return Expr::Int(-Take().int_value);
      if (Peek().type == Tok::kReal) return Expr::Real(-Take().real_value);
      return -Unary();
    }
    return Primary();
  }

  // Reads a literal, a variable, a function call or a parenthesised expression. Fail does not
  // return, so the cases that end with it cannot run into the next one.
  Expr Primary() {
    Token t = Take();
    switch (t.type) {
      case Tok::kInt:
        return Expr::Int(t.int_value);
      case Tok::kReal:
        return Expr::Real(t.real_value);
      case Tok::kString:
        return Expr::Str(t.text);
      case Tok::kVar:
        return VariableUse(t.text, VarPrefix::kNone, false);
      case Tok::kIdent:
        if (PeekOp("(")) return Function(t.text);
        Fail("unknown name '" + t.text + "' in an expression");
      case Tok::kOp:
        if (t.text == "(") {
          Expr inner = Expression();
          ExpectOp(")");
          return inner;
        }
        Fail("unexpected '" + t.text + "'");
      case Tok::kEnd:
        break;
    }
    Fail("expression expected");
  }

  // The four functions are part of the description language. ref and whole need the variable
  // itself, so they accept only a variable token; str and num convert the result of any
  // expression.
  Expr Function(const std::string& name) {
    ExpectOp("(");
    Expr result = Expr::Int(0);
    if (name == "ref" || name == "whole") {
      Token v = Take();
      if (v.type != Tok::kVar) Fail(name + "() takes a variable");
      result = VariableUse(v.text, name == "ref" ? VarPrefix::kRef : VarPrefix::kNone, name == "whole");
    } else if (name == "str") {
      result = Expression().ToStr();
    } else if (name == "num") {
      result = Expression().ToNum();
    } else {
      Fail("unknown function '" + name + "'");
    }
    ExpectOp(")");
    return result;
  }

  // Builds a reference to a variable and tags it with its kind, which CallArguments later uses to
  // sort arguments. For whole() it returns before the index loop, so an index after the variable
  // fails at the closing parenthesis.
  Expr VariableUse(const std::string& name, VarPrefix prefix, bool whole) {
    Variable v = Lookup(name);
    ValueKind kind = v.type == VariableType::kReal     ? ValueKind::kReal
                     : v.type == VariableType::kString ? ValueKind::kString
                                                       : ValueKind::kInt;
    if (prefix == VarPrefix::kRef) kind = ValueKind::kInt;  // a reference is a number
    if (whole) return Expr::Whole(v.number, prefix).As(kind);
    std::vector<Expr> indexes;
    // Each pair of brackets adds one index, and an index may be any expression, including another
    // array element.
    while (PeekOp("[")) {
      ++pos_;
      indexes.push_back(Expression());
      ExpectOp("]");
    }
    if (indexes.empty()) return Expr::Var(v.number, prefix).As(kind);
    return Expr::Element(v.number, indexes, prefix).As(kind);
  }

  // Looks for a declared name first, then accepts a plain number from 0 to 65535 as an undeclared
  // integer variable: $7 is variable 7 and $70000 is unknown. The two cannot clash, as a declared
  // name never starts with a digit. strtoul returns its largest value on overflow, so very long
  // numbers are refused too.
  Variable Lookup(const std::string& name) const {
    auto it = variables_.find(name);
    if (it != variables_.end()) return it->second;
    char* end = nullptr;
    unsigned long number = std::strtoul(name.c_str(), &end, 10);
    if (!name.empty() && *end == 0 && number <= 0xFFFF) return {static_cast<uint16_t>(number), VariableType::kInt};
    Fail("unknown variable $" + name);
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int line_;
  const std::map<std::string, Variable>& variables_;
};

// Returns nothing for any token that is not an assignment operator, the end token included, so
// callers can pass Take() directly and report a missing operator themselves.
std::optional<AssignOp> AssignOpOf(const Token& t) {
  static const std::map<std::string, AssignOp> ops = {
      {"=", AssignOp::kSet},      {"+=", AssignOp::kAdd},    {"-=", AssignOp::kSubtract},
      {"*=", AssignOp::kMultiply}, {"/=", AssignOp::kDivide}, {"%=", AssignOp::kModulo},
      {"&=", AssignOp::kAnd},     {"|=", AssignOp::kOr},     {"^=", AssignOp::kXor}};
  if (t.type != Tok::kOp) return std::nullopt;
  auto it = ops.find(t.text);
  return it == ops.end() ? std::nullopt : std::optional<AssignOp>(it->second);
}

// Splits off the first whitespace-delimited word.
std::string_view TakeWord(std::string_view& rest) {
  // Leaves the rest starting at the separator, so calls can be chained: " a b" gives "a" and
  // leaves " b". With no word left, both the result and the rest are empty, and further calls stay
  // empty.
  size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = rest.find_first_of(" \t", start);
  std::string_view word = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return word;
}

// Whether a path names a QCG image (".qcg", any case).
bool EndsWithQcg(std::string_view path) {
  // The subtraction below is unsigned and would wrap for a shorter path.
  if (path.size() < 4) return false;
  std::string extension(path.substr(path.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".qcg";
}

// A jump or call whose label is an expression ($variable or "text")
// rather than a name.
bool StartsLabelExpression(std::string_view rest) {
  // Must be asked before the first word is taken, as the expression may contain spaces that
  // TakeWord would cut at.
  const size_t start = rest.find_first_not_of(" \t");
  return start != std::string_view::npos && (rest[start] == '$' || rest[start] == '"');
}

// Holds everything gathered from the lines so far. Statement is called once per line in order,
// then Finish once.
class DescriptionReader {
 public:
  explicit DescriptionReader(const HostFileReader& read_file) : read_file_(read_file) {}

  void Statement(std::string_view text, int line) {
    line_ = line;
    std::string_view rest = text;
    std::string word(TakeWord(rest));
    if (word.empty() || word[0] == '#') return;
    // Settings come first and are accepted anywhere, even between the statements of a script.
    // Their words are therefore reserved: a command of the same name could not be reached from a
    // description.
    if (Setting(word, rest)) return;
    if (word == "script") {
      std::string name = Tokenizer::ToCp932(std::string(TakeWord(rest)), line);
      if (name.empty()) Fail("script name expected");
      Parser p = Tokens(rest);
      uint32_t value = p.AtEnd() ? 0 : static_cast<uint32_t>(p.SignedNumber().int_value);
      p.ExpectEnd();
      // Later statements go to the newest entry, and Finish keeps this order, so the order of the
      // "script" lines fixes the script file numbers.
      scripts_.push_back({name, value, ScriptBuilder()});
      return;
    }
    if (scripts_.empty()) Fail("'" + word + "' outside a script");
    ScriptBuilder& s = scripts_.back().builder;
    s.Line(static_cast<uint32_t>(line));
    try {
      // The script builder reports misuse as std::invalid_argument without a position; the handler
      // adds the line number.
      ScriptStatement(s, word, rest);
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // Errors found here carry the number of the last line read, since line_ is not changed after the
  // final Statement. The result is moved out of the reader, so a second call would not return it
  // again.
  GameData Finish() {
    // The engine keeps the first 256 texts of a catalogue.
    if (WithEngineMessages(game_.messages).size() > 256) Fail("more than 256 messages with the engine's own");
    // Packs enter the file table only now, when all their entries are known. For the same reason a
    // pack cannot itself be the FILE of a packentry line.
    for (const auto& [pack, entries] : packs_) {
      if (game_.extra_files.count(pack) != 0) throw DescriptionError(line_, "pack " + pack + " is also a file");
      game_.extra_files[pack] = WritePack(entries).bytes;
    }
    for (auto& script : scripts_) {
      try {
        game_.scripts.push_back({script.name, script.value, script.builder.Build()});
      } catch (const std::invalid_argument& e) {
        throw DescriptionError(line_, script.name + ": " + e.what());
      }
    }
    return std::move(game_);
  }

 private:
  // A script still being written. The builder stays open until Finish because more statements may
  // follow.
  struct PendingScript {
    std::string name;
    uint32_t value;
    ScriptBuilder builder;
  };

  [[noreturn]] void Fail(const std::string& message) const { throw DescriptionError(line_, message); }

  // A described game's catalogue holds the engine's texts, as a compiled one does.
  static GameData WithTheEngineMessages() {
    GameData game;
    game.engine_messages = true;
    return game;
  }

  // Tokenises the rest of a line and hands the parser the current line number and the variables
  // declared so far.
  Parser Tokens(std::string_view text) const { return Parser(Tokenizer(text, line_).Run(), line_, variables_); }

  // Narrows to 32 bits. Fields that are unsigned cast the result back, so 0xFFFFFFFF passes
  // through as -1 and ends up as 4294967295 again.
  int32_t Int(Parser& p) { return static_cast<int32_t>(p.SignedNumber().int_value); }

  // Returns false, with nothing consumed or changed, when the word is not a setting; the caller
  // then goes on with it as a script statement.
  bool Setting(const std::string& word, std::string_view rest) {
    ProjectConfig& c = game_.config;
    static const std::map<std::string, int32_t ProjectConfig::*> single = {
        {"window", &ProjectConfig::window_visible},  {"gamethread", &ProjectConfig::game_thread_mode},
        {"debug", &ProjectConfig::debug_mode},       {"sound", &ProjectConfig::sound_mode},
        {"resizable", &ProjectConfig::resizable},    {"framestyle", &ProjectConfig::frame_style}};
    // Lines that start with a path take it as a plain word before any tokenising, because the
    // tokenizer refuses a backslash outside quotes. A path therefore ends at the first space or
    // tab.
    if (word == "file") {
      std::string engine_path(TakeWord(rest));
      std::string host_path(TakeWord(rest));
      if (engine_path.empty() || host_path.empty()) Fail("file needs an engine path and a host path");
      game_.extra_files[Tokenizer::ToCp932(engine_path, line_)] = read_file_(host_path);
      return true;
    }
    if (word == "image") {
      GenerateImageFile(rest);
      return true;
    }
    if (word == "soundfile") {
      GenerateSoundFileLine(rest);
      return true;
    }
    if (word == "theora") {
      GenerateOgvFile(rest);
      return true;
    }
    if (word == "jpegseqfile") {
      // jpegseqfile PATH WIDTH HEIGHT FRAMES [alpha]: a generated animation
      // as a JPEG frame sequence (tools/jpeg_sequence_writer.h); the
      // command itself is "jpegseq".
      const std::string engine_path(TakeWord(rest));
      const std::string path = Tokenizer::ToCp932(engine_path, line_);
      if (engine_path.empty()) Fail("jpegseqfile needs a path, a size and a frame count");
      if (game_.extra_files.count(path) != 0) Fail("file " + engine_path + " given twice");
      // The generators signal bad arguments with std::invalid_argument; here, as in the similar
      // blocks below, that becomes an error with the line number.
      try {
        game_.extra_files[path] = GeneratedJpegSequenceFile(rest);
      } catch (const std::invalid_argument& e) {
        Fail(e.what());
      }
      return true;
    }
    if (word == "packentry") {
      PackEntryLine(rest);
      return true;
    }
    if (word == "movieclip") {
      std::string engine_path;
      std::vector<uint8_t> bytes;
      try {
        // The helper parses the whole line itself and gives the path back through the pointer, so
        // the path is known only after the call.
        bytes = MovieFileFromDescription(rest, &engine_path);
      } catch (const std::exception& error) {
        Fail(error.what());
      }
      game_.extra_files[Tokenizer::ToCp932(engine_path, line_)] = std::move(bytes);
      return true;
    }
    // Every word listed here needs a branch below. The final else treats whatever remains as
    // "var", so a word added only to this list would be read as a variable declaration.
    if (word != "title" && word != "size" && word != "search" && word != "images" && word != "sounds" &&
        word != "message" && word != "var" && word != "variables" && word != "scriptvalue" && !single.count(word)) {
      return false;
    }
    Parser p = Tokens(rest);
    if (auto it = single.find(word); it != single.end()) {
      // The table gives a pointer to the member to set, so another single-number setting needs
      // only a table entry.
      c.*(it->second) = Int(p);
    } else if (word == "title") {
      Token t = p.Take();
      if (t.type != Tok::kString) Fail("title needs a string");
      c.title = t.text;
    } else if (word == "size") {
      c.width = Int(p);
      c.height = Int(p);
    } else if (word == "search") {
      c.development_search_option = Int(p);
      c.release_search_option = Int(p);
    } else if (word == "images" || word == "sounds") {
      std::span<uint8_t> order = word == "images" ? std::span<uint8_t>(c.image_extension_order)
                                                  : std::span<uint8_t>(c.sound_extension_order);
      // The line replaces the whole order instead of editing it: "images 3 1" gives 3, 1 and then
      // zeros, and no codes at all leaves only zeros.
      std::fill(order.begin(), order.end(), 0);
      for (size_t i = 0; !p.AtEnd(); ++i) {
        if (i >= order.size()) Fail("too many extension codes");
        order[i] = static_cast<uint8_t>(Int(p));
      }
    } else if (word == "message") {
      uint32_t number = static_cast<uint32_t>(Int(p));
      Token t = p.Take();
      if (t.type != Tok::kString) Fail("message needs a number and a string");
      game_.messages.push_back({number, t.text});
    } else if (word == "variables") {
      game_.variables.count = static_cast<uint32_t>(Int(p));
    } else if (word == "scriptvalue") {
      game_.variables.script_value = static_cast<uint32_t>(Int(p));
    } else {
      DeclareVariable(p);
    }
    p.ExpectEnd();
    return true;
  }

  // packentry PACK NAME FILE: the file FILE, given by an earlier line,
  // leaves the game's loose files and becomes the entry NAME of the pack
  // PACK (a ".qpf" path), with the type of FILE's extension: a game's
  // packer stores a converted picture so, under its image name with the
  // type of what it holds. The packs are written when the description ends.
  void PackEntryLine(std::string_view rest) {
    const std::string pack = Tokenizer::ToCp932(std::string(TakeWord(rest)), line_);
    const std::string name = Tokenizer::ToCp932(std::string(TakeWord(rest)), line_);
    const std::string file = Tokenizer::ToCp932(std::string(TakeWord(rest)), line_);
    // Missing words come out empty, and once one is missing all later ones are too, so testing the
    // last covers all three. The second test refuses a fourth word.
    if (file.empty() || !TakeWord(rest).empty()) Fail("packentry needs a pack, an entry name and a file");
    if (pack.size() < 4 || PackEntryName(pack.substr(pack.size() - 4)) != ".qpf") Fail("a pack's name ends in .qpf");
    const auto given = game_.extra_files.find(file);
    if (given == game_.extra_files.end()) Fail("packentry: file " + file + " is not given before");
    std::vector<PackInput>& entries = packs_[pack];
    for (const PackInput& entry : entries) {
      // Both names go through PackEntryName, so two spellings that it maps to the same entry name
      // count as a duplicate.
      if (PackEntryName(entry.name) == PackEntryName(name)) Fail("entry " + name + " given twice in " + pack);
    }
    // The type is taken from the file's path and not from the entry name, as the two may have
    // different extensions. The bytes are moved, so the loose file must be erased next or an
    // emptied one would remain in the game.
    entries.push_back({.name = name, .data = std::move(given->second), .type = PackTypeOfName(file), .hash = {}});
    game_.extra_files.erase(given);
  }

  // image PATH [METHOD] WIDTH HEIGHT KIND ARGUMENTS: a picture made by the
  // build, written by the path's extension (.png, .bmp or .qcg).
  //   gradient 0xRRGGBB 0xRRGGBB [horizontal|vertical]
  //   checker CELL 0xRRGGBB 0xRRGGBB
  //   disc 0xRRGGBB RADIUS SOFTNESS
  //   ramp [horizontal|vertical]
  // METHOD stores a QCG's halves: raw, zlib (the default), snappy or webp
  // (lossless).
  void GenerateImageFile(std::string_view rest) {
    const std::string engine_path(TakeWord(rest));
    if (engine_path.empty()) Fail("image needs a path, a size and a kind");
    QcgMethod qcg_method = QcgMethod::kZlib;
    // Looks at the next word through a copy, because the method is optional. A word starting with
    // a letter is a method and rest moves past it; otherwise it is the width and rest stays as it
    // was. In "image a.qcg snappy 64 64 ramp" the parser then starts at the first 64.
    std::string_view after_path = rest;
    const std::string_view method_word = TakeWord(after_path);
    if (!method_word.empty() && std::isalpha(static_cast<unsigned char>(method_word.front()))) {
      const std::optional<QcgMethod> named = QcgMethodNamed(method_word);
      if (!named) Fail("QCG method raw, zlib, snappy or webp expected");
      if (!EndsWithQcg(engine_path)) Fail("a method is given only to a .qcg image");
      qcg_method = *named;
      rest = after_path;
    }
    Parser p = Tokens(rest);
    GeneratedImage image;
    image.width = Int(p);
    image.height = Int(p);
    const std::string kind = p.ExpectIdent();
    const auto colour = [&] {
      // Checked as a 64-bit value, before narrowing. Through Int, 0x100000000 would wrap to 0 and
      // pass as black; here it is refused.
      const int64_t value = p.SignedNumber().int_value;
      if (value < 0 || value > 0xFFFFFF) Fail("colour 0xRRGGBB expected");
      return static_cast<Rgb>(value);
    };
    const auto axis = [&] {
      // The axis may be left out only because it is the last argument of its kinds; the end of the
      // line then means horizontal.
      if (p.AtEnd()) return GeneratedAxis::kHorizontal;
      const std::string name = p.ExpectIdent();
      if (name != "horizontal" && name != "vertical") Fail("axis horizontal or vertical expected");
      return name == "vertical" ? GeneratedAxis::kVertical : GeneratedAxis::kHorizontal;
    };
    if (kind == "gradient") {
      image.kind = GeneratedKind::kGradient;
      image.first = colour();
      image.second = colour();
      image.axis = axis();
    } else if (kind == "checker") {
      image.kind = GeneratedKind::kChecker;
      image.cell = Int(p);
      image.first = colour();
      image.second = colour();
    } else if (kind == "disc") {
      image.kind = GeneratedKind::kDisc;
      image.first = colour();
      image.radius = Int(p);
      image.softness = Int(p);
    } else if (kind == "ramp") {
      image.kind = GeneratedKind::kRamp;
      image.axis = axis();
    } else {
      Fail("image kind gradient, checker, disc or ramp expected");
    }
    p.ExpectEnd();
    const std::string path = Tokenizer::ToCp932(engine_path, line_);
    if (game_.extra_files.count(path) != 0) Fail("file " + engine_path + " given twice");
    try {
      // The CP932 path is the key in the file table, while the generator gets the path as written
      // and picks the format from its extension.
      game_.extra_files[path] = GeneratedImageFile(image, engine_path, qcg_method);
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // soundfile PATH RATE CHANNELS CHORD_MS CHORD [CHORD ...]: a generated
  // sound (tools/generated_sounds.h), WAV or Ogg Vorbis by the extension.
  void GenerateSoundFileLine(std::string_view rest) {
    const std::string engine_path(TakeWord(rest));
    if (engine_path.empty()) Fail("soundfile needs a path");
    const std::string path = Tokenizer::ToCp932(engine_path, line_);
    if (game_.extra_files.count(path) != 0) Fail("file " + engine_path + " given twice");
    try {
      // The chords are parsed inside the try block, so a malformed line and a sound that cannot be
      // made are both reported with the line number.
      game_.extra_files[path] = GeneratedSoundFile(ParseGeneratedSound(rest), engine_path);
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // theora PATH WIDTH HEIGHT FRAMES [SOUND_RATE]: a Theora movie of the moving
  // square (tools/ogv_writer.h), with a sound track when a rate is given.
  void GenerateOgvFile(std::string_view rest) {
    const std::string engine_path(TakeWord(rest));
    if (engine_path.empty()) Fail("theora needs a path, a size and a frame count");
    Parser p = Tokens(rest);
    const int32_t width = Int(p);
    const int32_t height = Int(p);
    const int32_t frames = Int(p);
    const int32_t sound_rate = p.AtEnd() ? 0 : Int(p);
    p.ExpectEnd();
    const std::string path = Tokenizer::ToCp932(engine_path, line_);
    if (game_.extra_files.count(path) != 0) Fail("file " + engine_path + " given twice");
    try {
      game_.extra_files[path] = MovingSquareMovie(width, height, frames, sound_rate);
    } catch (const std::invalid_argument& e) {
      Fail(e.what());
    }
  }

  // var NAME NUMBER int|real|str [d1][d2]... [= value]
  void DeclareVariable(Parser& p) {
    VariableDefinition d;
    std::string name = p.ExpectIdent();
    int32_t number = Int(p);
    if (number < 0 || number > 0xFFFF) Fail("variable number out of range");
    d.number = static_cast<uint16_t>(number);
    std::string type = p.ExpectIdent();
    if (type == "int") {
      d.type = VariableType::kInt;
      // The stored value has to match the declared type, so each branch sets its own default for a
      // line without "=".
      d.initial = int64_t{0};
    } else if (type == "real") {
      d.type = VariableType::kReal;
      d.initial = 0.0;
    } else if (type == "str") {
      d.type = VariableType::kString;
      d.initial = Expr::Str("").bytes();
    } else {
      Fail("type int, real or str expected");
    }
    while (p.PeekOp("[")) {
      p.Take();
      d.dims.push_back(static_cast<uint32_t>(Int(p)));
      p.ExpectOp("]");
    }
    if (p.PeekOp("=")) {
      p.Take();
      if (d.type == VariableType::kString) {
        // A string's initial value is kept as the bytes of an expression and not as plain text,
        // which is why it may be a full expression while numbers must be literals.
        d.initial = p.Expression().bytes();
      } else {
        Token t = p.SignedNumber();
        if (d.type == VariableType::kInt) {
          // A literal of the other numeric type is converted: an int given 2.7 starts at 2 and one
          // given -2.7 at -2, as the cast drops the fraction. A real given 3 starts at 3.0.
          d.initial = t.type == Tok::kInt ? t.int_value : static_cast<int64_t>(t.real_value);
        } else {
          d.initial = t.type == Tok::kReal ? t.real_value : static_cast<double>(t.int_value);
        }
      }
    }
    if (!variables_.emplace(name, Variable{d.number, d.type}).second) Fail("variable " + name + " declared twice");
    game_.definitions.push_back(std::move(d));
  }

  // Sorts the arguments into three lists by kind and keeps the order within each list. The
  // arguments 1, "a", 2 give the integers 1 and 2 and the string "a"; how integers and strings
  // were interleaved is not kept.
  CallArgs CallArguments(Parser& p) {
    CallArgs args;
    while (!p.AtEnd()) {
      Expr e = p.Expression();
      (e.kind() == ValueKind::kString ? args.strings : e.kind() == ValueKind::kReal ? args.reals : args.ints)
          .push_back(e);
      if (!p.AtEnd()) p.ExpectOp(",");
    }
    return args;
  }

  // Emits one statement into the builder. Builder calls may run before ExpectEnd finds trailing
  // text; that does not matter, as the error abandons the whole description and the half-finished
  // script is never built.
  void ScriptStatement(ScriptBuilder& s, const std::string& word, std::string_view rest) {
    if ((word == "jump" || word == "call") && StartsLabelExpression(rest)) {
      // The label named by a string expression: a table of labels.
      Parser p = Tokens(rest);
      const Expr name = p.Expression();
      if (word == "jump") s.Jump(name);
      // The arguments follow the label expression after a space, without a comma; a comma there
      // would be read as the start of an argument and fail.
      if (word == "call") s.Call(name, CallArguments(p));
      p.ExpectEnd();
      return;
    }
    if (word == "label" || word == "jump" || word == "call") {
      // The name is taken as a plain word and may hold characters that the tokenizer would refuse.
      // Only the text after it is tokenised.
      std::string name = Tokenizer::ToCp932(std::string(TakeWord(rest)), line_);
      if (name.empty()) Fail(word + " needs a label name");
      Parser p = Tokens(rest);
      if (word == "label") s.Label(name);
      if (word == "jump") s.Jump(name);
      if (word == "call") s.Call(name, CallArguments(p));
      p.ExpectEnd();
      return;
    }
    Parser p = Tokens(rest);
    if (word == "if") {
      s.If(p.Expression());
    } else if (word == "elseif") {
      s.ElseIf(p.Expression());
    } else if (word == "else") {
      s.Else();
    } else if (word == "endif") {
      s.EndIf();
    } else if (word == "loop") {
      s.Loop(p.Expression());
    } else if (word == "endloop") {
      s.EndLoop();
    } else if (word == "break" || word == "continue") {
      int levels = p.AtEnd() ? 1 : Int(p);
      word == "break" ? s.Break(levels) : s.Continue(levels);
    } else if (word == "return") {
      s.Return(CallArguments(p));
    } else if (word == "let") {
      // Parsing the target stops at the assignment operator, which no precedence level contains.
      // "+=" arrives as one token, so it is not mistaken for an addition.
      Expr target = p.Expression();
      std::optional<AssignOp> op = AssignOpOf(p.Take());
      if (!op) Fail("assignment operator expected");
      s.Assign(target, p.Expression(), *op);
    } else if (word == "text") {
      Token t = p.Take();
      if (t.type != Tok::kString) Fail("text needs a string");
      s.Cmd(kCmdAppendText).Arg(0, Expr::Raw(t.text), AssignOp::kSet, 3);
    } else {
      // Any other word is looked up as a command, so the statement words above take precedence
      // over commands with the same name.
      GenericCommand(s, word, p);
    }
    p.ExpectEnd();
  }

  // NAME keyword=value keyword+=value ...
  void GenericCommand(ScriptBuilder& s, const std::string& word, Parser& p) {
    std::string upper = word;
    // Upper-cases the word before the lookup, so a description may write command names in any
    // case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int command = FindCommand(s.commands(), upper);
    if (command < 0) Fail("unknown statement or command '" + word + "'");
    InstructionBuilder instruction = s.Cmd(static_cast<uint8_t>(command));
    while (!p.AtEnd()) {
      std::string keyword = p.ExpectIdent();
      std::optional<AssignOp> op = AssignOpOf(p.Take());
      // Depends on the order of the AssignOp values: everything that comes after kDivide is
      // refused for a keyword argument.
      if (!op || *op > AssignOp::kDivide) Fail("expected keyword=value");
      instruction.Arg(keyword, p.Expression(), *op);
      // The comma between arguments is optional, because an expression already ends where the next
      // keyword begins.
      if (p.PeekOp(",")) p.Take();
    }
  }

  // Held by reference, so the function must live as long as the reader; here both live within one
  // call of ParseGameDescription.
  const HostFileReader& read_file_;
  int line_ = 0;
  GameData game_ = WithTheEngineMessages();
  // Names declared so far, shared by all scripts. Each parser refers to this map directly.
  std::map<std::string, Variable> variables_;
  std::vector<PendingScript> scripts_;
  // The packs of packentry lines, by engine path, entries in line order.
  std::map<std::string, std::vector<PackInput>> packs_;
};

}  // namespace

GameData ParseGameDescription(std::string_view utf8_text, const HostFileReader& read_file) {
  DescriptionReader reader(read_file);
  int line = 0;
  while (!utf8_text.empty()) {
    // Counts every line, blank ones included, so that the numbers in errors agree with a text
    // editor.
    ++line;
    size_t end = utf8_text.find('\n');
    std::string_view text = utf8_text.substr(0, end);
    // Removes the carriage return of a Windows line ending, which TakeWord would otherwise keep as
    // part of the last word.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    reader.Statement(text, line);
    // A last line without a newline was already taken whole, as substr accepts npos as a length;
    // the empty view then ends the loop.
    utf8_text = end == std::string_view::npos ? std::string_view{} : utf8_text.substr(end + 1);
  }
  return reader.Finish();
}

}  // namespace qv::tools
