/*
 * Implements the five counters declared in BitErrCount.h and the byte bit-count table. Each
 * counter XORs the two arrays word by word and adds up the set bits of the result. They differ
 * only in how one word's bits are counted: an add-and-shift reduction in ordinary registers, four
 * lookups in the byte table, or the same reduction run on four SSE2 lanes at once. Without SSE2
 * the SIMD parts compile out: vfh_bitErrCount then runs only its one-word loop, and
 * vfh_bitErrCount32SSE2 falls back to vfh_bitErrCountX.
 */
#include "vision/zendrik_legacy/vfh/BitErrCount.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pairwise-sum bit count of one word.
inline uint32 wordBits(uint32 xA) {
  // Replaces each 2-bit field by its bit count, then sums neighbouring fields into 4-bit and 8-bit
  // counts; for 0xFF that is four fields of 2, then two nibbles of 4, then one byte of 8.
  xA = xA - ((xA >> 1) & 0x55555555u);
  xA = (xA & 0x33333333u) + ((xA >> 2) & 0x33333333u);
  xA = (xA + (xA >> 4)) & 0x0F0F0F0Fu;
  // The multiply adds all four byte counts into the top byte, which never exceeds 32 and so does
  // not carry.
  return (xA * 0x01010101u) >> 24;
}

inline uint32 tableBits(uint32 xA) {
  // One lookup per byte; the top byte needs no mask because the shift by 24 leaves only 8 bits.
  return static_cast<uint32>(vfh_bitCountTableG[xA & 0xFF]) + vfh_bitCountTableG[(xA >> 8) & 0xFF] +
         vfh_bitCountTableG[(xA >> 16) & 0xFF] + vfh_bitCountTableG[xA >> 24];
}

#if defined(__SSE2__)
// The bit counts of the four lanes of a XOR b (each at most 32).
inline __m128i laneBits(__m128i aA, __m128i bA) {
  const __m128i m1 = _mm_set1_epi32(0x55555555);
  const __m128i m2 = _mm_set1_epi32(0x33333333);
  const __m128i m4 = _mm_set1_epi32(0x0F0F0F0F);
  __m128i x = _mm_xor_si128(aA, bA);
  x = _mm_sub_epi32(x, _mm_and_si128(_mm_srli_epi32(x, 1), m1));
  x = _mm_add_epi32(_mm_and_si128(x, m2), _mm_and_si128(_mm_srli_epi32(x, 2), m2));
  // The same reduction as wordBits, done per lane without a multiply: the two shift-and-add steps
  // below fold the byte counts into the low byte, and the 0x3F mask clears the partial sums left
  // in the upper bytes, since a lane's count is at most 32.
  x = _mm_and_si128(_mm_add_epi32(x, _mm_srli_epi32(x, 4)), m4);
  x = _mm_add_epi32(x, _mm_srli_epi32(x, 8));
  x = _mm_add_epi32(x, _mm_srli_epi32(x, 16));
  return _mm_and_si128(x, _mm_set1_epi32(0x3F));
}

inline uint32 laneSum(__m128i sumA) {
  // Adds the upper two lanes onto the lower two, then lane 1 onto lane 0, which leaves the total
  // of all four lanes in lane 0.
  sumA = _mm_add_epi32(sumA, _mm_shuffle_epi32(sumA, _MM_SHUFFLE(1, 0, 3, 2)));
  sumA = _mm_add_epi32(sumA, _mm_shuffle_epi32(sumA, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32>(_mm_cvtsi128_si32(sumA));
}

inline __m128i load4(const uint32* pA) {
  // An unaligned load, so the arrays need no 16-byte alignment.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pA));
}
#endif

}  // namespace

// Each macro level spans two more bits: a value's count is the count of its low part plus 0, 1, 1
// or 2 for the two bits above it, so VFH_B6 covers six bits and the four top-level calls cover all
// eight.
const uint8 vfh_bitCountTableG[256] = {
#define VFH_B2(n) n, n + 1, n + 1, n + 2
#define VFH_B4(n) VFH_B2(n), VFH_B2(n + 1), VFH_B2(n + 1), VFH_B2(n + 2)
#define VFH_B6(n) VFH_B4(n), VFH_B4(n + 1), VFH_B4(n + 1), VFH_B4(n + 2)
    VFH_B6(0), VFH_B6(1), VFH_B6(1), VFH_B6(2)
#undef VFH_B6
#undef VFH_B4
#undef VFH_B2
};

uint32 vfh_bitErrCount(const uint32* aA, const uint32* bA, int32 nA) {
  if (nA <= 0) return 0;
  int32 i = 0;
  uint32 count = 0;
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  for (; i + 4 <= nA; i += 4) sum = _mm_add_epi32(sum, laneBits(load4(aA + i), load4(bA + i)));
  // With two or three words left, a 64-bit load fills the low two lanes and zeroes the high two,
  // whose XOR then adds nothing; an odd last word goes to the scalar loop.
  if (nA - i >= 2) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(aA + i));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bA + i));
    sum = _mm_add_epi32(sum, laneBits(a, b));
    i += 2;
  }
  count = laneSum(sum);
#endif
  for (; i < nA; ++i) count += wordBits(aA[i] ^ bA[i]);
  return count;
}

uint32 vfh_bitErrCountX(const uint32* aA, const uint32* bA, int32 nA) {
  uint32 count = 0;
  for (int32 i = 0; i < nA; ++i) count += wordBits(aA[i] ^ bA[i]);
  return count;
}

uint32 vfh_bitErrCount08(const uint32* aA, const uint32* bA) {
  return tableBits(aA[0] ^ bA[0]) + tableBits(aA[1] ^ bA[1]) + tableBits(aA[2] ^ bA[2]) +
         tableBits(aA[3] ^ bA[3]) + tableBits(aA[4] ^ bA[4]) + tableBits(aA[5] ^ bA[5]) +
         tableBits(aA[6] ^ bA[6]) + tableBits(aA[7] ^ bA[7]);
}

uint32 vfh_bitErrCount32(const uint32* aA, const uint32* bA) {
  return vfh_bitErrCount08(aA, bA) + vfh_bitErrCount08(aA + 8, bA + 8) +
         vfh_bitErrCount08(aA + 16, bA + 16) + vfh_bitErrCount08(aA + 24, bA + 24);
}

uint32 vfh_bitErrCount32SSE2(const uint32* aA, const uint32* bA) {
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  for (int32 i = 0; i < 32; i += 4) sum = _mm_add_epi32(sum, laneBits(load4(aA + i), load4(bA + i)));
  return laneSum(sum);
#else
  return vfh_bitErrCountX(aA, bA, 32);
#endif
}
