// Lossless 90-degree rotation of a 1920 x 1080 4:2:0 JPEG: the kit's
// JPEGMem::Rotate beside libturbojpeg's tjTransform with the same trimming
// and marker copying. After the runs it prints the ratio of the kit's time
// to libturbojpeg's.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "benchmark/benchmark.h"
#include "util/jpeg/jpeg_mem.h"

namespace {

const std::string& Source() {
  // Built once on first use and never freed, so both benchmarks rotate the same compressed bytes
  // and the image is not rebuilt per run.
  static const std::string* const jpeg = [] {
    const int width = 1920, height = 1080;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          // Interleaved RGB, three bytes per pixel; every term is non-negative, so the modulo
          // keeps each value in 0 to 255, e.g. at x = 7, y = 0 the channels are 7, 67 and 127.
          pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
              static_cast<unsigned char>((x * x / 7 + y * 3 + x * y / 11 + c * 60) % 256);
        }
      }
    }
    auto* out = new std::string;
    JPEGMem::Compress(pixels.data(), width, height, JPEGMem::FORMAT_RGB, 90,
                      false, out);
    return out;
  }();
  return *jpeg;
}

void BM_KitRotate90(benchmark::State& state) {
  const std::string& jpeg = Source();
  std::string out;
  for (auto _ : state) {
    // The output string is reused across iterations; a failed rotation marks the run as failed
    // instead of timing bad work.
    if (!JPEGMem::Rotate(jpeg, 90, false, &out)) state.SkipWithError("Rotate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * jpeg.size());
}
BENCHMARK(BM_KitRotate90)->Unit(benchmark::kMillisecond);

void BM_TurboJpegTransform90(benchmark::State& state) {
  const std::string& jpeg = Source();
  tjhandle handle = tjInitTransform();
  // Zero-initialised, so no crop region and no custom filter. TRIM drops partial edge blocks that
  // cannot turn losslessly, which matters here since 1080 is not a multiple of 16 (1080 / 16 =
  // 67.5).
  tjtransform transform = {};
  transform.op = TJXOP_ROT90;
  transform.options = TJXOPT_TRIM;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // With a null buffer and size 0, tjTransform allocates the output, and tjFree releases it each
    // iteration, so allocation is counted in the time.
    if (tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                    jpeg.size(), 1, &out, &out_size, &transform, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
    }
    benchmark::DoNotOptimize(out);
    tjFree(out);
  }
  tjDestroy(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * jpeg.size());
}
BENCHMARK(BM_TurboJpegTransform90)->Unit(benchmark::kMillisecond);

// The console report, then the ratio of the two times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records each run's real time by name before the normal console output; a later run with the
  // same name overwrites the earlier time.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The ratio is printed only when both benchmarks ran and libyuv-turbo's time is positive; 12 ms
  // against 8 ms prints 1.500, and filtering out either benchmark prints nothing.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto kit = times_.find("BM_KitRotate90");
    const auto turbo = times_.find("BM_TurboJpegTransform90");
    if (kit != times_.end() && turbo != times_.end() && turbo->second > 0) {
      std::printf("kit / tjTransform time ratio: %.3f\n", kit->second / turbo->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// A hand-written main in place of BENCHMARK_MAIN so the ratio reporter is used.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
