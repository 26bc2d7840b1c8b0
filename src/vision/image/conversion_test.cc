/*
 * Tests the raw-buffer conversions against exact integer results and against a floating-point
 * BT.601 reference over every YUV layout and several crops. It also covers refused requests, odd
 * crop edges and padded output rows, then the L*u*v* round trip and its size checks. MakeRaw
 * builds a buffer of any YUV layout together with the Y, U, V each pixel was made from. LayoutTest
 * can then compare each output pixel with ReferenceRgb of its source. FullFrame gives whole-frame
 * Options that tests then narrow to a crop.
 */
#include "vision/image/conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace vision {
namespace image {
namespace {

using Options = Conversion::Options;

// left and top keep their default 0, so the crop is the whole frame.
Options FullFrame(int format, int width, int height) {
  Options o;
  o.format = format;
  o.width = width;
  o.height = height;
  o.right = width - 1;
  o.bottom = height - 1;
  return o;
}

// A width x height NV21 buffer with the same luma everywhere and one V, U
// pair per 2x2 block.
std::vector<unsigned char> Nv21(int width, int height, int y, int v, int u) {
  // A luma plane of width * height bytes followed by height / 2 chroma rows of width bytes.
  std::vector<unsigned char> raw(width * height + width * (height / 2));
  std::fill(raw.begin(), raw.begin() + width * height, y);
  // Every two chroma bytes form a V, U pair, V first as NV21 has it.
  for (size_t i = width * height; i < raw.size(); i += 2) {
    raw[i] = v;
    raw[i + 1] = u;
  }
  return raw;
}

std::array<int, 3> Pixel(const WImageC<unsigned char, 3>& image, int x, int y) {
  const unsigned char* p = image.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST(ConversionTest, IntegerYuvFormulas) {
  struct Case {
    int y, u, v;
    std::array<int, 3> rgb;
  };
  // Worked case {100, 50, 200}: luma = 298 * 84 = 25032, R = (25032 + 409 * 72) / 256 = 212, G =
  // (25032 + 7800 - 14976) / 256 = 69, B = (25032 - 40326) / 256 = -59, clamped to 0.
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}},
      {235, 128, 128, {254, 254, 254}},  // 298 * 219 / 256 = 254.9
      {0, 0, 0, {0, 135, 0}},            // R -223 and B -277 clamp to 0
      {255, 255, 128, {255, 228, 255}},  // B 534 clamps to 255
      {100, 50, 200, {212, 69, 0}},
  };
  for (const Case& c : cases) {
    // A 4 x 2 frame has one chroma row of two identical pairs; pixel (3, 1) is the second luma of
    // a pair on the second row, reading the chroma row it shares with row 0.
    const std::vector<unsigned char> raw = Nv21(4, 2, c.y, c.v, c.u);
    WImageBufferC<unsigned char, 3> image;
    image.Allocate(4, 2);
    ASSERT_TRUE(Conversion::RawImageToRGB(raw.data(),
                                          FullFrame(Conversion::kYUVNV21, 4, 2),
                                          &image));
    EXPECT_EQ(Pixel(image, 3, 1), c.rgb) << c.y << " " << c.u << " " << c.v;
  }
}

// Raw buffers of every layout made from per-pixel Y and per-layout chroma,
// compared with the BT.601 studio-range formulas in floating point.
class LayoutTest : public testing::TestWithParam<int> {};

// bytes is the layout-specific buffer, and yuv the source values of each pixel in row-major order.
struct RawImage {
  std::vector<unsigned char> bytes;
  // Y, U, V that pixel (x, y) of the raw buffer is made of.
  std::vector<std::array<int, 3>> yuv;
};

