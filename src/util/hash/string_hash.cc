/*
 * Computes the seeded string hashes, the 64-bit fingerprint and the streaming hashers declared in
 * string_hash.h. One Compress template serves both widths, reading 2-byte or 4-byte words. Traits
 * binds each width to its block size, start value, compressor and mix, and HashStringWithSeed
 * chains blocks as c = mix(compress(block, c), b, c). BlockHasher keeps the same a, b, c state
 * between AddString calls and buffers a partial block, so Result handles at most one short final
 * block. The fingerprint runs the 32-bit hash with two fixed seeds and concatenates the two
 * results.
 */
#include "util/hash/string_hash.h"

#include <algorithm>
#include <cstring>

#include "absl/base/internal/raw_logging.h"

namespace {

constexpr uint32_t kPrimes32[16] = {
    0x10001, 0x10003, 0x10007, 0x1000f, 0x10015, 0x1001b, 0x1002b, 0x1002d,
    0x10033, 0x1003f, 0x10049, 0x10051, 0x1005d, 0x10061, 0x1006f, 0x10073,
};

constexpr uint64_t kPrimes64[16] = {
    0x10000000fULL, 0x10000003dULL, 0x10000004bULL, 0x100000051ULL,
    0x10000005bULL, 0x10000005dULL, 0x1000000a3ULL, 0x1000000b5ULL,
    0x1000000c9ULL, 0x1000000d9ULL, 0x1000000f3ULL, 0x1000000f7ULL,
    0x1000000fdULL, 0x100000109ULL, 0x10000010bULL, 0x100000111ULL,
};

// The mixing step of the lookup2 hash.
inline void Mix32(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

// Compressor over little-endian words of kWordBytes bytes; a short last word
// is padded with zero high bytes.
template <typename Word, size_t kWordBytes>
Word Compress(const char* s, size_t len, Word seed, const Word* primes) {
  Word h = seed;
  size_t i = 0;
  // i indexes the multiplier of h and j the multiplier of w, always eight apart. Both restart at 0
  // and 8 on every call, so in chained hashing each block uses the primes from the start.
  size_t j = 8;
  for (size_t pos = 0; pos < len; pos += kWordBytes) {
    const size_t n = std::min(kWordBytes, len - pos);
    Word w = 0;
    for (size_t k = 0; k < n; ++k) {
      // Widening through unsigned char keeps bytes above 0x7F from adding sign bits. Example: "ab"
      // gives w = 0x61 | 0x62 << 8 = 0x6261.
      w |= static_cast<Word>(static_cast<unsigned char>(s[pos + k])) << (8 * k);
    }
    // Both products wrap modulo 2^32 or 2^64 as unsigned arithmetic.
    h = (h * primes[i]) ^ (w * primes[j]);
    i = (i + 1) & 15;
    j = (j + 1) & 15;
  }
  return h;
}

// Word size, block size, start value and steps of the two hash widths.
template <typename Word>
struct Traits;

template <>
struct Traits<uint32_t> {
  static constexpr size_t kBlock = 12;
  static constexpr uint32_t kInit = 0x12F905FF;
  // A 12-byte block is six 2-byte words, so it uses primes 0..5 on h and primes 8..13 on w.
  static uint32_t Compress(const char* s, size_t len, uint32_t seed) {
    return TESSELOx_Hash32StringWithSeedReferenceImplementation(s, len, seed);
  }
  static void Mix(uint32_t& a, uint32_t& b, uint32_t& c) { Mix32(a, b, c); }
};

template <>
struct Traits<uint64_t> {
  static constexpr size_t kBlock = 24;
  static constexpr uint64_t kInit = 0x2C2CA38CD0CC731BULL;
  // A 24-byte block is six 4-byte words, so it uses the same prime positions as the 32-bit form.
  static uint64_t Compress(const char* s, size_t len, uint64_t seed) {
    return TESSELOx_Hash64StringWithSeedReferenceImplementation(s, len, seed);
  }
  static void Mix(uint64_t& a, uint64_t& b, uint64_t& c) {
    TESSELOx_mix_c(a, b, c);
  }
};

template <typename Word>
Word HashStringWithSeed(const char* s, size_t len, Word seed) {
  using T = Traits<Word>;
  // Empty input skips the mix entirely. Any nonempty input gets at least one mix.
  if (len == 0) return seed;
  Word b = T::kInit;
  Word c = seed;
  // The test is > rather than >=, so a last block of exactly kBlock bytes is left for the final
  // step. It is hashed exactly like an inner block, which is why BlockHasher can flush full blocks
  // as soon as they arrive. Example, 32-bit: 25 bytes give blocks of 12, 12 and a final 1, three
  // mixes; 24 bytes give two mixes.
  while (len > T::kBlock) {
    Word a = T::Compress(s, T::kBlock, c);
    T::Mix(a, b, c);
    s += T::kBlock;
    len -= T::kBlock;
  }
  Word a = T::Compress(s, len, c);
  T::Mix(a, b, c);
  return c;
}

constexpr uint32_t kFingerprintHighSeed = 0xABC;
constexpr uint32_t kFingerprintLowSeed = 0xDEF;

uint64_t CombineFingerprint(uint32_t hi, uint32_t lo) {
  // Only f of 0 or 1 is replaced. The replacement keeps lo in its low bits through the OR, and its
  // high word is nonzero, so the result is never 0 or 1.
  const uint64_t f = (static_cast<uint64_t>(hi) << 32) | lo;
  // 0 and 1 are reserved by callers.
  if (f <= 1) return 0x130F9BEF94A0A928ULL | lo;
  return f;
}

}  // namespace

uint32_t TESSELOx_Hash32StringWithSeedReferenceImplementation(const char* s,
                                                              size_t len,
                                                              uint32_t seed) {
  return Compress<uint32_t, 2>(s, len, seed, kPrimes32);
}

uint64_t TESSELOx_Hash64StringWithSeedReferenceImplementation(const char* s,
                                                              size_t len,
                                                              uint64_t seed) {
  return Compress<uint64_t, 4>(s, len, seed, kPrimes64);
}

void TESSELOx_mix_c(uint64_t& a, uint64_t& b, uint64_t& c) {
  a -= b; a -= c; a ^= (c >> 43);
  b -= c; b -= a; b ^= (a << 9);
  c -= a; c -= b; c ^= (b >> 8);
  a -= b; a -= c; a ^= (c >> 38);
  b -= c; b -= a; b ^= (a << 23);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 35);
  b -= c; b -= a; b ^= (a << 49);
  c -= a; c -= b; c ^= (b >> 11);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 18);
  c -= a; c -= b; c ^= (b >> 22);
}

