// The notices of the outside libraries the engine executable links, shown
// by the "/info" switch as message 100000 (and as the licence box of a
// development start without the script compiler).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/message_numbers.h"

namespace qv {

// One library (or one project's set of libraries): its heading, the
// shared objects of it that the engine links by name ("libz.so", without
// the version), and its notice: the copyright and the licence.
struct LibraryNotice {
  std::string_view heading;
  std::array<std::string_view, 5> shared_objects;
  std::string_view notice;
};

// Every library the engine executable links, each once.
std::span<const LibraryNotice> LibraryNotices();

// The heading and one paragraph per library, in CP932. The text is shown
// through the formatter without arguments, so it holds no percent sign.
std::string LibraryNoticesText();

}  // namespace qv
