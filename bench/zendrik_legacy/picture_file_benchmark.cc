// The legacy bitmap's BMP and TIFF files against OpenCV's cv::imwrite and
// cv::imread: a 640 x 480 colour picture written to and read from a file of
// each format (24-bit BMP, uncompressed RGB TIFF).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_codec_peer.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Each sample keeps the top 8 bits of the index times a fixed constant, wrapped to 32 bits, so the
// picture holds varied bytes that are the same on every run.
uint8_t sample(int iA) { return static_cast<uint8_t>((iA * 2654435761u) >> 24); }

// The same picture as a legacy egr_LONG_RGB bitmap and as OpenCV's BGR bytes.
egr_Bitmap legacyPicture() {
  egr_Bitmap bitmap;
  bitmap.init(egr_LONG_RGB, kWidth, kHeight, 2);
  // Pixel i gets the samples of bytes 3i + 2, 3i + 1 and 3i, the reverse of bgrPicture's blue,
  // green, red order, so both pictures hold the same colours.
  for (int i = 0; i < kWidth * kHeight; ++i) {
    bitmap.pixel(i % kWidth, i / kWidth,
                 egr_compose(egr_LONG_RGB, sample(3 * i + 2), sample(3 * i + 1), sample(3 * i), 0));
  }
  return bitmap;
}

std::vector<uint8_t> bgrPicture() {
  std::vector<uint8_t> bytes(3 * kWidth * kHeight);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = sample(static_cast<int>(i));
  return bytes;
}

// The file sits in TMPDIR, or in /tmp when that is unset, and carries the process id so that runs
// at the same time do not share a file: stem legacy_picture, extension bmp and pid 4242 give
// /tmp/legacy_picture_4242.bmp.
std::string fileName(const char* stemA, const char* extensionA) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + stemA + "_" +
         std::to_string(getpid()) + "." + extensionA;
}

void legacyWrite(benchmark::State& state, esm_IOType typeA, const char* extensionA) {
  // The legacy classes are registered before any bitmap is built.
  egr_init();
  const egr_Bitmap bitmap = legacyPicture();
  const std::string file = fileName("legacy_picture", extensionA);
  // Every iteration writes the whole file again to the same path, and the file is removed only
  // after the loop.
  for (auto _ : state) bitmap.write(file.c_str(), typeA);
  unlink(file.c_str());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void legacyRead(benchmark::State& state, esm_IOType typeA, const char* extensionA) {
  egr_init();
  const std::string file = fileName("legacy_picture", extensionA);
  // The file is written once before the loop with the legacy writer, so the loop times reading
  // alone.
  legacyPicture().write(file.c_str(), typeA);
  egr_Bitmap bitmap;
  for (auto _ : state) {
    // The same bitmap takes every read; passing its pixel pointer to DoNotOptimize keeps the read
    // from being dropped.
    bitmap.read(file.c_str());
    benchmark::DoNotOptimize(bitmap.arrPtr());
  }
  unlink(file.c_str());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void openCvWrite(benchmark::State& state, const char* extensionA) {
  const std::vector<uint8_t> bgr = bgrPicture();
  const std::string file = fileName("opencv_picture", extensionA);
  OpenCvCodecPeer peer;
  // The peer is put on one thread before timing, so OpenCV's time is not spread over worker
  // threads.
  peer.SingleThreaded();
  for (auto _ : state) {
    // A failed write marks the run as an error.
    if (!peer.Write(file, bgr.data(), kWidth, kHeight)) state.SkipWithError("cv::imwrite failed");
  }
  unlink(file.c_str());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void openCvRead(benchmark::State& state, const char* extensionA) {
  const std::vector<uint8_t> bgr = bgrPicture();
  const std::string file = fileName("opencv_picture", extensionA);
  OpenCvCodecPeer peer;
  peer.SingleThreaded();
  // OpenCV writes the file it reads, so each library reads only files of its own writer.
  if (!peer.Write(file, bgr.data(), kWidth, kHeight)) state.SkipWithError("cv::imwrite failed");
  for (auto _ : state) {
    if (!peer.Read(file)) state.SkipWithError("cv::imread failed");
  }
  unlink(file.c_str());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The esm type picks the legacy format; the extension names the file, which OpenCV uses to pick
// its format.
void BM_LegacyBmpWrite(benchmark::State& state) { legacyWrite(state, esm_IO_BMP, "bmp"); }
void BM_OpenCvBmpWrite(benchmark::State& state) { openCvWrite(state, "bmp"); }
void BM_LegacyBmpRead(benchmark::State& state) { legacyRead(state, esm_IO_BMP, "bmp"); }
void BM_OpenCvBmpRead(benchmark::State& state) { openCvRead(state, "bmp"); }
void BM_LegacyTiffWrite(benchmark::State& state) { legacyWrite(state, esm_IO_TIFF, "tif"); }
void BM_OpenCvTiffWrite(benchmark::State& state) { openCvWrite(state, "tif"); }
void BM_LegacyTiffRead(benchmark::State& state) { legacyRead(state, esm_IO_TIFF, "tif"); }
void BM_OpenCvTiffRead(benchmark::State& state) { openCvRead(state, "tif"); }

// The legacy and OpenCV forms of each step are registered next to each other, so their rows come
// out side by side.
BENCHMARK(BM_LegacyBmpWrite);
BENCHMARK(BM_OpenCvBmpWrite);
BENCHMARK(BM_LegacyBmpRead);
BENCHMARK(BM_OpenCvBmpRead);
BENCHMARK(BM_LegacyTiffWrite);
BENCHMARK(BM_OpenCvTiffWrite);
BENCHMARK(BM_LegacyTiffRead);
BENCHMARK(BM_OpenCvTiffRead);

}  // namespace
