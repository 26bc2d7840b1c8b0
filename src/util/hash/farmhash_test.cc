/*
 * Checks each hash in TESSELOx_farmhash against the published FarmHash library. That library is
 * declared below under its own global namespaces, so both sets of names can be called side by
 * side. The first test runs every variant over one pseudo-random buffer at every length from
 * Lengths() and with several seeds. The second confirms that CityMurmur gives what
 * CityHash128WithSeed computes below 128 bytes. The third ties the city.h entry points to FarmHash
 * outputs through fixed seed offsets and XOR constants.
 */
#include "util/hash/farmhash.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "util/hash/city.h"

// The published FarmHash library (libfarmhash), linked into this test only.
namespace farmhashna {
uint64_t Hash64(const char* s, size_t len);
uint64_t Hash64WithSeed(const char* s, size_t len, uint64_t seed);
uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1);
}  // namespace farmhashna
namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo
namespace farmhashuo {
uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1);
}  // namespace farmhashuo
namespace farmhashmk {
uint32_t Hash32(const char* s, size_t len);
uint32_t Hash32WithSeed(const char* s, size_t len, uint32_t seed);
}  // namespace farmhashmk
namespace farmhashcc {
std::pair<uint64_t, uint64_t> CityHash128WithSeed(
    const char* s, size_t len, std::pair<uint64_t, uint64_t> seed);
}  // namespace farmhashcc

namespace {

namespace ours = TESSELOx_farmhash;

// Bytes of every value (including those above 0x7F, which the 32-bit hashes
// treat as signed) in an order without short periods.
std::string TestBytes(size_t n) {
  std::string s(n, '\0');
  // Xorshift generator with shifts 13, 7 and 17 that emits only the top byte of each state. The
  // start must be nonzero, since a zero state would stay zero forever.
  uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x >> 56);
  }
  return s;
}

// Every length up to 300 covers each length class of every variant and
// several loop rounds; the longer ones cover many rounds and odd tails. The
// offset 3 reads the input unaligned.
std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {383, 384, 385, 511, 512, 513, 640, 1000, 1024, 2047}) {
    lengths.push_back(n);
  }
  return lengths;
}

constexpr uint64_t kSeeds64[] = {0, 1, 81, 0x9AE16A3B2F90404FULL,
                                 0xFFFFFFFFFFFFFFFFULL};
constexpr uint32_t kSeeds32[] = {0, 1, 91, 0x80000000u, 0xFFFFFFFFu};

TEST(FarmHashTest, EveryVariantEqualsThePublishedFunction) {
  // The offset 3 plus the longest length, 2047, reads up to byte 2050, which lies inside the
  // 2051-byte buffer.
  const std::string data = TestBytes(2048 + 3);
  for (size_t len : Lengths()) {
    SCOPED_TRACE(len);
    const char* s = data.data() + 3;
    EXPECT_EQ(ours::farmhashna::Hash64(s, len), farmhashna::Hash64(s, len));
    EXPECT_EQ(ours::farmhashxo::Hash64(s, len), farmhashxo::Hash64(s, len));
    EXPECT_EQ(ours::farmhashmk::Hash32(s, len), farmhashmk::Hash32(s, len));
    for (uint64_t seed : kSeeds64) {
      EXPECT_EQ(ours::farmhashna::Hash64WithSeed(s, len, seed),
                farmhashna::Hash64WithSeed(s, len, seed));
      // ~seed pairs each seed with its complement, so seed 0 is also tested with all-ones as the
      // second seed.
      EXPECT_EQ(ours::farmhashna::Hash64WithSeeds(s, len, seed, ~seed),
                farmhashna::Hash64WithSeeds(s, len, seed, ~seed));
      // seed * 3 + 1 wraps modulo 2^64: the all-ones seed gives 0xFFFFFFFFFFFFFFFE.
      EXPECT_EQ(ours::farmhashuo::Hash64WithSeeds(s, len, seed, seed * 3 + 1),
                farmhashuo::Hash64WithSeeds(s, len, seed, seed * 3 + 1));
      const std::pair<uint64_t, uint64_t> seed128(seed, seed ^ 0x5555);
      EXPECT_EQ(ours::farmhashcc::CityHash128WithSeed(s, len, seed128),
                farmhashcc::CityHash128WithSeed(s, len, seed128));
    }
    for (uint32_t seed : kSeeds32) {
      EXPECT_EQ(ours::farmhashmk::Hash32WithSeed(s, len, seed),
                farmhashmk::Hash32WithSeed(s, len, seed));
    }
  }
}

