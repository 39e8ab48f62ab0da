// QCG files: the header's checks, the two halves, and the boxes of a
// damaged file.
#include <cstring>

#include "base/bytes.h"
#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "cg/qcg_image.h"
#include "core/engine.h"
#include "pixels/worker_pool.h"

namespace qv {
namespace {

constexpr std::string_view kFileCheckErrorBox = "File Check Error.";
constexpr std::array<std::string_view, 2> kHalfFailedBoxes = {"Uncompress Status Error 1.",
                                                               "Uncompress Status Error 2."};
// Non-zero, so a half that was never reached counts as failed when the statuses are read.
constexpr int kHalfNotRun = -1;

bool IsKnownMethod(int32_t method) { return method >= kQcgRaw && method <= kQcgWebp; }

// Half 2's bytes follow half 1's, in the file and in the pixels.
struct HalfPlace {
  uint64_t source = 0;
  uint64_t destination = 0;
};
// Offsets are 64-bit so that adding 32-bit sizes from the file cannot wrap. With 100 stored and
// 800 output bytes in half 0, half 1 starts at file byte 156 and pixel byte 800.
HalfPlace PlaceOfHalf(const QcgHeader& header, int half) {
  if (half == 0) return {kQcgHeaderBytes, 0};
  return {kQcgHeaderBytes + uint64_t{header.stored_bytes[0]}, uint64_t{header.output_bytes[0]}};
}

int DecodeWebpHalf(const QcgDecodeJob& job, const uint8_t* source, uint32_t stored, uint8_t* destination,
                   uint32_t output) {
  if (job.codecs.webp_info == nullptr || job.codecs.webp_decode == nullptr) return 1;
  int32_t width = 0, height = 0;
  // Here 0 means failure, unlike the half statuses. Sizes below 1 must go before the casts to
  // unsigned below, which would turn a negative into a huge value.
  if (job.codecs.webp_info(source, stored, &width, &height) == 0 || width < 1 || height < 1) return 1;
  // The half's picture must fit in the bytes it is given.
  if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4 > output) return 1;
  // The decoder returns non-zero for success, so its result is inverted into a half status.
  return job.codecs.webp_decode(source, destination, stored, width, height) != 0 ? 0 : 1;
}

// The routine of jobs 1000-1003: each worker decodes the halves of its
// band of "rows" (one each with two workers).
void RunQcgHalfJob(const WorkerJob& work) {
  const auto& job = *static_cast<const QcgDecodeJob*>(work.registered_params);
  // The bound of 2 keeps the index inside the two-entry status and size arrays. Each half writes
  // only its own entry, so the workers need no lock.
  for (int32_t half = work.first_row; half < work.end_row && half < 2; ++half) {
    job.half_status[half] = DecodeQcgHalf(job, half);
  }
}

}  // namespace

// Reads little-endian fields at fixed offsets, the last ending at byte 56, so the one length check
// covers them all. A wrong magic is only recorded; the caller decides what it means.
bool ReadQcgHeader(std::span<const uint8_t> file, QcgHeader& header) {
  if (file.size() < kQcgHeaderBytes) return false;
  const uint8_t* bytes = file.data();
  header.magic_ok = std::memcmp(bytes, "QCG\0", 4) == 0;
  header.width = LoadU32Le(bytes + 4);
  header.height = LoadU32Le(bytes + 8);
  header.method = LoadI32Le(bytes + 16);
  header.output_bytes = {LoadU32Le(bytes + 32), LoadU32Le(bytes + 48)};
  header.stored_bytes = {LoadU32Le(bytes + 36), LoadU32Le(bytes + 52)};
  return true;
}

int DecodeQcgHalf(const QcgDecodeJob& job, int half) {
  const QcgHeader& header = job.header;
  const uint32_t stored = header.stored_bytes[static_cast<size_t>(half)];
  const uint32_t output = header.output_bytes[static_cast<size_t>(half)];
  const HalfPlace place = PlaceOfHalf(header, half);
  // Sizes come from the file: check them against the file and the image.
  if (place.source + stored > job.file.size() || place.destination + output > job.pixel_bytes) return 1;
  // An empty half succeeds before its method is looked at, so it needs no codec. Its ranges have
  // already been checked.
  if (output == 0) return 0;
  const uint8_t* source = job.file.data() + place.source;
  uint8_t* destination = job.pixels + place.destination;
  switch (header.method) {
    case kQcgRaw:
      // Surplus stored bytes are ignored, but too few would make the copy read beyond this half.
      if (stored < output) return 1;
      std::memcpy(destination, source, output);
      return 0;
    case kQcgZlib: {
      if (job.codecs.zlib_decompress == nullptr) return 1;
      // Passed by address, starting as the room in the destination. The library's result becomes
      // the half status directly, with 0 as success.
      uint32_t length = output;
      return job.codecs.zlib_decompress(destination, &length, source, stored);
    }
    case kQcgSnappy: {
      if (job.codecs.snappy_uncompress == nullptr) return 1;
      uint32_t length = output;
      return job.codecs.snappy_uncompress(source, stored, destination, &length);
    }
    case kQcgWebp: return DecodeWebpHalf(job, source, stored, destination, output);
    default: return 0;
  }
}

