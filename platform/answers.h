// The scripted answers of the headless dialogs (QV_ANSWERS=A,B,...): each
// dialog, box or popup menu takes the next one (a popup: `item:ID` or
// `cancel`); when the list runs out, or an answer does
// not fit the dialog, the default button is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

struct ScriptedAnswer {
  enum class Kind : unsigned char { kOk, kYes, kNo, kCancel, kText, kItem, kUnknown };
  Kind kind;
  std::string text;  // for kText (UTF-8, as written in the list)
  uint32_t item = 0;  // for kItem: the id of the popup menu item chosen
};

class AnswerQueue {
 public:
  // "ok,yes,text:hello" -> three answers. Empty: no answers.
  explicit AnswerQueue(std::string_view list = {});
  std::optional<ScriptedAnswer> Next();

 private:
  std::mutex mutex_;
  std::vector<ScriptedAnswer> answers_;
  size_t next_ = 0;
};

}  // namespace qv::platform