TEST(FarmHashTest, CityMurmurIsTheShortFormOfCityHash128) {
  const std::string data = TestBytes(128);
  for (size_t len = 0; len < 128; ++len) {
    // The seed pair changes with the length, so each length is checked under a different pair.
    const ours::uint128_parts seed(len * 7 + 1, ~len);
    EXPECT_EQ(ours::farmhashcc::CityMurmur(data.data(), len, seed),
              farmhashcc::CityHash128WithSeed(data.data(), len, seed))
        << len;
  }
}

TEST(CityHashTest, EntryPointsArePerturbedFarmHash) {
  namespace city = TESSELOx_util_hash;
  const std::string data = TestBytes(700);
  for (size_t len : {0, 1, 4, 8, 13, 17, 24, 25, 33, 64, 65, 97, 128, 257, 700}) {
    SCOPED_TRACE(len);
    const absl::string_view s(data.data(), len);
    const uint64_t xo = farmhashxo::Hash64(s.data(), len);
    // Exactly bits 0, 1, 3, 4 and 6 differ.
    EXPECT_EQ(city::CityHash64(s) ^ xo, 0x5Bu);
    EXPECT_EQ(city::CityHash64(s.data(), len), city::CityHash64(s));
    // The seeded 64-bit city forms equal farmhashna with 91 added to the last seed.
    EXPECT_EQ(city::CityHash64WithSeed(s, 1000),
              farmhashna::Hash64WithSeed(s.data(), len, 1000 + 91));
    EXPECT_EQ(city::CityHash64WithSeeds(s, 7, 1000),
              farmhashna::Hash64WithSeeds(s.data(), len, 7, 1000 + 91));
    EXPECT_EQ(city::CityHash32(s), farmhashmk::Hash32(s.data(), len) ^ 0x5Bu);
    // CityHash32WithSeed acts as farmhashmk with 91 subtracted from the seed modulo 2^32. Seed 91
    // maps to 0, and seed 0 maps to 2^32 - 91 = 0xFFFFFFA5.
    EXPECT_EQ(city::CityHash32WithSeed(s, 91),
              farmhashmk::Hash32WithSeed(s.data(), len, 0));
    EXPECT_EQ(city::CityHash32WithSeed(s, 0),
              farmhashmk::Hash32WithSeed(s.data(), len, 0xFFFFFFA5u));

    // CityHash128 uses the seed pair (555, 6) with 555 as `first`. The city result carries
    // `second` in its high half, as uint128_parts defines.
    const auto expected128 = farmhashcc::CityHash128WithSeed(
        s.data(), len, std::make_pair(uint64_t{555}, uint64_t{6}));
    EXPECT_EQ(city::CityHash128(s),
              absl::MakeUint128(expected128.second, expected128.first));
    // The high half of the absl seed, 0x1234, becomes `second`, and its low half, 0xABCD, becomes
    // `first`.
    const absl::uint128 seed = absl::MakeUint128(0x1234, 0xABCD);
    const auto seeded = farmhashcc::CityHash128WithSeed(
        s.data(), len, std::make_pair(uint64_t{0xABCD}, uint64_t{0x1234}));
    EXPECT_EQ(city::CityHash128WithSeed(s, seed),
              absl::MakeUint128(seeded.second, seeded.first));
    EXPECT_EQ(city::CityHash128WithSeed(s.data(), len, seed),
              city::CityHash128WithSeed(s, seed));

    // StringHash equals the 64-bit city hash. The StringEq checks below show that it compares
    // every byte, including the bytes after an embedded NUL.
    EXPECT_EQ(city::StringHash()(s), city::CityHash64(s));
  }
  EXPECT_TRUE(city::StringEq()("abc", std::string("abc")));
  EXPECT_FALSE(city::StringEq()("abc", "abcd"));
  EXPECT_FALSE(city::StringEq()(absl::string_view("a\0b", 3),
                                absl::string_view("a\0c", 3)));
}

}  // namespace
