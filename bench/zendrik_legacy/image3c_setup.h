// The section of the colour work image benchmarks: a 640 x 480 picture in
// luminance / chrominance form (chrominance at full resolution) resampled
// at 1.5 picture pixels per work pixel to 426 x 320.
#ifndef BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_
#define BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_

#include <cstdint>

namespace image3c {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr float kScale = 1.5f;
constexpr int kScaledWidth = 426;
constexpr int kScaledHeight = 320;

// Luminance and chrominance of a smooth pattern.
inline void pixel(int xA, int yA, uint8_t& lumaA, uint8_t& uA, uint8_t& vA) {
  lumaA = static_cast<uint8_t>((xA * 3 + yA) & 255);
  uA = static_cast<uint8_t>((yA * 2 + xA / 3) & 255);
  vA = static_cast<uint8_t>((xA ^ yA) & 255);
}

}  // namespace image3c

#endif  // BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_
