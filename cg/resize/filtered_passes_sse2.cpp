/*
 * Runs the two passes of the filtered resize with SSE2, handling two taps per multiply. Each pass
 * first has its weight table regrouped into pairs with every weight split in two halves, then adds
 * up 32-bit channel sums pair by pair, and finally divides those sums and stores bytes. The pass
 * across finishes one pixel at a time, while the pass down keeps sums for a whole row. A table
 * must pass FitsSplitWeightSums before it is given to either pass, because nothing later checks
 * for overflow.
 */
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "cg/resize/filtered_passes.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// With 15 bits the low half is at most 32767 and stays positive in a signed 16-bit lane; a 16-bit
// low half could be read as negative.
constexpr int kLowBits = 15;
constexpr int32_t kLowMask = (1 << kLowBits) - 1;

// The shift keeps the sign, so a negative weight gets a negative high half and a positive low
// half: -5 becomes -1 and 32763, and -1 * 32768 + 32763 = -5.
int16_t HighHalf(int32_t weight) { return static_cast<int16_t>(weight >> kLowBits); }  // floor
int16_t LowHalf(int32_t weight) { return static_cast<int16_t>(weight & kLowMask); }

// Two taps' weights for _mm_madd_epi16 over lanes [a b a b a b a b].
struct TapPair {
  // Indices count source columns in the pass across and source rows in the pass down.
  int32_t first_index, second_index;
  // The unsplit weights serve the scalar tail of the pass down.
  int32_t first_weight, second_weight;
  __m128i low, high;
};

TapPair MakePair(int32_t first_index, int32_t first_weight, int32_t second_index, int32_t second_weight) {
  TapPair pair;
  pair.first_index = first_index;
  pair.second_index = second_index;
  pair.first_weight = first_weight;
  pair.second_weight = second_weight;
  // _mm_set_epi16 lists lanes from the highest down, so the first weight lands in the even lanes,
  // under the a values.
  pair.low = _mm_set_epi16(LowHalf(second_weight), LowHalf(first_weight), LowHalf(second_weight),
                           LowHalf(first_weight), LowHalf(second_weight), LowHalf(first_weight),
                           LowHalf(second_weight), LowHalf(first_weight));
  pair.high = _mm_set_epi16(HighHalf(second_weight), HighHalf(first_weight), HighHalf(second_weight),
                            HighHalf(first_weight), HighHalf(second_weight), HighHalf(first_weight),
                            HighHalf(second_weight), HighHalf(first_weight));
  return pair;
}

// The taps of every position in pairs; an odd last tap pairs with itself
// at weight 0.
struct PairedTable {
  std::vector<TapPair> pairs;
  std::vector<size_t> first;  // per position, and one past the last
};

// Position i owns pairs first[i] up to, but not including, first[i + 1]. Five taps become three
// pairs, the last one padded.
PairedTable PairTaps(const ResizeWeightTable& table) {
  PairedTable paired;
  const size_t positions = table.first.size();
  paired.first.reserve(positions + 1);
  for (size_t i = 0; i < positions; ++i) {
    paired.first.push_back(paired.pairs.size());
    const size_t first = static_cast<size_t>(table.first[i]);
    const size_t end = first + static_cast<size_t>(table.count[i]);
    for (size_t tap = first; tap < end; tap += 2) {
      // Repeating the tap's own index keeps the second load on a valid pixel, and the weight 0
      // keeps it out of the sum.
      const bool single = tap + 1 == end;
      paired.pairs.push_back(MakePair(table.index[tap], table.weight[tap], table.index[single ? tap : tap + 1],
                                      single ? 0 : table.weight[tap + 1]));
    }
  }
  // This closing entry gives the last position an end to read.
  paired.first.push_back(paired.pairs.size());
  return paired;
}

// Lanes a and b of 16-bit values (a0 b0 a1 b1 ...) times a pair's weights:
// low + high * 32768, per 32-bit lane.
__m128i WeightedPairs(__m128i interleaved, const TapPair& pair) {
  // For a weight of 65536 the halves are 2 and 0: a channel of 200 gives 400 in the high product,
  // and 400 shifted by 15 is 13107200, which is 200 * 65536.
  const __m128i low = _mm_madd_epi16(interleaved, pair.low);
  const __m128i high = _mm_madd_epi16(interleaved, pair.high);
  return _mm_add_epi32(low, _mm_slli_epi32(high, kLowBits));
}

__m128i LoadPixel(const uint8_t* row, int32_t index) {
  int32_t value;
  std::memcpy(&value, row + static_cast<size_t>(index) * kBytesPerPixel, kBytesPerPixel);
  return _mm_cvtsi32_si128(value);
}

// One target pixel from its four 32-bit channel sums: the quotients by
// 1 + weight_sum in double precision, which truncate exactly as integer
// division does below 2^53.
void StoreFilteredPixel(const int32_t* sum, int64_t weight_sum, uint8_t* out) {
  // The added 1 pulls quotients slightly down: an even 255 at weight sum 65536 gives 16711680 /
  // 65537, truncated to 254. A colour is stored as 254, while alpha snaps to 255.
  const __m128d divisor = _mm_set1_pd(static_cast<double>(1 + weight_sum));
  const __m128i sums = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
  const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sums), divisor));
  // The conversion to double reads only the two lower lanes, so the upper two sums are shifted
  // down first.
  const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(sums, 8)), divisor));
  alignas(16) int32_t quotient[kBytesPerPixel];
  _mm_store_si128(reinterpret_cast<__m128i*>(quotient), _mm_unpacklo_epi64(low, high));
  for (int c = 0; c < kBytesPerPixel; ++c) out[c] = StoredChannel(quotient[c], c);
}

}  // namespace

