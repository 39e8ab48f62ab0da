#include "core/command_line.h"

#include <algorithm>

#include "base/text_encoding.h"

namespace qv {

void CopyCommandLine(CommandLine& command_line, std::span<const char* const> arguments) {
  command_line = CommandLine{};
  for (size_t i = 0; i < arguments.size() && i <= CommandLine::kMaxArguments; ++i) {
    std::string_view host = arguments[i] != nullptr ? arguments[i] : "";
    // A text with no CP932 form is kept as it came: the script sees its bytes.
    command_line.texts[i] = Utf8ToCp932(host).value_or(std::string(host));
  }
  if (arguments.size() > 1) {
    command_line.argument_count =
        static_cast<int>(std::min<size_t>(arguments.size() - 1, CommandLine::kMaxArguments));
  }
}

}  // namespace qv
