// The notices of the outside libraries the engine is built with, shown by
// the "/info" switch as message 100000.
#pragma once

#include <string>

#include "core/message_numbers.h"

namespace qv {

// The heading and one paragraph per library, in CP932. The text is shown
// through the formatter without arguments, so it holds no percent sign.
std::string LibraryNoticesText();

}  // namespace qv