// Measures each position by the magnitudes of its halves, not of its weights, because the halves
// are summed separately. A weight of -5 therefore counts as 32768 + 32763 = 65531.
bool FitsSplitWeightSums(const ResizeWeightTable& table) {
  int64_t largest = 0;
  const size_t positions = table.first.size();
  for (size_t i = 0; i < positions; ++i) {
    int64_t magnitude = 0;
    const size_t first = static_cast<size_t>(table.first[i]);
    for (size_t tap = first; tap < first + static_cast<size_t>(table.count[i]); ++tap) {
      const int64_t high = table.weight[tap] >> kLowBits;
      magnitude += (high < 0 ? -high : high) * (int64_t{1} << kLowBits) + (table.weight[tap] & kLowMask);
      // A 32-bit weight shifted by 15 can still need 17 bits, and HighHalf would cut it off.
      if (high < std::numeric_limits<int16_t>::min() || high > std::numeric_limits<int16_t>::max()) return false;
    }
    largest = std::max(largest, magnitude);
  }
  // The limit is 8421504, about 128 times a full weight of 65536. It applies to the largest
  // position alone, since sums restart at each position.
  return largest <= std::numeric_limits<int32_t>::max() / 255;
}

void FilteredPassAcrossSse2(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                            uint8_t* target, int32_t target_width, int32_t lines) {
  const PairedTable paired = PairTaps(table);
  const __m128i zero = _mm_setzero_si128();
  for (int32_t y = 0; y < lines; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(source_width) * kBytesPerPixel;
    uint8_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(target_width) * kBytesPerPixel;
    for (int32_t x = 0; x < target_width; ++x) {
      __m128i sum = zero;
      for (size_t p = paired.first[static_cast<size_t>(x)]; p < paired.first[static_cast<size_t>(x) + 1]; ++p) {
        const TapPair& pair = paired.pairs[p];
        // [b g r a] of both taps, then [b b' g g' r r' a a'].
        const __m128i both = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(LoadPixel(row, pair.first_index), LoadPixel(row, pair.second_index)), zero);
        const __m128i interleaved = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
        sum = _mm_add_epi32(sum, WeightedPairs(interleaved, pair));
      }
      alignas(16) int32_t sums[kBytesPerPixel];
      _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
      // The table's own weight sum still fits here, as padding taps add nothing to it.
      StoreFilteredPixel(sums, table.weight_sum[static_cast<size_t>(x)], out + static_cast<size_t>(x) * kBytesPerPixel);
    }
  }
}

// Goes through whole source rows for each pair instead of finishing pixels one by one, so memory
// is read in row order. Source and target rows are both `width` pixels long.
void FilteredPassDownSse2(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                          int32_t target_height) {
  const PairedTable paired = PairTaps(table);
  const size_t row_values = static_cast<size_t>(width) * kBytesPerPixel;
  // A width of 5 has 20 channel values: 16 take the vector loop and 4 the scalar one.
  const size_t vector_values = row_values / 16 * 16;
  std::vector<int32_t> sums(row_values + 16);
  const __m128i zero = _mm_setzero_si128();
  for (int32_t y = 0; y < target_height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (size_t p = paired.first[static_cast<size_t>(y)]; p < paired.first[static_cast<size_t>(y) + 1]; ++p) {
      const TapPair& pair = paired.pairs[p];
      const uint8_t* a = source + static_cast<size_t>(pair.first_index) * row_values;
      const uint8_t* b = source + static_cast<size_t>(pair.second_index) * row_values;
      for (size_t v = 0; v < vector_values; v += 16) {
        const __m128i from_a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + v));
        const __m128i from_b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + v));
        // Values of both rows side by side: a0 b0 a1 b1 ...
        const __m128i low = _mm_unpacklo_epi8(from_a, from_b), high = _mm_unpackhi_epi8(from_a, from_b);
        // Each group holds four values of both rows, widened to 16 bits, and yields four sums.
        // Group 2, for example, belongs to values v + 8 to v + 11.
        const __m128i groups[4] = {_mm_unpacklo_epi8(low, zero), _mm_unpackhi_epi8(low, zero),
                                   _mm_unpacklo_epi8(high, zero), _mm_unpackhi_epi8(high, zero)};
        for (int g = 0; g < 4; ++g) {
          __m128i* at = reinterpret_cast<__m128i*>(sums.data() + v + size_t(g) * 4);
          _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), WeightedPairs(groups[g], pair)));
        }
      }
      // Whole weights give the same sums as the split ones, and the bound checked by
      // FitsSplitWeightSums keeps them inside 32 bits too.
      for (size_t v = vector_values; v < row_values; ++v) sums[v] += a[v] * pair.first_weight + b[v] * pair.second_weight;
    }
    uint8_t* out = target + static_cast<size_t>(y) * row_values;
    const int64_t weight_sum = table.weight_sum[static_cast<size_t>(y)];
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(x) * kBytesPerPixel;
      StoreFilteredPixel(sums.data() + at, weight_sum, out + at);
    }
  }
}

}  // namespace qv
