// Writing a layer's pixels to an image file. Each writer reads the
// record's B, G, R, A rows top-down, encodes the whole image in memory and
// only then replaces the file (through a temporary file and a rename): a
// failed encoding or write leaves an existing file as it was and counts as
// a file that cannot be created.
#pragma once

#include <string_view>

namespace qv {

struct Engine;
struct CgRecord;

// 24-bit bottom-up BMP with the 54-byte header; alpha is not written.
// 0, or -1 when the file cannot be created.
int SaveBMP(Engine& engine, const CgRecord& record, std::string_view path);
// Quality 1..100. 0, -1 when the file cannot be created, -2 when libjpeg
// reports an error.
int SaveJPEG(Engine& engine, const CgRecord& record, std::string_view path, int quality);
// Quality 0..100, or 101 for lossless. 0, or -1 when the file cannot be
// created.
int SaveWEBP(Engine& engine, const CgRecord& record, std::string_view path, int quality);
// Level 0..9. 0, 1 when the run was stopped during the save, -1 when the
// file cannot be created.
int SavePNG(Engine& engine, const CgRecord& record, std::string_view path, int level);

}  // namespace qv