RawImage MakeRaw(int format, int w, int h, std::mt19937* rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  RawImage raw;
  raw.yuv.resize(w * h);
  std::vector<int> luma(w * h);
  for (int& v : luma) v = byte(*rng);
  // cw and ch size the chroma grid: full width for 4:4:4 and half width (rounded up) otherwise,
  // full height for 4:4:4 and YCbYCr and half height otherwise; 38 x 22 in NV21 gives 19 x 11.
  const int cw = format == Conversion::kYUV444Planar ? w : (w + 1) / 2;
  const int ch = format == Conversion::kYUV444Planar ||
                         format == Conversion::kYCbYCr
                     ? h
                     : (h + 1) / 2;
  std::vector<int> us(cw * ch), vs(cw * ch);
  for (int& v : us) v = byte(*rng);
  for (int& v : vs) v = byte(*rng);
  // sx and sy count how many pixels share one chroma sample across and down, so pixel (x, y) takes
  // sample (x / sx, y / sy).
  const int sx = format == Conversion::kYUV444Planar ? 1 : 2;
  const int sy = ch == h ? 1 : 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int c = (y / sy) * cw + x / sx;
      raw.yuv[y * w + x] = {luma[y * w + x], us[c], vs[c]};
    }
  }
  std::vector<unsigned char>& b = raw.bytes;
  switch (format) {
    case Conversion::kYUVNV21:
    case Conversion::kYUV420SemiPlanar:
    case Conversion::kYUV420PackedSemiPlanar: {
      b.assign(luma.begin(), luma.end());
      const bool v_first = format == Conversion::kYUVNV21;
      // Writes h / 2 rows of w / 2 pairs, which matches the chroma grid only for even w and h, as
      // every test here uses.
      for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
          const int c = y * cw + x;
          b.push_back(v_first ? vs[c] : us[c]);
          b.push_back(v_first ? us[c] : vs[c]);
        }
      }
      break;
    }
    case Conversion::kYUV420Planar:
      b.assign(luma.begin(), luma.end());
      // The U plane first, then the V plane, each of half width and half height.
      for (const std::vector<int>* plane : {&us, &vs}) {
        for (int y = 0; y < h / 2; ++y) {
          for (int x = 0; x < w / 2; ++x) b.push_back((*plane)[y * cw + x]);
        }
      }
      break;
    case Conversion::kYUV444Planar:
      b.assign(luma.begin(), luma.end());
      b.insert(b.end(), us.begin(), us.end());
      b.insert(b.end(), vs.begin(), vs.end());
      break;
    case Conversion::kYCbYCr:
      for (int y = 0; y < h; ++y) {
        // Two pixels per step as Y0, U, Y1, V; reading luma x + 1 needs an even w.
        for (int x = 0; x < w; x += 2) {
          b.push_back(luma[y * w + x]);
          b.push_back(us[y * cw + x / 2]);
          b.push_back(luma[y * w + x + 1]);
          b.push_back(vs[y * cw + x / 2]);
        }
      }
      break;
  }
  return raw;
}

std::array<double, 3> ReferenceRgb(const std::array<int, 3>& yuv) {
  // Float BT.601 studio-range formulas; the coefficients are the integer ones over 256, e.g. 409 /
  // 256 ≈ 1.598 and 298 / 256 ≈ 1.164.
  const double y = 1.164 * (yuv[0] - 16);
  const double u = yuv[1] - 128;
  const double v = yuv[2] - 128;
  auto clamp = [](double c) { return std::min(255.0, std::max(0.0, c)); };
  return {clamp(y + 1.596 * v), clamp(y - 0.391 * u - 0.813 * v),
          clamp(y + 2.018 * u)};
}

