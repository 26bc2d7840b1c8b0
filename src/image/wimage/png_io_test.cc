/*
 * Tests the PNG code through SandboxedIfPossibleWImageIO, decoding files that libpng itself writes
 * from a spec and raw rows, so each input's bytes are known. The decode tests check conversions
 * between bit depths, channel counts, palettes and transparency against worked pixel values. They
 * also check that interlaced and plain files decode alike and that truncated, corrupt or oversized
 * inputs give false. The encode tests round-trip every channel count at 16 bits and every
 * compression level, and read metadata back. Further tests check refused arguments and the fatal
 * checks on decode parameters.
 */
#include "image/wimage/png_io.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"

namespace {

using Io = SandboxedIfPossibleWImageIO;
using Row = std::vector<unsigned char>;

// A PNG written by libpng itself from rows in the file's own layout
// (16-bit samples big-endian, sub-byte samples packed).
struct PngSpec {
  int width = 0;
  int height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  // Entries of a palette file; left empty for other colour types, which then get no PLTE chunk.
  std::vector<png_color> palette;
  std::vector<png_byte> palette_alpha;  // tRNS of a palette file
  bool transparent_color = false;       // tRNS of a gray or RGB file
  // The gray or RGB value made fully transparent; used only when transparent_color is set.
  png_color_16 transparent = {};
};

// Write callback for MakePng; the io pointer is the output string.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

// Rows go to libpng unchanged, so tests give bytes in PNG order. A libpng error records a test
// failure and returns an empty string.
std::string MakePng(const PngSpec& spec, const std::vector<Row>& rows) {
  std::string out;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no handlers given, libpng errors jump here. Both structures are destroyed before
  // returning.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the test file";
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, &AppendToString, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth,
               spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(),
                 static_cast<int>(spec.palette.size()));
  }
  if (!spec.palette_alpha.empty()) {
    png_set_tRNS(png, info, spec.palette_alpha.data(),
                 static_cast<int>(spec.palette_alpha.size()), nullptr);
  }
  if (spec.transparent_color) {
    png_color_16 value = spec.transparent;
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  png_write_info(png, info);
  // png_set_interlace_handling returns 7 for Adam7. libpng then expects the full set of rows once
  // per pass and takes each pass's pixels from them.
  const int passes = spec.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (const Row& row : rows) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Three RGB pixels: red, green, blue; then (10, 20, 30).
const Row kRgbRow = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};

// An 8-bit RGB spec of the given size; tests change the other fields.
PngSpec Rgb8(int width, int height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  return spec;
}

// Samples are 16 bits, high byte first. Pixel 1 is (0x1234, 0x5678, 0x9ABC) with alpha 0x0001, and
// pixel 2 is (0xFEFF, 0x0102, 0x807F) with alpha 0xFFFF. Narrowing keeps high bytes, so 0x807F
// gives 0x80, and three channels drop the alpha.
TEST(PngDecodeTest, SixteenBitRgbaIntoEightBitRgb) {
  PngSpec spec = Rgb8(2, 1);
  spec.bit_depth = 16;
  spec.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  const Row row = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x01,
                   0xFE, 0xFF, 0x01, 0x02, 0x80, 0x7F, 0xFF, 0xFF};
  WImageBufferC<unsigned char, 3> rgb;
  ASSERT_TRUE(Io::DecodePNG(MakePng(spec, {row}), &rgb));
  EXPECT_THAT(std::vector<int>(rgb.ImageData(), rgb.ImageData() + 6),
              testing::ElementsAre(0x12, 0x56, 0x9A, 0xFE, 0x01, 0x80));
}

// 8-bit gray into 16 bits widens by 257: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. A 1-bit file
// of width 5 then reads the top five bits of its one byte, each 1 scaled to 255.
TEST(PngDecodeTest, GrayWidenedAndOneBitExpanded) {
  PngSpec spec = Rgb8(3, 1);
  spec.color_type = PNG_COLOR_TYPE_GRAY;
  WImageBufferC<unsigned short, 1> wide;
  ASSERT_TRUE(Io::DecodePNG(MakePng(spec, {{0x80, 0x00, 0xFF}}), &wide));
  EXPECT_EQ(wide.Row(0)[0], 0x8080);
  EXPECT_EQ(wide.Row(0)[1], 0);
  EXPECT_EQ(wide.Row(0)[2], 0xFFFF);

  spec.width = 5;
  spec.bit_depth = 1;
  WImageBufferC<unsigned char, 1> gray;
  ASSERT_TRUE(Io::DecodePNG(MakePng(spec, {{0xA8}}), &gray));  // 10101
  EXPECT_THAT(std::vector<int>(gray.ImageData(), gray.ImageData() + 5),
              testing::ElementsAre(255, 0, 255, 0, 255));
}

