// The printf-style message box of start-up and device messages: the text is
// formatted into at most 1023 bytes and shown with an OK button, without an
// owner window, above every other window.
#pragma once

#include <optional>
#include <string_view>

#include "base/format.h"

namespace qv {

struct Engine;

// Shows `text` (CP932) under `caption` (nullopt: the system's default title);
// returns the number of the button that closed the box.
int ShowMessageText(Engine& engine, std::optional<std::string_view> caption, std::string_view text);

template <typename... Args>
int ShowMessageF(Engine& engine, std::optional<std::string_view> caption, std::string_view format,
                 const Args&... args) {
  return ShowMessageText(engine, caption, FormatF(1023, format, args...));
}

// A box after which the run ends through an error: it is also written to
// the standard error, and the exit status tells of the failure. The caller
// ends the run.
int ShowFailureMessageText(Engine& engine, std::optional<std::string_view> caption, std::string_view text);

template <typename... Args>
int ShowFailureMessageF(Engine& engine, std::optional<std::string_view> caption, std::string_view format,
                        const Args&... args) {
  return ShowFailureMessageText(engine, caption, FormatF(1023, format, args...));
}

}  // namespace qv