TEST_P(LayoutTest, AgreesWithFloatReferenceOnCrops) {
  const int format = GetParam();
  // Seeding with the format makes each layout's data fixed and different from the other layouts'.
  std::mt19937 rng(format);
  const int w = 38, h = 22;
  const RawImage raw = MakeRaw(format, w, h, &rng);
  struct Crop {
    int left, right, top, bottom;
  };
  // The crops cover the full frame, an interior block of odd width 7, a single pixel, one ending
  // on the last row with odd width 33, and a 3 x 1 corner strip; odd widths leave a last pixel
  // without its pair partner.
  const Crop crops[] = {{0, w - 1, 0, h - 1}, {2, 8, 4, 9}, {10, 10, 6, 6},
                        {4, 36, 2, 21},       {0, 2, 0, 0}};
  for (const Crop& crop : crops) {
    SCOPED_TRACE(testing::Message() << crop.left << ".." << crop.right << " x "
                                    << crop.top << ".." << crop.bottom);
    Options o = FullFrame(format, w, h);
    o.left = crop.left, o.right = crop.right;
    o.top = crop.top, o.bottom = crop.bottom;
    const int cw = crop.right - crop.left + 1, ch = crop.bottom - crop.top + 1;
    WImageBufferC<unsigned char, 3> rgb;
    rgb.Allocate(cw, ch);
    WImageBufferC<unsigned char, 4> rgba;
    rgba.Allocate(cw, ch);
    ASSERT_TRUE(Conversion::RawImageToRGB(raw.bytes.data(), o, &rgb));
    ASSERT_TRUE(Conversion::RawImageToRGBA(raw.bytes.data(), o, &rgba));
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) {
        const std::array<double, 3> want =
            ReferenceRgb(raw.yuv[(crop.top + y) * w + crop.left + x]);
        for (int c = 0; c < 3; ++c) {
          // A tolerance of 2 absorbs the integer truncation and the rounding of the coefficients.
          EXPECT_NEAR(rgb.Row(y)[3 * x + c], want[c], 2.0) << x << "," << y;
          // RGBA must carry exactly the RGB values, plus alpha 255.
          EXPECT_EQ(rgba.Row(y)[4 * x + c], rgb.Row(y)[3 * x + c]);
        }
        EXPECT_EQ(rgba.Row(y)[4 * x + 3], 255);
      }
    }
  }
}

