/*
 * Turns pixels or raw samples into complete image files held in memory. WriteBmp and WritePng both
 * check the image first and share IndexColours for their palettes. WriteBmp then lays out headers
 * and rows itself, while WritePng packs the rows and hands them to libpng through a PngJob, whose
 * callbacks append the output and carry an error back by longjmp. WriteJpeg stands apart: it feeds
 * libjpeg row by row and copies the buffer that the library allocated.
 */
#include "tools/image_files.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dpi

// The value reads as 0xAARRGGBB: bytes 10 20 30 FF give 0xFF302010. Widening each byte before its
// shift keeps the top one out of the sign bit of an int.
uint32_t Bgra(const uint8_t* pixel) {
  return uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
}

// The fields are public and may have been changed since construction, so both writers call this
// before they index pixels. A default-constructed 0 x 0 image is refused too.
void CheckImage(const ImagePixels& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.bgra.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    throw std::invalid_argument("image size does not match its pixels");
  }
}

// The image's distinct colours in order of appearance (`with_alpha`: B, G,
// R, A; else B, G, R) and each pixel's index into them. Throws when there
// are more than `capacity`.
struct Indexed {
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;  // one per pixel, top-down
};
Indexed IndexColours(const ImagePixels& image, size_t capacity, bool with_alpha) {
  Indexed result;
  std::map<uint32_t, uint8_t> seen;
  result.indices.reserve(image.bgra.size() / 4);
  for (size_t i = 0; i < image.bgra.size(); i += 4) {
    uint32_t colour = Bgra(image.bgra.data() + i);
    // Colours that differ only in alpha then share one entry.
    if (!with_alpha) colour &= 0x00FFFFFFu;
    // One lookup both finds and adds. With 256 colours already held the cast wraps to 0, but the
    // capacity check throws before that index is used.
    auto [it, added] = seen.try_emplace(colour, static_cast<uint8_t>(result.palette.size()));
    if (added) {
      if (result.palette.size() == capacity) {
        throw std::invalid_argument("more colours than the palette holds (" + std::to_string(capacity) + ")");
      }
      result.palette.push_back(colour);
    }
    result.indices.push_back(it->second);
  }
  return result;
}

// One BMP row of indices packed at `bits` per pixel, the leftmost pixel in
// the highest bits.
void PackIndices(const uint8_t* indices, int32_t width, int bits, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const int bit = x * bits;
    // At 4 bits, pixel 1 starts at bit 4 and is shifted by 0, into the low half of byte 0; at 1
    // bit, pixel 10 lands in byte 1, shifted by 5. The bits are ORed in, so the caller must hand
    // over a zeroed row.
    const int shift = 8 - bits - bit % 8;
    row[bit / 8] |= static_cast<uint8_t>(indices[x] << shift);
  }
}

}  // namespace

ImagePixels::ImagePixels(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) : width(w), height(h) {
  if (w < 0 || h < 0) throw std::invalid_argument("negative image size");
  bgra.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = b;
    bgra[i + 1] = g;
    bgra[i + 2] = r;
    bgra[i + 3] = a;
  }
}

// At does no range check, so x and y must lie inside the image.
void ImagePixels::Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  uint8_t* pixel = At(x, y);
  pixel[0] = b;
  pixel[1] = g;
  pixel[2] = r;
  pixel[3] = a;
}

std::vector<uint8_t> WriteBmp(const ImagePixels& image, const BmpOptions& options) {
  CheckImage(image);
  const int bits = options.bits_per_pixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    throw std::invalid_argument("BMP depth not written: " + std::to_string(bits));
  }
  Indexed indexed;
  // The direct depths leave the palette empty, which makes palette_bytes 0 below.
  if (bits <= 8) indexed = IndexColours(image, size_t{1} << bits, false);

  // Rounds up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, so the row takes 12 bytes.
  const uint32_t row_bytes = (static_cast<uint32_t>(image.width) * static_cast<uint32_t>(bits) + 31) / 32 * 4;
  const uint32_t palette_bytes = static_cast<uint32_t>(indexed.palette.size()) * 4;
  const uint32_t pixel_offset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + palette_bytes;
  const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(image.height);

  ByteWriter out;
  out.Text("BM").U32(pixel_offset + image_bytes).U16(0).U16(0).U32(pixel_offset);
  // The palette holds just the colours in use, so their count must be stated: for an indexed
  // depth, a zero there would mean a full table of 1 << bits entries.
  out.U32(kBmpInfoHeaderBytes)
      .I32(image.width)
      .I32(options.top_down ? -image.height : image.height)
      .U16(1)
      .U16(static_cast<uint16_t>(bits))
      .U32(0)  // BI_RGB
      .U32(image_bytes)
      .I32(kPixelsPerMetre)
      .I32(kPixelsPerMetre)
      .U32(static_cast<uint32_t>(indexed.palette.size()))
      .U32(0);
  for (uint32_t colour : indexed.palette) out.U32(colour & 0x00FFFFFFu);

  std::vector<uint8_t> row(row_bytes);
  for (int32_t i = 0; i < image.height; ++i) {
    const int32_t y = options.top_down ? i : image.height - 1 - i;
    // The buffer is reused, and PackIndices would otherwise mix in the bits of the previous row.
    std::fill(row.begin(), row.end(), 0);
    if (bits <= 8) {
      PackIndices(indexed.indices.data() + static_cast<size_t>(y) * image.width, image.width, bits, row.data());
    } else {
      // The file's byte order is that of the pixels, so 3 bytes copy B, G, R and a fourth adds
      // alpha.
      const int step = bits / 8;
      for (int32_t x = 0; x < image.width; ++x) std::memcpy(row.data() + x * step, image.At(x, y), step);
    }
    out.Bytes(row);
  }
  return out.Take();
}

