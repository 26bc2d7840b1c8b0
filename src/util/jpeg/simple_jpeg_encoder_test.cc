/*
 * Checks the baseline encoder by decoding its files with libjpeg. Every entry point, method,
 * quality and a range of sizes must round-trip within a PSNR floor. Byte-level tests compare the
 * JFIF start, quantisation, frame, Huffman and scan headers and the APP1 segment against values
 * built independently. EncodeEntry turns one generated photo into each entry point's input layout
 * and records the pixels a decoder must return in the colour space it is asked for. Further tests
 * pin method equivalences, parameter mapping, refused arguments and the process-wide forward-DCT
 * hook, which the last test sets back to the default.
 */
#include "util/jpeg/simple_jpeg_encoder.h"

#include <csetjmp>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/jpeg/fdct.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Test images and libjpeg as the decoder.

// A photo-like picture: smooth shading, a few edges and a little noise.
Bytes PhotoRgb(int width, int height, unsigned seed = 1) {
  // A fixed seed makes the picture, and so every encoded file, repeatable, which the byte-equality
  // tests rely on.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-4, 4);
  Bytes rgb(3 * width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Two smooth waves give low-frequency content. The block pattern adds edges to the second
      // channel only: pixels where x/12 + y/9 is a multiple of 5, such as (0,0) or (60,0), get
      // +50.
      const double shade = 60 * std::sin(x / 23.0 + y / 41.0) +
                           30 * std::cos((x - 2.0 * y) / 17.0);
      const bool inside = (x / 12 + y / 9) % 5 == 0;
      const double base[3] = {130 + shade, 110 - 0.5 * shade + (inside ? 50 : 0),
                              90 + 0.8 * shade};
      for (int c = 0; c < 3; ++c) {
        // The cast truncates toward zero before up to ±4 of noise is added, and the result is
        // clamped to 0..255.
        const int v = static_cast<int>(base[c]) + noise(rng);
        rgb[3 * (y * width + x) + c] = static_cast<unsigned char>(
            v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return rgb;
}

// Peak signal-to-noise ratio in dB over all bytes, 10·log10(255²/MSE); an MSE of 6.5 gives about
// 40 dB.
double Psnr(const Bytes& a, const Bytes& b) {
  EXPECT_EQ(a.size(), b.size());
  double sum = 0;
  // Stops at the shorter buffer, so a size mismatch (already reported above) cannot read past
  // either one.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Identical buffers would divide by zero inside the log, so they get a fixed 99 dB that passes
  // every floor.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// libjpeg holds only a pointer to `base`. As the first member, `base` shares the struct's address,
// which lets ExitToCaller cast back to reach `jump`.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// LibjpegDecode.
void ExitToCaller(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

struct Decoded {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

// Decodes with libjpeg into `space` (JCS_RGB, JCS_GRAYSCALE or JCS_YCbCr,
// chroma replicated rather than interpolated). False on any libjpeg error.
bool LibjpegDecode(const unsigned char* data, size_t size, J_COLOR_SPACE space,
                   Decoded* out) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &ExitToCaller;
  // Warnings are silenced here but still counted in num_warnings, which decides the result below.
  errors.base.output_message = [](j_common_ptr) {};
  // Every libjpeg error longjmps here; the decompressor is destroyed and the call reports failure.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = space;
  // Without interpolated upsampling, each chroma sample is repeated over the pixels it covers.
  // EncodeEntry builds its expected YUV pixels the same way.
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  out->width = info.output_width;
  out->height = info.output_height;
  out->components = info.output_components;
  out->pixels.assign(static_cast<size_t>(out->width) * out->height * out->components, 0);
  // Reads one row at a time straight into its place in `pixels`, with row y at offset
  // y·width·components.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out->pixels[static_cast<size_t>(info.output_scanline) *
                                out->width * out->components];
    jpeg_read_scanlines(&info, &row, 1);
  }
  // A file that decodes but raised any warning still counts as a failure.
  const bool clean = errors.base.num_warnings == 0;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return clean;
}

// Takes over an encoder result: copies `size` bytes and frees the buffer with delete[], as the
// encoder's contract asks.
Bytes Take(unsigned char* file, int size) {
  Bytes bytes(file, file + size);
  delete[] file;
  return bytes;
}

// JFIF YCbCr of RGB pixels.
void ToYCbCr(const unsigned char* p, double* ycc) {
  // Full-range JFIF equations; white (255,255,255) gives Y 255 and Cb, Cr 128.
  ycc[0] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  ycc[1] = 128 - 0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
  ycc[2] = 128 + 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
}

unsigned char ToByte(double v) {
  // Clamps to 0..255 and rounds half away from zero, so 127.5 gives 128 and -3 gives 0.
  return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// ---------------------------------------------------------------------------
// The entry points, each able to encode the photo of a given size.

enum class Entry { kRgb, kRgb444, kBgra, kBgra444, kGray, kYuv420, kYuv420SP };

// The file stays empty when the encoder returned 0.
struct Encoded {
  Bytes file;
  // What a decoder must give back: the pixels in the decoder's colour space.
  Bytes expected;
  J_COLOR_SPACE space = JCS_RGB;
};

// Builds the photo in the layout `entry` takes, encodes it and records the expected pixels;
// callers assert that the file is not empty.
Encoded EncodeEntry(Entry entry, int w, int h, int quality, int method) {
  const Bytes rgb = PhotoRgb(w, h);
  Encoded e;
  unsigned char* file = nullptr;
  int size = 0;
  switch (entry) {
    case Entry::kRgb:
    case Entry::kRgb444: {
      // Rows padded by 5 bytes.
      const int stride = 3 * w + 5;
      // Padding bytes hold 0xAB, so an encoder reading past a row's 3·w bytes would change the
      // file and lower the PSNR.
      Bytes padded(static_cast<size_t>(stride) * h, 0xAB);
      for (int y = 0; y < h; ++y) {
        std::memcpy(&padded[y * stride], &rgb[3 * y * w], 3 * w);
      }
      size = SimpleJpegEncode(padded.data(), w, h, stride, &file, quality,
                              method, entry == Entry::kRgb444);
      e.expected = rgb;
      break;
    }
    case Entry::kBgra:
    case Entry::kBgra444: {
      Bytes bgra(4 * w * h);
      for (int i = 0; i < w * h; ++i) {
        bgra[4 * i] = rgb[3 * i + 2];
        bgra[4 * i + 1] = rgb[3 * i + 1];
        bgra[4 * i + 2] = rgb[3 * i];
        // Alpha varies per pixel. BgraIgnoresAlpha expects the same file as the plain RGB input
        // gives, which holds only if these bytes are skipped.
        bgra[4 * i + 3] = static_cast<unsigned char>(i * 37);
      }
      size = SimpleJpegEncodeBGRA(bgra.data(), w, h, 4 * w, &file, quality,
                                  method, entry == Entry::kBgra444);
      e.expected = rgb;
      break;
    }
    case Entry::kGray: {
      Bytes gray(w * h);
      // The green channel serves as the gray plane.
      for (int i = 0; i < w * h; ++i) gray[i] = rgb[3 * i + 1];
      size = SimpleJpegEncodeGray(gray.data(), w, h, w, &file, quality, method);
      e.expected = gray;
      e.space = JCS_GRAYSCALE;
      break;
    }
    case Entry::kYuv420:
    case Entry::kYuv420SP: {
      // Chroma dimensions round up, so 17x17 gives 9x9 chroma samples.
      const int cw = (w + 1) / 2, ch = (h + 1) / 2;
      Bytes y(w * h), u(cw * ch), v(cw * ch), vu(2 * cw * ch);
      std::vector<double> cb(w * h), cr(w * h);
      for (int i = 0; i < w * h; ++i) {
        double ycc[3];
        ToYCbCr(&rgb[3 * i], ycc);
        y[i] = ToByte(ycc[0]);
        cb[i] = ycc[1];
        cr[i] = ycc[2];
      }
      for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
          double su = 0, sv = 0;
          int n = 0;
          for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
              // Clamping to the last column and row repeats edge samples for odd sizes, so n is
              // always 4; with w 17 and cx 8, column 16 is averaged twice.
              const int x = std::min(2 * cx + dx, w - 1);
              const int yy = std::min(2 * cy + dy, h - 1);
              su += cb[yy * w + x];
              sv += cr[yy * w + x];
              ++n;
            }
          }
          u[cy * cw + cx] = ToByte(su / n);
          v[cy * cw + cx] = ToByte(sv / n);
          // The semi-planar buffer interleaves each pair with V first, then U.
          vu[2 * (cy * cw + cx)] = v[cy * cw + cx];
          vu[2 * (cy * cw + cx) + 1] = u[cy * cw + cx];
        }
      }
      if (entry == Entry::kYuv420) {
        size = SimpleJpegEncodeYUV420(y.data(), w, u.data(), v.data(), cw, w, h,
                                      &file, quality, method);
      } else {
        size = SimpleJpegEncodeYUV420SP(y.data(), w, vu.data(), 2 * cw, w, h,
                                        &file, quality, method);
      }
      // Each chroma sample is repeated over its 2x2 block, as libjpeg outputs it without fancy
      // upsampling. Pixel (x, yy) takes sample (x/2, yy/2).
      e.expected.resize(3 * w * h);
      for (int yy = 0; yy < h; ++yy) {
        for (int x = 0; x < w; ++x) {
          const int c = (yy / 2) * cw + x / 2;
          unsigned char* p = &e.expected[3 * (yy * w + x)];
          p[0] = y[yy * w + x];
          p[1] = u[c];
          p[2] = v[c];
        }
      }
      e.space = JCS_YCbCr;
      break;
    }
  }
  // Only a positive length hands over a buffer that must be freed.
  if (size > 0) e.file = Take(file, size);
  return e;
}