void InstallQcgJobRoutines(WorkerPool& pool) {
  // All four codes share one routine, which takes the method from the job's header rather than
  // from the code.
  for (int32_t code = kWorkerJobQcgHalfFirst; code <= kWorkerJobQcgHalfLast; ++code) {
    pool.RegisterJobRoutine(static_cast<WorkerJobCode>(code), RunQcgHalfJob);
  }
}

int DecodeQcgHalves(WorkerPool& pool, const QcgDecodeJob& job) {
  // This also keeps the job code below in the registered range: method 2 gives 1002.
  if (!IsKnownMethod(job.header.method)) return 0;
  job.half_status[0] = job.half_status[1] = kHalfNotRun;
  if (pool.worker_count() >= 2 && !pool.stopped()) {
    WorkerJob work;
    work.code = static_cast<WorkerJobCode>(kWorkerJobQcgHalfFirst + job.header.method);
    // The pool borrows the caller's job, and the statuses are read straight after Post, so this
    // relies on Post returning only once both halves are done.
    work.registered_params = &job;
    // Two "rows", one half each, over exactly two workers.
    pool.Post(work, 0, 2, 2);
  } else {
    for (int half = 0; half < 2; ++half) {
      job.half_status[half] = DecodeQcgHalf(job, half);
      // The second half then keeps kHalfNotRun, which does no harm because the scan below stops at
      // the first failure.
      if (job.half_status[half] != 0) break;
    }
  }
  // Scanning in order reports half 1 even when both failed, so the pooled and sequential ways give
  // the same number.
  for (int half = 0; half < 2; ++half) {
    if (job.half_status[half] != 0) return half + 1;
  }
  return 0;
}

int DecodeQcg(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (ReadImageFile(engine, location, name) != 0) return -1;
  // Takes the bytes out of the location; they must outlive the decoding because job.file only
  // views them.
  const std::vector<uint8_t> file = std::move(location.data);
  QcgHeader header;
  // A file too short for its header, or of an empty image, has nothing to
  // decode.
  if (!ReadQcgHeader(file, header) || header.width == 0 || header.height == 0) {
    ShowImageBox(engine, kFileCheckErrorBox);
    return -1;
  }
  // A wrong magic shows the box but does not stop the decoding.
  if (!header.magic_ok) ShowImageBox(engine, kFileCheckErrorBox);
  // Compared while still unsigned, so a huge value is refused here instead of turning negative in
  // the casts below.
  if (header.width > kQcgMaxSide || header.height > kQcgMaxSide) {
    ReportImageError(engine, kImageTooLargeMessage, name);
    return -1;
  }
  const auto width = static_cast<int32_t>(header.width);
  const auto height = static_cast<int32_t>(header.height);
  uint8_t* pixels = InstallImagePixels(engine, record, width, height);
  if (pixels == nullptr) return -1;
  record.has_transparency = 1;

  const CompanionEntries& companions = engine.core.companions;
  std::array<int, 2> status{};
  QcgDecodeJob job;
  job.header = header;
  // Without WebP its info entry becomes null, which is enough for DecodeWebpHalf to fail the half
  // before calling either entry.
  job.codecs = {companions.zlib_decompress, companions.snappy_uncompress,
                companions.webp_available ? companions.webp_info : nullptr, companions.webp_decode};
  job.file = file;
  job.pixels = pixels;
  job.pixel_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel;
  job.half_status = status.data();
  const int failed_half = DecodeQcgHalves(engine.worker_pool, job);
  if (failed_half != 0) {
    // The failed half is numbered from 1 and the boxes from 0.
    ShowImageBox(engine, kHalfFailedBoxes[static_cast<size_t>(failed_half - 1)]);
    return -1;
  }
  return 0;
}

}  // namespace qv
