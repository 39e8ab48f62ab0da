// The row routines of the scalers: scalar references, and the fast forms
// that the pool runs. The fast bilinear forms interpolate each source row
// across once (kept in a small cache of rows, since neighbouring destination
// rows share source rows) and then combine two such rows per destination
// row, eight 16-bit lanes at a time.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "pixels/frame_scaling.h"
#include "pixels/pixel_layout.h"
#include "pixels/simd_bytes_avx2.h"

namespace qv {
namespace {

// Rows lie back to back with no padding, so a row's start is a plain product. Both factors are
// widened to size_t before the multiplication, since a large image would overflow 32 bits. Column
// and row must already be inside the source.
const uint8_t* SourcePixel(const ScaleRowsParams& job, int32_t column, int32_t row) {
  return job.source + (size_t(row) * size_t(job.source_width) + size_t(column)) * kBytesPerPixel;
}

// Points at column 0 of the row, not at first_column, so callers add the column offset themselves.
uint8_t* DestinationRow(const ScaleRowsParams& job, int32_t row) {
  return job.destination + size_t(row) * size_t(job.destination_width) * kBytesPerPixel;
}

// Columns that map outside the source become 0.
void ClearColumnsOutside(const ScaleRowsParams& job, uint8_t* row) {
  // The mapped columns are the half-open range first_column to end_column. With a width of 10 and
  // a range of 2 to 7, this clears columns 0 and 1 and the next call clears 7 to 9. A negative
  // difference would turn into a huge size_t length.
  std::memset(row, 0, size_t(job.first_column) * kBytesPerPixel);
  std::memset(row + size_t(job.end_column) * kBytesPerPixel, 0,
              size_t(job.destination_width - job.end_column) * kBytesPerPixel);
}

// ---- scalar forms of one sample --------------------------------------

struct Corners {
  // The first digit is the row and the second the column: p01 is the right neighbour and p10 the
  // pixel below.
  int p00, p01, p10, p11;
};

// Sample numbers index the axis tables directly and count from destination column or row 0. Where
// next is 0 the neighbour is the pixel itself, so an edge sample reads nothing outside the source.
Corners CornersAt(const ScaleRowsParams& job, size_t column_sample, size_t row_sample, int byte) {
  const ScaleAxisTable& columns = *job.columns;
  const ScaleAxisTable& rows = *job.rows;
  const int32_t x = columns.index[column_sample];
  const int32_t y = rows.index[row_sample];
  const int32_t x1 = x + columns.next[column_sample];
  const int32_t y1 = y + rows.next[row_sample];
  return {SourcePixel(job, x, y)[byte], SourcePixel(job, x1, y)[byte], SourcePixel(job, x, y1)[byte],
          SourcePixel(job, x1, y1)[byte]};
}

// Truncates after the step across and again after the step down. With a top pair of 0 and 255, a
// bottom pair of 255 and 255 and both fractions 128, top is 127, bottom is 255 and the result is
// 191.
int SampleFloor(const ScaleRowsParams& job, size_t column_sample, size_t row_sample, int byte) {
  const Corners c = CornersAt(job, column_sample, row_sample, byte);
  const int fx = job.columns->fraction[column_sample];
  const int fy = job.rows->fraction[row_sample];
  const int top = (c.p00 * (256 - fx) + c.p01 * fx) / 256;
  const int bottom = (c.p10 * (256 - fx) + c.p11 * fx) / 256;
  return (top * (256 - fy) + bottom * fy) / 256;
}

// Keeps the step across undivided and truncates each row's share separately before adding. The
// corners that give 191 in SampleFloor give 127 + 63 = 190 here, so the two forms are not
// interchangeable.
int SampleVector(const ScaleRowsParams& job, size_t column_sample, size_t row_sample, int byte) {
  const Corners c = CornersAt(job, column_sample, row_sample, byte);
  const int fx = job.columns->fraction[column_sample];
  const int fy = job.rows->fraction[row_sample];
  const int top = c.p00 * (256 - fx) + c.p01 * fx;
  const int bottom = c.p10 * (256 - fx) + c.p11 * fx;
  return std::min(bottom * fy / 65536 + top * (256 - fy) / 65536, 255);
}

// Halves round up, as in _mm_avg_epu16, which the fast supersampler uses: 1 and 2 give 2.
int RoundedAverage(int a, int b) { return (a + b + 1) >> 1; }

// ---- vector forms ----------------------------------------------------------

__m128i LoadPixel(const uint8_t* row, int32_t index) {
  int value;
  // The copy avoids an int read at an address that may not be aligned for one.
  std::memcpy(&value, row + size_t(index) * kBytesPerPixel, kBytesPerPixel);
  return _mm_cvtsi32_si128(value);
}

// A pixel and its right neighbour (the pixel twice on the last column,
// whose neighbour has weight 0): nothing past the row is read.
__m128i PixelAndNeighbour(const uint8_t* row, int32_t index, int32_t next) {
  // The 8 bytes are exactly this pixel and the one after it, which is why next has to be 1 here.
  // On the last column the same load would run past the row, and on the last row past the image.
  if (next != 0) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(index) * kBytesPerPixel));
  const __m128i pixel = LoadPixel(row, index);
  return _mm_unpacklo_epi32(pixel, pixel);
}