// The fourth pixel of kRgbRow is (10, 20, 30), the colour that with_trns marks as transparent.
TEST(PngDecodeTest, RgbIntoOneTwoAndFourChannels) {
  PngSpec spec = Rgb8(4, 1);
  const std::string plain = MakePng(spec, {kRgbRow});
  spec.transparent_color = true;
  spec.transparent.red = 10;
  spec.transparent.green = 20;
  spec.transparent.blue = 30;
  const std::string with_trns = MakePng(spec, {kRgbRow});

  WImageBufferC<unsigned char, 1> gray;
  ASSERT_TRUE(Io::DecodePNG(plain, &gray));
  // 0.299 R + 0.587 G + 0.114 B, rounded.
  EXPECT_THAT(std::vector<int>(gray.ImageData(), gray.ImageData() + 4),
              testing::ElementsAre(76, 150, 29, 18));

  // Four channels from plain RGB add an opaque filler. With tRNS, only the pixel equal to (10, 20,
  // 30), bytes 12 to 15, gets alpha 0, and its colour is kept.
  WImageBufferC<unsigned char, 4> rgba;
  ASSERT_TRUE(Io::DecodePNG(plain, &rgba));
  EXPECT_EQ(rgba.Row(0)[3], 255);
  EXPECT_EQ(rgba.Row(0)[15], 255);
  ASSERT_TRUE(Io::DecodePNG(with_trns, &rgba));
  EXPECT_EQ(rgba.Row(0)[3], 255);
  EXPECT_EQ(rgba.Row(0)[12], 10);
  EXPECT_EQ(rgba.Row(0)[15], 0);

  // Gray and alpha: the row transform without tRNS, the library's
  // conversion with it.
  WImageBufferC<unsigned char, 2> gray_alpha;
  ASSERT_TRUE(Io::DecodePNG(plain, &gray_alpha));
  EXPECT_THAT(std::vector<int>(gray_alpha.ImageData(), gray_alpha.ImageData() + 8),
              testing::ElementsAre(76, 255, 150, 255, 29, 255, 18, 255));
  // With tRNS the library converts, so gray may differ from the row transform's rounding by one.
  // Alpha is 255 for the first pixel and 0 for the fourth.
  ASSERT_TRUE(Io::DecodePNG(with_trns, &gray_alpha));
  const unsigned char* p = gray_alpha.ImageData();
  const int expected_gray[4] = {76, 150, 29, 18};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[2 * i], expected_gray[i], 1) << i;
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[7], 0);
}

// palette_alpha covers entries 0 and 1 only, so entry 2 is opaque. The pixels index 2, 0 and 1,
// giving (5, 6, 7, 255), (200, 10, 20, 128) and (0, 100, 0, 0). Three channels drop alpha, so byte
// 3 is the second pixel's red, 200.
TEST(PngDecodeTest, PaletteWithTransparency) {
  PngSpec spec = Rgb8(3, 1);
  spec.color_type = PNG_COLOR_TYPE_PALETTE;
  spec.palette = {{200, 10, 20}, {0, 100, 0}, {5, 6, 7}};
  spec.palette_alpha = {128, 0};
  const std::string file = MakePng(spec, {{2, 0, 1}});
  int w = 0, h = 0, channels = 0;
  ASSERT_TRUE(Io::DecodePNGHeader(file, &w, &h, &channels, nullptr));
  EXPECT_EQ(channels, 4);
  WImageBufferC<unsigned char, 4> rgba;
  ASSERT_TRUE(Io::DecodePNG(file, &rgba));
  EXPECT_THAT(std::vector<int>(rgba.ImageData(), rgba.ImageData() + 12),
              testing::ElementsAre(5, 6, 7, 255, 200, 10, 20, 128, 0, 100, 0, 0));
  WImageBufferC<unsigned char, 3> rgb;
  ASSERT_TRUE(Io::DecodePNG(file, &rgb));
  EXPECT_EQ(rgb.Row(0)[3], 200);
  spec.palette_alpha.clear();
  ASSERT_TRUE(Io::DecodePNGHeader(MakePng(spec, {{2, 0, 1}}), &w, &h, &channels,
                                  nullptr));
  EXPECT_EQ(channels, 3);
}

