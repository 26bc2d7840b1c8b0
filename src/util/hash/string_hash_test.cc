/*
 * Checks the string hashes against a restatement built here with no shared code. PrimesAbove finds
 * the multipliers, RefCompress and RefMix follow the definitions, and RefHash chains them in
 * blocks. Further tests work out the compressor by hand and trace the 12/13-byte block boundary.
 * Others compare streaming with one-shot at every split, cover the seed-only and reserved results,
 * and rebuild the fingerprint from two hashes. The last confirms that AddString after Result
 * aborts with the check message.
 */
#include "util/hash/string_hash.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A straightforward restatement of the hashes from their definition, with
// the primes found by trial division, to check the library against.
template <typename Word>
std::vector<Word> PrimesAbove(uint64_t base) {
  std::vector<Word> primes;
  for (uint64_t n = base + 1; primes.size() < 16; ++n) {
    bool prime = true;
    // Trial division up to the square root. n reaches only a little above 2^32, so d stays near
    // 2^16 and d * d fits in 64 bits.
    for (uint64_t d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
    if (prime) primes.push_back(static_cast<Word>(n));
  }
  return primes;
}

template <typename Word>
Word RefCompress(const std::string& s, Word seed) {
  // kWord is 2 for uint32_t and 4 for uint64_t, so the base 1 << (8 * kWord) is 2^16 or 2^32.
  constexpr size_t kWord = sizeof(Word) / 2;  // 2 bytes or 4 bytes
  // The list is static in each Word instantiation, so the primes are searched only once per width.
  static const std::vector<Word> p =
      PrimesAbove<Word>(uint64_t{1} << (8 * kWord));
  Word h = seed;
  for (size_t k = 0; k * kWord < s.size(); ++k) {
    Word w = 0;
    for (size_t b = 0; b < kWord && k * kWord + b < s.size(); ++b) {
      // += builds the same word as |= because each byte lands in its own 8 bits. A short last word
      // keeps zero high bytes.
      w += static_cast<Word>(static_cast<uint8_t>(s[k * kWord + b])) << (8 * b);
    }
    // k counts the words of the string passed in. RefHash passes one block at a time, so k
    // restarts at 0 for every block, as in the library.
    h = (h * p[k % 16]) ^ (w * p[(k + 8) % 16]);
  }
  return h;
}

template <typename Word>
void RefMix(Word& a, Word& b, Word& c, const int (&shifts)[][3], int groups) {
  for (int g = 0; g < groups; ++g) {
    // Each group restates three lines of Mix32 or TESSELOx_mix_c, with the two subtractions folded
    // into one expression. Unsigned wraparound makes that regrouping exact.
    a = (a - b - c) ^ (c >> shifts[g][0]);
    b = (b - c - a) ^ (a << shifts[g][1]);
    c = (c - a - b) ^ (b >> shifts[g][2]);
  }
}

// Three groups of shifts for 32 bits and four for 64 bits, matching the mixes under test.
constexpr int kShifts32[][3] = {{13, 8, 13}, {12, 16, 5}, {3, 10, 15}};
constexpr int kShifts64[][3] = {{43, 9, 8}, {38, 23, 5}, {35, 49, 11},
                                {12, 18, 22}};

template <typename Word>
Word RefHash(const std::string& s, Word seed) {
  constexpr bool k32 = sizeof(Word) == 4;
  const size_t block = k32 ? 12 : 24;
  if (s.empty()) return seed;
  Word b = k32 ? Word{0x12F905FF} : static_cast<Word>(0x2C2CA38CD0CC731BULL);
  Word c = seed;
  size_t pos = 0;
  // The strict > leaves a last full block to the final step, as the library does.
  while (s.size() - pos > block) {
    Word a = RefCompress<Word>(s.substr(pos, block), c);
    if (k32) RefMix(a, b, c, kShifts32, 3); else RefMix(a, b, c, kShifts64, 4);
    pos += block;
  }
  Word a = RefCompress<Word>(s.substr(pos), c);
  if (k32) RefMix(a, b, c, kShifts32, 3); else RefMix(a, b, c, kShifts64, 4);
  return c;
}

std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  // 151 is odd, so i * 151 mod 256 runs through all 256 byte values before repeating. Every length
  // used here stays below 256, so each input has distinct bytes.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 151 + 7);
  return s;
}

