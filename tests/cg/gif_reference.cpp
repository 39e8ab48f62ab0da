/*
 * Decodes a GIF held in memory with giflib and paints its first image onto a screen-sized pixel
 * buffer. giflib pulls bytes through a callback whose cursor lives on the decoder's stack, so the
 * handle is opened, slurped and closed within one call.
 */
#include "tests/cg/gif_reference.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace qv::test {
namespace {

struct MemoryInput {
  const std::vector<uint8_t>* file;
  size_t at = 0;
};

// Near the end it returns fewer bytes than asked, which giflib takes as a failed read. `at` never
// passes the file size, so the subtraction cannot wrap.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(length), input->file->size() - input->at);
  std::memcpy(out, input->file->data() + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

}  // namespace

std::optional<GifReference> DecodeGifWithGiflib(const std::vector<uint8_t>& file) {
  MemoryInput input{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
  if (gif == nullptr) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  GifReference reference;
  reference.width = gif->SWidth;
  reference.height = gif->SHeight;
  reference.image_count = gif->ImageCount;
  reference.bgra.assign(static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight) * 4, 0);
  const SavedImage& image = gif->SavedImages[0];
  const ColorMapObject* colours = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
  const GifImageDesc& place = image.ImageDesc;
  for (int r = 0; r < place.Height; ++r) {
    for (int c = 0; c < place.Width; ++c) {
      const int x = place.Left + c, y = place.Top + r;
      // An image may reach past the logical screen; the overhang is clipped.
      if (x >= gif->SWidth || y >= gif->SHeight) continue;
      const int index = image.RasterBits[static_cast<size_t>(r) * place.Width + c];
      uint8_t* out = reference.bgra.data() + (static_cast<size_t>(y) * gif->SWidth + x) * 4;
      // An index beyond the map keeps the zero fill's black but still turns opaque below.
      if (colours != nullptr && index < colours->ColorCount) {
        out[0] = colours->Colors[index].Blue;
        out[1] = colours->Colors[index].Green;
        out[2] = colours->Colors[index].Red;
      }
      out[3] = index == control.TransparentColor ? 0 : 255;
    }
  }
  // Runs after painting to catch both transparent-index pixels, which hold a map colour, and
  // pixels the image never covered.
  for (size_t i = 0; i < reference.bgra.size(); i += 4) {
    if (reference.bgra[i + 3] == 0) std::memcpy(&reference.bgra[i], "\x80\x80\x80\x00", 4);
  }
  // Frees the raster and colour maps, so it follows their last use.
  DGifCloseFile(gif, &error);
  return reference;
}

}  // namespace qv::test
