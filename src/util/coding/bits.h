// Bit counting.
#ifndef UTIL_CODING_BITS_H_
#define UTIL_CODING_BITS_H_

#include "absl/numeric/int128.h"

class Bits {
 public:
  // The number of set bits in the `n` bytes at `data` (0 when n <= 0).
  static int Count(const void* data, int n);
  // The number of differing bits between the `n` bytes at `x` and `y`,
  // counted byte by byte and stopping once the count exceeds `cap` (so it
  // may exceed `cap` by up to 8). 0 when n <= 0 or cap < 0.
  static int CappedDifference(const void* x, const void* y, int n, int cap);
  // ceil(log2(v)); -1 for 0.
  static int Log2Ceiling128(absl::uint128 v);
};

#endif  // UTIL_CODING_BITS_H_