struct Size {
  int w, h;
};

// Picks which of the four PSNR floors applies: RGB/BGRA 4:2:0, 4:4:4, gray, then both YUV layouts.
int FloorRow(Entry entry) {
  switch (entry) {
    case Entry::kRgb:
    case Entry::kBgra:
      return 0;
    case Entry::kRgb444:
    case Entry::kBgra444:
      return 1;
    case Entry::kGray:
      return 2;
    default:
      return 3;
  }
}

// ---------------------------------------------------------------------------

TEST(SimpleJpegEncoderTest, EveryEntryMethodAndSizeDecodes) {
  const Entry entries[] = {Entry::kRgb,  Entry::kRgb444, Entry::kBgra,
                           Entry::kBgra444, Entry::kGray, Entry::kYuv420,
                           Entry::kYuv420SP};
  // 1x1 and sizes that are not multiples of 8 or 16 leave partial blocks at the right and bottom
  // edges.
  const Size sizes[] = {{1, 1}, {17, 17}, {33, 7}, {7, 33}, {64, 48}, {129, 67}};
  // PSNR floors of the photo per quality, for RGB 4:2:0 (against the RGB
  // source, so chroma subsampling costs), RGB 4:4:4, gray and YUV (against
  // the subsampled planes). Adaptive quantisation may coarsen quantisers of 1
  // by up to 12, so the floors at quality 100 are modest.
  using Floors = std::array<double, 4>;
  const std::pair<int, Floors> qualities[] = {
      {30, {28, 30.5, 32.5, 33.5}},
      {85, {31, 34.5, 37.5, 38}},
      {100, {33.5, 40, 38.5, 45}},
  };
  for (Entry entry : entries) {
    for (const Size& size : sizes) {
      for (int method = 0; method <= 5; ++method) {
        for (const auto& [quality, floor] : qualities) {
          SCOPED_TRACE(testing::Message()
                       << "entry " << static_cast<int>(entry) << " " << size.w
                       << "x" << size.h << " method " << method << " quality "
                       << quality);
          const Encoded e = EncodeEntry(entry, size.w, size.h, quality, method);
          // An ASSERT leaves the whole test at the first failure, since every later check would
          // fail along with it.
          ASSERT_FALSE(e.file.empty());
          Decoded d;
          ASSERT_TRUE(LibjpegDecode(e.file.data(), e.file.size(), e.space, &d));
          ASSERT_EQ(d.width, size.w);
          ASSERT_EQ(d.height, size.h);
          EXPECT_GE(Psnr(d.pixels, e.expected), floor[FloorRow(entry)]);
        }
      }
    }
  }
}

