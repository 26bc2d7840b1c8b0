/*
 * Exercises the in-memory JPEG codec from end to end. It covers decoding with scaling, padding and
 * recovery of cut files, and the refusal of bad arguments and of files past the size, scan and
 * decode bounds. It also covers encoding from several pixel layouts with density and XMP options,
 * and the message collectors that take libjpeg's output. Inputs come from Gradient pixels run
 * through Encode, or from files built with libjpeg through LibjpegFile with chosen scans, sampling
 * or coding. The fixture silences printing in SetUp and resets in TearDown every global a test may
 * change, so nothing carries into the next test.
 */
#include "util/jpeg/jpeg_mem.h"

#include <csetjmp>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/jpeg/testing/libjpeg_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns width * height * channels interleaved samples, row by row, each (2x + y + 30c) mod 256;
// for x = 1, y = 2, c = 1 that is 34.
Bytes Gradient(int width, int height, int channels) {
  Bytes pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        pixels[(y * width + x) * channels + c] =
            static_cast<unsigned char>((x * 2 + y + c * 30) % 256);
      }
    }
  }
  return pixels;
}

// Peak signal-to-noise ratio in decibels for 8-bit samples, 10 log10(255² n / sum of squared
// differences), where 65025 is 255². The subtraction is done in int, so negative differences
// square correctly. Identical inputs would divide by zero and return 99 instead; samples all off
// by one give about 48.1.
double Psnr(const unsigned char* a, const unsigned char* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum == 0 ? 99 : 10 * std::log10(65025.0 * n / sum);
}

class JpegMemTest : public testing::Test {
 protected:
  // Printing is turned off for each test so that expected failures stay quiet. TearDown restores
  // it along with the recovery flag, a size limit of 0 and a line fraction of 1, because these are
  // globals that outlive the test.
  void SetUp() override { FLAGS_jpeg_output_error_messages = false; }
  void TearDown() override {
    FLAGS_jpeg_output_error_messages = true;
    FLAGS_try_recover_truncated_jpeg = false;
    FLAGS_jpeg_max_size = 0;
    JPEGMem::SetAcceptableFractionOfLines(1);
  }

  // Encodes at quality 90 without an XMP packet. A failed compression is recorded as a test
  // failure rather than a stop, and whatever `out` then holds is returned.
  static std::string Encode(const Bytes& pixels, int w, int h,
                            JPEGMem::Format format, bool progressive = false) {
    std::string out;
    EXPECT_TRUE(JPEGMem::Compress(pixels.data(), w, h, format, 90, progressive,
                                  absl::string_view(), &out));
    return out;
  }
};

// Each image is checked twice, as a baseline and as a progressive file, through a size query, a
// full decode, a decode into a strided RGBA buffer and a half-size gray decode.
TEST_F(JpegMemTest, RoundTripsAndReportsSizes) {
  const Bytes rgb = Gradient(64, 48, 3);
  for (bool progressive : {false, true}) {
    const std::string file = Encode(rgb, 64, 48, JPEGMem::FORMAT_RGB, progressive);
    int w = 0, h = 0, c = 0;
    ASSERT_TRUE(JPEGMem::GetImageSize(file.data(), file.size(), &w, &h, &c));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(c, 3);
    // Starting at -1 shows that Uncompress writes the warning count.
    int nwarn = -1;
    std::unique_ptr<unsigned char[]> decoded(JPEGMem::Uncompress(
        file.data(), file.size(), 1, 3, &w, &h, &nwarn));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(nwarn, 0);
    // At quality 90 this gradient must come back above 30 dB.
    EXPECT_GT(Psnr(decoded.get(), rgb.data(), rgb.size()), 30);

    // RGBA output with alpha 255 and padded rows; half size.
    std::vector<unsigned char> rgba(300 * 48, 7);
    // Stride 300 leaves bytes 256 to 299 of each row as padding, since 64 pixels of 4 bytes take
    // 256. The call returns the buffer it was given.
    ASSERT_EQ(JPEGMem::Uncompress(file.data(), file.size(), 1, 4, &w, &h, 300,
                                  nullptr, rgba.data()),
              rgba.data());
    EXPECT_EQ(rgba[3], 255);
    // Alpha of the last pixel of the first row.
    EXPECT_EQ(rgba[4 * 63 + 3], 255);
    EXPECT_EQ(rgba[299], 7);  // padding untouched
    // Row 1 starts at byte 300 here and at 64 * 3 in the packed RGB decode, so their first samples
    // must agree.
    EXPECT_EQ(rgba[300], decoded[64 * 3]);
    std::unique_ptr<unsigned char[]> half(
        JPEGMem::Uncompress(file.data(), file.size(), 2, 1, &w, &h, nullptr));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
  }
}

