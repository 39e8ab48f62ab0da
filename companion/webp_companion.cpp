#include "companion/webp_companion.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

namespace qv::companion {
namespace {

// Collects the encoder's output in the caller's buffer and stops the
// encoding as soon as it would not fit.
struct BoundedWriter {
  uint8_t* output;
  size_t capacity;
  size_t length;
};

int WriteBounded(const uint8_t* data, size_t data_size, const WebPPicture* picture) {
  auto* writer = static_cast<BoundedWriter*>(picture->custom_ptr);
  if (data_size > writer->capacity - writer->length) return 0;  // libwebp then fails with a write error
  if (data_size != 0) std::memcpy(writer->output + writer->length, data, data_size);
  writer->length += data_size;
  return 1;
}

bool ValidSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= WEBP_MAX_DIMENSION && height <= WEBP_MAX_DIMENSION;
}

// Lossless when `quality` is -1; `method` and `quality` are clamped to
// libwebp's ranges.
bool MakeConfig(WebPConfig* config, int32_t method, int32_t quality) {
  if (!WebPConfigInit(config)) return false;
  config->method = method < 0 ? 0 : (method > 6 ? 6 : method);
  if (quality == -1) {
    config->lossless = 1;
    // Layers store a fixed colour under fully transparent pixels; keep it.
    config->exact = 1;
  } else {
    config->quality = static_cast<float>(quality < 0 ? 0 : (quality > 100 ? 100 : quality));
  }
  return WebPValidateConfig(config) != 0;
}

}  // namespace

int WebpVersion() { return WebPGetDecoderVersion(); }

int WebpInfo(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || width == nullptr || height == nullptr) return 0;
  int w = 0, h = 0;
  if (!WebPGetInfo(data, size, &w, &h)) return 0;
  *width = w;
  *height = h;
  return 1;
}

int WebpDecode(const uint8_t* data, uint8_t* pixels, size_t size, int32_t width, int32_t height) {
  if (data == nullptr || pixels == nullptr || !ValidSize(width, height)) return 0;
  // The caller's buffer is sized from `width` and `height`: decode only an
  // image of exactly that size.
  int image_width = 0, image_height = 0;
  if (!WebPGetInfo(data, size, &image_width, &image_height)) return 0;
  if (image_width != width || image_height != height) return 0;
  const int stride = width * 4;
  const size_t pixels_size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  return WebPDecodeBGRAInto(data, size, pixels, pixels_size, stride) != nullptr ? 1 : 0;
}

size_t WebpEncode(const uint8_t* pixels, uint8_t* output, size_t capacity, int32_t width, int32_t height,
                  int32_t method, int32_t quality) {
  if (pixels == nullptr || output == nullptr || capacity == 0 || !ValidSize(width, height)) return 0;
  WebPConfig config;
  if (!MakeConfig(&config, method, quality)) return 0;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return 0;
  picture.use_argb = config.lossless;
  picture.width = width;
  picture.height = height;
  BoundedWriter writer{output, capacity, 0};
  picture.writer = &WriteBounded;
  picture.custom_ptr = &writer;
  const bool encoded = WebPPictureImportBGRA(&picture, pixels, width * 4) && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  return encoded ? writer.length : 0;
}

}  // namespace qv::companion