TEST(SimpleJpegEncoderTest, NoiseAndExtremesAtFullQuality) {
  // The most bits per MCU: every coefficient nonzero, long codes, many 0xFF
  // bytes to stuff.
  std::mt19937 rng(9);
  const int w = 96, h = 80;
  Bytes noise(3 * w * h), extremes(3 * w * h);
  for (unsigned char& v : noise) v = static_cast<unsigned char>(rng());
  for (int i = 0; i < w * h; ++i) {
    const int x = i % w, y = i / w;
    for (int c = 0; c < 3; ++c) {
      // A one-pixel checkerboard, shifted per channel, alternates 0 and 255 at the highest
      // frequency.
      extremes[3 * i + c] = ((x + y + c) % 2) ? 255 : 0;
    }
  }
  for (const Bytes* rgb : {&noise, &extremes}) {
    for (int method = 0; method <= 5; ++method) {
      for (bool use_444 : {false, true}) {
        unsigned char* file = nullptr;
        const int size = SimpleJpegEncode(rgb->data(), w, h, 3 * w, &file, 100,
                                          method, use_444);
        ASSERT_GT(size, 0);
        const Bytes bytes = Take(file, size);
        Decoded d;
        ASSERT_TRUE(LibjpegDecode(bytes.data(), bytes.size(), JCS_RGB, &d))
            << method;
        // Only 4:4:4 without adaptive quantisation is held to 40 dB. Subsampling blurs the
        // checkerboard's chroma, and adaptive quantisation may coarsen quantisers.
        if (use_444 && method < 3) {
          EXPECT_GE(Psnr(d.pixels, *rgb), 40);
        }
      }
    }
  }
}

