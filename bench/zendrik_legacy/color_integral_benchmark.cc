// The colour cascade module's four-channel integral tables (sum and square
// sum per channel, uint32 with wrap-around, colour conversion included)
// against OpenCV's cv::integral of the same four channels (already
// converted; int32 sums, double square sums) on a 640 x 480 image.
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vcf/Patch.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

eim_RGBByteImage colorImage() {
  eim_RGBByteImage image(kWidth, kHeight, false);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    uint32 hash = static_cast<uint32>(i) * 2654435761u;
    image.pixels()[i] = ebs_RGBByte(hash >> 24, (hash >> 16) & 255, (hash >> 8) & 255);
  }
  return image;
}

// The channels of the image in a format, four bytes a pixel, as the first
// row of entries of 1 x 1 tables gives them.
std::vector<uint8_t> channels(const eim_RGBByteImage& imageA, vcf_ColorFormat formatA) {
  std::vector<uint8_t> out(4 * kWidth * kHeight);
  uint32 linear[16];
  uint32 squared[16];
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (formatA == vcf_YRGB) {
      vcf_createIntegralPatchYRGB(imageA.pixels() + i, 1, 1, 1, linear, squared);
    } else {
      vcf_createIntegralPatchYUV0(imageA.pixels() + i, 1, 1, 1, linear, squared);
    }
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(linear[12 + k]);
  }
  return out;
}

template <vcf_ColorFormat kFormat>
void BM_LegacyColorTables(benchmark::State& state) {
  eim_RGBByteImage image = colorImage();
  vcf_PatchBuf buf;
  vcf_Patch patch;
  for (auto _ : state) {
    patch.create(image, kFormat, buf);
    benchmark::DoNotOptimize(buf.linE.arrPtr());
    benchmark::DoNotOptimize(buf.sqrE.arrPtr());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <vcf_ColorFormat kFormat>
void BM_OpenCvIntegral4(benchmark::State& state) {
  std::vector<uint8_t> pixels = channels(colorImage(), kFormat);
  OpenCvPeer peer;
  for (auto _ : state) peer.Integral4(pixels.data(), kWidth, kHeight);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_TEMPLATE(BM_LegacyColorTables, vcf_YUV0);
BENCHMARK_TEMPLATE(BM_OpenCvIntegral4, vcf_YUV0);
BENCHMARK_TEMPLATE(BM_LegacyColorTables, vcf_YRGB);
BENCHMARK_TEMPLATE(BM_OpenCvIntegral4, vcf_YRGB);

}  // namespace
