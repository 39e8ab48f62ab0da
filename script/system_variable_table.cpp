/*
 * Adds rows to the system variable table and marks their numbers in its dense index. Rows are
 * tested one at a time, so a row also clashes with earlier ones of the same call.
 */
#include "script/system_variable_table.h"

#include <algorithm>

namespace qv {
namespace {

bool RowFits(const SystemVariableTable& table, const SystemVariableRow& row) {
  if (row.first < 0 || row.last >= kFirstUserVariable || row.first > row.last) return false;
  const auto begin = table.row_of_number.begin();
  return std::all_of(begin + row.first, begin + row.last + 1, [](uint16_t slot) { return slot == 0; });
}

}  // namespace

bool AddSystemVariableRows(SystemVariableTable& table, std::span<const SystemVariableRow> rows) {
  bool all_added = true;
  for (const SystemVariableRow& row : rows) {
    if (!RowFits(table, row)) {
      all_added = false;
      continue;
    }
    table.rows.push_back(row);
    // Taken after the push, so the first row gets 1 and 0 stays free to mean no row.
    const auto slot = static_cast<uint16_t>(table.rows.size());
    std::fill(table.row_of_number.begin() + row.first, table.row_of_number.begin() + row.last + 1, slot);
  }
  return all_added;
}

}  // namespace qv