TEST(SimpleJpegEncoderTest, MethodsOneAndTwoAndFourAndFiveAgree) {
  for (Entry entry : {Entry::kRgb, Entry::kGray, Entry::kYuv420SP}) {
    for (int quality : {20, 90}) {
      // Methods 1 and 2 must write byte-identical files, and so must 4 and 5; method 0 must differ
      // from 1 because optimal tables replace the standard ones.
      EXPECT_EQ(EncodeEntry(entry, 75, 41, quality, 1).file,
                EncodeEntry(entry, 75, 41, quality, 2).file);
      EXPECT_EQ(EncodeEntry(entry, 75, 41, quality, 4).file,
                EncodeEntry(entry, 75, 41, quality, 5).file);
      // The other methods do differ.
      EXPECT_NE(EncodeEntry(entry, 75, 41, quality, 0).file,
                EncodeEntry(entry, 75, 41, quality, 1).file);
    }
  }
}

TEST(SimpleJpegEncoderTest, BgraIgnoresAlpha) {
  for (bool use_444 : {false, true}) {
    const Encoded bgra =
        EncodeEntry(use_444 ? Entry::kBgra444 : Entry::kBgra, 40, 30, 80, 1);
    const Encoded rgb =
        EncodeEntry(use_444 ? Entry::kRgb444 : Entry::kRgb, 40, 30, 80, 1);
    // Equal files show that the BGRA path reorders channels to RGB and skips the varying alpha, in
    // both sampling modes.
    EXPECT_EQ(bgra.file, rgb.file);
  }
}

// The zigzag order built from its definition: anti-diagonals, alternating
// direction, starting upwards from (0, 0) along the first row.
std::vector<int> Zigzag() {
  std::vector<int> order;
  for (int s = 0; s < 15; ++s) {
    for (int i = 0; i <= s; ++i) {
      // Odd diagonals run from the top edge down-left and even ones up-right, so the order begins
      // 0, 1, 8, 16, 9, 2 as raster indices 8·row + column.
      const int v = s % 2 ? i : s - i;
      const int u = s - v;
      // Diagonals 8 to 14 partly fall outside the block; those cells are dropped, leaving 64
      // entries.
      if (u < 8 && v < 8) order.push_back(8 * v + u);
    }
  }
  return order;
}

// Raster-order base tables, used unscaled at quality 50, as the scale-100 case below shows.
const int kLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,
                       58, 60, 55, 14, 13,  16,  24,  40,  57, 69, 56, 14, 17,
                       22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103,
                       77, 24, 35, 55, 64,  81,  104, 113, 92, 49, 64, 78, 87,
                       103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99,
                         99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66,
                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The length field 0x84 (132) counts itself and two tables of one id byte and 64 values each, so
