/*
 * Turns a block of 4-byte pixels into one QCG file held in memory. WriteQcg checks the image, cuts
 * it at a row boundary into two halves and passes each through StoreHalf, which picks the codec.
 * Both halves are encoded before the header is written, because the header holds their stored
 * sizes. No state is shared between calls, and a failure leaves as an exception, so no partial
 * file is returned.
 */
#include "tools/qcg_writer.h"

#include <snappy-c.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

// The length goes in as the buffer's capacity and comes back as the compressed size. Starting from
// compressBound means the output always fits, and the final resize cuts the unused tail.
std::vector<uint8_t> Zlib(const uint8_t* data, size_t size) {
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress a QCG half");
  }
  out.resize(length);
  return out;
}

std::vector<uint8_t> Snappy(const uint8_t* data, size_t size) {
  // snappy_compress refuses a buffer smaller than this worst case, even if the real output would
  // fit.
  size_t length = snappy_max_compressed_length(size);
  std::vector<uint8_t> out(length);
  if (snappy_compress(reinterpret_cast<const char*>(data), size, reinterpret_cast<char*>(out.data()), &length) !=
      SNAPPY_OK) {
    throw std::runtime_error("snappy could not compress a QCG half");
  }
  out.resize(length);
  return out;
}

// libwebp may deliver the output in several pieces, so each is appended. Returning 1 lets encoding
// go on; 0 would abort it.
int CollectWebp(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// Lossless and exact: the colour under a clear pixel is kept too.
std::vector<uint8_t> LosslessWebp(const uint8_t* bgra, int32_t width, int32_t rows) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) throw std::runtime_error("libwebp version mismatch");
  config.lossless = 1;
  config.exact = 1;
  config.method = 4;
  // This must be set before the import: without it the pixels would be converted to YUV, which
  // loses colour precision before the lossless encoder sees them.
  picture.use_argb = 1;
  picture.width = width;
  picture.height = rows;
  std::vector<uint8_t> out;
  picture.writer = CollectWebp;
  picture.custom_ptr = &out;
  const bool ok = WebPPictureImportBGRA(&picture, bgra, width * 4) && WebPEncode(&config, &picture);
  // The picture is freed before the result is tested, so the failure path releases it too. The
  // output vector belongs to this function and is not touched by the free.
  WebPPictureFree(&picture);
  if (!ok) throw std::runtime_error("libwebp could not encode a QCG half");
  return out;
}

std::vector<uint8_t> StoreHalf(QcgMethod method, const uint8_t* bgra, int32_t width, int32_t rows) {
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(rows) * 4;
  // This comes before the switch so that a split at row 0 or at the full height never reaches a
  // codec.
  if (size == 0) return {};
  switch (method) {
    case QcgMethod::kRaw: return {bgra, bgra + size};
    case QcgMethod::kZlib: return Zlib(bgra, size);
    case QcgMethod::kSnappy: return Snappy(bgra, size);
    case QcgMethod::kWebp: return LosslessWebp(bgra, width, rows);
  }
  throw std::invalid_argument("unknown QCG method");
}

}  // namespace

std::optional<QcgMethod> QcgMethodNamed(std::string_view name) {
  if (name == "raw") return QcgMethod::kRaw;
  if (name == "zlib") return QcgMethod::kZlib;
  if (name == "snappy") return QcgMethod::kSnappy;
  if (name == "webp") return QcgMethod::kWebp;
  return std::nullopt;
}

std::vector<uint8_t> WriteQcg(const ImagePixels& image, const QcgOptions& options) {
  if (image.width < 1 || image.height < 1 ||
      image.bgra.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    throw std::invalid_argument("a QCG image needs pixels");
  }
  // Any negative value selects the default split. A height of 5 gives (5 + 1) / 2 = 3 rows in the
  // first half and 2 in the second.
  const int32_t first_rows = options.first_half_rows < 0 ? (image.height + 1) / 2 : options.first_half_rows;
  if (first_rows > image.height) throw std::invalid_argument("the QCG split lies below the image");
  const size_t row_bytes = static_cast<size_t>(image.width) * 4;
  const std::vector<uint8_t> first = StoreHalf(options.method, image.bgra.data(), image.width, first_rows);
  const std::vector<uint8_t> second = StoreHalf(options.method, image.bgra.data() + row_bytes * static_cast<size_t>(first_rows),
                                                image.width, image.height - first_rows);

  ByteWriter out;
  out.Text(std::string_view("QCG\0", 4));
  out.U32(static_cast<uint32_t>(image.width)).U32(static_cast<uint32_t>(image.height)).Zeros(4);
  out.U32(static_cast<uint32_t>(options.method)).Zeros(12);
  // For each half the header gives the unpacked size, then the stored size. A 10 by 5 image split
  // by default records 10 * 4 * 3 = 120 and 10 * 4 * 2 = 80 unpacked bytes.
  out.U32(static_cast<uint32_t>(row_bytes * static_cast<size_t>(first_rows)));
  out.U32(static_cast<uint32_t>(first.size())).Zeros(8);
  out.U32(static_cast<uint32_t>(row_bytes * static_cast<size_t>(image.height - first_rows)));
  out.U32(static_cast<uint32_t>(second.size()));
  out.Bytes(first).Bytes(second);
  return out.Take();
}

}  // namespace qv::tools