bool HasAvx2() {
  // The processor is asked once, on the first call, and the answer is kept.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The AVX2 forms run where the processor has AVX2, unless a test asks for
// the SSE2 ones.
std::atomic<bool> use_avx2{HasAvx2()};

// InterpolateAcross four samples a step with AVX2: the same arithmetic,
// each 128-bit lane holding two samples. Returns the samples done.
QV_AVX2 size_t InterpolateAcrossAvx2(uint16_t* out, const uint8_t* pixels, const int32_t* index,
                                     const int32_t* next, const uint16_t* fractions, size_t samples,
                                     size_t row_bytes) {
  const __m256i zero = _mm256_setzero_si256();
  size_t s = 0;
  // Stops when fewer than four samples remain. The caller carries on from the returned count with
  // its narrower loops.
  for (; s + 4 <= samples; s += 4) {
    // Rows are asked for in order: two rows ahead gives the next ones time
    // to arrive.
    _mm_prefetch(reinterpret_cast<const char*>(pixels + 2 * row_bytes + size_t(index[s]) * kBytesPerPixel), _MM_HINT_T0);
    // Gathers the two left pixels in the low 8 bytes and the two right neighbours in the high 8,
    // so that one unpack each yields p0 and p1.
    const __m128i ab = _mm_unpacklo_epi32(PixelAndNeighbour(pixels, index[s], next[s]),
                                          PixelAndNeighbour(pixels, index[s + 1], next[s + 1]));
    const __m128i cd = _mm_unpacklo_epi32(PixelAndNeighbour(pixels, index[s + 2], next[s + 2]),
                                          PixelAndNeighbour(pixels, index[s + 3], next[s + 3]));
    // Samples 0 and 1 fill the low lane and 2 and 3 the high one. The unpacks stay within lanes,
    // so the output is already in order and needs no permutation.
    const __m256i mixed = _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
    const __m256i p0 = _mm256_unpacklo_epi8(mixed, zero);
    const __m256i p1 = _mm256_unpackhi_epi8(mixed, zero);
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fractions + s * 4));
    // With p0 = 255, p1 = 0 and f = 200 the product -51000 wraps to 14536. Adding 65280 gives
    // 79816, which wraps to 14280, exactly 255 * 56.
    const __m256i sum =
        _mm256_add_epi16(_mm256_slli_epi16(p0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(p1, p0), f));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + s * kBytesPerPixel), sum);
  }
  return s;
}

// A cache of source rows interpolated across (top' per byte, undivided),
// over the column samples [first_sample, end_sample). The buffer belongs to
// the thread, so a job allocates only when it needs more room than the
// thread's last one.
class AcrossRowCache {
 public:
  // Four is the most distinct source rows one destination row needs: the supersampler blends two
  // sub-rows of two rows each.
  static constexpr int kSlots = 4;

  // Keeps a reference to the job, which must outlive the cache.
  AcrossRowCache(const ScaleRowsParams& job, size_t first_sample, size_t end_sample)
      : job_(job), first_sample_(first_sample), samples_(end_sample - first_sample) {
    // Caches on one thread share this buffer, so only one may be in use at a time: a second would
    // overwrite the first one's rows, or move them by growing the buffer.
    thread_local std::vector<uint16_t> storage;
    if (storage.size() < samples_ * kBytesPerPixel * kSlots) storage.resize(samples_ * kBytesPerPixel * kSlots);
    storage_ = storage.data();
    // The buffer may still hold rows of an earlier job, so each slot starts out empty. No source
    // row is numbered -1, so an empty slot never matches and can be taken at once.
    std::fill(std::begin(rows_), std::end(rows_), -1);
  }

