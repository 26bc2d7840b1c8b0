// Shared pieces of the image coding benchmarks: a 1920 x 1080 photo-like
// RGB picture (smooth shading at several scales, hard-edged shapes and
// sensor-like noise) and libjpeg-turbo as a plain grey or RGB encoder and
// decoder.
#ifndef BENCH_IMAGE_CODEC_BENCH_UTIL_H_
#define BENCH_IMAGE_CODEC_BENCH_UTIL_H_

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace bench_image {

// The picture is 3 * 1920 * 1080 = 6,220,800 bytes, with rows packed and no padding.
constexpr int kPhotoWidth = 1920;
constexpr int kPhotoHeight = 1080;

inline const std::vector<unsigned char>& Photo() {
  // Built once, on the first call, and never freed; the fixed seed 5 gives the same pixels, noise
  // included, on every run.
  static const std::vector<unsigned char>* photo = [] {
    auto* rgb = new std::vector<unsigned char>(3 * kPhotoWidth * kPhotoHeight);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 3);
    for (int y = 0; y < kPhotoHeight; ++y) {
      for (int x = 0; x < kPhotoWidth; ++x) {
        // sky swings by up to 70 over hundreds of pixels; texture adds up to 18 of fine ripple
        // every few pixels.
        const double sky = 70 * std::sin(x / 300.0) * std::cos(y / 210.0);
        const double texture = 18 * std::sin(x / 7.0 + std::sin(y / 11.0) * 3) *
                               std::cos(y / 5.0);
        // The objects are a disc of radius 260 around (1200, 500) and the rectangle 200 < x < 600,
        // 600 < y < 950.
        const bool object = std::hypot(x - 1200.0, y - 500.0) < 260 ||
                            (x > 200 && x < 600 && y > 600 && y < 950);
        // For example, inside an object with sky and texture both 0, the pixel is R 180, G 100, B
        // 160 before noise.
        const double base[3] = {120 + sky + (object ? 60 : 0) + texture,
                                130 + 0.6 * sky - (object ? 30 : 0) + texture,
                                150 - 0.4 * sky + (object ? 10 : 0) + texture};
        for (int c = 0; c < 3; ++c) {
          // Rounded, then clamped to 0..255: 120 + 70 + 60 + 18 = 268 becomes 255.
          const long v = std::lround(base[c] + noise(rng));
          (*rgb)[3 * (static_cast<size_t>(y) * kPhotoWidth + x) + c] =
              static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    return rgb;
  }();
  return *photo;
}

// base must stay the first member: libjpeg holds a pointer to it in info->err, which
// JpegExitToCaller casts back to the whole struct.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp of
// the call that failed.
[[noreturn]] inline void JpegExitToCaller(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Encodes rows of `width` pixels of `components` bytes (1: grey, 3: RGB)
// with libjpeg-turbo at `quality`, with optimal Huffman tables when asked;
// empty on a libjpeg error.
inline std::vector<unsigned char> LibjpegEncode(const unsigned char* pixels, int width,
                                                int height, int components, int quality,
                                                bool optimize) {
  jpeg_compress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &JpegExitToCaller;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // setjmp returns 0 on the way in and 1 when JpegExitToCaller jumps back; in that case the
  // partial compressor and its output are released.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  // jpeg_mem_dest allocates and grows out itself with malloc, hence std::free below.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // in_color_space must be set before jpeg_set_defaults, which chooses the JPEG colour space from
  // it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = optimize ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg takes non-const rows but only reads them when compressing.
    JSAMPROW row = const_cast<unsigned char*>(
        &pixels[static_cast<size_t>(components) * info.next_scanline * width]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied into a vector so the malloc'd buffer can be freed here.
  std::vector<unsigned char> file(out, out + size);
  std::free(out);
  return file;
}

// Decodes `size` bytes of JPEG data into `out`, rows of `width` pixels of
// `components` bytes (1: grey, 3: RGB); false on a libjpeg error.
inline bool LibjpegDecode(const unsigned char* data, size_t size, int width, int components,
                          unsigned char* out) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &JpegExitToCaller;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  // out_color_space can be set only after the header is read and before jpeg_start_decompress;
  // libjpeg then converts to grey or RGB.
  jpeg_read_header(&info, TRUE);
  info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    // width sets the row stride, so it must be the image's width, and out must hold components *
    // width * output_height bytes.
    JSAMPROW row = out + static_cast<size_t>(components) * info.output_scanline * width;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

inline bool LibjpegDecodeRgb(const unsigned char* data, size_t size, int width,
                             unsigned char* out) {
  return LibjpegDecode(data, size, width, 3, out);
}

}  // namespace bench_image

#endif  // BENCH_IMAGE_CODEC_BENCH_UTIL_H_
