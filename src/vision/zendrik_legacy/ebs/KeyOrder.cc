#include "vision/zendrik_legacy/ebs/KeyOrder.h"

#include <chrono>
#include <cstdint>
#include <random>

uint64 ebs_keyHashSeed() {
  static const uint64 seed = [] {
    uint64 bits = static_cast<uint64>(std::chrono::steady_clock::now().time_since_epoch().count());
    bits ^= static_cast<uint64>(reinterpret_cast<uintptr_t>(&bits));
    try {
      std::random_device random;
      bits ^= (static_cast<uint64>(random()) << 32) ^ random();
    } catch (...) {
      // The clock and the address alone: only the lookups' time depends on
      // the seed.
    }
    return ebs_mixBits(bits);
  }();
  return seed;
}
