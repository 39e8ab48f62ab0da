// The file name at the end of an engine path: the last "\" or "/" separates,
// a trail byte 0x5C never does.
#include "base/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(PathNamesTest, TheNameIsWhatFollowsTheLastSeparator) {
  const struct {
    std::string path;
    bool found;
    std::string name;
  } cases[] = {
      {"c:\\games\\save/slot1.dat", true, "slot1.dat"},
      {"c:/games/save\\slot1.dat", true, "slot1.dat"},
      {"\\start.txt", true, "start.txt"},
      {"start.txt", false, ""},
      {"", false, ""},
      {"c:\\games\\", false, ""},
      {"c:\\games/", false, ""},
      // 0x95 0x5C is one character ("表"): the name after the real backslash.
      {"data\\\x95\x5c.txt", true, "\x95\x5c.txt"},
      {"\x95\x5c", false, ""},
      {"\x95\x5c\\", false, ""},
      // A lead byte at the end is a character of its own.
      {"a\\\x82", true, "\x82"},
  };
  for (const auto& c : cases) {
    std::string name = "left over";
    EXPECT_EQ(FileNameOfPath(c.path, name), c.found) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace qv
