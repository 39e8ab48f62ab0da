/*
 * Turns a comma-separated list into answers that Next hands out one at a time, in list order. The
 * constructor first splits the list and undoes its escapes, then parses each item by itself.
 * Parsing does not fail: an item it cannot read becomes kUnknown and keeps its place, so the
 * answers after it still meet the dialogs they were written for.
 */
#include "platform/answers.h"

#include <charconv>

#include "base/sjis.h"

namespace qv::platform {

namespace {

// Splits at commas; "\," is a comma and "\\" a backslash inside an item.
std::vector<std::string> SplitAnswerList(std::string_view list) {
  // Starting with one item makes n commas give n + 1 items: "ok,,no" yields three, the middle one
  // empty and later parsed as kUnknown. A backslash before any other character stays in the text.
  std::vector<std::string> items(1);
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '\\' && i + 1 < list.size() && (list[i + 1] == ',' || list[i + 1] == '\\')) {
      items.back() += list[++i];
    } else if (c == ',') {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  return items;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A menu item id: decimal or 0x hexadecimal, within 32 bits.
std::optional<uint32_t> ParseItemId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must fill the whole text: "12a" fails, and so does a value past 32 bits. A bare
  // "0x" is too short for the prefix test, so it is read as decimal, stops at the x and fails too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ScriptedAnswer ParseAnswer(std::string_view item) {
  using Kind = ScriptedAnswer::Kind;
  std::string_view trimmed = TrimBlanks(item);
  constexpr std::string_view kTextPrefix = "text:";
  if (trimmed.size() >= kTextPrefix.size() &&
      SjisEqualsIgnoreCase(trimmed.substr(0, kTextPrefix.size()), kTextPrefix)) {
    // Only the blanks before the keyword go: the text is kept as written.
    std::string_view leading_trimmed = item.substr(item.find_first_not_of(" \t"));
    // "  text: hi " gives " hi ": blanks after the colon and at the end belong to the answer.
    return ScriptedAnswer{Kind::kText, std::string(leading_trimmed.substr(kTextPrefix.size()))};
  }
  constexpr std::string_view kItemPrefix = "item:";
  if (trimmed.size() > kItemPrefix.size() &&
      SjisEqualsIgnoreCase(trimmed.substr(0, kItemPrefix.size()), kItemPrefix)) {
    if (std::optional<uint32_t> id = ParseItemId(trimmed.substr(kItemPrefix.size()))) {
      return ScriptedAnswer{Kind::kItem, {}, *id};
    }
    return ScriptedAnswer{Kind::kUnknown, {}};
  }
  struct Keyword {
    std::string_view name;
    Kind kind;
  };
  static constexpr Keyword kKeywords[] = {
      {"ok", Kind::kOk}, {"yes", Kind::kYes}, {"no", Kind::kNo}, {"cancel", Kind::kCancel}};
  for (const Keyword& keyword : kKeywords) {
    if (SjisEqualsIgnoreCase(trimmed, keyword.name)) return ScriptedAnswer{keyword.kind, {}};
  }
  return ScriptedAnswer{Kind::kUnknown, {}};
}

}  // namespace

AnswerQueue::AnswerQueue(std::string_view list) {
  if (list.empty()) return;
  for (const std::string& item : SplitAnswerList(list)) answers_.push_back(ParseAnswer(item));
}

std::optional<ScriptedAnswer> AnswerQueue::Next() {
  std::lock_guard lock(mutex_);
  // Once the list has run out, each further call gets nullopt.
  if (next_ >= answers_.size()) return std::nullopt;
  return answers_[next_++];
}

}  // namespace qv::platform
