// The Gabor module's 2-D forward FFT of a square complex image (centred,
// scaled by 1/n^2) against OpenCV's cv::dft of the same complex image
// (unscaled, uncentred) at 64, 128 and 256. OpenCV runs on one thread, as
// the legacy FFT does.
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"

namespace {

// A smooth complex test image, interleaved real and imaginary parts.
std::vector<float> complexImage(int nA) {
  std::vector<float> values(2 * nA * nA);
  for (int i = 0; i < nA * nA; ++i) {
    values[2 * i] = std::sin(0.37f * i);
    values[2 * i + 1] = std::cos(0.11f * i);
  }
  return values;
}

void BM_LegacyFFT2D(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> values = complexImage(n);
  eim_ComplexImage image(n, n, false);
  for (int i = 0; i < n * n; ++i) image.pixels()[i] = ebs_Complex(values[2 * i], values[2 * i + 1]);
  eim_ComplexImage spectrum;
  egc_FFT2D fft;
  for (auto _ : state) {
    fft.transformFwd(image, spectrum);
    benchmark::DoNotOptimize(spectrum.pixels());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_OpenCvDft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> values = complexImage(n);
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) peer.Dft(values.data(), n);
  state.SetItemsProcessed(state.iterations() * n * n);
}

BENCHMARK(BM_LegacyFFT2D)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_OpenCvDft)->Arg(64)->Arg(128)->Arg(256);

}  // namespace
