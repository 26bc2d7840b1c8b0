// The baseline JPEG encoder (quality 85, optimal tables in one pass, 4:2:0)
// against libjpeg-turbo on a 1920 x 1080 photo-like picture. Each benchmark
// reports the file size and the PSNR of the decoded picture as counters; the
// ratios (time, size, PSNR difference) are printed at the end.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "benchmark/benchmark.h"
#include "codec_bench_util.h"
#include "util/jpeg/simple_jpeg_encoder.h"

namespace {

constexpr int kWidth = bench_image::kPhotoWidth;
constexpr int kHeight = bench_image::kPhotoHeight;
constexpr int kQuality = 85;

using Bytes = std::vector<unsigned char>;
using bench_image::Photo;

// Both libjpeg-turbo benchmarks go through this wrapper with the same size, three channels and
// quality, so `optimize` is the only setting that differs between them.
Bytes LibjpegEncode(const Bytes& rgb, bool optimize) {
  return bench_image::LibjpegEncode(rgb.data(), kWidth, kHeight, 3, kQuality, optimize);
}

Bytes SimpleEncode(const Bytes& rgb) {
  unsigned char* out = nullptr;
  // The row stride is 3 * kWidth, so the RGB rows are tightly packed (5760 bytes for 1920 pixels);
  // the call returns the byte count and leaves the file in `out`.
  const int size = SimpleJpegEncode(rgb.data(), kWidth, kHeight, 3 * kWidth,
                                    &out, kQuality, 1, false);
  // The encoder's buffer is copied into a vector and released with delete[], so nothing outlives
  // an iteration.
  Bytes file(out, out + size);
  delete[] out;
  return file;
}

// Decodes the file with libjpeg-turbo and compares every channel byte with the source, giving 10 *
// log10(255² * N / squared error sum); a mean squared error of 4 gives about 42.1 dB. It returns 0
// when decoding fails.
double DecodedPsnr(const Bytes& file, const Bytes& rgb) {
  Bytes pixels(rgb.size());
  if (!bench_image::LibjpegDecodeRgb(file.data(), file.size(), kWidth,
                                     pixels.data())) {
    return 0;
  }
  double sum = 0;
  for (size_t i = 0; i < rgb.size(); ++i) {
    const double d = static_cast<double>(pixels[i]) - rgb[i];
    sum += d * d;
  }
  return 10 * std::log10(255.0 * 255.0 * rgb.size() / sum);
}

struct Result {
  double seconds = 0;
  double bytes = 0;
  double psnr = 0;
};
// Slot 0 holds the simple encoder, slot 1 plain libjpeg-turbo and slot 2 libjpeg-turbo with
// optimized tables; Run fills them and main reads them after every benchmark has finished.
Result g_results[3];

template <typename Encode>
void Run(benchmark::State& state, int slot, Encode encode) {
  const Bytes& rgb = Photo();
  Bytes file;
  // Timing the whole loop with steady_clock and dividing by the iteration count gives seconds per
  // encode for the ratios printed at the end.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    file = encode(rgb);
    benchmark::DoNotOptimize(file.data());
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  Result& r = g_results[slot];
  r.seconds = elapsed.count() / static_cast<double>(state.iterations());
  // Size and PSNR come from the last iteration's file; decoding for PSNR happens after the clock
  // has stopped.
  r.bytes = static_cast<double>(file.size());
  r.psnr = DecodedPsnr(file, rgb);
  state.counters["bytes"] = r.bytes;
  state.counters["psnr_db"] = r.psnr;
  // One item per pixel, so items per second reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_SimpleJpegEncodeMethod1(benchmark::State& state) {
  Run(state, 0, SimpleEncode);
}
void BM_LibjpegTurbo(benchmark::State& state) {
  Run(state, 1, [](const Bytes& rgb) { return LibjpegEncode(rgb, false); });
}
void BM_LibjpegTurboOptimized(benchmark::State& state) {
  Run(state, 2, [](const Bytes& rgb) { return LibjpegEncode(rgb, true); });
}

BENCHMARK(BM_SimpleJpegEncodeMethod1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboOptimized)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* names[] = {"libjpeg-turbo", "libjpeg-turbo, optimized tables"};
  for (int i = 1; i < 3; ++i) {
    // A benchmark that did not run (for example, one excluded by a filter) leaves bytes at 0, and
    // that pair is skipped. A time ratio of 1.50 means the simple encoder took 1.5 times as long.
    if (g_results[0].bytes == 0 || g_results[i].bytes == 0) continue;
    std::printf("simple / %s: time %.2f, size %.3f, PSNR %+.2f dB\n",
                names[i - 1], g_results[0].seconds / g_results[i].seconds,
                g_results[0].bytes / g_results[i].bytes,
                g_results[0].psnr - g_results[i].psnr);
  }
  return 0;
}