TEST_P(LayoutTest, OddLeftAndOutsideCropsAreRefused) {
  const int format = GetParam();
  std::mt19937 rng(1);
  const RawImage raw = MakeRaw(format, 8, 6, &rng);
  WImageBufferC<unsigned char, 3> image;
  image.Allocate(3, 2);
  // Fills the 3 x 2 output with 9 so that any write from a refused call shows up.
  std::fill(image.ImageData(), image.ImageData() + 18, 9);
  Options o = FullFrame(format, 8, 6);
  // In order: odd left, right past the last column 7, negative left, bottom past the last row 5,
  // negative top, and a crop two columns wide for a three-column image.
  const Options bad[] = {
      [&] { Options b = o; b.left = 1, b.right = 3, b.top = 0, b.bottom = 1; return b; }(),
      [&] { Options b = o; b.left = 6, b.right = 8, b.top = 0, b.bottom = 1; return b; }(),
      [&] { Options b = o; b.left = -2, b.right = 0, b.top = 0, b.bottom = 1; return b; }(),
      [&] { Options b = o; b.left = 2, b.right = 4, b.top = 5, b.bottom = 6; return b; }(),
      [&] { Options b = o; b.left = 2, b.right = 4, b.top = -1, b.bottom = 0; return b; }(),
      [&] { Options b = o; b.left = 2, b.right = 3, b.top = 0, b.bottom = 1; return b; }(),
  };
  for (const Options& b : bad) {
    EXPECT_FALSE(Conversion::RawImageToRGB(raw.bytes.data(), b, &image))
        << b.left << ".." << b.right << " x " << b.top << ".." << b.bottom;
  }
  // Byte 17 is the last channel of the last pixel.
  EXPECT_EQ(image.ImageData()[17], 9);  // nothing written
  Options good = o;
  good.left = 2, good.right = 4, good.top = 1, good.bottom = 2;
  // Crop 2..4 x 1..2 lies inside the frame and its chroma, so it is accepted; the same crop with a
  // null buffer or a null image is refused.
  EXPECT_TRUE(Conversion::RawImageToRGB(raw.bytes.data(), good, &image));
  EXPECT_FALSE(Conversion::RawImageToRGB(nullptr, good, &image));
  EXPECT_FALSE(Conversion::RawImageToRGB(raw.bytes.data(), good, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    AllYuvLayouts, LayoutTest,
    testing::Values(Conversion::kYUVNV21, Conversion::kYUV420SemiPlanar,
                    Conversion::kYUV420PackedSemiPlanar,
                    Conversion::kYUV420Planar, Conversion::kYUV444Planar,
                    Conversion::kYCbYCr));

TEST(ConversionTest, OddTopSharesTheFirstChromaRow) {
  // Luma 128 everywhere; chroma row r has U = 128 and V = 100 + 50 r.
  const int w = 4, h = 6;
  // Luma bytes come first; the loop then appends height / 2 chroma rows of V, U pairs with U fixed
  // at 128.
  std::vector<unsigned char> raw(w * h, 128);
  for (int r = 0; r < h / 2; ++r) {
    for (int x = 0; x < w; x += 2) {
      raw.push_back(100 + 50 * r);
      raw.push_back(128);
    }
  }
  Options o = FullFrame(Conversion::kYUVNV21, w, h);
  // Crop rows 1..4 start on an odd row. The expectations show output rows 0 and 1 (raw rows 1 and
  // 2) both reading chroma row 0, and rows 2 and 3 reading chroma row 1.
  o.top = 1;
  o.bottom = 4;
  WImageBufferC<unsigned char, 3> image;
  image.Allocate(w, 4);
  ASSERT_TRUE(Conversion::RawImageToRGB(raw.data(), o, &image));
  // R = (298 * 112 + 409 * (V - 128)) / 256.
  auto red = [](int v) { return (298 * 112 + 409 * (v - 128)) / 256; };
  EXPECT_EQ(Pixel(image, 0, 0)[0], red(100));
  EXPECT_EQ(Pixel(image, 0, 1)[0], red(100));
  EXPECT_EQ(Pixel(image, 0, 2)[0], red(150));
  EXPECT_EQ(Pixel(image, 0, 3)[0], red(150));
}

TEST(ConversionTest, OddWidthCropOfYCbYCrWritesOnlyTheCrop) {
  std::mt19937 rng(5);
  const RawImage raw = MakeRaw(Conversion::kYCbYCr, 8, 2, &rng);
  // A 3-pixel-wide view whose rows have room for 4 pixels.
  unsigned char memory[2 * 12];
  std::fill(memory, memory + sizeof(memory), 7);
  WImageRecord record;
  record.imageData = memory;
  record.width = 3;
  record.height = 2;
  record.nchannels = 3;
  record.rowStep = 12;
  record.depth = 8;
  WImageC<unsigned char, 3> image(&record);
  Options o = FullFrame(Conversion::kYCbYCr, 8, 2);
  // Columns 2..4 give an odd crop width, so in the last pair of each row only the first pixel is
  // written.
  o.left = 2;
  o.right = 4;
  ASSERT_TRUE(Conversion::RawImageToRGB(raw.bytes.data(), o, &image));
  for (int y = 0; y < 2; ++y) {
    // Bytes 9..11 of each row are padding and must keep 7, while the first 9 must not all be 7,
    // showing that the crop was written.
    for (int i = 9; i < 12; ++i) EXPECT_EQ(memory[12 * y + i], 7);
    EXPECT_NE(std::count(memory + 12 * y, memory + 12 * y + 9, 7), 9);
  }
}

TEST(ConversionTest, RgbSourcesCopyAndSetAlpha) {
  // 3 x 2 RGBA with alpha 10 + index.
  std::vector<unsigned char> rgba;
  std::vector<unsigned char> rgb;
  for (int i = 0; i < 6; ++i) {
    // Pixel i has R = i, G = 20, B = 30 and alpha 10 + i, so a read value names its source pixel.
    rgba.insert(rgba.end(), {static_cast<unsigned char>(i), 20, 30,
                             static_cast<unsigned char>(10 + i)});
    rgb.insert(rgb.end(), {static_cast<unsigned char>(i), 20, 30});
  }
  Options o = FullFrame(Conversion::kRGBA8888, 3, 2);
  o.left = 1;  // odd columns are fine for RGB
  WImageBufferC<unsigned char, 4> out4;
  out4.Allocate(2, 2);
  ASSERT_TRUE(Conversion::RawImageToRGBA(rgba.data(), o, &out4));
  // Output pixel (1, 1) is source column 2 of row 1, index 5: R 5, and alpha 15 copied unchanged
  // from RGBA to RGBA.
  EXPECT_EQ(out4.Row(1)[4], 5);
  EXPECT_EQ(out4.Row(1)[7], 15);
  WImageBufferC<unsigned char, 3> out3;
  out3.Allocate(2, 2);
  // RGB output from RGBA input keeps R, G, B and drops alpha.
  ASSERT_TRUE(Conversion::RawImageToRGB(rgba.data(), o, &out3));
  EXPECT_EQ(Pixel(out3, 1, 1), (std::array<int, 3>{5, 20, 30}));
  o.format = Conversion::kRGB888;
  ASSERT_TRUE(Conversion::RawImageToRGBA(rgb.data(), o, &out4));
  // RGB input gives alpha 255 in RGBA output; output (1, 1) is still source index 5.
  EXPECT_EQ(out4.Row(0)[3], 255);
  EXPECT_EQ(out4.Row(1)[4], 5);
  ASSERT_TRUE(Conversion::RawImageToRGB(rgb.data(), o, &out3));
  EXPECT_EQ(Pixel(out3, 0, 0), (std::array<int, 3>{1, 20, 30}));
  o.format = 3;  // unknown
  EXPECT_FALSE(Conversion::RawImageToRGB(rgb.data(), o, &out3));
}

TEST(ConversionTest, LuvRoundTrip) {
  WImageBufferC<unsigned char, 3> rgb, back;
  WImageBufferC<float, 3> luv;
  const int n = 512;
  rgb.Allocate(n, 1);
  luv.Allocate(n, 1);
  back.Allocate(n, 1);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 3 * n; ++i) rgb.Row(0)[i] = byte(rng);
  // White and black.
  for (int c = 0; c < 3; ++c) rgb.Row(0)[c] = 255, rgb.Row(0)[3 + c] = 0;
  Conversion::RGBToLuv(rgb, &luv);
  // White maps to L about 100 with u and v near 0; black (pixel 1) has d = 0, so its u and v are
  // exactly 0.
  EXPECT_NEAR(luv.Row(0)[0], 100.0f, 0.01f);
  EXPECT_NEAR(luv.Row(0)[1], 0.0f, 0.05f);
  EXPECT_NEAR(luv.Row(0)[2], 0.0f, 0.05f);
  EXPECT_EQ(luv.Row(0)[3], 0.0f);
  EXPECT_EQ(luv.Row(0)[4], 0.0f);
  Conversion::LuvToRGB(luv, &back);
  for (int i = 0; i < 3 * n; ++i) {
    // Each channel must come back within 2 after the round trip through floats.
    EXPECT_NEAR(back.Row(0)[i], rgb.Row(0)[i], 2) << i;
  }
}

TEST(ConversionDeathTest, LuvSizesMustMatch) {
  WImageBufferC<unsigned char, 3> rgb;
  WImageBufferC<float, 3> luv;
  rgb.Allocate(2, 2);
  luv.Allocate(3, 2);
  // Widths 2 and 3 differ, so each direction dies on its width CHECK_EQ, whose message names both
  // sides.
  EXPECT_DEATH(Conversion::RGBToLuv(rgb, &luv),
               "rgb_image.Width\\(\\) == luv_image->Width\\(\\)");
  EXPECT_DEATH(Conversion::LuvToRGB(luv, &rgb),
               "luv_image.Width\\(\\) == rgb_image->Width\\(\\)");
}

}  // namespace
}  // namespace image
}  // namespace vision
