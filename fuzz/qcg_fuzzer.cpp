// libFuzzer target for the QCG decoder: the input is one QCG file, decoded
// on the calling thread and on two pool workers. Both must stay inside the
// file image and the pixel buffer, agree on whether the file decodes, and
// give the same pixels when it does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "cg/qcg_image.h"
#include "pixels/worker_pool.h"

namespace {

// Larger images are valid but only slow the search down.
constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

struct Decoded {
  int failed_half = 0;
  std::vector<uint8_t> pixels;
};

Decoded Decode(qv::WorkerPool& pool, std::span<const uint8_t> file, const qv::QcgHeader& header) {
  Decoded out;
  out.pixels.assign(static_cast<size_t>(header.width) * header.height * 4, 0);
  std::array<int, 2> status{};
  qv::QcgDecodeJob job;
  job.header = header;
  job.codecs = {qv::companion::ZlibDecompress, qv::companion::SnappyUncompress, qv::companion::WebpInfo,
                qv::companion::WebpDecode};
  job.file = file;
  job.pixels = out.pixels.data();
  job.pixel_bytes = out.pixels.size();
  job.half_status = status.data();
  out.failed_half = qv::DecodeQcgHalves(pool, job);
  return out;
}

qv::WorkerPool& TwoWorkers() {
  static qv::WorkerPool* pool = [] {
    auto* made = new qv::WorkerPool;
    made->Start(2);
    qv::InstallQcgJobRoutines(*made);
    return made;
  }();
  return *pool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  qv::QcgHeader header;
  if (!qv::ReadQcgHeader(file, header)) return 0;
  if (header.width == 0 || header.height == 0 || header.width > qv::kQcgMaxSide || header.height > qv::kQcgMaxSide ||
      uint64_t{header.width} * header.height > kMaxPixels) {
    return 0;
  }
  static qv::WorkerPool calling_thread;  // never started: no workers
  const Decoded alone = Decode(calling_thread, file, header);
  const Decoded pooled = Decode(TwoWorkers(), file, header);
  // One thread stops at the first damaged half, two workers decode both,
  // so only a success must be the same to the byte.
  if ((alone.failed_half == 0) != (pooled.failed_half == 0)) std::abort();
  if (alone.failed_half == 0 && alone.pixels != pooled.pixels) std::abort();
  return 0;
}