  // The interpolated source row `row`, computed unless it is cached. Rows in
  // `needed` stay cached.
  const uint16_t* Row(int32_t row, const int32_t (&needed)[kSlots]) {
    int victim = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (rows_[slot] == row) return Slot(slot);
      // The first slot whose row is not needed is remembered, but the search goes on because a
      // later slot may already hold the row.
      if (victim < 0 && std::find(std::begin(needed), std::end(needed), rows_[slot]) == std::end(needed)) {
        victim = slot;
      }
    }
    // A victim exists as long as `row` is itself in `needed`: on a miss, at most three slots can
    // hold the other needed rows. If the slots hold 5 and 6 and rows 6 and 7 are needed, 6 is
    // found and 7 replaces 5.
    rows_[victim] = row;
    InterpolateAcross(Slot(victim), row);
    return Slot(victim);
  }

 private:
  uint16_t* Slot(int slot) { return storage_ + size_t(slot) * samples_ * kBytesPerPixel; }

  // Two samples a step, each pixel with its right neighbour in one 8-byte
  // load, as p0 * 256 + (p1 - p0) * f per byte: the product may wrap 16
  // bits, but the result lies in 0 .. 65280 and comes out right modulo
  // 2^16.
  void InterpolateAcross(uint16_t* out, int32_t row) {
    const ScaleAxisTable& columns = *job_.columns;
    // Starts at column 0 because the index table holds whole source columns. Only the tables are
    // advanced to first_sample_, and the output starts at word 0 of the slot.
    const uint8_t* pixels = SourcePixel(job_, 0, row);
    const int32_t* index = columns.index.data() + first_sample_;
    const int32_t* next = columns.next.data() + first_sample_;
    // This table has four words per sample, one for each byte of the pixel, so its offset is four
    // times that of the others.
    const uint16_t* fractions = columns.lane_weights.data() + first_sample_ * 4;
    const __m128i zero = _mm_setzero_si128();
    // Relaxed order is enough, since the flag guards no other data and both paths compute the same
    // values.
    size_t s = use_avx2.load(std::memory_order_relaxed) ? InterpolateAcrossAvx2(out, pixels, index, next, fractions, samples_,
                                                  size_t(job_.source_width) * kBytesPerPixel)
                      : 0;
    for (; s + 2 <= samples_; s += 2) {
      const __m128i a = PixelAndNeighbour(pixels, index[s], next[s]);
      const __m128i b = PixelAndNeighbour(pixels, index[s + 1], next[s + 1]);
      const __m128i mixed = _mm_unpacklo_epi32(a, b);  // p0 of a, p0 of b, p1 of a, p1 of b
      const __m128i p0 = _mm_unpacklo_epi8(mixed, zero);
      const __m128i p1 = _mm_unpackhi_epi8(mixed, zero);
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fractions + s * 4));
      // With p0 = 200, p1 = 50 and f = 128 this is 51200 - 19200 = 32000, or 125 once divided by
      // 256.
      const __m128i sum = _mm_add_epi16(_mm_slli_epi16(p0, 8), _mm_mullo_epi16(_mm_sub_epi16(p1, p0), f));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s * kBytesPerPixel), sum);
    }
    // At most one sample is left. It takes its weight from `fraction`, so that table and
    // lane_weights must agree for the row to be uniform.
    for (; s < samples_; ++s) {
      const uint8_t* p0 = pixels + size_t(index[s]) * kBytesPerPixel;
      const uint8_t* p1 = pixels + size_t(index[s] + next[s]) * kBytesPerPixel;
      const int f = columns.fraction[first_sample_ + s];
      for (int byte = 0; byte < kBytesPerPixel; ++byte) {
        // The largest value is 255 * 256 = 65280, which fits the 16-bit word.
        out[s * kBytesPerPixel + byte] = uint16_t(p0[byte] * (256 - f) + p1[byte] * f);
      }
    }
  }

  const ScaleRowsParams& job_;
  size_t first_sample_;
  size_t samples_;
  uint16_t* storage_;
  int32_t rows_[kSlots];
};

// result = bottom' fy / 65536 + top' (256 - fy) / 65536, per lane.
__m128i CombineVector(__m128i top, __m128i bottom, __m128i fy, __m128i inverse_fy) {
  // The high half of each product is its quotient by 65536, truncated before the sum as in
  // SampleVector. The multiplication must be unsigned because the row values reach 65280.
  return _mm_add_epi16(_mm_mulhi_epu16(bottom, fy), _mm_mulhi_epu16(top, inverse_fy));
}

