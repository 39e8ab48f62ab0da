/*
 * Checks MurmurHash2 and Crc32 against fixed values and against a second implementation,
 * SlowMurmurHash2 for the one and zlib's crc32 for the other. The random inputs come from
 * generators with fixed seeds, so a failure repeats with the same bytes. Crc32 is also fed in two
 * pieces, with the first result as the start value of the second call.
 */
#include "base/hash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace qv {
namespace {

// Byte-at-a-time MurmurHash2 written straight from the algorithm, to check
// the block loop and the tail of the real one.
uint32_t SlowMurmurHash2(const std::vector<uint8_t>& bytes, uint32_t seed) {
  const uint32_t m = 0x5bd1e995;
  // The length is part of the start state, so an input and the same input with zero bytes added do
  // not start alike.
  uint32_t h = seed ^ static_cast<uint32_t>(bytes.size());
  size_t blocks = bytes.size() / 4;
  for (size_t b = 0; b < blocks; ++b) {
    uint32_t k = 0;
    // Puts the word together with the first byte lowest, whatever the byte order of the machine:
    // 01 02 03 04 gives 0x04030201.
    for (int i = 3; i >= 0; --i) k = (k << 8) | bytes[b * 4 + i];
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = (h * m) ^ k;
  }
  size_t tail = bytes.size() % 4;
  // The extra multiplication belongs to the tail alone; doing it for a length divisible by four
  // would change the hash.
  if (tail > 0) {
    for (size_t i = 0; i < tail; ++i) h ^= static_cast<uint32_t>(bytes[blocks * 4 + i]) << (8 * i);
    h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// Empty text gives 0 because a zero seed and a zero length leave nothing for the final mix to
// spread.
TEST(MurmurHash2Test, KnownValues) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 0x92685F5E},
      {"abc", 0x13577C9B},
      {"hello", 0xE56129CB},
  };
  for (const auto& c : cases) EXPECT_EQ(MurmurHash2(c.text), c.hash) << c.text;
}

TEST(MurmurHash2Test, HighTailBytesAreUnsigned) {
  // One byte 0xFF: h = 1 ^ 0xFF = 0xFE, times m, then the final mix. A signed
  // tail byte would xor 0xFFFFFFFF instead.
  uint32_t h = 0xFEu * 0x5bd1e995u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const uint8_t one[] = {0xFF};
  EXPECT_EQ(MurmurHash2(one, 1), h);

  // Shift-JIS names end in bytes above 0x7F in every tail length.
  for (const std::vector<uint8_t>& bytes : std::vector<std::vector<uint8_t>>{
           {0x83, 0x5C}, {0x93, 0xFA, 0x96}, {0x80, 0x81, 0xFE, 0xFF, 0x95}, {0x41, 0x42, 0x43, 0x44, 0xB1, 0xC2, 0xFF}}) {
    EXPECT_EQ(MurmurHash2(bytes.data(), bytes.size()), SlowMurmurHash2(bytes, 0));
  }
}

TEST(MurmurHash2Test, MatchesSlowReferenceForAllLengthsAndSeeds) {
  std::mt19937 random(7);
  // Lengths 0 to 39 cover zero to nine whole blocks, each with every tail of 0 to 3 bytes.
  for (size_t length = 0; length < 40; ++length) {
    std::vector<uint8_t> bytes(length);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    for (uint32_t seed : {0u, 1u, 0x9747b28cu, 0xFFFFFFFFu}) {
      EXPECT_EQ(MurmurHash2(bytes.data(), bytes.size(), seed), SlowMurmurHash2(bytes, seed))
          << "length " << length << " seed " << seed;
    }
  }
  const std::string text = "object_name";
  EXPECT_EQ(MurmurHash2(std::string_view(text)), MurmurHash2(text.data(), text.size(), 0));
}

TEST(Crc32Test, CheckValue) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  // With no bytes to read, the start value comes back unchanged and a null pointer is accepted.
  EXPECT_EQ(Crc32(nullptr, 0, 0x12345678u), 0x12345678u);
}

TEST(Crc32Test, ContinuesAcrossPieces) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  size_t length = std::strlen(text);
  uint32_t whole = Crc32(text, length);
  EXPECT_EQ(whole, 0x414FA339u);
  // Both ends are included, so each piece is empty once.
  for (size_t split = 0; split <= length; ++split) {
    EXPECT_EQ(Crc32(text + split, length - split, Crc32(text, split)), whole) << split;
  }
}

TEST(Crc32Test, MatchesZlib) {
  std::mt19937 random(11);
  for (size_t length : {1u, 3u, 64u, 1000u, 65537u}) {
    std::vector<uint8_t> bytes(length);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    // The inner call with Z_NULL returns zlib's initial value, which matches the default start of
    // Crc32.
    uLong expected = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(Crc32(bytes.data(), bytes.size()), static_cast<uint32_t>(expected)) << length;
    // Continued from a non-zero start too.
    uLong continued = crc32(0xDEADBEEFul, bytes.data(), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(Crc32(bytes.data(), bytes.size(), 0xDEADBEEFu), static_cast<uint32_t>(continued));
  }
}

}  // namespace
}  // namespace qv
