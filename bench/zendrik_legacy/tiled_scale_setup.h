// The frame of the tiled detector's resampling benchmark: 640 x 480 gray
// pixels, resampled by factors (source pixels per destination pixel) given
// in hundredths.
#ifndef BENCH_ZENDRIK_LEGACY_TILED_SCALE_SETUP_H_
#define BENCH_ZENDRIK_LEGACY_TILED_SCALE_SETUP_H_

#include <cstdint>
#include <vector>

namespace tiled_scale {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline std::vector<uint8_t> frame() {
  std::vector<uint8_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[y * kWidth + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 31) & 255);
    }
  }
  return pixels;
}

// The destination side of the legacy resampler: (side x 65536) / step.
inline int scaledSide(int sideA, int factorHundredthsA) {
  const uint64_t step = static_cast<uint64_t>(factorHundredthsA / 100.0 * 65536.0);
  return static_cast<int>((static_cast<uint64_t>(sideA) * 65536u) / step);
}

}  // namespace tiled_scale

#endif  // BENCH_ZENDRIK_LEGACY_TILED_SCALE_SETUP_H_
