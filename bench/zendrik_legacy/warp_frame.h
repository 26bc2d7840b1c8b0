// The 640 x 480 gray frame that the warp benchmarks cut and turn.
#ifndef BENCH_ZENDRIK_LEGACY_WARP_FRAME_H_
#define BENCH_ZENDRIK_LEGACY_WARP_FRAME_H_

#include <cstdint>
#include <vector>

constexpr int kWarpFrameWidth = 640;
constexpr int kWarpFrameHeight = 480;

// A textured frame: ramps with a ripple, row by row.
inline std::vector<uint8_t> warpFrame() {
  std::vector<uint8_t> pixels(kWarpFrameWidth * kWarpFrameHeight);
  for (int y = 0; y < kWarpFrameHeight; ++y) {
    for (int x = 0; x < kWarpFrameWidth; ++x) {
      pixels[y * kWarpFrameWidth + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 31) & 255);
    }
  }
  return pixels;
}

#endif  // BENCH_ZENDRIK_LEGACY_WARP_FRAME_H_
