// The colour work image's resampling of a 640 x 480 section at 1.5 picture
// pixels per work pixel (16.16 fixed-point area averaging of luminance and
// both chrominance channels into one interleaved image) against libyuv's
// bilinear ScalePlane on each of the three planes (in image3c_libyuv.cc, as
// libyuv's integer type names clash with the legacy ones).
#include "benchmark/benchmark.h"
#include "image3c_setup.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/Image3C.h"

namespace {

eim_SegmLCByteImage picture() {
  eim_SegmLCByteImage result(image3c::kWidth, image3c::kHeight, 0, false);
  for (int y = 0; y < image3c::kHeight; ++y) {
    for (int x = 0; x < image3c::kWidth; ++x) {
      int i = y * image3c::kWidth + x;
      ebs_UVByte& uv = result.uvImage().pixels()[i];
      color_convert::colour(x, y, result.yImage().pixels()[i], uv.uE, uv.vE);
    }
  }
  return result;
}

void BM_LegacyImage3CCreate(benchmark::State& state) {
  vcf_init();
  const eim_SegmLCByteImage source = picture();
  const ets_IntRect region(0, 0, image3c::kWidth, image3c::kHeight);
  vcf_Image3C image;
  ebs_IntArr buffer;
  for (auto _ : state) {
    image.create(source, 0, 0, 0, region, image3c::kScale, vcf_YUV0, 0.0f, buffer);
    benchmark::DoNotOptimize(image.pixels());
  }
  if (image.width() != image3c::kScaledWidth || image.height() != image3c::kScaledHeight) {
    state.SkipWithError("unexpected work image size");
  }
  state.SetItemsProcessed(state.iterations() * image3c::kScaledWidth * image3c::kScaledHeight);
}

BENCHMARK(BM_LegacyImage3CCreate);

}  // namespace