// result = ((top' / 256)(256 - fy) + (bottom' / 256) fy) / 256, per lane.
__m128i CombineFloor(__m128i top, __m128i bottom, __m128i fy, __m128i inverse_fy) {
  // Dividing first keeps the product within 16 bits: at most 255 * 256. The weights add up to 256,
  // so the sum of both products stays within 65280 too.
  const __m128i t = _mm_mullo_epi16(_mm_srli_epi16(top, 8), inverse_fy);
  const __m128i b = _mm_mullo_epi16(_mm_srli_epi16(bottom, 8), fy);
  return _mm_srli_epi16(_mm_add_epi16(t, b), 8);
}

// The two combinations with AVX2, eight pixels a step.
QV_AVX2_INLINE __m256i CombineVectorAvx2(__m256i top, __m256i bottom, __m256i fy, __m256i inverse_fy) {
  return _mm256_add_epi16(_mm256_mulhi_epu16(bottom, fy), _mm256_mulhi_epu16(top, inverse_fy));
}
QV_AVX2_INLINE __m256i CombineFloorAvx2(__m256i top, __m256i bottom, __m256i fy, __m256i inverse_fy) {
  const __m256i t = _mm256_mullo_epi16(_mm256_srli_epi16(top, 8), inverse_fy);
  const __m256i b = _mm256_mullo_epi16(_mm256_srli_epi16(bottom, 8), fy);
  return _mm256_srli_epi16(_mm256_add_epi16(t, b), 8);
}

// Four pixels' words of both rows combined.
template <bool kFloor>
QV_AVX2_INLINE __m256i CombineWordsAvx2(const uint16_t* top, const uint16_t* bottom, __m256i fy, __m256i inverse) {
  // Sixteen words are four pixels. The loads are unaligned because a slot can start at any
  // multiple of four words.
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
  return kFloor ? CombineFloorAvx2(t, b, fy, inverse) : CombineVectorAvx2(t, b, fy, inverse);
}

// Returns the pixels done.
template <bool kFloor>
QV_AVX2 size_t CombineRowsAvx2(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, size_t pixels) {
  const __m256i vfy = _mm256_set1_epi16(short(fy));
  const __m256i vinverse = _mm256_set1_epi16(short(256 - fy));
  size_t p = 0;
  // One step reads 32 words of each row and writes 32 bytes, so it runs only while eight whole
  // pixels remain.
  for (; p + 8 <= pixels; p += 8) {
    const size_t first = p * kBytesPerPixel;
    // The packs work within 128-bit lanes: pixels 0, 1, 4, 5, 2, 3, 6, 7
    // until the permutation puts them in order.
    const __m256i packed =
        _mm256_packus_epi16(CombineWordsAvx2<kFloor>(top + first, bottom + first, vfy, vinverse),
                            CombineWordsAvx2<kFloor>(top + first + 16, bottom + first + 16, vfy, vinverse));
    // 0xD8 takes the 8-byte quarters in the order 0, 2, 1, 3, which swaps the middle two pairs of
    // pixels.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + first), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return p;
}

template <__m128i (*Combine)(__m128i, __m128i, __m128i, __m128i)>
void CombineRows(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int fy, size_t pixels) {
  const __m128i vfy = _mm_set1_epi16(short(fy));
  const __m128i vinverse = _mm_set1_epi16(short(256 - fy));
  size_t p = 0;
  if (use_avx2.load(std::memory_order_relaxed)) {
    // The AVX2 form is chosen by comparing the template argument. Anything other than CombineFloor
    // gets the CombineVector arithmetic, so a third combination would need its own case here.
    p = Combine == CombineFloor ? CombineRowsAvx2<true>(out, top, bottom, fy, pixels)
                                : CombineRowsAvx2<false>(out, top, bottom, fy, pixels);
  }
  // Four pixels a step: the words of two pixels in each half.
  const auto load = [](const uint16_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); };
  // Continues where the AVX2 step stopped. Of 15 pixels, AVX2 does 8, this loop 4 and the last
  // loop 3; without AVX2 this loop starts at 0.
  for (; p + 4 <= pixels; p += 4) {
    const size_t first = p * kBytesPerPixel, third = (p + 2) * kBytesPerPixel;
    const __m128i lo = Combine(load(top + first), load(bottom + first), vfy, vinverse);
    const __m128i hi = Combine(load(top + third), load(bottom + third), vfy, vinverse);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first), _mm_packus_epi16(lo, hi));
  }
  // Reads just one pixel's four words and writes just its bytes. A full-width store here would
  // spill over the cleared columns or into the next row.
  for (; p < pixels; ++p) {
    const __m128i top1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + p * kBytesPerPixel));
    const __m128i bottom1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + p * kBytesPerPixel));
    const __m128i pixel = _mm_packus_epi16(Combine(top1, bottom1, vfy, vinverse), _mm_setzero_si128());
    const int value = _mm_cvtsi128_si32(pixel);
    std::memcpy(out + p * kBytesPerPixel, &value, kBytesPerPixel);
  }
}