uint32_t TESSELOx_Hash32StringWithSeed(absl::string_view s, uint32_t seed) {
  return HashStringWithSeed<uint32_t>(s.data(), s.size(), seed);
}

uint32_t TESSELOx_Hash32StringWithSeed(const char* s, size_t len,
                                       uint32_t seed) {
  return HashStringWithSeed<uint32_t>(s, len, seed);
}

uint64_t TESSELOx_Hash64StringWithSeed(const char* s, size_t len,
                                       uint64_t seed) {
  return HashStringWithSeed<uint64_t>(s, len, seed);
}

uint64_t FingerprintReferenceImplementation(const char* s, size_t len) {
  return CombineFingerprint(
      TESSELOx_Hash32StringWithSeed(s, len, kFingerprintHighSeed),
      TESSELOx_Hash32StringWithSeed(s, len, kFingerprintLowSeed));
}

uint64_t FingerprintInterleavedImplementation(const char* s, size_t len) {
  using T = Traits<uint32_t>;
  if (len == 0) {
    // With no bytes each hash is its own seed, so this equals what the reference implementation
    // returns for empty input.
    return CombineFingerprint(kFingerprintHighSeed, kFingerprintLowSeed);
  }
  uint32_t b_hi = T::kInit, c_hi = kFingerprintHighSeed;
  uint32_t b_lo = T::kInit, c_lo = kFingerprintLowSeed;
  // This loop walks the blocks as HashStringWithSeed does. It processes min(len, 12) bytes, mixes,
  // and stops once that block was the last, so lengths 12 and 13 give one and two rounds. The two
  // chains share each read of the input but keep separate b and c.
  for (;;) {
    const size_t n = std::min(len, T::kBlock);
    uint32_t a_hi = T::Compress(s, n, c_hi);
    uint32_t a_lo = T::Compress(s, n, c_lo);
    Mix32(a_hi, b_hi, c_hi);
    Mix32(a_lo, b_lo, c_lo);
    if (len <= T::kBlock) break;
    s += T::kBlock;
    len -= T::kBlock;
  }
  return CombineFingerprint(c_hi, c_lo);
}