TEST(StringHashTest, CompressorByHand) {
  // "ab" is the word 0x6261; with seed 0 only the second prime term remains:
  // 0x6261 times 65587, the ninth prime above 2^16. With seed 1 the first
  // term is 65537, the first prime above 2^16.
  EXPECT_EQ(TESSELOx_Hash32StringWithSeedReferenceImplementation("ab", 2, 0),
            0x6261u * 65587u);
  // With seed 1 the first term becomes 1 * 65537, XORed with the same second term.
  EXPECT_EQ(TESSELOx_Hash32StringWithSeedReferenceImplementation("ab", 2, 1),
            65537u ^ (0x6261u * 65587u));
  // A last odd byte is a word with high byte 0.
  EXPECT_EQ(TESSELOx_Hash32StringWithSeedReferenceImplementation("a", 1, 0),
            0x61u * 65587u);
  // "abc" is the 32-bit word 0x636261; the ninth prime above 2^32 is
  // 2^32 + 201.
  EXPECT_EQ(TESSELOx_Hash64StringWithSeedReferenceImplementation("abc", 3, 0),
            uint64_t{0x636261} * ((uint64_t{1} << 32) + 201));
  // Empty input reads no word, so the seed comes back unchanged.
  EXPECT_EQ(TESSELOx_Hash32StringWithSeedReferenceImplementation("", 0, 77),
            77u);
}

TEST(StringHashTest, OneShotMatchesDefinition) {
  const std::string data = PatternBytes(200);
  for (size_t len = 0; len <= data.size(); ++len) {
    const std::string s = data.substr(0, len);
    for (uint32_t seed : {0u, 314159265u, 0xFFFFFFFFu}) {
      EXPECT_EQ(TESSELOx_Hash32StringWithSeed(s, seed), RefHash<uint32_t>(s, seed))
          << len;
      EXPECT_EQ(TESSELOx_Hash32StringWithSeed(s.data(), s.size(), seed),
                RefHash<uint32_t>(s, seed));
      EXPECT_EQ(TESSELOx_Hash64StringWithSeed(s.data(), s.size(), seed),
                RefHash<uint64_t>(s, seed))
          << len;
      EXPECT_EQ(TESSELOx_Hash32StringWithSeedReferenceImplementation(
                    s.data(), s.size(), seed),
                RefCompress<uint32_t>(s, seed));
      EXPECT_EQ(TESSELOx_Hash64StringWithSeedReferenceImplementation(
                    s.data(), s.size(), seed),
                RefCompress<uint64_t>(s, seed));
    }
  }
  // The 64-bit mix on its own.
  uint64_t a = 1, b = 2, c = 3, ra = 1, rb = 2, rc = 3;
  TESSELOx_mix_c(a, b, c);
  RefMix(ra, rb, rc, kShifts64, 4);
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(ra, rb, rc));
}

TEST(StringHashTest, BlockBoundaries) {
  // 12 bytes are one final block (one mix); 13 are 12 + 1 (two mixes).
  const std::string s12 = PatternBytes(12), s13 = PatternBytes(13);
  // First block: compress the 12 bytes with seed 5 as c, then mix once starting from b = kInit.
  uint32_t a = TESSELOx_Hash32StringWithSeedReferenceImplementation(
      s12.data(), 12, 5);
  uint32_t b = 0x12F905FF, c = 5;
  RefMix(a, b, c, kShifts32, 3);
  EXPECT_EQ(TESSELOx_Hash32StringWithSeed(s12, 5), c);
  // For 13 bytes the first 12 form an inner block with this same result. The c above then carries
  // on into the one-byte final block.
  a = TESSELOx_Hash32StringWithSeedReferenceImplementation(s13.data() + 12, 1, c);
  RefMix(a, b, c, kShifts32, 3);
  EXPECT_EQ(TESSELOx_Hash32StringWithSeed(s13, 5), c);
}

