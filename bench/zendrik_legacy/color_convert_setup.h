// The frame of the colour conversion benchmarks: 640 x 480 pixels of a
// smooth colour pattern.
#ifndef BENCH_ZENDRIK_LEGACY_COLOR_CONVERT_SETUP_H_
#define BENCH_ZENDRIK_LEGACY_COLOR_CONVERT_SETUP_H_

#include <cstdint>

namespace color_convert {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline void colour(int xA, int yA, uint8_t& rA, uint8_t& gA, uint8_t& bA) {
  rA = static_cast<uint8_t>((xA * 3 + yA) & 255);
  gA = static_cast<uint8_t>((yA * 2 + xA / 3) & 255);
  bA = static_cast<uint8_t>((xA ^ yA) & 255);
}

}  // namespace color_convert

#endif  // BENCH_ZENDRIK_LEGACY_COLOR_CONVERT_SETUP_H_
