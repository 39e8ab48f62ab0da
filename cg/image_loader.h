// Loading image files into layers: the file is found through the file
// layer, the decoder chosen by its type fills the record's pixels, size and
// has-transparency flag, and every fully transparent pixel is normalised.
#pragma once

#include <string_view>

#include "core/file_locator.h"
#include "core/message_numbers.h"

namespace qv {

struct Engine;
struct CgRecord;

// 0 on success (a file found nowhere makes the CG 1 x 1 transparent), -1
// on failure after a message.
[[nodiscard]] int LoadImageByType(Engine& engine, CgRecord& record, std::string_view file_name);

// One decoder per file type: 0 on success, non-zero on failure. Each reads
// the whole file through the location the search filled.
using ImageDecoder = int (*)(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodeBmp(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodePng(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodeJpeg(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int RefusePsd(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int LoadEmoteImage(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodeWebp(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodeGif(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);
int DecodeQcg(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name);

// Paints frame `frame_number` of the CG's GIF frames into its pixels. 0, or
// -1 when the CG has no such frame.
int GifRenderFrame(CgRecord& record, int frame_number);

}  // namespace qv