// 13 by 9 is not a multiple of the 8 by 8 Adam7 block, so the passes cover uneven parts. The
// interlaced decode must still reassemble every row exactly. Sample values wrap modulo 256.
TEST(PngDecodeTest, InterlacedEqualsPlain) {
  PngSpec spec = Rgb8(13, 9);
  std::vector<Row> rows;
  for (int y = 0; y < 9; ++y) {
    Row row;
    for (int i = 0; i < 13 * 3; ++i) row.push_back(static_cast<unsigned char>(y * 29 + i * 7));
    rows.push_back(row);
  }
  WImageBufferC<unsigned char, 3> plain, interlaced;
  ASSERT_TRUE(Io::DecodePNG(MakePng(spec, rows), &plain));
  spec.interlaced = true;
  ASSERT_TRUE(Io::DecodePNG(MakePng(spec, rows), &interlaced));
  for (int y = 0; y < 9; ++y) {
    EXPECT_EQ(Row(interlaced.Row(y), interlaced.Row(y) + 39), rows[y]);
    EXPECT_EQ(Row(plain.Row(y), plain.Row(y) + 39), rows[y]);
  }
}

TEST(PngDecodeTest, BrokenFiles) {
  PngSpec spec = Rgb8(64, 64);
  std::vector<Row> rows(64, Row(64 * 3));
  for (int y = 0; y < 64; ++y) {
    for (int i = 0; i < 64 * 3; ++i) rows[y][i] = static_cast<unsigned char>(y * i);
  }
  const std::string file = MakePng(spec, rows);
  WImageBufferC<unsigned char, 3> image;
  // Cut lengths: half the file; all but the 12-byte IEND chunk and one more byte; 20 bytes, inside
  // the header chunk; and 8, the signature only. Each must give false.
  for (size_t cut : {file.size() / 2, file.size() - 13, size_t{20}, size_t{8}}) {
    EXPECT_FALSE(Io::DecodePNG(file.substr(0, cut), &image)) << cut;
  }
  std::string corrupt = file;
  // Flipping a byte in the middle damages the compressed image data or its checksum.
  corrupt[file.size() / 2] ^= 0x55;
  EXPECT_FALSE(Io::DecodePNG(corrupt, &image));
  // A text chunk after the header that claims 1.7 GB: refused without
  // allocating or reading that much.
  const std::string huge_text = file.substr(0, 33) +
                                std::string("\x65\x00\x00\x0AtEXtTitle\0x", 15) +
                                file.substr(33);
  // Byte 33 lies just past the 8-byte signature and the 25-byte IHDR chunk, so the inserted chunk
  // is the first after the header.
  EXPECT_FALSE(Io::DecodePNG(huge_text, &image));
  int w, h;
  // The signature followed by bytes that are not a valid IHDR chunk fails in the header step.
  EXPECT_FALSE(Io::DecodePNGHeader("\x89PNG\r\n\x1A\nxxxxxxxx", &w, &h, nullptr,
                                   nullptr));
}

// Values y * 9000 + i * 611 reach at most 36000 + 27 * 611 = 52497, so none wraps and the high
// bytes vary. The round trip checks that the byte swaps on writing and on reading cancel out.
TEST(PngEncodeTest, SixteenBitAndEveryChannelCountRoundTrip) {
  for (int c = 1; c <= 4; ++c) {
    WImageBuffer<unsigned short> image;
    ASSERT_TRUE(image.TryAllocate(7, 5, c));
    for (int y = 0; y < 5; ++y) {
      for (int i = 0; i < 7 * c; ++i) image.Row(y)[i] = static_cast<unsigned short>(y * 9000 + i * 611);
    }
    std::string png;
    ASSERT_TRUE(Io::EncodePNG(image, &png));
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(Io::DecodePNGHeader(png, &w, &h, &channels, nullptr));
    EXPECT_EQ(channels, c);
    // Back through a buffer of the same channel count.
    auto check = [&](auto* decoded) {
      ASSERT_TRUE(Io::DecodePNG(png, decoded));
      for (int y = 0; y < 5; ++y) {
        for (int i = 0; i < 7 * c; ++i) ASSERT_EQ(decoded->Row(y)[i], image.Row(y)[i]);
      }
    };
    // The decode buffer type is fixed at compile time, so each channel count needs its own.
    if (c == 1) { WImageBufferC<unsigned short, 1> d; check(&d); }
    if (c == 2) { WImageBufferC<unsigned short, 2> d; check(&d); }
    if (c == 3) { WImageBufferC<unsigned short, 3> d; check(&d); }
    if (c == 4) { WImageBufferC<unsigned short, 4> d; check(&d); }
  }
}

