// Counting the differing bits of two word arrays, the inner loop of every
// binary-template comparison of the module. All five counters return the
// number of bit positions in which the words differ and agree on the same
// words; they differ only in how they count:
//
// - vfh_bitErrCount: n words (none for n <= 0), four at a time with
//   four-lane SIMD bit counting, then a pair, then a last word.
// - vfh_bitErrCountX: n words, one at a time (pairwise sums and a multiply).
// - vfh_bitErrCount08 / vfh_bitErrCount32: exactly 8 / 32 words, through a
//   table of the bit count of each byte value, fully unrolled.
// - vfh_bitErrCount32SSE2: exactly 32 words, eight blocks of four lanes.
#ifndef VISION_ZENDRIK_LEGACY_VFH_BIT_ERR_COUNT_H_
#define VISION_ZENDRIK_LEGACY_VFH_BIT_ERR_COUNT_H_

#include "vision/zendrik_legacy/ert/Types.h"

uint32 vfh_bitErrCount(const uint32* aA, const uint32* bA, int32 nA);
uint32 vfh_bitErrCountX(const uint32* aA, const uint32* bA, int32 nA);
uint32 vfh_bitErrCount08(const uint32* aA, const uint32* bA);
uint32 vfh_bitErrCount32(const uint32* aA, const uint32* bA);
uint32 vfh_bitErrCount32SSE2(const uint32* aA, const uint32* bA);

// The number of 32-bit words that hold bitsA bits (0 for bitsA <= 0).
inline int32 vfh_bitWords(int32 bitsA) {
  return bitsA > 0 ? static_cast<int32>((int64(bitsA) + 31) / 32) : 0;
}

// The bit count of every byte value.
extern const uint8 vfh_bitCountTableG[256];

#endif  // VISION_ZENDRIK_LEGACY_VFH_BIT_ERR_COUNT_H_