// the segment is 134 bytes with its marker.
Bytes ExpectedDqt(int scale) {
  Bytes dqt = {0xFF, 0xDB, 0x00, 0x84};
  const std::vector<int> zigzag = Zigzag();
  for (int t = 0; t < 2; ++t) {
    dqt.push_back(t);
    for (int j = 0; j < 64; ++j) {
      const int base = (t == 0 ? kLuma : kChroma)[zigzag[j]];
      // Scaled values are rounded, clamped to 1..255 and written in zigzag order; scale 30 turns
      // 16 into (480 + 50) / 100 = 5.
      dqt.push_back(std::min(255, std::max(1, (scale * base + 50) / 100)));
    }
  }
  return dqt;
}

// The 20 bytes every file must start with, ahead of any APP1 and the DQT segment.
const Bytes kJfifStart = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A,
                          0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00,
                          0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

Bytes Slice(const Bytes& b, size_t from, size_t count) {
  return Bytes(b.begin() + from, b.begin() + from + count);
}

// Counts 0xFF followed by `marker` anywhere in the file. Entropy-coded data follows each 0xFF with
// a zero byte, so the scan cannot produce a false match.
int CountMarkers(const Bytes& file, unsigned char marker) {
  int n = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == marker) ++n;
  }
  return n;
}

