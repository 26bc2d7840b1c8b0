// The section of the colour work image benchmarks: the colour benchmarks'
// 640 x 480 pattern taken as luminance and chrominance (chrominance at full
// resolution), resampled at 1.5 picture pixels per work pixel to 426 x 320.
#ifndef BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_
#define BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_

#include "color_convert_setup.h"

namespace image3c {

using color_convert::kHeight;
using color_convert::kWidth;
constexpr float kScale = 1.5f;
constexpr int kScaledWidth = 426;
constexpr int kScaledHeight = 320;

}  // namespace image3c

#endif  // BENCH_ZENDRIK_LEGACY_IMAGE3C_SETUP_H_
