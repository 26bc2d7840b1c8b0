// The Jpv codec of the pre-images (default settings) against libjpeg-turbo
// on a 200 x 240 grey face crop. libjpeg-turbo codes at the quality whose
// file size comes closest to the Jpv stream's, so both make about the same
// bytes. Each benchmark reports the size and the PSNR of the decoded crop as
// counters; the time ratios are printed at the end.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "../image/codec_bench_util.h"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 240;

using Bytes = std::vector<unsigned char>;

// An oval face-like shading with features, texture and sensor noise.
const eim_ByteImage& Crop() {
  static const eim_ByteImage* crop = [] {
    auto* image = new eim_ByteImage(kWidth, kHeight, false);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 2.5);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double dx = (x - 100) / 80.0;
        const double dy = (y - 130) / 105.0;
        const double r2 = dx * dx + dy * dy;
        double v = r2 < 1 ? 170 - 50 * r2 : 60 + 20 * std::sin(y / 9.0);
        for (double ex : {65.0, 135.0}) {
          if (std::hypot(x - ex, y - 105.0) < 12) v -= 90;
        }
        if (std::fabs(x - 100.0) < 30 && std::fabs(y - 185.0) < 6) v -= 70;
        v += 6 * std::sin(x / 3.0) * std::cos(y / 4.0) + noise(rng);
        image->pixels()[y * kWidth + x] = static_cast<uint8>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    return image;
  }();
  return *crop;
}

Bytes LibjpegEncode(const eim_ByteImage& image, int quality) {
  return bench_image::LibjpegEncode(image.pixels(), kWidth, kHeight, 1, quality, true);
}

bool LibjpegDecode(const Bytes& file, eim_ByteImage& image) {
  image.size(kWidth, kHeight);
  return bench_image::LibjpegDecode(file.data(), file.size(), kWidth, 1, image.pixels());
}

const ebs_ByteArr& JpvStream() {
  static const ebs_ByteArr* stream = [] {
    auto* coded = new ebs_ByteArr();
    vpi_Jpv().encode(Crop(), *coded);
    return coded;
  }();
  return *stream;
}

// The libjpeg-turbo quality whose file size is closest to the Jpv stream's.
int MatchedQuality() {
  static const int quality = [] {
    int best = 1;
    double bestGap = 1e30;
    for (int q = 1; q <= 100; ++q) {
      const double gap =
          std::fabs(static_cast<double>(LibjpegEncode(Crop(), q).size()) - JpvStream().size());
      if (gap < bestGap) {
        bestGap = gap;
        best = q;
      }
    }
    return best;
  }();
  return quality;
}

double Psnr(const eim_ByteImage& decodedA) {
  if (decodedA.size() != Crop().size()) return 0;
  double sum = 0;
  for (int32 i = 0; i < decodedA.size(); ++i) {
    const double d = static_cast<double>(decodedA.pixels()[i]) - Crop().pixels()[i];
    sum += d * d;
  }
  return sum > 0 ? 10 * std::log10(255.0 * 255.0 * decodedA.size() / sum) : 99;
}

// Processor seconds per iteration (the machine may be shared): Jpv encode,
// libjpeg encode, Jpv decode, libjpeg decode.
double g_seconds[4];

template <typename Body>
void Run(benchmark::State& state, int slot, Body body) {
  const std::clock_t start = std::clock();
  for (auto _ : state) body();
  g_seconds[slot] = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC /
                    static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpvEncode(benchmark::State& state) {
  const vpi_Jpv jpv;
  ebs_ByteArr coded;
  Run(state, 0, [&] {
    jpv.encode(Crop(), coded);
    benchmark::DoNotOptimize(coded.arrPtr());
  });
  eim_ByteImage decoded;
  jpv.decode(coded, decoded);
  state.counters["bytes"] = coded.size();
  state.counters["psnr_db"] = Psnr(decoded);
}

void BM_LibjpegTurboEncode(benchmark::State& state) {
  const int quality = MatchedQuality();
  Bytes file;
  Run(state, 1, [&] {
    file = LibjpegEncode(Crop(), quality);
    benchmark::DoNotOptimize(file.data());
  });
  eim_ByteImage decoded;
  LibjpegDecode(file, decoded);
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["psnr_db"] = Psnr(decoded);
  state.counters["quality"] = quality;
}

void BM_JpvDecode(benchmark::State& state) {
  const vpi_Jpv jpv;
  eim_ByteImage decoded;
  Run(state, 2, [&] {
    jpv.decode(JpvStream(), decoded);
    benchmark::DoNotOptimize(decoded.pixels());
  });
}

void BM_LibjpegTurboDecode(benchmark::State& state) {
  const Bytes file = LibjpegEncode(Crop(), MatchedQuality());
  eim_ByteImage decoded;
  Run(state, 3, [&] {
    LibjpegDecode(file, decoded);
    benchmark::DoNotOptimize(decoded.pixels());
  });
}

BENCHMARK(BM_JpvEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegTurboEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JpvDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  vpi_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_seconds[1] > 0 && g_seconds[0] > 0) {
    std::printf("Jpv / libjpeg-turbo encode time: %.2f\n", g_seconds[0] / g_seconds[1]);
  }
  if (g_seconds[3] > 0 && g_seconds[2] > 0) {
    std::printf("Jpv / libjpeg-turbo decode time: %.2f\n", g_seconds[2] / g_seconds[3]);
  }
  return 0;
}
