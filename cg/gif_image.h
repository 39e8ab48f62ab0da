// GIF files: every image of the file is kept as a frame of index bytes with
// its placement, timing, disposal and colour table, and the first one is
// painted into the CG's canvas of the logical screen's size.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <span>
#include <vector>

#include "base/pixel_memory_budget.h"

namespace qv {

// A GIF's images are kept in up to this many slots; later images are read
// past and not kept.
inline constexpr int kGifFrameSlots = 8192;
inline constexpr int32_t kGifMaxScreenSide = 8192;
// The index bytes all frames of one file may keep together: a small file
// that declares thousands of screen-sized images is refused instead of
// exhausting memory.
inline constexpr uint64_t kGifFrameBytesLimit = uint64_t{1} << 30;

// Zero-filled bytes whose pages the system hands out on first write, so
// the rows an image never writes (its data ended early, or it has none)
// cost no memory. Value-initialisation keeps calloc's zeros: a vector of
// this kind is sized once, when it is made, and never grown.
template <typename T>
struct ZeroPagesAllocator {
  using value_type = T;
  ZeroPagesAllocator() = default;
  template <typename U>
  explicit ZeroPagesAllocator(const ZeroPagesAllocator<U>&) {}
  T* allocate(size_t count) {
    void* bytes = std::calloc(count, sizeof(T));
    if (bytes == nullptr) throw std::bad_alloc();
    return static_cast<T*>(bytes);
  }
  void deallocate(T* bytes, size_t) { std::free(bytes); }
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  bool operator==(const ZeroPagesAllocator&) const { return true; }
};
using GifIndices = std::vector<uint8_t, ZeroPagesAllocator<uint8_t>>;

struct GifFrame {
  // The image's rectangle, clipped to the logical screen: the index bytes
  // cover exactly this rectangle, rows top-down.
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t disposal = 0;      // 0..7
  int32_t transparency = 0;  // 1: `transparent_index` is clear
  int32_t delay = 0;         // hundredths of a second
  int32_t transparent_index = 0;
  int32_t loop_count = 1;    // 0 loops for ever
  std::array<uint8_t, 768> colours{};  // 256 entries R, G, B
  GifIndices indices;
  PixelMemoryCharge charge;  // the indices' share of the pixel-memory budget
};

// The frames of the last GIF loaded into a CG. A later GIF reuses the
// slots it fills and leaves the others as they were.
struct GifFrameTable {
  std::array<std::unique_ptr<GifFrame>, kGifFrameSlots> slots;
};

enum class GifStatus : uint8_t {
  kOk,
  kTooLarge,       // a logical screen side above 8192
  kDamaged,        // an unknown block
  kTooManyBytes,   // the frames would exceed the byte limit
  kOutOfMemory,    // the frames would pass the pixel-memory budget
};

struct GifScreen {
  int32_t width = 0, height = 0;
  int32_t frame_count = 0;  // images kept by this file
  // The transparency flag in force after the last graphic control block.
  int32_t pending_transparency = 0;
};

// Reads every block of `file` into `table`. A truncated file decodes with
// index 0 where its data is missing, and its end counts as the trailer.
GifStatus ParseGif(std::span<const uint8_t> file, GifFrameTable& table, GifScreen& screen,
                   uint64_t frame_bytes_limit = kGifFrameBytesLimit);

// Paints `frame` into a canvas of width x height B, G, R, A pixels: each
// index becomes its colour, opaque, or clear for the transparent index.
// Pixels outside the frame are left as they are.
void PaintGifFrame(const GifFrame& frame, uint8_t* canvas, int32_t width, int32_t height);

}  // namespace qv
