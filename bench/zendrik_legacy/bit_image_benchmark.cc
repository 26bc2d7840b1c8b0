// The centre-surround bit image of a 640 x 480 gray image (outer radius 2,
// inner radius 0): the bit-feature module's one-pass builder (ring of
// integral rows, 32 rows packed to a word), the scanner's assign at scale 1
// (copy, 16.16 resampling and bits), and OpenCV's two unnormalised
// cv::boxFilter calls and a cv::compare giving one byte per pixel.
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/vbf/BitImage.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8> image() {
  std::vector<uint8> pixels(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  return pixels;
}

class Rows : public vbf_SampleRows {
 public:
  explicit Rows(const std::vector<uint8>& pixelsA) : pixelsE(pixelsA) {}
  const uint8* row(int32 jA) override { return pixelsE.data() + jA * kWidth; }

 private:
  const std::vector<uint8>& pixelsE;
};

void BM_LegacyBitImage(benchmark::State& state) {
  std::vector<uint8> pixels = image();
  vbf_BitImage bits;
  const vbf_BitParam param(2, 0);
  for (auto _ : state) {
    Rows rows(pixels);
    bits.build(rows, kWidth, kHeight, param, 0, 0);
    benchmark::DoNotOptimize(bits.word(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LegacyScannerAssign(benchmark::State& state) {
  std::vector<uint8> pixels = image();
  vbf_Scanner scanner;
  const vbf_BitParam param(2, 0);
  for (auto _ : state) {
    scanner.assign(pixels.data(), kWidth, kHeight, param);
    benchmark::DoNotOptimize(scanner.patch());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCvBoxFiltersAndCompare(benchmark::State& state) {
  std::vector<uint8> pixels = image();
  OpenCvPeer peer;
  for (auto _ : state) peer.CentreSurround(pixels.data(), kWidth, kHeight, 2, 0);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_LegacyBitImage);
BENCHMARK(BM_LegacyScannerAssign);
BENCHMARK(BM_OpenCvBoxFiltersAndCompare);

}  // namespace
