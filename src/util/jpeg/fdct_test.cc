/*
 * Tests the forward DCT: flat blocks give exact DC values plus the column pass's fixed rounding
 * residue, a horizontal ramp gives known coefficients, random blocks stay within one standard step
 * of a double-precision reference, and the SSE2 form is compared bit for bit with the portable
 * form on random, extreme and patterned blocks. It also tests the RGB converter's block fetchers:
 * which fetcher each pair of flags selects, that black and white give luma -128 and 127 with zero
 * chroma, and that RGB and BGRA input give identical blocks within one level of the JFIF formulas,
 * with four luma blocks in raster order and chroma averaged over 2x2 pixels or taken per pixel.
 */
#include "util/jpeg/fdct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/jpeg/rgb_converter.h"

namespace {

using Block = std::array<short, 64>;

Block Flat(int value) {
  Block b;
  b.fill(static_cast<short>(value));
  return b;
}

// The block is taken by value, so the caller's input stays untouched and can be fed to both forms.
Block Transformed(Block b, void (*fdct)(short*) = &SimpleFdctC) {
  fdct(b.data());
  return b;
}

// 16 times the JPEG standard's forward DCT, in double precision.
std::array<double, 64> ReferenceDct(const Block& b) {
  std::array<double, 64> out;
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          sum += b[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                 std::cos((2 * y + 1) * v * M_PI / 16);
        }
      }
      const double cu = u == 0 ? M_SQRT1_2 : 1;
      const double cv = v == 0 ? M_SQRT1_2 : 1;
      out[8 * v + u] = 16 * 0.25 * cu * cv * sum;
    }
  }
  return out;
}

TEST(FdctTest, DefaultIsPortableForm) {
  EXPECT_EQ(SimpleGetFdct(), &SimpleFdctC);
}

TEST(FdctTest, FlatBlocks) {
  struct Case {
    int value;
    int dc;
  };
  // DC is 128 s: 128 * -128 = -16384 and 128 * 127 = 16256.
  for (const Case c : {Case{0, 0}, Case{1, 128}, Case{-128, -16384},
                       Case{127, 16256}}) {
    for (auto fdct : {&SimpleFdctC, &SimpleFdctSSE2}) {
      const Block out = Transformed(Flat(c.value), fdct);
      EXPECT_EQ(out[0], c.dc) << c.value;
      // The column pass's rounding terms leave 2 at vertical frequency 1 and
      // -3 at vertical frequency 3 of a zero block.
      if (c.value == 0 || c.value == 1) {
        // Traced: ColumnDct leaves 1 across row 1, and row table 1 gives (8 * 22725) >> 16 = 2; it
        // leaves -1 across row 3, and table 3 gives (-8 * 19266) >> 16 = -3.
        EXPECT_EQ(out[8], 2);
        EXPECT_EQ(out[24], -3);
        for (int i = 1; i < 64; ++i) {
          if (i != 8 && i != 24) {
            EXPECT_EQ(out[i], 0) << c.value << " @" << i;
          }
        }
      }
    }
  }
}

TEST(FdctTest, HorizontalRamp) {
  Block ramp;
  // Columns run -40 to 30 in steps of 10 and every row is the same, so only vertical frequency 0
  // (the first eight outputs) is non-zero. The mean is -5, so DC = 128 * -5 = -640, and the ramp
  // minus its mean is odd-symmetric, so the even AC terms are 0.
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<short>(-40 + 10 * (i % 8));
  for (auto fdct : {&SimpleFdctC, &SimpleFdctSSE2}) {
    const Block out = Transformed(ramp, fdct);
    EXPECT_THAT(std::vector<short>(out.begin(), out.begin() + 8),
                testing::ElementsAre(-640, -2916, 0, -305, 0, -91, 0, -23));
  }
}

TEST(FdctTest, CloseToExactTransform) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(-128, 127);
  double worst = 0;
  for (int n = 0; n < 2000; ++n) {
    Block b;
    for (short& v : b) v = static_cast<short>(sample(rng));
    const Block out = Transformed(b);
    const std::array<double, 64> want = ReferenceDct(b);
    // The largest absolute error over all 2000 blocks and all 64 coefficients is kept.
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
  }
  // Less than one step of the standard coefficient (16 in this scale).
  EXPECT_LT(worst, 16);
}

// Any divergence in wrapping, saturation or rounding between the two forms shows up as a
// mismatched coefficient here.
TEST(FdctTest, Sse2MatchesPortableForm) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> sample(-128, 127);
  std::bernoulli_distribution coin;
  auto expect_same = [](const Block& b) {
    const Block c = Transformed(b, &SimpleFdctC);
    const Block s = Transformed(b, &SimpleFdctSSE2);
    if (c != s) {
      ADD_FAILURE() << "first input " << b[0] << ", " << b[1] << ", " << b[2];
      return false;
    }
    return true;
  };
  // Random blocks and blocks of the extremes -128 and 127 only.
  for (int n = 0; n < 2000000; ++n) {
    Block b;
    if (n % 2 == 0) {
      for (short& v : b) v = static_cast<short>(sample(rng));
    } else {
      for (short& v : b) v = coin(rng) ? 127 : -128;
    }
    // Stops at the first mismatch so one fault does not flood the log with failures.
    if (!expect_same(b)) break;
  }
  // Checkerboards and stripes of every period.
  for (int period = 1; period <= 8; ++period) {
    for (int phase = 0; phase < 2; ++phase) {
      Block check, rows, cols;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The phase swaps which cells are high, so both polarities of every pattern are
          // compared.
          const bool hi_check = ((x / period + y / period) + phase) % 2 == 0;
          check[8 * y + x] = hi_check ? 127 : -128;
          rows[8 * y + x] = (y / period + phase) % 2 == 0 ? 127 : -128;
          cols[8 * y + x] = (x / period + phase) % 2 == 0 ? 127 : -128;
        }
      }
      expect_same(check);
      expect_same(rows);
      expect_same(cols);
    }
  }
}