TEST(StringHashTest, StreamingEqualsOneShotAtEverySplit) {
  const std::string s = PatternBytes(61);
  for (size_t len = 0; len <= s.size(); ++len) {
    const absl::string_view whole(s.data(), len);
    const uint32_t want32 = TESSELOx_Hash32StringWithSeed(whole, 99);
    const uint64_t want64 = TESSELOx_Hash64StringWithSeed(s.data(), len, 99);
    // split runs from 0 to len, so both an empty first piece and an empty second piece are
    // covered.
    for (size_t split = 0; split <= len; ++split) {
      TESSELOx_Hasher32 h32;
      h32.Reset(99);
      h32.AddString(whole.substr(0, split));
      // The second piece goes through the const char*, unsigned overload.
      h32.AddString(whole.data() + split, static_cast<unsigned>(len - split));
      EXPECT_EQ(h32.Result(), want32) << len << " split " << split;
      TESSELOx_Hasher64 h64(99);
      h64.AddString(whole.substr(0, split));
      h64.AddString(whole.substr(split));
      EXPECT_EQ(h64.Result(), want64) << len << " split " << split;
    }
  }
  // 25 bytes as 1 + 11 + 13.
  TESSELOx_Hasher32 h(7);
  // Trace: the 1-byte and 11-byte pieces fill the buffer to 12, which flushes. The 13-byte piece
  // then finds the buffer empty, takes one block directly and buffers 1 byte for Result.
  h.AddString(absl::string_view(s).substr(0, 1));
  h.AddString(absl::string_view(s).substr(1, 11));
  h.AddString(absl::string_view(s).substr(12, 13));
  const uint32_t r = h.Result();
  EXPECT_EQ(r, TESSELOx_Hash32StringWithSeed(s.substr(0, 25), 7));
  EXPECT_EQ(h.Result(), r);  // a second Result gives the same value
}

TEST(StringHashTest, SeedAloneAndReservedValue) {
  TESSELOx_Hasher32 h(1234);
  EXPECT_EQ(h.Result(), 1234u);
  TESSELOx_Hasher64 h64(0x123456789ULL);
  EXPECT_EQ(h64.Result(), 0x123456789ULL);
  EXPECT_EQ(TESSELOx_Hash64StringWithSeed("", 0, 42), 42u);

  // With no input the result is the seed, which makes the reserved value
  // reachable.
  h.Reset(0xFFFFFFFFu);
  // Reset clears done_ left by the earlier Result, so h can be reused. With no bytes,
  // ResultNonReserved sees the seed 0xFFFFFFFF and maps it to 0xFFFFFFFE.
  EXPECT_EQ(h.ResultNonReserved(), 0xFFFFFFFEu);
  h.Reset(0xFFFFFFFEu);
  // 0xFFFFFFFE itself is not reserved and passes through unchanged.
  EXPECT_EQ(h.ResultNonReserved(), 0xFFFFFFFEu);
  h.Reset(3);
  EXPECT_EQ(h.ResultNonReserved(), 3u);
}

TEST(StringHashTest, FingerprintIsTwoHashes) {
  const std::string data = PatternBytes(100);
  for (size_t len = 0; len <= data.size(); ++len) {
    const std::string s = data.substr(0, len);
    const uint64_t want =
        (uint64_t{RefHash<uint32_t>(s, 0xABC)} << 32) | RefHash<uint32_t>(s, 0xDEF);
    // Because want is above 1, CombineFingerprint returns the plain concatenation, which is
    // exactly how want is built.
    ASSERT_GT(want, 1u);
    EXPECT_EQ(FingerprintReferenceImplementation(s.data(), len), want) << len;
    EXPECT_EQ(FingerprintInterleavedImplementation(s.data(), len), want) << len;
    // Two hashers reproduce it.
    TESSELOx_Hasher32 hi(0xABC), lo(0xDEF);
    hi.AddString(s);
    lo.AddString(s);
    // hi and lo are separate hashers, so each Result call ends its own state.
    EXPECT_EQ((uint64_t{hi.Result()} << 32) | lo.Result(), want);
  }
}

TEST(StringHashDeathTest, AddStringAfterResultStops) {
  TESSELOx_Hasher32 h(1);
  h.Result();
  // The expected text is the message that ABSL_RAW_LOG builds from the format string in AddString.
  EXPECT_DEATH(h.AddString("x"),
               "Check !done_ failed: Can not call AddString after Result.");
}

}  // namespace
