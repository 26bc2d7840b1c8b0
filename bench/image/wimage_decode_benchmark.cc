// Decoding a 1920 x 1080 photo-like picture (JPEG quality 85, PNG level 2,
// WebP quality 80) through the front door into an RGB image, and directly
// with libjpeg-turbo, libpng and libwebp into a buffer of the same size. The
// ratios front door / library are printed at the end.
#include <png.h>
#include <webp/decode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


#include "benchmark/benchmark.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "codec_bench_util.h"

namespace {

using bench_image::kPhotoHeight;
using bench_image::kPhotoWidth;
using Io = SandboxedIfPossibleWImageIO;

// The values index the array in Encoded and the first dimension of g_seconds, and they are passed
// as the benchmark argument.
enum Format { kJpeg, kPng, kWebp };

const std::string& Encoded(Format format) {
  // The lambda runs once, on the first call, so each format is encoded a single time and shared by
  // every benchmark; the heap array is kept for the life of the process.
  static const std::string* files = [] {
    const std::vector<unsigned char>& photo = bench_image::Photo();
    WImageBufferC<unsigned char, 3> image;
    image.Allocate(kPhotoWidth, kPhotoHeight);
    std::copy(photo.begin(), photo.end(), image.ImageData());
    auto* encoded = new std::string[3];
    // JPEG at quality 85, PNG through the library's own settings and WebP at quality 80, all from
    // the same RGB picture.
    Io::EncodeJPEG(image, 85, &encoded[kJpeg]);
    Io::EncodePNG(image, &encoded[kPng]);
    Io::EncodeWebP(image, 80, &encoded[kWebp]);
    return encoded;
  }();
  return files[format];
}

bool LibjpegDecode(const std::string& file, unsigned char* out) {
  return bench_image::LibjpegDecodeRgb(
      reinterpret_cast<const unsigned char*>(file.data()), file.size(),
      kPhotoWidth, out);
}

// The simplified libpng API reads the header first; the format is set to RGB before finishing, so
// the output is 3 bytes per pixel. A row stride of 0 lets libpng work out the stride from the
// width, and there is no background and no colormap.
bool LibpngDecode(const std::string& file, unsigned char* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  return png_image_finish_read(&image, nullptr, out, 0, nullptr) != 0;
}

bool LibwebpDecode(const std::string& file, unsigned char* out) {
  // 3 * 1920 * 1080 = 6,220,800 bytes with a stride of 5760; the call returns null on failure.
  const size_t size = 3 * static_cast<size_t>(kPhotoWidth) * kPhotoHeight;
  return WebPDecodeRGBInto(reinterpret_cast<const uint8_t*>(file.data()),
                           file.size(), out, size, 3 * kPhotoWidth) != nullptr;
}

// Slot 0 is the front door and slot 1 the library; a zero value means that pair was never
// measured.
double g_seconds[3][2];  // [format][front door, library]

template <typename Decode>
void Run(benchmark::State& state, Format format, int slot, Decode decode) {
  const std::string& file = Encoded(format);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!decode(file)) state.SkipWithError("decoding failed");
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  // Wall time over the whole loop divided by the iterations gives seconds per decode, which main
  // divides front door by library.
  g_seconds[format][slot] = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_FrontDoor(benchmark::State& state) {
  const Format format = static_cast<Format>(state.range(0));
  // A single image is captured by reference and reused by every iteration.
  WImageBufferC<unsigned char, 3> image;
  Run(state, format, 0,
      [&](const std::string& file) { return Io::DecodeImage(file, &image); });
}

void BM_Library(benchmark::State& state) {
  const Format format = static_cast<Format>(state.range(0));
  // The output buffer is allocated once, before the timed loop.
  std::vector<unsigned char> out(3 * static_cast<size_t>(kPhotoWidth) * kPhotoHeight);
  Run(state, format, 1, [&](const std::string& file) {
    switch (format) {
      case kJpeg:
        return LibjpegDecode(file, out.data());
      case kPng:
        return LibpngDecode(file, out.data());
      // kWebp takes this branch.
      default:
        return LibwebpDecode(file, out.data());
    }
  });
}

BENCHMARK(BM_FrontDoor)->Arg(kJpeg)->Arg(kPng)->Arg(kWebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library)->Arg(kJpeg)->Arg(kPng)->Arg(kWebp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* names[] = {"JPEG (libjpeg-turbo)", "PNG (libpng)", "WebP (libwebp)"};
  for (int f = 0; f < 3; ++f) {
    // The ratio is printed only when both sides of a format ran.
    if (g_seconds[f][0] > 0 && g_seconds[f][1] > 0) {
      std::printf("front door / %s: %.2f\n", names[f], g_seconds[f][0] / g_seconds[f][1]);
    }
  }
  return 0;
}
