/*
 * Turns a window's client pixels into an RGB PNG on disk. The client is read back, its size is
 * checked against its buffer, the BGRA bytes are repacked as RGB, and then the file is opened and
 * encoded. A failure after opening removes the file, so that a broken picture is not taken for a
 * finished one.
 */
#include "platform/frame_dump.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv::platform {

namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// libpng reports errors by longjmp; everything that needs freeing lives
// outside the jumping function.
bool EncodePng(FILE* file, const ClientPixels& pixels, const std::vector<uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below returns here with a nonzero value, so this must come before
  // them. The destroy call also copes with a null `info`.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t row_bytes = static_cast<size_t>(pixels.width) * 3;
  for (int row = 0; row < pixels.height; ++row) {
    png_write_row(png, rgb.data() + static_cast<size_t>(row) * row_bytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteClientPng(const ClientPixels& pixels, const std::string& host_path, std::string* error) {
  const size_t count = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height);
  // Four bytes per pixel are required, so a 2 x 3 picture needs exactly 24; a negative size is
  // turned away before `count` is used.
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.bgra.size() != count * 4) {
    SetError(error, "no picture to write");
    return false;
  }
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    // Swaps blue and red and drops the fourth byte.
    rgb[i * 3 + 0] = pixels.bgra[i * 4 + 2];
    rgb[i * 3 + 1] = pixels.bgra[i * 4 + 1];
    rgb[i * 3 + 2] = pixels.bgra[i * 4 + 0];
  }
  FILE* file = std::fopen(host_path.c_str(), "wb");
  if (file == nullptr) {
    SetError(error, host_path + ": " + std::strerror(errno));
    return false;
  }
  const bool encoded = EncodePng(file, pixels, rgb);
  // Closing flushes buffered data, so a full disk may show up only here; the file is closed even
  // when encoding failed, before it is removed.
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    std::remove(host_path.c_str());
    SetError(error, host_path + ": the PNG file could not be written");
    return false;
  }
  return true;
}

bool DumpWindowFrame(Windows& windows, int window, const std::string& host_path, std::string* error) {
  const std::optional<ClientPixels> pixels = windows.ReadClient(window);
  if (!pixels) {
    SetError(error, "window " + std::to_string(window) + " has no client to read");
    return false;
  }
  return WriteClientPng(*pixels, host_path, error);
}

}  // namespace qv::platform