// Every refused call returns null; the first also shows that a failure resets the width and the
// warning count to 0.
TEST_F(JpegMemTest, RefusedArguments) {
  const std::string file = Encode(Gradient(16, 16, 3), 16, 16, JPEGMem::FORMAT_RGB);
  int w = 5, h = 5, nwarn = 5;
  // A scale ratio of 3 is refused even for a valid file.
  EXPECT_EQ(JPEGMem::Uncompress(file.data(), file.size(), 3, 3, &w, &h, &nwarn),
            nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(nwarn, 0);
  EXPECT_EQ(JPEGMem::Uncompress(file.data(), 0, 1, 3, &w, &h, nullptr), nullptr);
  EXPECT_EQ(JPEGMem::Uncompress(nullptr, 10, 1, 3, &w, &h, nullptr), nullptr);
  EXPECT_EQ(JPEGMem::Uncompress("garbage!", 8, 1, 3, &w, &h, nullptr), nullptr);
  int c = 9;
  // With a null width pointer the call fails before any output is set, so c keeps 9; a header cut
  // at 100 bytes fails after c has been zeroed.
  EXPECT_FALSE(JPEGMem::GetImageSize(file.data(), file.size(), nullptr, &h, &c));
  EXPECT_EQ(c, 9);
  EXPECT_FALSE(JPEGMem::GetImageSize(file.data(), 100, &w, &h, &c));
  EXPECT_EQ(c, 0);
  // A buffer too small for the image is not written.
  std::vector<unsigned char> small(16 * 3 * 15, 1);
  EXPECT_EQ(JPEGMem::UncompressInto(file.data(), file.size(), 1, 3, &w, &h, 0,
                                    nullptr, small.data(), small.size()),
            nullptr);
  EXPECT_EQ(small[0], 1);
}

TEST_F(JpegMemTest, FractionOfLines) {
  // Fractions are clamped to the range 0 to 1: 2 becomes 1 and -1 becomes 0, while 0.25 is kept.
  JPEGMem::SetAcceptableFractionOfLines(2);
  EXPECT_EQ(JPEGMem::min_acceptable_fraction_, 1.0f);
  JPEGMem::SetAcceptableFractionOfLines(-1);
  EXPECT_EQ(JPEGMem::min_acceptable_fraction_, 0.0f);
  JPEGMem::SetAcceptableFractionOfLines(0.25f);
  EXPECT_EQ(JPEGMem::min_acceptable_fraction_, 0.25f);
}

TEST_F(JpegMemTest, TruncatedFileNeedsRecovery) {
  const Bytes rgb = Gradient(64, 64, 3);
  const std::string file = Encode(rgb, 64, 64, JPEGMem::FORMAT_RGB);
  // Keeps 85% of the bytes, so the end marker and the last part of the coded data are gone.
  const std::string cut = file.substr(0, file.size() * 85 / 100);
  int w = 0, h = 0, nwarn = 0;
  // Without recovery a cut file is an error.
  EXPECT_EQ(JPEGMem::Uncompress(cut.data(), cut.size(), 1, 3, &w, &h, &nwarn),
            nullptr);
  FLAGS_try_recover_truncated_jpeg = true;
  std::unique_ptr<unsigned char[]> decoded(
      JPEGMem::Uncompress(cut.data(), cut.size(), 1, 3, &w, &h, &nwarn));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  // The recovered decode keeps the full size and reports at least one warning.
  EXPECT_GE(nwarn, 1);
  // The top of the picture is there.
  EXPECT_GT(Psnr(decoded.get(), rgb.data(), 64 * 3 * 16), 30);
}

// A collector takes libjpeg's messages of its thread, printed or not; the
// innermost of two takes them, and the outer one gets the thread back.
TEST_F(JpegMemTest, CollectorsKeepTheMessages) {
  const Bytes rgb = Gradient(64, 64, 3);
  const std::string file = Encode(rgb, 64, 64, JPEGMem::FORMAT_RGB);
  const std::string cut = file.substr(0, file.size() / 2);
  FLAGS_jpeg_output_error_messages = true;
  int w = 0, h = 0;
  // Printing is switched on and stderr captured; the empty capture at the end shows that collected
  // messages go nowhere else.
  testing::internal::CaptureStderr();
  {
    JPEGMessageCollector outer;
    {
      JPEGMessageCollector inner;
      EXPECT_EQ(JPEGMem::Uncompress(cut.data(), cut.size(), 1, 3, &w, &h, nullptr), nullptr);
      // Half a file with recovery off runs out of data, which libjpeg reports as a read error.
      EXPECT_EQ(inner.messages(), "Input file read error");
    }
    // Nothing reached the outer collector while the inner one lived.
    EXPECT_EQ(outer.messages(), "");
    EXPECT_EQ(JPEGMem::Uncompress("xxxx", 4, 1, 3, &w, &h, nullptr), nullptr);
    EXPECT_EQ(outer.messages(), "Not a JPEG file: starts with 0x78 0x78");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(JpegMemTest, RecoveryEndsOnMarkersWithoutData) {
  // Fill bytes after the start marker, then nothing: the source must not
  // hand libjpeg the same bytes again.
  FLAGS_try_recover_truncated_jpeg = true;
  int w = 0, h = 0;
  // With recovery on, the decode and the size query must both return, each with a failure.
  EXPECT_EQ(JPEGMem::Uncompress("\xFF\xD8\xFF\xFF", 4, 1, 3, &w, &h, nullptr),
            nullptr);
  int c = 0;
  EXPECT_FALSE(JPEGMem::GetImageSize("\xFF\xD8\xFF\xFF", 4, &w, &h, &c));
}

TEST_F(JpegMemTest, MaxSize) {
  std::string file = Encode(Gradient(16, 16, 1), 16, 16, JPEGMem::FORMAT_GRAYSCALE);
  // Announce 5000 x 5000 in the frame header.
  const size_t sof = file.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // The baseline frame marker is followed by a 2-byte length and a 1-byte precision, so the
  // big-endian height sits at offsets 5 and 6 and the width at 7 and 8.
  file[sof + 5] = file[sof + 7] = static_cast<char>(5000 >> 8);
  file[sof + 6] = file[sof + 8] = static_cast<char>(5000 & 0xff);
  int w = 0, h = 0, c = 0;
  // Reading the header alone succeeds with the forged 5000 x 5000.
  ASSERT_TRUE(JPEGMem::GetImageSize(file.data(), file.size(), &w, &h, &c));
  EXPECT_EQ(w, 5000);
  // The 25,000,000 pixels exceed the 20,000,000 limit, so the decode fails and the width is reset
  // to 0.
  FLAGS_jpeg_max_size = 20000000;
  EXPECT_EQ(JPEGMem::Uncompress(file.data(), file.size(), 1, 1, &w, &h, nullptr),
            nullptr);
  EXPECT_EQ(w, 0);
}

TEST_F(JpegMemTest, CompressFormatsAndHeader) {
  const Bytes rgb = Gradient(40, 30, 3);
  Bytes rgba(40 * 30 * 4), abgr(40 * 30 * 4);
  // Builds RGBA and ABGR copies of the RGB pixels with an alpha that changes from pixel to pixel;
  // ABGR puts R at byte 3, G at 2, B at 1 and alpha at 0.
  for (int i = 0; i < 40 * 30; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgba[4 * i + c] = rgb[3 * i + c];
      abgr[4 * i + 3 - c] = rgb[3 * i + c];
    }
    rgba[4 * i + 3] = abgr[4 * i] = static_cast<unsigned char>(i);
  }
  const std::string from_rgb = Encode(rgb, 40, 30, JPEGMem::FORMAT_RGB);
  // Identical output from all three layouts shows that alpha is dropped and the channel order
  // undone before encoding.
  EXPECT_EQ(Encode(rgba, 40, 30, JPEGMem::FORMAT_RGBA), from_rgb);
  EXPECT_EQ(Encode(abgr, 40, 30, JPEGMem::FORMAT_ABGR), from_rgb);
  // JFIF 1.01, dots per inch, 300 x 300.
  EXPECT_EQ(from_rgb.substr(0, 20),
            std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x01\x2C\x01\x2C\x00\x00", 20));

  // The other overloads: strides, densities, returned strings.
  Bytes padded(50 * 3 * 30);
  // Copies each 120-byte row (40 pixels of 3 bytes) to the start of a 150-byte row, so the stride
  // overload must skip 30 padding bytes a row.
  for (int y = 0; y < 30; ++y) {
    std::copy(rgb.begin() + y * 120, rgb.begin() + y * 120 + 120, padded.begin() + y * 150);
  }
  EXPECT_EQ(JPEGMem::Compress(padded.data(), 40, 30, 150, JPEGMem::FORMAT_RGB, 90,
                              false, absl::string_view()),
            from_rgb);
  std::string out;
  // The X and Y densities land at bytes 14 to 17, after the start marker, the APP0 marker, its
  // length, identifier, version and units byte: 72 is 0x0048 and 96 is 0x0060.
  ASSERT_TRUE(JPEGMem::Compress(rgb.data(), 40, 30, 72, 96, JPEGMem::FORMAT_RGB, 90,
                                false, false, absl::string_view(), &out));
  EXPECT_EQ(out.substr(14, 4), std::string("\x00\x48\x00\x60", 4));
  // Optimised Huffman tables give a smaller file than the default ones.
  ASSERT_TRUE(JPEGMem::Compress(rgb.data(), 40, 30, JPEGMem::FORMAT_RGB, 90,
                                /*optimize=*/true, &out));
  EXPECT_LT(out.size(), from_rgb.size());
  // A zero width is refused.
  EXPECT_FALSE(JPEGMem::Compress(rgb.data(), 0, 30, JPEGMem::FORMAT_RGB, 90,
                                 false, &out));
}

TEST_F(JpegMemTest, XmpPacket) {
  const Bytes gray = Gradient(8, 8, 1);
  const std::string packet(1000, 'x');
  std::string out;
  // The packet goes into an APP1 segment after the namespace and its terminating NUL, 29 bytes in
  // all.
  ASSERT_TRUE(JPEGMem::Compress(gray.data(), 8, 8, JPEGMem::FORMAT_GRAYSCALE, 80,
                                false, packet, &out));
  const std::string ns("http://ns.adobe.com/xap/1.0/\0", 29);
  const size_t app1 = out.find("\xFF\xE1");
  ASSERT_NE(app1, std::string::npos);
  EXPECT_EQ(out.substr(app1 + 2, 2), std::string("\x04\x07", 2));  // 2 + 29 + 1000
  EXPECT_EQ(out.substr(app1 + 4, 29), ns);
  EXPECT_EQ(out.substr(app1 + 33, 1000), packet);

  // A packet that does not fit one segment is refused.
  out = "old";
  // 70000 bytes cannot fit in one segment, and the refusal leaves `out` untouched.
  EXPECT_FALSE(JPEGMem::Compress(gray.data(), 8, 8, JPEGMem::FORMAT_GRAYSCALE, 80,
                                 false, std::string(70000, 'x'), &out));
  EXPECT_EQ(out, "old");
  // 65504 is the largest packet that fits: 2 + 29 + 65504 is 65535, the most a segment's 16-bit
  // length can hold.
  EXPECT_TRUE(JPEGMem::Compress(gray.data(), 8, 8, JPEGMem::FORMAT_GRAYSCALE, 80,
                                false, std::string(65504, 'x'), &out));
}

// A flat CMYK file, with or without the Adobe marker that tells inverted
// CMYK apart.
std::string CmykJpeg(const unsigned char cmyk[4], bool adobe) {
  std::vector<unsigned char> row;
  // One row of sixteen copies of the pixel, repeated for 16 rows; quality 100 keeps the decoded
  // colour within a few levels of the exact value.
  for (int x = 0; x < 16; ++x) row.insert(row.end(), cmyk, cmyk + 4);
  return jpeg_testing::LibjpegFile(row, 4, 16, JCS_CMYK, [adobe](jpeg_compress_struct* cinfo) {
    jpeg_set_quality(cinfo, 100, TRUE);
    cinfo->write_Adobe_marker = adobe ? TRUE : FALSE;
  });
}

// Both variants are decoded to RGB and to RGBA, the latter with alpha 255.
TEST_F(JpegMemTest, CmykBecomesRgb) {
  const unsigned char cmyk[4] = {200, 100, 50, 128};
  for (bool adobe : {true, false}) {
    const std::string file = CmykJpeg(cmyk, adobe);
    int w = 0, h = 0;
    for (int components : {3, 4}) {
      std::unique_ptr<unsigned char[]> rgb(JPEGMem::Uncompress(
          file.data(), file.size(), 1, components, &w, &h, nullptr));
      ASSERT_NE(rgb, nullptr) << adobe;
      for (int c = 0; c < 3; ++c) {
        // With the Adobe marker the stored values are inverted CMYK, which
        // multiplies; plain CMYK subtracts from white.
        const int expected = adobe ? cmyk[c] * cmyk[3] / 255
                                   : (255 - cmyk[c]) * (255 - cmyk[3]) / 255;
        // For channel 0 the Adobe file gives 200 * 128 / 255 = 100 and the plain one 55 * 127 /
        // 255 = 27, each allowed 3 levels of error.
        EXPECT_NEAR(rgb[c], expected, 3) << adobe << " " << c;
      }
      if (components == 4) {
        EXPECT_EQ(rgb[3], 255);
      }
    }
  }
}

// A gray progressive file of 1 + 63 (1 + refinements) scans: the DC, then
// each AC coefficient in a scan of its own, first at reduced precision and
// then refined bit by bit.
std::string ManyScans(int refinements) {
  std::vector<jpeg_scan_info> scans;
  // Fields are the number of components, the component indices, spectral start and end, and the
  // successive-approximation high and low bits; this first entry is the DC scan. In total there
  // are 1 + 63 * (1 + refinements) scans, so 5 gives 379 and 7 gives 505.
  scans.push_back({1, {0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    // The first pass of coefficient k is sent at low bit `refinements` with no earlier pass (Ah
    // 0). Each refinement then lowers the point transform by one, down to 0.
    scans.push_back({1, {0}, k, k, 0, refinements});
    for (int al = refinements; al > 0; --al) scans.push_back({1, {0}, k, k, al, al - 1});
  }
  // An 8-sample ramp in one component over 8 rows: a single 8 x 8 block.
  return jpeg_testing::LibjpegFile({0, 40, 80, 120, 160, 200, 240, 255}, 1, 8, JCS_GRAYSCALE,
                     [&scans](jpeg_compress_struct* cinfo) {
                       cinfo->scan_info = scans.data();
                       cinfo->num_scans = static_cast<int>(scans.size());
                     });
}

TEST_F(JpegMemTest, ScanLimit) {
  int w = 0, h = 0;
  const std::string few = ManyScans(5);    // 379 scans
  std::unique_ptr<unsigned char[]> ok(
      JPEGMem::Uncompress(few.data(), few.size(), 1, 1, &w, &h, nullptr));
  EXPECT_NE(ok, nullptr);
  // 505 scans reach the 500th, so the progress monitor abandons the decode and the refusal names
  // that bound.
  const std::string many = ManyScans(7);   // 505 scans
  JPEGMessageCollector messages;
  EXPECT_EQ(JPEGMem::Uncompress(many.data(), many.size(), 1, 1, &w, &h, nullptr),
            nullptr);
  EXPECT_EQ(messages.refusal(), "it has 500 scans or more");
}

// A file 64 pixels wide and `rows` high of `components` components in
// `space`, its rows all one of noise or of a gradient, as `configure` sets
// it up.
std::string Square(int components, J_COLOR_SPACE space, bool noise,
                   const std::function<void(jpeg_compress_struct*)>& configure,
                   int rows = 64) {
  Bytes row(64 * components);
  unsigned state = 1;
  for (size_t i = 0; i < row.size(); ++i) {
    // A linear congruential generator; bits 16 to 23 of its state become each noise sample, while
    // the gradient is i * 3 cut to a byte.
    state = state * 1103515245u + 12345u;
    row[i] = static_cast<unsigned char>(noise ? state >> 16 : i * 3);
  }
  return jpeg_testing::LibjpegFile(row, components, rows, space, configure);
}

void Progressive(jpeg_compress_struct* cinfo) { jpeg_simple_progression(cinfo); }

// Colour at full resolution, in one scan or in one scan per component.
void FullChroma(jpeg_compress_struct* cinfo, bool scan_per_component) {
  for (int c = 0; c < 3; ++c) {
    // 1 x 1 sampling on all three components keeps each at 64 x 64 samples.
    cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
  }
  // Static so the pointer handed to libjpeg stays valid after FullChroma returns, until the
  // compression reads it.
  static const jpeg_scan_info kScans[3] = {
      {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  if (scan_per_component) {
    cinfo->scan_info = kScans;
    cinfo->num_scans = 3;
  }
}

// The bounds of a decode for images of P pixels, each shown on both sides
// with 64 x 64 files (4096 samples a component) and, for the data, files of
// 64 x 8 pixels, whose 512 coefficients fit all the P tried.
TEST_F(JpegMemTest, DecodeLimits) {
  // Gray, libjpeg's six progressive scans over all 4096 samples: 6 P for P
  // = 4096, and P more for each repeat of the last scan.
  const std::string gray = Square(1, JCS_GRAYSCALE, false, &Progressive);
  const std::string cmyk = Square(4, JCS_CMYK, false, &Progressive);
  const std::string separate =
      Square(3, JCS_RGB, false, [](jpeg_compress_struct* c) { FullChroma(c, true); });
  const std::string interleaved =
      Square(3, JCS_RGB, false, [](jpeg_compress_struct* c) { FullChroma(c, false); });
  const std::string noisy = Square(1, JCS_GRAYSCALE, true, &Progressive, 8);
  const std::string arithmetic = Square(
      1, JCS_GRAYSCALE, true, [](jpeg_compress_struct* c) { c->arith_code = TRUE; }, 8);
  // Sizes of the two noise files; the pixel bounds of their cases are set from them, exactly at
  // and just below the data limit.
  const int64_t noisy_size = noisy.size(), arithmetic_size = arithmetic.size();
  // Worked bounds: 6 + 18 scans of 4096 samples give 98304 = 24 * 4096 and pass, while 25 scans
  // give 102400 and fail. CMYK keeps 4 * 4096 = 16384 coefficients, which 2 * 8192 allows and 2 *
  // 8191 = 16382 does not. Three separate scans keep 12288 against 8192 and fail, while the one
  // interleaved scan passes. The data bounds of P / 2 and P / 8 bytes drop to size - 1 at the
  // lower P.
  const struct {
    const char* name;
    std::string file;
    int64_t pixels;
    std::string refusal;  // empty: decodes
  } cases[] = {
      {"scans of 24 samples a pixel", jpeg_testing::RepeatLastScan(gray, 18), 4096, ""},
      {"one scan more", jpeg_testing::RepeatLastScan(gray, 19), 4096,
       "its first 25 scans decode 102400 samples; the limit is 24 per pixel of the pixel "
       "limit of 4096 pixels"},
      {"progressive CMYK, 2 coefficients a pixel", cmyk, 8192, ""},
      {"progressive CMYK above", cmyk, 8191,
       "its 64 x 64 pixels in 4 components take 16384 coefficients, kept whole while its "
       "scans are read; the limit is 2 per pixel of the pixel limit of 8191 pixels"},
      {"a scan per component", separate, 4096, "take 12288 coefficients"},
      {"all components in one scan", interleaved, 4096, ""},
      {"progressive data of half a byte a pixel", noisy, 2 * noisy_size, ""},
      {"progressive data above", noisy, 2 * noisy_size - 2,
       absl::StrCat("its ", noisy_size, " bytes of progressive data are above the limit of ",
                    noisy_size - 1, " bytes")},
      {"arithmetic-coded data of a byte per 8 pixels", arithmetic, 8 * arithmetic_size, ""},
      {"arithmetic-coded data above", arithmetic, 8 * arithmetic_size - 8,
       absl::StrCat("its ", arithmetic_size, " bytes of arithmetic-coded data are above the "
                    "limit of ", arithmetic_size - 1, " bytes")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit holds only while this object lives, as the check after the loop shows.
    const JPEGDecodeLimit limit(c.pixels);
    JPEGMessageCollector messages;
    int w = 0, h = 0;
    std::unique_ptr<unsigned char[]> pixels(
        JPEGMem::Uncompress(c.file.data(), c.file.size(), 1, 3, &w, &h, nullptr));
    // A refusal must come with a failed decode, and a case without one must decode; the collected
    // messages explain an unexpected result.
    EXPECT_EQ(pixels != nullptr, c.refusal.empty()) << messages.messages();
    EXPECT_THAT(messages.refusal(), testing::HasSubstr(c.refusal));
    // HasSubstr accepts any refusal when the expectation is empty, so this line checks that a
    // decoding case reports none.
    EXPECT_EQ(messages.refusal().empty(), c.refusal.empty());
  }
  EXPECT_EQ(JPEGDecodeLimit::Pixels(), JPEGDecodeLimit::kDefaultPixels);

  // A lossless transform keeps the coefficients of every file.
  std::string turned;
  {
    // Rotate keeps all 3 * 4096 = 12288 coefficients of the interleaved file, so 6143 pixels
    // (12286 allowed) refuse it and 6144 (12288) allow it.
    const JPEGDecodeLimit limit(6143);
    EXPECT_FALSE(JPEGMem::Rotate(interleaved, 90, false, &turned));
  }
  const JPEGDecodeLimit limit(6144);
  EXPECT_TRUE(JPEGMem::Rotate(interleaved, 90, false, &turned));
}

// Writes into a fixed buffer through JPEGMemDest with no string to grow: 100 bytes cannot hold the
// file and must fail through the error exit, while 100000 must not.
TEST_F(JpegMemTest, DestinationWithoutStringFailsWhenFull) {
  const Bytes gray = Gradient(64, 64, 1);
  for (int size : {100, 100000}) {
    unsigned char buffer[100000];
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    cinfo.err = jpeg_std_error(&errors);
    // jpeg_catch_error is given the jump buffer through client_data, which is set before the first
    // call that can fail.
    errors.error_exit = &jpeg_catch_error;
    cinfo.client_data = &jump;
    bool failed = false;
    if (setjmp(jump)) {
      failed = true;
    } else {
      jpeg_create_compress(&cinfo);
      JPEGMemDest(&cinfo, buffer, size);
      cinfo.image_width = 64;
      cinfo.image_height = 64;
      cinfo.input_components = 1;
      cinfo.in_color_space = JCS_GRAYSCALE;
      jpeg_set_defaults(&cinfo);
      jpeg_start_compress(&cinfo, TRUE);
      for (int y = 0; y < 64; ++y) {
        JSAMPROW pointer = const_cast<unsigned char*>(&gray[64 * y]);
        jpeg_write_scanlines(&cinfo, &pointer, 1);
      }
      jpeg_finish_compress(&cinfo);
      jpeg_destroy_compress(&cinfo);
    }
    // Only the 100-byte destination fails.
    EXPECT_EQ(failed, size == 100);
  }
}

// Caller misuse ends the process with a check message rather than a failed call: a compress stride
// of 40 below 16 * 3 = 48, a null output string, a decode stride below one row, and 2 output
// components.
TEST(JpegMemDeathTest, ProgrammingErrors) {
  const Bytes rgb = Gradient(16, 16, 3);
  std::string out;
  EXPECT_DEATH(JPEGMem::Compress(rgb.data(), 16, 16, 40, JPEGMem::FORMAT_RGB,
                                 90, false, absl::string_view(), &out),
               "Incompatible input stride 40 vs 48");
  EXPECT_DEATH(JPEGMem::Compress(rgb.data(), 16, 16, JPEGMem::FORMAT_RGB, 90,
                                 false, absl::string_view(), nullptr),
               "output != nullptr");
  const std::string file =
      JPEGMem::Compress(rgb.data(), 16, 16, JPEGMem::FORMAT_RGB, 90, false,
                        absl::string_view());
  int w, h;
  unsigned char dest[16 * 16 * 3];
  EXPECT_DEATH(JPEGMem::Uncompress(file.data(), file.size(), 1, 3, &w, &h, 40,
                                   nullptr, dest),
               "Incompatible stride: 40 < 48");
  EXPECT_DEATH(JPEGMem::Uncompress(file.data(), file.size(), 1, 2, &w, &h, nullptr),
               " Invalid components value 2");
}

}  // namespace