namespace {

struct PngLayout {
  int colour_type = 0;
  int channels = 0;  // samples per pixel in the file
};

// A refused pair breaks out of the switch to the throw, so it is reported as a bad argument before
// libpng sees it.
PngLayout CheckPngOptions(const PngOptions& options) {
  const int depth = options.bit_depth;
  switch (options.colour) {
    case PngColour::kRgb:
    case PngColour::kRgba:
    case PngColour::kGreyAlpha:
      if (depth != 8 && depth != 16) break;
      if (options.colour == PngColour::kRgb) return {PNG_COLOR_TYPE_RGB, 3};
      if (options.colour == PngColour::kRgba) return {PNG_COLOR_TYPE_RGB_ALPHA, 4};
      return {PNG_COLOR_TYPE_GRAY_ALPHA, 2};
    case PngColour::kPalette:
      if (depth == 1 || depth == 2 || depth == 4 || depth == 8) return {PNG_COLOR_TYPE_PALETTE, 1};
      break;
    case PngColour::kGrey:
      if (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) return {PNG_COLOR_TYPE_GRAY, 1};
      break;
  }
  throw std::invalid_argument("PNG colour type and bit depth do not go together");
}

// The samples of one file row, 8 or 16 bits each, before packing.
uint16_t Sample16(uint8_t value) { return static_cast<uint16_t>(value * 257); }

// Everything libpng needs, prepared before the setjmp frame so that the
// frame holds no C++ objects.
struct PngJob {
  int32_t width = 0;
  int32_t height = 0;
  int bit_depth = 8;
  int colour_type = 0;
  bool interlaced = false;
  // The pointers here are borrowed from WritePng's locals, which must stay alive until
  // RunPngWriter returns.
  const std::vector<uint8_t>* rows = nullptr;  // packed file rows, top-down
  size_t row_bytes = 0;
  const png_color* palette = nullptr;
  int palette_count = 0;
  const png_byte* alphas = nullptr;  // tRNS, or null
  int alpha_count = 0;
  std::vector<uint8_t>* out = nullptr;
  // Zero-filled, and PngError copies at most 199 characters, so the text stays terminated.
  char error[200] = {};
};

void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  job->out->insert(job->out->end(), data, data + length);
}

void PngFlush(png_structp) {}

