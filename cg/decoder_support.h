// What every image decoder shares: reading the located file, reporting
// with the file name, and installing a fresh pixel buffer in the record.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/file_locator.h"
#include "core/message_numbers.h"

namespace qv {

struct Engine;
struct CgRecord;

// The whole located file into `location.data`; 0, or the reader's negative
// result (the reader has reported it).
int ReadImageFile(Engine& engine, FileLocation& location, std::string_view name);

// A decoder's numbered message with the file name; it ends the run.
void ReportImageError(Engine& engine, MessageNumber number, std::string_view name);

// A message box without number (its text kept in UTF-8 in the source).
void ShowImageBox(Engine& engine, std::string_view utf8_text);

// A zeroed width x height buffer installed as the record's pixels and size.
// The rows, or null after the allocation message (the record unchanged).
uint8_t* InstallImagePixels(Engine& engine, CgRecord& record, int32_t width, int32_t height);

}  // namespace qv
