#include "companion/png_companion.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

// libpng reports errors by longjmp. Every function below that sets a jump
// point, and everything libpng calls back into, holds only plain C values:
// a longjmp past a C++ object with a destructor is undefined.

namespace qv::companion {

namespace {

constexpr uint32_t kMaxSide = 8192;
// Ancillary chunks are dropped unread (see IgnoreAncillaryChunks); these
// bound what libpng may still allocate for a chunk or keep in its cache.
constexpr png_alloc_size_t kChunkMallocMax = 1 << 20;
constexpr png_uint_32 kChunkCacheMax = 64;

}  // namespace

struct PngSession {
  png_structp png;
  png_infop info;
  const uint8_t* image;
  size_t size;
  size_t offset;
  png_uint_32 width;
  png_uint_32 height;
  bool header_read;  // Preload succeeded
  bool decoded;      // libpng reads an image once
};

namespace {

void ReadFromImage(png_structp png, png_bytep out, size_t length) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  if (length > session->size - session->offset) png_error(png, "truncated");
  std::memcpy(out, session->image + session->offset, length);
  session->offset += length;
}

// The engine shows its own message for a refused file; libpng's texts go
// nowhere.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The size in the header, read before libpng sees the file, so that "too
// large" is told apart from "not a PNG" (libpng refuses both alike).
bool HeaderTooLarge(const uint8_t* image, size_t size) {
  constexpr size_t kIhdrEnd = 8 + 8 + 8;  // signature, chunk length and type, width and height
  if (size < kIhdrEnd || std::memcmp(image + 12, "IHDR", 4) != 0) return false;
  return BigEndian32(image + 16) > kMaxSide || BigEndian32(image + 20) > kMaxSide;
}

// Only the chunks that make the pixels are read: IHDR, PLTE, tRNS, IDAT and
// IEND. Text, colour profiles and the rest are skipped without being
// stored, so a damaged or huge one cannot refuse or bloat the decode.
void IgnoreAncillaryChunks(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Reads the header through libpng. 0, or kPngNotPng when libpng refuses it.
int ReadHeader(PngSession* session) {
  if (setjmp(png_jmpbuf(session->png))) return kPngNotPng;
  png_set_user_limits(session->png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(session->png, kChunkMallocMax);
  png_set_chunk_cache_max(session->png, kChunkCacheMax);
  IgnoreAncillaryChunks(session->png);
  png_set_read_fn(session->png, session, &ReadFromImage);
  png_read_info(session->png, session->info);
  return 0;
}

// Every depth and colour type becomes 8-bit B, G, R, A.
void ExpandToBgra(png_structp png, png_infop info) {
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (bit_depth == 16) png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Decodes every row into `row_pointers`. 0, or 1 on a libpng error.
int ReadImage(PngSession* session, png_bytepp row_pointers) {
  if (setjmp(png_jmpbuf(session->png))) return 1;
  ExpandToBgra(session->png, session->info);
  if (png_get_rowbytes(session->png, session->info) != size_t{session->width} * 4) return 1;
  png_read_image(session->png, row_pointers);
  png_read_end(session->png, nullptr);
  return 0;
}

// Writes the rows; RGB drops every fourth (alpha) byte. 0, or 1 on a
// libpng error (such as a failed write).
int WriteImage(png_structp png, png_infop info, std::FILE* file, const uint8_t* pixels, uint32_t width,
               uint32_t height, bool with_alpha, int level) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, file);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, width, height, 8, with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!with_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const size_t stride = size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y) {
    // libpng's row type is not const; with these transforms it only reads.
    png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
  }
  png_write_end(png, nullptr);
  return 0;
}

}  // namespace

int PngPreload(PngSession** session_out, const char* /*name*/, const uint8_t* image, size_t size, int32_t* width,
               int32_t* height, uint8_t* opaque) {
  if (session_out == nullptr) return kPngFailed;
  *session_out = nullptr;
  if (width == nullptr || height == nullptr || opaque == nullptr) return kPngFailed;
  if (image == nullptr || size < 8 || png_sig_cmp(image, 0, 8) != 0) return kPngNotPng;
  if (HeaderTooLarge(image, size)) return kPngTooLarge;

  auto* session = static_cast<PngSession*>(std::calloc(1, sizeof(PngSession)));
  if (session == nullptr) return kPngFailed;
  *session_out = session;
  session->image = image;
  session->size = size;
  session->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpOnError, &IgnoreWarning);
  if (session->png == nullptr) return kPngFailed;
  session->info = png_create_info_struct(session->png);
  if (session->info == nullptr) return kPngFailed;
  if (int result = ReadHeader(session); result != 0) return result;

  session->width = png_get_image_width(session->png, session->info);
  session->height = png_get_image_height(session->png, session->info);
  const int color_type = png_get_color_type(session->png, session->info);
  const bool has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0;
  const bool has_trns = png_get_valid(session->png, session->info, PNG_INFO_tRNS) != 0;
  *width = static_cast<int32_t>(session->width);
  *height = static_cast<int32_t>(session->height);
  *opaque = (!has_alpha && !has_trns) ? 1 : 0;
  session->header_read = true;
  return 0;
}

int PngLoad(PngSession* session, uint8_t* pixels, int32_t rows, int32_t stride) {
  if (session == nullptr || !session->header_read || session->decoded || pixels == nullptr) return 1;
  // Every row of the image must fit the caller's buffer.
  if (rows < 0 || static_cast<uint32_t>(rows) < session->height || stride < 0 ||
      static_cast<size_t>(stride) < size_t{session->width} * 4) {
    return 1;
  }
  session->decoded = true;
  auto* row_pointers = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * session->height));
  if (row_pointers == nullptr) return 1;
  for (png_uint_32 y = 0; y < session->height; ++y) row_pointers[y] = pixels + size_t{y} * static_cast<size_t>(stride);
  const int result = ReadImage(session, row_pointers);
  std::free(row_pointers);
  return result;
}

void PngEnd(PngSession* session) {
  if (session == nullptr) return;
  if (session->png != nullptr) png_destroy_read_struct(&session->png, &session->info, nullptr);
  std::free(session);
}

int PngEncode(std::FILE* file, const uint8_t* pixels, int32_t width, int32_t height, uint8_t has_transparency,
              int32_t level) {
  if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0) return 1;
  if (level < 0) level = 0;
  if (level > 9) level = 9;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpOnError, &IgnoreWarning);
  if (png == nullptr) return 1;
  png_infop info = png_create_info_struct(png);
  int result = 1;
  if (info != nullptr) {
    result = WriteImage(png, info, file, pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                        has_transparency != 0, level);
  }
  png_destroy_write_struct(&png, &info);
  return result;
}

}  // namespace qv::companion