// Handles the half-open range of rows with a single cache, so a source row shared by neighbouring
// destination rows is interpolated across once.
template <__m128i (*Combine)(__m128i, __m128i, __m128i, __m128i)>
void ScaleRowsBilinearFast(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  if (first_row >= end_row) return;
  const ScaleAxisTable& rows = *job.rows;
  const size_t pixels = size_t(std::max(job.end_column - job.first_column, 0));
  // Bilinear scaling has one sample per destination column, so column numbers serve as sample
  // numbers.
  AcrossRowCache cache(job, size_t(job.first_column), size_t(job.first_column) + pixels);
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    // Nothing maps into the source, so the cleared row is the result. Going on would ask the cache
    // for rows of no samples.
    if (pixels == 0) continue;
    const int32_t y = rows.index[i];
    const int32_t y1 = y + rows.next[i];
    // Only two rows are needed, so they are listed twice to fill the four entries. Naming both
    // keeps the second lookup from overwriting the row `top` points to. On an edge where y1 equals
    // y, both pointers are the same slot.
    const int32_t needed[AcrossRowCache::kSlots] = {y, y1, y, y1};
    const uint16_t* top = cache.Row(y, needed);
    const uint16_t* bottom = cache.Row(y1, needed);
    // The cached rows begin at first_column while `out` begins at column 0, so only the output is
    // offset.
    CombineRows<Combine>(out + size_t(job.first_column) * kBytesPerPixel, top, bottom, rows.fraction[i], pixels);
  }
}

}  // namespace

// Enabling has no effect on a processor without AVX2. The flag is read again for each row, so a
// running job may change path midway with the same output.
void SetScaleRowsAvx2(bool enabled) { use_avx2.store(enabled && HasAvx2()); }

void ScaleRowsNearestJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  if (first_row >= end_row) return;
  const int32_t* columns = job.columns->index.data();
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    // The source row is looked up once per destination row, leaving one table read and one copy
    // per pixel.
    const uint8_t* source_row = SourcePixel(job, 0, job.rows->index[i]);
    for (int32_t j = job.first_column; j < job.end_column; ++j) {
      std::memcpy(out + size_t(j) * kBytesPerPixel, source_row + size_t(columns[j]) * kBytesPerPixel, kBytesPerPixel);
    }
  }
}

// Because each row's share is truncated separately, a flat area of 255 halfway between two rows
// comes out as 127 + 127 = 254.
void ScaleRowsBilinearJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  ScaleRowsBilinearFast<CombineVector>(job, first_row, end_row);
}

void ScaleRowsBilinearFloor(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  ScaleRowsBilinearFast<CombineFloor>(job, first_row, end_row);
}

