// libFuzzer target for the CSV commands' reader: any bytes, Shift-JIS lead
// bytes at every place, give bounded fields, no more of them than the file
// has bytes to separate, and a count that the file can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/utility_commands/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  size_t fields = 0;
  // Stop after a number of fields the input picks, as a full array does.
  const size_t limit = size > 0 ? data[0] : 0;
  qv::ReadCsvFields(file, [&](std::string_view field) {
    if (field.size() > qv::kMaxCsvFieldBytes || field.size() > size) std::abort();
    return ++fields <= limit;
  });
  // At most one field per comma and one per line, plus the appended line end's.
  if (fields > size + 2) std::abort();
  const int64_t count = qv::CountCsvFields(file);
  if (count < 0 || static_cast<uint64_t>(count) > size) std::abort();
  return 0;
}