TEST(PngEncodeTest, LevelsAndText) {
  WImageBufferC<unsigned char, 3> image;
  image.Allocate(40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int i = 0; i < 120; ++i) image.Row(y)[i] = static_cast<unsigned char>(i + y);
  }
  size_t stored = 0, smallest = SIZE_MAX;
  // Levels 12 and -1 fall to the default case of CompressionOfLevel. Every level must decode back
  // to the same 40 * 30 * 3 = 3600 bytes.
  for (int level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, -1}) {
    std::string png;
    ASSERT_TRUE(Io::EncodePNG(image, &png, level)) << level;
    WImageBufferC<unsigned char, 3> back;
    ASSERT_TRUE(Io::DecodePNG(png, &back));
    EXPECT_EQ(0, std::memcmp(back.ImageData(), image.ImageData(), 3600)) << level;
    if (level == 0) stored = png.size();
    smallest = std::min(smallest, png.size());
  }
  // Level 0 stores the data uncompressed, so its file is larger than the raw 3600 bytes. The
  // smooth gradient must shrink below a quarter of that at some level.
  EXPECT_GT(stored, 3600u);
  EXPECT_LT(smallest, stored / 4);

  const Io::PNGMetadata metadata = {{"Title", "a picture"},
                                    {"Author", ""},
                                    {"Comment", "z y x"}};
  std::string png;
  ASSERT_TRUE(Io::EncodePNGWithMetadata(image, &png, metadata, 2));
  // The stale entry shows that DecodePNGHeader clears the vector. The empty Author text must come
  // back as an entry, in the same order.
  Io::PNGMetadata back = {{"stale", "entry"}};
  int w = 0, h = 0, channels = 0;
  ASSERT_TRUE(Io::DecodePNGHeader(png, &w, &h, &channels, &back));
  EXPECT_EQ(back, metadata);
  int bit_depth = 0;
  // Called directly to read the bit depth, which the Io call above does not return.
  ASSERT_TRUE(image_wimage::DecodePNGHeader(png, &w, &h, nullptr, &bit_depth,
                                            nullptr));
  EXPECT_EQ(bit_depth, 8);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
}

TEST(PngEncodeTest, RefusedImages) {
  const unsigned char pixels[12] = {};
  std::string png = "old";
  // Width 0 and 5 channels are refused before the output is touched, so "old" survives.
  EXPECT_FALSE(image_wimage::WriteImageToPNGBuffer(pixels, 0, 2, 6, 3, 8, &png,
                                                   nullptr));
  EXPECT_FALSE(image_wimage::WriteImageToPNGBuffer(pixels, 2, 2, 6, 5, 8, &png,
                                                   nullptr));
  EXPECT_EQ(png, "old");
  // Bit depth 7 passes the argument checks and reaches libpng, whose error returns false.
  EXPECT_FALSE(image_wimage::WriteImageToPNGBuffer(pixels, 2, 2, 6, 3, 7, &png,
                                                   nullptr));
}

// The CHECKs in CommonInitDecodePNG abort with messages naming the bad value before the empty data
// is used.
TEST(PngDeathTest, ProgrammingErrors) {
  image_wimage::PNGDecodeContext context;
  EXPECT_DEATH(image_wimage::CommonInitDecodePNG("", 3, 12, &context),
               "desired_channel_bits = 12");
  EXPECT_DEATH(image_wimage::CommonInitDecodePNG("", 5, 8, &context),
               "desired_num_channels = 5");
}

}  // namespace
