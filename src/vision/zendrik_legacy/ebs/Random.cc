/*
 * Provides two small seeded generators: a 16-bit shift register and a multiplicative generator
 * modulo 2147483647. Each has an integer form and a floating-point form. The floating forms scale
 * the input to an integer seed, run the integer step once and scale the result back, so feeding a
 * result back in continues the sequence.
 */
#include "vision/zendrik_legacy/ebs/Random.h"

#include <cmath>

int32 ebs_random(int32 xA) {
  // Only the low 16 bits of xA count, and the register holds the seed plus one; for example, 0
  // becomes state 1.
  uint32 state = (static_cast<uint32>(xA) & 0xFFFF) + 1;
  // 0xFFFF would give 0x10000, so it is forced to 1 instead, and inputs 0 and 65535 give the same
  // result.
  if ((static_cast<uint32>(xA) & 0xFFFF) == 0xFFFF) state = 1;
  // Sixteen single-bit shifts replace the whole register per call; each step folds the tapped bits
  // down to their parity and feeds it in as the new top bit.
  for (int32 i = 0; i < 16; ++i) {
    uint32 tapped = state & 0x8013;
    tapped ^= tapped >> 8;
    tapped ^= tapped >> 4;
    tapped ^= tapped >> 2;
    tapped ^= tapped >> 1;
    state = ((tapped & 1) << 15) | (state >> 1);
  }
  return static_cast<int32>(state) - 1;
}

float ebs_random(float xA) {
  // For example, 0.5 scales to 32767.5, which rounds to the seed 32768; -1 gives -65535, whose low
  // 16 bits are 1.
  float scaled = xA * 65535.0f;
  double rounded = std::floor(static_cast<double>(scaled) + 0.5);
  // Out-of-range values keep the low bits of their integer, as the
  // generator only looks at the low 16.
  int64 whole = std::isfinite(rounded) && std::fabs(rounded) < 9.2e18 ? static_cast<int64>(rounded) : 0;
  int32 seed = static_cast<int32>(static_cast<uint32>(whole));
  return static_cast<float>(ebs_random(seed)) / 65535.0f;
}

namespace {

uint32 nextState(uint32 stateA) {
  // A zero state would stay zero under multiplication, so it is treated as 1; nextState(1) gives
  // 16807.
  if (stateA == 0) stateA = 1;
  if (stateA >= 0x7FFFFFFEu) stateA = 0x7FFFFFFEu;
  // The product is taken in 64 bits: 0x7FFFFFFE * 16807 is below 2^46, so it cannot overflow
  // before the modulo.
  return static_cast<uint32>(static_cast<uint64>(stateA) * 16807u % 0x7FFFFFFFu);
}

}  // namespace

uint32 ebs_random32(uint32 xA) { return nextState(xA); }

double ebs_random32(double xA) {
  double scaled = std::floor(xA * 2147483647.0 + 0.5);
  // Out-of-range values take the low 32 bits of their 64-bit integer.
  int64 whole = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18 ? static_cast<int64>(scaled) : 0;
  uint32 state = static_cast<uint32>(whole);
  // Both 0 and 1 become state 1, so 0.0 returns 16807 / 2147483647.
  if (state < 2) state = 1;
  return static_cast<double>(nextState(state)) / 2147483647.0;
}