// Block fetchers against the colour formulas of the JPEG standard (JFIF
// YCbCr), within one level.
TEST(RGBConverterTest, SelectsFetcher) {
  using C = jpeg::RGBConverter;
  // The first flag picks the 16x16 fetchers, the second the BGRA ones.
  EXPECT_EQ(C::SelectBlockFunction(true, false), &C::Get16x16BlockRGB);
  EXPECT_EQ(C::SelectBlockFunction(true, true), &C::Get16x16BlockBGRA);
  EXPECT_EQ(C::SelectBlockFunction(false, false), &C::Get8x8BlockRGB);
  EXPECT_EQ(C::SelectBlockFunction(false, true), &C::Get8x8BlockBGRA);
}

TEST(RGBConverterTest, WhiteAndBlack) {
  for (int value : {0, 255}) {
    unsigned char rgb[16 * 16 * 3];
    std::fill(rgb, rgb + sizeof(rgb), value);
    short blocks[6 * 64];
    // A 16x16 RGB tile has a stride of 48 bytes and yields six blocks: four luma (shorts 0-255),
    // then Cb (256-319) and Cr (320-383).
    jpeg::RGBConverter::Get16x16BlockRGB(rgb, 48, blocks);
    // Level shift: 255 maps to 127 and 0 maps to -128, while grey has zero chroma.
    const int y = value ? 127 : -128;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(blocks[i], y);
    for (int i = 256; i < 384; ++i) ASSERT_EQ(blocks[i], 0);
    // Reads only the top-left 8x8 pixels of the same buffer and yields three full-resolution
    // blocks: Y, Cb, Cr.
    jpeg::RGBConverter::Get8x8BlockRGB(rgb, 48, blocks);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(blocks[i], y);
    for (int i = 64; i < 192; ++i) ASSERT_EQ(blocks[i], 0);
  }
}

TEST(RGBConverterTest, ColoursAndBlockOrder) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char rgb[16][16][3];
  unsigned char bgra[16][16][4];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) rgb[y][x][c] = byte(rng);
      // BGRA is RGB with channels 0 and 2 swapped plus a random alpha, so equal outputs show that
      // the byte order is handled and alpha is not read.
      bgra[y][x][0] = rgb[y][x][2];
      bgra[y][x][1] = rgb[y][x][1];
      bgra[y][x][2] = rgb[y][x][0];
      bgra[y][x][3] = byte(rng);  // ignored
    }
  }
  auto luma = [&](int x, int y) {
    const auto* p = rgb[y][x];
    // Luma is level-shifted by 128; Cb and Cr below carry no offset because chroma is centred on
    // 0.
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] - 128;
  };
  auto cb = [](double r, double g, double b) {
    return -0.168736 * r - 0.331264 * g + 0.5 * b;
  };
  auto cr = [](double r, double g, double b) {
    return 0.5 * r - 0.418688 * g - 0.081312 * b;
  };

  short from_rgb[384], from_bgra[384];
  jpeg::RGBConverter::Get16x16BlockRGB(&rgb[0][0][0], 48, from_rgb);
  jpeg::RGBConverter::Get16x16BlockBGRA(&bgra[0][0][0], 64, from_bgra);
  EXPECT_TRUE(std::equal(from_rgb, from_rgb + 384, from_bgra));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The four luma blocks lie in raster order: top-left, top-right, bottom-left, bottom-right.
      const int block = (y / 8) * 2 + x / 8;
      EXPECT_NEAR(from_rgb[64 * block + 8 * (y % 8) + x % 8], luma(x, y), 1.0);
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      double r = 0, g = 0, b = 0;
      // Subsampled chroma is compared with the average of the 2x2 pixels that each chroma sample
      // covers.
      for (int d = 0; d < 4; ++d) {
        const auto* p = rgb[2 * y + d / 2][2 * x + d % 2];
        r += p[0] / 4.0, g += p[1] / 4.0, b += p[2] / 4.0;
      }
      EXPECT_NEAR(from_rgb[256 + 8 * y + x], cb(r, g, b), 1.0);
      EXPECT_NEAR(from_rgb[320 + 8 * y + x], cr(r, g, b), 1.0);
    }
  }

  // Without subsampling, each chroma sample comes from its own pixel.
  short full_rgb[192], full_bgra[192];
  jpeg::RGBConverter::Get8x8BlockRGB(&rgb[0][0][0], 48, full_rgb);
  jpeg::RGBConverter::Get8x8BlockBGRA(&bgra[0][0][0], 64, full_bgra);
  EXPECT_TRUE(std::equal(full_rgb, full_rgb + 192, full_bgra));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const auto* p = rgb[y][x];
      EXPECT_NEAR(full_rgb[8 * y + x], luma(x, y), 1.0);
      EXPECT_NEAR(full_rgb[64 + 8 * y + x], cb(p[0], p[1], p[2]), 1.0);
      EXPECT_NEAR(full_rgb[128 + 8 * y + x], cr(p[0], p[1], p[2]), 1.0);
    }
  }
}

}  // namespace