TEST(SimpleJpegEncoderTest, HeaderQuantisationAndFrameBytes) {
  struct Case {
    int quality;
    int scale;
  };
  // Quality maps to a percent scale of 5000/quality below 50 and 200 − 2·quality from 50 up. 85
  // gives 30 and 25 gives 200; 100 gives 0, which clamps every entry to 1; 0 and below act as 1.
  for (const Case& c : {Case{50, 100}, Case{85, 30}, Case{25, 200},
                        Case{100, 0}, Case{1, 5000}, Case{0, 5000},
                        Case{-7, 5000}}) {
    SCOPED_TRACE(c.quality);
    const Bytes file = EncodeEntry(Entry::kRgb, 20, 10, c.quality, 0).file;
    // The file must be long enough for the JFIF start, DQT and frame header before the slices
    // below are taken.
    ASSERT_GT(file.size(), 20u + 134 + 19);
    EXPECT_EQ(Slice(file, 0, 20), kJfifStart);
    EXPECT_EQ(Slice(file, 20, 134), ExpectedDqt(c.scale));
    const Bytes sof = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x0A, 0x00, 0x14, 0x03,
                       0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    // SOF0 starts at 20 + 134 = 154: 10 header bytes, then 3 per component.
    EXPECT_EQ(Slice(file, 154, 19), sof);
    EXPECT_EQ(Slice(file, file.size() - 2, 2), (Bytes{0xFF, 0xD9}));
  }
  // Gray: both tables, one component, two DHT segments.
  const Bytes gray = EncodeEntry(Entry::kGray, 300, 2, 50, 1).file;
  EXPECT_EQ(Slice(gray, 20, 134), ExpectedDqt(100));
  const Bytes sof = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02,
                     0x01, 0x2C, 0x01, 0x01, 0x11, 0x00};
  EXPECT_EQ(Slice(gray, 154, 13), sof);
  // The gray frame header has one component and 13 bytes, so the first DHT starts at 154 + 13 =
  // 167.
  EXPECT_EQ(gray[167], 0xFF);
  EXPECT_EQ(gray[168], 0xC4);
  EXPECT_EQ(CountMarkers(gray, 0xC4), 2);
  // 4:4:4 sampling bytes.
  const Bytes full = EncodeEntry(Entry::kRgb444, 20, 10, 50, 0).file;
  // Component records start 10 bytes into the frame header; with 4:4:4, every component samples
  // 1x1.
  EXPECT_EQ(Slice(full, 154 + 10, 9),
            (Bytes{0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
}

TEST(SimpleJpegEncoderTest, StandardTablesAndScanHeader) {
  const Bytes file = EncodeEntry(Entry::kRgb, 16, 16, 75, 0).file;
  // DHT DC 0 of the JPEG standard follows SOF0 at 173.
  const Bytes dc0 = {0xFF, 0xC4, 0x00, 0x1F, 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1,
                     0,    0,    0,    0,    0,    0, 0, 0, 1, 2, 3, 4, 5, 6,
                     7,    8,    9,    10,   11};
  EXPECT_EQ(Slice(file, 173, dc0.size()), dc0);
  // Four tables: 33 + (16 + 3 + 162 + 2) * 2 + 33 bytes, then SOS.
  const size_t sos = 173 + 33 + 183 + 33 + 183;
  const Bytes scan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
                      0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  // Three components with their table selectors, then the full spectral range 0..63 that a
  // baseline scan uses.
  EXPECT_EQ(Slice(file, sos, scan.size()), scan);
}

TEST(SimpleJpegEncoderTest, App1Payload) {
  const Bytes rgb = PhotoRgb(8, 8);
  // 0 writes no APP1. 65533 is the largest payload whose length plus the 2-byte length field fits
  // 16 bits, and 65534 must be refused.
  for (size_t length : {size_t{0}, size_t{5}, size_t{65533}, size_t{65534}}) {
    SCOPED_TRACE(length);
    SimpleJpegEncodeParam param(80);
    param.app1.assign(length, 'x');
    std::string out = "old";
    const bool ok = SimpleJpegEncode(rgb.data(), 8, 8, 24, param, &out);
    if (length > 65533) {
      EXPECT_FALSE(ok);
      // A refused call leaves the string as it was.
      EXPECT_EQ(out, "old");
      continue;
    }
    ASSERT_TRUE(ok);
    const Bytes file(out.begin(), out.end());
    if (length == 0) {
      EXPECT_EQ(CountMarkers(file, 0xE1), 0);
      // With no APP1, the DQT marker follows the 20-byte JFIF start directly.
      EXPECT_EQ(file[21], 0xDB);
      continue;
    }
    // The length field counts itself, so a 5-byte payload writes 7.
    EXPECT_EQ(Slice(file, 20, 4),
              (Bytes{0xFF, 0xE1, static_cast<unsigned char>((length + 2) >> 8),
                     static_cast<unsigned char>(length + 2)}));
    // DQT follows straight after the 4-byte APP1 header and the payload.
    EXPECT_EQ(file[24 + length], 0xFF);
    EXPECT_EQ(file[25 + length], 0xDB);
    Decoded d;
    EXPECT_TRUE(LibjpegDecode(file.data(), file.size(), JCS_RGB, &d));
  }
}

TEST(SimpleJpegEncoderTest, ParamEncoding) {
  const Bytes rgb = PhotoRgb(50, 30);
  // Stride 150 is exactly 3·50, with no padding.
  auto encode = [&](const SimpleJpegEncodeParam& param) {
    std::string out;
    EXPECT_TRUE(SimpleJpegEncode(rgb.data(), 50, 30, 150, param, &out));
    return Bytes(out.begin(), out.end());
  };
  auto direct = [&](int method, bool use_444) {
    unsigned char* file = nullptr;
    const int size =
        SimpleJpegEncode(rgb.data(), 50, 30, 150, &file, 70, method, use_444);
    return Take(file, size);
  };
  SimpleJpegEncodeParam param(70);
  // The default param (Huffman mode 1, 4:2:0, no adaptive quantisation) must match method 1. Mode
  // 0 with 4:4:4 must match method 0, and mode 2 with adaptive quantisation must match method 5.
  EXPECT_EQ(encode(param), direct(1, false));
  param.huffman_mode = 0;
  param.yuv444 = true;
  EXPECT_EQ(encode(param), direct(0, true));
  param.huffman_mode = 2;
  param.yuv444 = false;
  param.adaptive_quantization = true;
  EXPECT_EQ(encode(param), direct(5, false));
  // Adaptive quantisation retunes the written tables.
  EXPECT_NE(Slice(encode(param), 20, 134), Slice(direct(2, false), 20, 134));

  // An adjustment limit above 12 behaves as 12.
  SimpleJpegEncodeParam limit12(60), limit13(60);
  limit12.adaptive_quantization = limit13.adaptive_quantization = true;
  limit12.chroma_limit = 12;
  limit13.luma_limit = 13;
  limit13.chroma_limit = 13;
  // limit12 keeps the default luma limit of 12 and raises chroma to 12; limit13 asks for 13 on
  // both, and the files must match.
  EXPECT_EQ(encode(limit12), encode(limit13));
  // The bias changes the coding, within its range.
  SimpleJpegEncodeParam biased(70);
  biased.ac_bias = 200;
  EXPECT_NE(encode(biased), direct(1, false));
  biased.ac_bias = 100000;
  SimpleJpegEncodeParam top(70);
  top.ac_bias = 255;
  // An out-of-range bias must act as the top of its range, 255.
  EXPECT_EQ(encode(biased), encode(top));
}

TEST(SimpleJpegEncoderTest, RefusedArguments) {
  // One row of 70000 pixels, 210000 bytes, large enough for every buffer passed below.
  const Bytes rgb = PhotoRgb(70000, 1);
  unsigned char marker = 0;
  // A sentinel address shows whether a refused call wrote to `out`.
  unsigned char* const kUntouched = &marker;
  unsigned char* out = kUntouched;
  // Sizes that do not fit 16 bits, short strides, missing pointers.
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 70000, 1, 210000, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 65536, 1, 210000, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 100, 65536, 300, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 100, 2, 299, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncode(nullptr, 100, 2, 300, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 100, 2, 300, nullptr, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncodeBGRA(rgb.data(), 100, 2, 399, &out, 80, 1, false), 0);
  EXPECT_EQ(SimpleJpegEncodeGray(rgb.data(), 100, 2, 99, &out, 80, 1), 0);
  EXPECT_EQ(SimpleJpegEncodeYUV420(rgb.data(), 100, rgb.data(), nullptr, 50,
                                   100, 2, &out, 80, 1), 0);
  // Width 101 needs chroma rows of (101 + 1) / 2 = 51 samples.
  EXPECT_EQ(SimpleJpegEncodeYUV420(rgb.data(), 101, rgb.data(), rgb.data(), 50,
                                   101, 2, &out, 80, 1), 0);  // chroma 51
  EXPECT_EQ(SimpleJpegEncodeYUV420SP(rgb.data(), 101, rgb.data(), 101, 101, 2,
                                     &out, 80, 1), 0);  // pairs need 102
  // None of the calls above wrote to `out`.
  EXPECT_EQ(out, kUntouched);
  // Sizes the encoder itself refuses give a null file.
  EXPECT_EQ(SimpleJpegEncode(rgb.data(), 0, 1, 300, &out, 80, 1, false), 0);
  EXPECT_EQ(out, nullptr);
  // The sentinel is reset so that the next refusal can be seen to write null again.
  out = kUntouched;
  EXPECT_EQ(SimpleJpegEncodeGray(rgb.data(), 5, -1, 5, &out, 80, 0), 0);
  EXPECT_EQ(out, nullptr);

  // 65535 pixels wide is the largest width (libjpeg itself decodes up to
  // 65500).
  int size = SimpleJpegEncodeGray(rgb.data(), 65535, 1, 65535, &out, 80, 1);
  ASSERT_GT(size, 0);
  // The frame header must store the full 65535 in its 16-bit width field.
  EXPECT_EQ(Slice(Take(out, size), 154, 9),
            (Bytes{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0xFF, 0xFF}));
  // 65500 is within what libjpeg decodes, so this file can be checked end to end.
  size = SimpleJpegEncodeGray(rgb.data(), 65500, 1, 65535, &out, 80, 1);
  const Bytes file = Take(out, size);
  Decoded d;
  ASSERT_TRUE(LibjpegDecode(file.data(), file.size(), JCS_GRAYSCALE, &d));
  EXPECT_EQ(d.width, 65500);
}

TEST(SimpleJpegEncoderTest, ReplaceableDct) {
  const Bytes before = EncodeEntry(Entry::kRgb, 40, 24, 90, 1).file;
  // SimpleFdctSSE2 must give the same bytes as the default DCT.
  SimpleJpegSetFDCT(&SimpleFdctSSE2);
  EXPECT_EQ(EncodeEntry(Entry::kRgb, 40, 24, 90, 1).file, before);
  // A DCT that zeroes every block leaves only zero coefficients, which code to a smaller file.
  SimpleJpegSetFDCT([](short* block) { std::fill(block, block + 64, 0); });
  const Bytes flat = EncodeEntry(Entry::kRgb, 40, 24, 90, 1).file;
  EXPECT_NE(flat, before);
  EXPECT_LT(flat.size(), before.size());
  // The setting applies to all later encodes, so the default is put back and checked to reproduce
  // the first file.
  SimpleJpegSetFDCT(SimpleGetFdct());
  EXPECT_EQ(EncodeEntry(Entry::kRgb, 40, 24, 90, 1).file, before);
}

}  // namespace