// Each destination pixel averages four bilinear samples, two columns by two sub-rows, so both axis
// tables hold two entries per destination position.
void ScaleRowsSupersampledJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  if (first_row >= end_row) return;
  const ScaleAxisTable& rows = *job.rows;
  const size_t pixels = size_t(std::max(job.end_column - job.first_column, 0));
  const size_t first_sample = size_t(job.first_column) * 2;
  AcrossRowCache cache(job, first_sample, first_sample + pixels * 2);
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    if (pixels == 0) continue;
    const size_t a = size_t(i) * 2;  // first sub-row sample, then the second
    const int32_t ya = rows.index[a], ya1 = ya + rows.next[a];
    const int32_t yb = rows.index[a + 1], yb1 = yb + rows.next[a + 1];
    // These can be four different rows. Listing them together keeps the four pointers valid at
    // once.
    const int32_t needed[AcrossRowCache::kSlots] = {ya, ya1, yb, yb1};
    const uint16_t* a_top = cache.Row(ya, needed);
    const uint16_t* a_bottom = cache.Row(ya1, needed);
    const uint16_t* b_top = cache.Row(yb, needed);
    const uint16_t* b_bottom = cache.Row(yb1, needed);
    const __m128i fa = _mm_set1_epi16(short(rows.fraction[a]));
    const __m128i inverse_fa = _mm_set1_epi16(short(256 - rows.fraction[a]));
    const __m128i fb = _mm_set1_epi16(short(rows.fraction[a + 1]));
    const __m128i inverse_fb = _mm_set1_epi16(short(256 - rows.fraction[a + 1]));
    uint8_t* target = out + size_t(job.first_column) * kBytesPerPixel;
    // Two pixels a step. Each has eight words in a cached row: two samples of four bytes.
    for (size_t p = 0; p < pixels; p += 2) {
      // Lanes: this pixel's two column samples, then the next pixel's.
      __m128i result[2];
      for (int half = 0; half < 2; ++half) {
        const size_t s = (p + half) * 8;
        // With an odd count the last step has no second pixel, and loading it would read beyond
        // the row. Of 5 pixels, this happens at p = 4 in the second half.
        if (p + half >= pixels) {
          result[half] = _mm_setzero_si128();
          continue;
        }
        auto load = [s](const uint16_t* row) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + s)); };
        const __m128i sample_a = CombineFloor(load(a_top), load(a_bottom), fa, inverse_fa);
        const __m128i sample_b = CombineFloor(load(b_top), load(b_bottom), fb, inverse_fb);
        // Averages down before across, as the scalar reference does, since rounding up twice makes
        // the order matter. Samples 0 and 2 over 1 and 1 give 1 and 2, then 2; across first they
        // would give 1 and 1, then 1.
        const __m128i down = _mm_avg_epu16(sample_a, sample_b);
        // Brings the second column's four words over the first's. Only the low four words of the
        // result are used.
        result[half] = _mm_avg_epu16(down, _mm_unpackhi_epi64(down, down));
      }
      const __m128i packed = _mm_packus_epi16(_mm_unpacklo_epi64(result[0], result[1]), _mm_setzero_si128());
      if (p + 2 <= pixels) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + p * kBytesPerPixel), packed);
      } else {
        // A lone last pixel is stored as its own bytes only, so the column after it stays cleared.
        const int value = _mm_cvtsi128_si32(packed);
        std::memcpy(target + p * kBytesPerPixel, &value, kBytesPerPixel);
      }
    }
  }
}

namespace reference {

// Works out the source address anew for each pixel, with no state carried between them.
void ScaleRowsNearestJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    for (int32_t j = job.first_column; j < job.end_column; ++j) {
      std::memcpy(out + size_t(j) * kBytesPerPixel, SourcePixel(job, job.columns->index[j], job.rows->index[i]),
                  kBytesPerPixel);
    }
  }
}

// Computes each byte on its own from the source through `Sample`, without the row cache. Column
// and row numbers are passed on directly as sample numbers.
template <int (*Sample)(const ScaleRowsParams&, size_t, size_t, int)>
void ScaleRowsBilinear(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    for (int32_t j = job.first_column; j < job.end_column; ++j) {
      for (int byte = 0; byte < kBytesPerPixel; ++byte) {
        out[size_t(j) * kBytesPerPixel + byte] = uint8_t(Sample(job, j, i, byte));
      }
    }
  }
}

void ScaleRowsBilinearJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  ScaleRowsBilinear<SampleVector>(job, first_row, end_row);
}

void ScaleRowsBilinearFloor(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  ScaleRowsBilinear<SampleFloor>(job, first_row, end_row);
}

void ScaleRowsSupersampledJob(const ScaleRowsParams& job, int32_t first_row, int32_t end_row) {
  for (int32_t i = first_row; i < end_row; ++i) {
    uint8_t* out = DestinationRow(job, i);
    ClearColumnsOutside(job, out);
    const size_t a = size_t(i) * 2;
    for (int32_t j = job.first_column; j < job.end_column; ++j) {
      const size_t s = size_t(j) * 2;
      for (int byte = 0; byte < kBytesPerPixel; ++byte) {
        // Each column's two sub-rows are averaged first and the two columns after that; the fast
        // form must keep this order to match byte for byte.
        const int first_column = RoundedAverage(SampleFloor(job, s, a, byte), SampleFloor(job, s, a + 1, byte));
        const int second_column =
            RoundedAverage(SampleFloor(job, s + 1, a, byte), SampleFloor(job, s + 1, a + 1, byte));
        out[size_t(j) * kBytesPerPixel + byte] = uint8_t(RoundedAverage(first_column, second_column));
      }
    }
  }
}

}  // namespace reference
}  // namespace qv
