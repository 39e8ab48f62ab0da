// Making and changing the records of the four engine windows (the records
// themselves are in core/window_state.h, since every layer reads them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/window_state.h"

namespace qv {

struct Engine;

// --- Records (start-up and command 105) ---

// Makes the four records anew and marks every window not created. 0.
int CreateWindowRecords(Engine& engine);
// A record as it is before its window exists: the index, nothing shown,
// no back buffer, no menu. Also clears the mouse-moved byte and the wheel
// delta of the input state.
void ConstructWindowRecord(Engine& engine, WindowRecord& record, int32_t index);
// The defaults of a window that is being created: the title, visible (sub-
// windows), alpha 256, close mode 1, the maximise and minimise switches,
// the cursor re-show switches and the bitmap header. 0.
int InitWindowRecord(WindowRecord& record, std::string_view title);
// The bitmap header for the record's logical size.
void InitWindowBitmapInfo(WindowRecord& record);
// Stores a title, cut to kWindowTitleLimit bytes at a character boundary.
void SetWindowRecordTitle(WindowRecord& record, std::string_view title);
// Whether the host window of `index` (0..3) was made.
bool WindowExists(const Engine& engine, int64_t index);

}  // namespace qv
