/*
 * Counts the set bits in a byte range, counts the differing bits between two ranges with an early
 * stop at a cap, and computes the ceiling of log2 for 128-bit values.
 */
#include "util/coding/bits.h"

#include <cstdint>

int Bits::Count(const void* data, int n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  int count = 0;
  for (int i = 0; i < n; ++i) count += __builtin_popcount(p[i]);
  return count;
}

int Bits::CappedDifference(const void* x, const void* y, int n, int cap) {
  if (n <= 0 || cap < 0) return 0;
  const auto* a = static_cast<const std::uint8_t*>(x);
  const auto* b = static_cast<const std::uint8_t*>(y);
  int count = 0;
  for (int i = 0; i < n && count <= cap; ++i) {
    count += __builtin_popcount(a[i] ^ b[i]);
  }
  return count;
}

int Bits::Log2Ceiling128(absl::uint128 v) {
  if (v == 0) return -1;
  const std::uint64_t high = absl::Uint128High64(v);
  const std::uint64_t low = absl::Uint128Low64(v);
  // With high bits set, positions count from 127: 2^64 gives 127 - 63 = 64.
  const int floor_log2 =
      high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(low);
  // v & (v - 1) clears the lowest set bit, so it is zero only for a power of two: 8 gives 3, while
  // 9 gives 3 + 1 = 4.
  const bool power_of_two = (v & (v - 1)) == 0;
  return power_of_two ? floor_log2 : floor_log2 + 1;
}
