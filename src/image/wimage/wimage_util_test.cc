/*
 * Checks WImageUtil against hand-computed values: gray rounding on known colours, PSNR on 8-bit
 * and float images including the identical-image constant, alpha weighting that ignores colour
 * under zero alpha, and the fatal messages for mismatched shapes, a bad alpha index and a wrong
 * gray size.
 */
#include "image/wimage/wimage_util.h"

#include <cmath>

#include "gtest/gtest.h"

namespace {

template <typename Image, typename T>
void Fill(Image* image, T value) {
  for (int y = 0; y < image->Height(); ++y) {
    T* row = image->Row(y);
    // Writes only width * channels values per row, through Row(y), leaving any row padding alone.
    for (int i = 0; i < image->Width() * image->Channels(); ++i) row[i] = value;
  }
}

TEST(WImageUtilTest, RgbToGrayRoundsHalfUp) {
  struct Case {
    unsigned char r, g, b, gray;
  };
  // 0.299 R + 0.587 G + 0.114 B + 0.5, truncated.
  const Case cases[] = {{255, 255, 255, 255}, {1, 1, 1, 1}, {0, 0, 1, 0},
                        {255, 0, 0, 76},      {0, 255, 0, 150}, {0, 0, 255, 29},
                        {10, 20, 30, 18},     {0, 0, 0, 0}};
  const int n = sizeof(cases) / sizeof(cases[0]);
  WImageBufferC<unsigned char, 3> rgb;
  // Two identical rows check that each output row is read through its own Row(y) pointer.
  rgb.Allocate(n, 2);
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < n; ++i) {
      rgb.Row(y)[3 * i] = cases[i].r;
      rgb.Row(y)[3 * i + 1] = cases[i].g;
      rgb.Row(y)[3 * i + 2] = cases[i].b;
    }
  }
  WImageBufferC<unsigned char, 1> gray;
  gray.Allocate(n, 2);
  WImageUtil::RgbToGray(rgb, &gray);
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(gray.Row(y)[i], cases[i].gray) << i;
  }
}

TEST(WImageUtilTest, PSNR) {
  WImageBufferC<unsigned char, 3> a, b;
  a.Allocate(7, 5);
  b.Allocate(7, 5);
  Fill(&a, static_cast<unsigned char>(100));
  Fill(&b, static_cast<unsigned char>(100));
  EXPECT_DOUBLE_EQ(WImageUtil::PSNR(a, b), 108.13080360867912);
  EXPECT_DOUBLE_EQ(WImageUtil::AlphaWeightedPSNR(a, b, 2), 108.13080360867912);
  Fill(&b, static_cast<unsigned char>(101));
  // Every value differs by 1, so the mean squared difference is 1 and PSNR is 10 log10(65025),
  // about 48.13.
  EXPECT_NEAR(WImageUtil::PSNR(a, b), 10 * std::log10(65025.0), 1e-12);
  // 52 of the 105 values differ by 2.
  for (int y = 0; y < 5; ++y) {
    // Counting the 5 * 21 = 105 values row by row, the odd positions become 102; there are 52 of
    // them, each adding 2^2 = 4 to the sum.
    for (int i = 0; i < 21; ++i) b.Row(y)[i] = (y * 21 + i) % 2 ? 102 : 100;
  }
  const double expected = 10 * std::log10(65025.0 / (4.0 * 52 / 105));
  EXPECT_NEAR(WImageUtil::PSNR(a, b), expected, 1e-12);

  WImageBufferC<float, 1> fa, fb;
  fa.Allocate(4, 4);
  fb.Allocate(4, 4);
  Fill(&fa, 0.5f);
  Fill(&fb, 0.5f);
  EXPECT_DOUBLE_EQ(WImageUtil::PSNR(fa, fb), 108.13080360867912);
  Fill(&fb, 0.6f);
  // 0.6f - 0.5f is close to 0.1, so the mean squared difference is near 0.01 and PSNR near 20; the
  // tolerance absorbs float rounding of 0.6.
  EXPECT_NEAR(WImageUtil::PSNR(fa, fb), 20.0, 1e-5);
}

TEST(WImageUtilTest, AlphaWeightedPSNRIgnoresTransparentColour) {
  WImageBufferC<unsigned char, 4> a, b;
  a.Allocate(3, 3);
  b.Allocate(3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      unsigned char* pa = a.Row(y) + 4 * x;
      unsigned char* pb = b.Row(y) + 4 * x;
      pa[0] = 0, pa[1] = 50, pa[2] = 255, pa[3] = 0;
      pb[0] = 255, pb[1] = 0, pb[2] = 7, pb[3] = 0;
    }
  }
  // Every alpha is 0, so all colour differences weigh nothing and the alpha values themselves
  // match.
  EXPECT_DOUBLE_EQ(WImageUtil::AlphaWeightedPSNR(a, b, 3), 108.13080360867912);
  // One pixel of b gets alpha 3: its alpha differs by 3 and its colours
  // (255, 0, 7) count with weight 3/255 against a's transparent ones.
  b.Row(1)[7] = 3;
  // Per-pixel terms: 3^2 for the alpha, (3/255 * 255)^2 = 9 for red, 0 for green and (3/255 * 7)^2
  // for blue, over 9 pixels * 4 values = 36.
  const double sum = 9 + 9 + 0 + (21.0 / 255) * (21.0 / 255);
  EXPECT_NEAR(WImageUtil::AlphaWeightedPSNR(a, b, 3),
              10 * std::log10(65025.0 / (sum / 36)), 1e-12);

  // Float colours are weighted by alpha without scaling.
  WImageBufferC<float, 2> fa, fb;
  fa.Allocate(1, 1);
  fb.Allocate(1, 1);
  fa.Row(0)[0] = 0.5f, fa.Row(0)[1] = 0.5f;
  fb.Row(0)[0] = 0.25f, fb.Row(0)[1] = 0.5f;
  // (0.25 - 0.125)^2 over 2 values.
  EXPECT_NEAR(WImageUtil::AlphaWeightedPSNR(fa, fb, 1),
              -10 * std::log10(0.015625 / 2), 1e-9);
}

TEST(WImageUtilDeathTest, ShapesAndAlphaChannelAreChecked) {
  WImageBufferC<unsigned char, 3> a, b;
  a.Allocate(4, 3);
  b.Allocate(4, 2);
  EXPECT_DEATH(WImageUtil::PSNR(a, b),
               "Incompatible images for PSNR computation: \\(Width: 4 vs. 4\\) "
               "\\(Height: 3 vs. 2\\) \\(Channels: 3 vs. 3\\)");
  EXPECT_DEATH(WImageUtil::AlphaWeightedPSNR(a, b, 0),
               "Incompatible images for alpha-weighted PSNR "
               "computation.\\(Width: 4 vs. 4\\)");
  EXPECT_DEATH(WImageUtil::AlphaWeightedPSNR(a, a, 3),
               "Invalid alpha_channel parameter: 3");
  WImageBufferC<unsigned char, 1> gray;
  gray.Allocate(4, 2);
  // RgbToGray checks width before height; the widths match, so the height check fails here.
  EXPECT_DEATH(WImageUtil::RgbToGray(a, &gray), "gray->Height\\(\\) == rgb.Height\\(\\)");
}

}  // namespace