namespace hash_internal {

template <typename Word, size_t kBlockSize>
void BlockHasher<Word, kBlockSize>::Reset(Word seed) {
  // This is the same start as HashStringWithSeed: b = kInit and c = seed. Result with no bytes
  // therefore returns the seed.
  a = b = Traits<Word>::kInit;
  c = seed;
  buffered_ = 0;
  // Clearing done_ allows AddString again after an earlier Result.
  done_ = false;
}

template <typename Word, size_t kBlockSize>
void BlockHasher<Word, kBlockSize>::AddString(absl::string_view s) {
  if (done_) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "!done_",
                 "Can not call AddString after Result.");
  }
  // The whole length is consumed, also beyond 4 GiB, so that the streamed
  // value always equals the one-shot hash.
  const char* p = s.data();
  size_t len = s.size();
  while (len > 0) {
    // A full block that arrives while nothing is buffered is compressed straight from the input,
    // with no copy. This matches the one-shot hash because full blocks are processed alike
    // wherever they fall.
    if (buffered_ == 0 && len >= kBlockSize) {
      a = Traits<Word>::Compress(p, kBlockSize, c);
      Traits<Word>::Mix(a, b, c);
      p += kBlockSize;
      len -= kBlockSize;
      continue;
    }
    // Otherwise the buffer is topped up. n never exceeds the free space, so buffered_ stays at
    // most kBlockSize. A filled buffer is flushed at once, so buffered_ is 0 whenever the direct
    // path is tried.
    const size_t n = std::min(len, kBlockSize - buffered_);
    std::memcpy(buffer_ + buffered_, p, n);
    buffered_ += static_cast<uint32_t>(n);
    p += n;
    len -= n;
    if (buffered_ == kBlockSize) {
      a = Traits<Word>::Compress(buffer_, kBlockSize, c);
      Traits<Word>::Mix(a, b, c);
      buffered_ = 0;
    }
  }
}

template <typename Word, size_t kBlockSize>
Word BlockHasher<Word, kBlockSize>::Result() {
  // Only a partial block can remain here. Clearing buffered_ makes a second Result return the same
  // c without mixing again.
  if (buffered_ != 0) {
    a = Traits<Word>::Compress(buffer_, buffered_, c);
    Traits<Word>::Mix(a, b, c);
    buffered_ = 0;
  }
  done_ = true;
  return c;
}

// These explicit instantiations match the extern declarations in the header.
template class BlockHasher<uint32_t, 12>;
template class BlockHasher<uint64_t, 24>;

}  // namespace hash_internal

uint32_t TESSELOx_Hasher32::ResultNonReserved() {
  const uint32_t r = Result();
  // Only 0xFFFFFFFF is changed, so 0xFFFFFFFE is reached from two raw results.
  return r == 0xFFFFFFFFu ? 0xFFFFFFFEu : r;
}