// libpng requires that its error handler not return, hence the jump back to the setjmp in
// RunPngWriter.
void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->error, message, sizeof job->error - 1);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// True on success; job.error says why not.
bool RunPngWriter(PngJob& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first; after PngError's longjmp, control comes back here with 1 and takes
  // the cleanup branch. `png` and `info` are set before setjmp and not changed until cleanup, so
  // their values are still defined after the jump. Keep objects with destructors out of this
  // function, as the jump would skip them.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &job, PngWriteData, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), job.bit_depth,
               job.colour_type, job.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (job.palette != nullptr) png_set_PLTE(png, info, job.palette, job.palette_count);
  if (job.alphas != nullptr) png_set_tRNS(png, info, job.alphas, job.alpha_count, nullptr);
  png_write_info(png, info);
  // For an interlaced image libpng asks for the full set of rows once per pass and picks the
  // pixels of that pass itself.
  const int passes = job.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < job.height; ++y) {
      png_write_row(png, const_cast<png_bytep>(job.rows->data() + static_cast<size_t>(y) * job.row_bytes));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The file's samples of one pixel, 8 bits each; their count.
int FileSamples(const uint8_t* bgra, PngColour colour, uint8_t index, uint8_t* samples) {
  // `samples` needs room for four values even for kRgb, which writes the alpha and then leaves it
  // out of the count.
  switch (colour) {
    case PngColour::kRgb:
    case PngColour::kRgba:
      samples[0] = bgra[2];
      samples[1] = bgra[1];
      samples[2] = bgra[0];
      samples[3] = bgra[3];
      return colour == PngColour::kRgb ? 3 : 4;
    case PngColour::kGrey:
    case PngColour::kGreyAlpha:
      // Any of the three colour bytes would do, since WritePng has already checked that they are
      // equal.
      samples[0] = bgra[1];
      samples[1] = bgra[3];
      return colour == PngColour::kGrey ? 1 : 2;
    case PngColour::kPalette:
      samples[0] = index;
      return 1;
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> WritePng(const ImagePixels& image, const PngOptions& options) {
  CheckImage(image);
  const PngLayout layout = CheckPngOptions(options);
  const int depth = options.bit_depth;
  const bool grey = options.colour == PngColour::kGrey || options.colour == PngColour::kGreyAlpha;
  if (grey) {
    for (size_t i = 0; i < image.bgra.size(); i += 4) {
      if (image.bgra[i] != image.bgra[i + 1] || image.bgra[i] != image.bgra[i + 2]) {
        throw std::invalid_argument("a grey PNG needs a grey image");
      }
    }
  }

  Indexed indexed;
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) {
    // Alpha is part of the key, so one colour at two opacities takes two entries, each with its
    // own alpha at the same position in `alphas`.
    indexed = IndexColours(image, size_t{1} << depth, true);
    bool any_alpha = false;
    for (uint32_t colour : indexed.palette) {
      palette.push_back(
          {static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8), static_cast<png_byte>(colour)});
      alphas.push_back(static_cast<png_byte>(colour >> 24));
      any_alpha = any_alpha || alphas.back() != 255;
    }
    // An empty list keeps job.alphas null, and RunPngWriter then writes no tRNS chunk.
    if (!any_alpha) alphas.clear();
  }

  // File rows: samples of 16 bits are big-endian; depths below 8 packed
  // from the highest bits.
  const size_t row_bits = static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels) * depth;
  const size_t row_bytes = (row_bits + 7) / 8;
  // Starts zeroed, which the ORed writes for depths below 8 rely on.
  std::vector<uint8_t> rows(row_bytes * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(y) * row_bytes;
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      uint8_t samples[4];
      const uint8_t index = indexed.indices.empty() ? 0 : indexed.indices[static_cast<size_t>(y) * image.width + x];
      const int count = FileSamples(p, options.colour, index, samples);
      for (int c = 0; c < count; ++c) {
        const size_t sample = static_cast<size_t>(x) * count + c;
        if (depth == 16) {
          // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080, and 255 reaches the full
          // 65535.
          const uint16_t wide = Sample16(samples[c]);
          row[sample * 2] = static_cast<uint8_t>(wide >> 8);
          row[sample * 2 + 1] = static_cast<uint8_t>(wide);
        } else if (depth == 8) {
          row[sample] = samples[c];
        } else {
          // A grey value keeps its top bits; an index is stored as it is.
          const uint8_t value = options.colour == PngColour::kGrey ? samples[c] >> (8 - depth) : samples[c];
          // Grey 200 at depth 2 keeps 200 >> 6 = 3; as sample 1 it starts at bit 2 and is shifted
          // by 4, which sets 0x30.
          const size_t bit = sample * depth;
          row[bit / 8] |= static_cast<uint8_t>(value << (8 - depth - bit % 8));
        }
      }
    }
  }

  std::vector<uint8_t> out;
  PngJob job;
  job.width = image.width;
  job.height = image.height;
  job.bit_depth = depth;
  job.colour_type = layout.colour_type;
  job.interlaced = options.interlaced;
  job.rows = &rows;
  job.row_bytes = row_bytes;
  if (!palette.empty()) {
    job.palette = palette.data();
    job.palette_count = static_cast<int>(palette.size());
  }
  if (!alphas.empty()) {
    job.alphas = alphas.data();
    job.alpha_count = static_cast<int>(alphas.size());
  }
  job.out = &out;
  if (!RunPngWriter(job)) throw std::runtime_error(std::string("libpng failed: ") + job.error);
  return out;
}

// `samples` must hold width x height x components bytes, as the size is not checked here. A
// component count other than 3 or 4 is treated as grey.
std::vector<uint8_t> WriteJpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                               int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer, libjpeg allocates the buffer and may replace it as the file
  // grows. The pointer and size are final after jpeg_finish_compress, and freeing the buffer is
  // left to this function.
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : (components == 4 ? JCS_CMYK : JCS_GRAYSCALE);
  // Must follow the input colour space, from which the defaults are derived, and come before the
  // quality, which it would reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(samples.data()) + size_t{info.next_scanline} * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(memory, memory + size);
  std::free(memory);
  return file;
}

}  // namespace qv::tools
