// Colour frames into luminance / chrominance form with the chroma at half
// resolution and back: the legacy segmented image (RGB to YUV, 2x2 box mean
// of the chroma; back by replicating each chroma pair over its block)
// against libyuv's full-range ARGBToJ420 and J420ToARGB (in
// color_convert_libyuv.cc, as libyuv's integer type names clash with the
// legacy ones).
#include "benchmark/benchmark.h"
#include "color_convert_setup.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"

namespace {

using color_convert::kHeight;
using color_convert::kWidth;

eim_RGBByteImage frame() {
  eim_RGBByteImage result(kWidth, kHeight, false);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ebs_RGBByte& p = result.pixels()[y * kWidth + x];
      color_convert::colour(x, y, p.rE, p.gE, p.bE);
    }
  }
  return result;
}

void BM_LegacyRgbToSegmented(benchmark::State& state) {
  const eim_RGBByteImage colour = frame();
  eim_SegmLCByteImage segmented;
  for (auto _ : state) {
    segmented.size(0, 0, 1);
    segmented.import(colour, UVSampleFast);
    benchmark::DoNotOptimize(segmented.uvImage().pixels());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LegacySegmentedToRgb(benchmark::State& state) {
  eim_SegmLCByteImage segmented;
  segmented.size(0, 0, 1);
  segmented.import(frame(), UVSampleFast);
  eim_RGBByteImage colour;
  for (auto _ : state) {
    colour = segmented;
    benchmark::DoNotOptimize(colour.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LegacyRgbToSegmented);
BENCHMARK(BM_LegacySegmentedToRgb);

}  // namespace
