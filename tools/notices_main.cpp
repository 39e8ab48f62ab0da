// qv_notices: prints the notices of the outside libraries the engine is built
// with (the text its "/info" switch shows) in UTF-8. The build writes them
// into NOTICES.txt, which the install puts beside the README.
#include <cstdio>

#include "base/text_encoding.h"
#include "core/library_notices.h"

int main() {
  const std::string text = qv::Cp932ToUtf8Lossy(qv::LibraryNoticesText());
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  return std::ferror(stdout) ? 1 : 0;
}
