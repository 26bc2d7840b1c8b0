// Fixed-point warp filters, downscaling and region helpers; the byte and
// float images' rescale, rotation, warps and mirrors; histogram
// equalisation.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/Warp.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Runs eim_init once, before the first test of the suite, so every test in the suite shares that
// one setup.
class ResampleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// A w x h image of pseudo-random pixels.
eim_ByteImage noise(int32 widthA, int32 heightA) {
  eim_ByteImage result(widthA, heightA, false);
  // The values fall in 0..250 and neighbouring pixels differ, so sampling the wrong pixel shows up
  // in the test: pixel 0 is 11, pixel 1 is 84, and pixel 4 is (292 + 11) % 251 = 52.
  for (int32 i = 0; i < result.size(); ++i) result.pixels()[i] = static_cast<uint8>((i * 73 + 11) % 251);
  return result;
}

// As these tests use it, the map sends source points to destination points, and the warp inverts
// it. With factor 0.5, destination pixel k samples source 2k. With tx = -2.5, destination x = 0
// samples source x = 2.5.
ets_Float2DAlt scaling(float factorA, float txA = 0, float tyA = 0) {
  return ets_Float2DAlt(ets_Float2DVec(txA, tyA), ets_Float2DMat(factorA, 0, 0, factorA));
}

TEST_F(ResampleTest, FilterWarpCopiesHalvesAndSamplesInFixedPoint) {
  eim_ByteImage source = noise(8, 8);
  eim_ByteImage warped;
  ebs_ByteArr buf;
  // Identity at full size reproduces the source whatever the coordinate adjustment and the
  // threshold.
  for (bool adjust : {false, true}) {
    for (float threshold : {0.0f, 1.0f}) {
      eim_filterWarp(warped, source, scaling(1), 8, 8, buf, threshold, true, adjust);
      EXPECT_TRUE(warped == source) << adjust << threshold;
    }
  }
  // Halving by 0.5 I: with threshold 1 the region is averaged 2 x 2 first,
  // with threshold 0 every second pixel is sampled.
  std::vector<int> means, samples;
  for (int32 j = 0; j < 4; ++j) {
    for (int32 i = 0; i < 4; ++i) {
      const uint8* p = source.pixels() + 2 * j * 8 + 2 * i;
      // The +2 rounds the mean to nearest: the first block 11, 84, 93, 166 sums to 354, and (354 +
      // 2) >> 2 = 89.
      means.push_back((p[0] + p[1] + p[8] + p[9] + 2) >> 2);
      samples.push_back(p[0]);
    }
  }
  eim_filterWarp(warped, source, scaling(0.5f), 4, 4, buf, 1.0f, true, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAreArray(means));
  eim_filterWarp(warped, source, scaling(0.5f), 4, 4, buf, 0.0f, true, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAreArray(samples));
  // The overload that takes no buffer argument gives the same averaged result.
  eim_filterWarp(warped, source, scaling(0.5f), 4, 4, 1.0f, false, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAreArray(means));

  // Nearest pixel rounds half up: x = 2.5 takes column 3, x = -0.5 column 0.
  eim_ByteImage row = eim_testGray(5, 1, {10, 20, 30, 40, 50});
  eim_filterWarpPixelReplication(warped, row, scaling(1, -2.5f), 2, 1, buf, 0.0f);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(40, 50));
  // With tx = 0.5, output 0 reads x = -0.5, which rounds to column 0 (10), and output 1 reads x =
  // 0.5, which rounds to column 1 (20).
  eim_filterWarpPixelReplication(warped, row, scaling(1, 0.5f), 2, 1, buf, 0.0f);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(10, 20));
  // Bilinear borders: left of the source, column 0; on a one-row source,
  // blends along the row.
  eim_filterWarpInterpolation(warped, row, scaling(1, 1.5f), 3, 1, buf, 0.0f, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(10, 10, 15));

  // The warp may write into its own source.
  eim_ByteImage self(source);
  // The warp aliases its destination and source both when it shrinks and at identity size.
  eim_filterWarp(self, self, scaling(0.5f), 4, 4, buf, 1.0f, true, false);
  EXPECT_THAT(eim_pixelsOf(self), ElementsAreArray(means));
  eim_ByteImage same(source);
  eim_filterWarp(same, same, scaling(1), 8, 8, buf, 0.0f, true, false);
  EXPECT_TRUE(same == source);
}

TEST_F(ResampleTest, FilterWarpRefusesOversizedImagesAndZeroesDegenerateOnes) {
  eim_ByteImage source = noise(4, 4);
  eim_ByteImage warped = noise(2, 2);
  ebs_ByteArr buf;
  // 32768 is the largest width accepted, and one more is refused with the full signature in the
  // message.
  EXPECT_EQ(ebs_errorOf([&] {
              eim_filterWarpInterpolation(warped, source, scaling(1), 32769, 1, buf, 0, false);
            }),
            "ert_Error void eim_filterWarpInterpolation( eim_ByteImage& dstImageA, const "
            "eim_ByteImage& srcImageA, const ets_Float2DAlt& altA, int32 widthA, int32 heightA, "
            "ebs_ByteArr& bufA, float scaleThresholdA, bool coordAdjustA ):\nwidthA (32769) > 32768");
  EXPECT_THAT(ebs_errorOf([&] {
                eim_filterWarpPixelReplication(warped, eim_ByteImage(1, 40000, false), scaling(1),
                                               1, 1, buf, 0);
              }),
              HasSubstr("srcImageA.height() (40000) > 32768"));
  // The refused calls left the destination at its earlier width of 2.
  EXPECT_EQ(warped.width(), 2);
  eim_filterWarp(warped, source, scaling(1), 32768, 1, buf, 0, true, false);
  EXPECT_EQ(warped.width(), 32768);

  // The matrix (1, 2, 2, 4) has determinant 1 * 4 - 2 * 2 = 0, and the 3 x 2 output comes out all
  // zeros.
  eim_filterWarp(warped, source, ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(1, 2, 2, 4)),
                 3, 2, buf, 0, true, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(0, 0, 0, 0, 0, 0));
  // An empty source also gives a zero-filled output of the requested size.
  eim_filterWarp(warped, eim_ByteImage(), scaling(1), 2, 2, buf, 1, false, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(0, 0, 0, 0));

  // Maps far outside the source, or nearly singular, read only edge pixels.
  const uint8 corner = source.pixels()[15];
  // A shift of -1e9 on both axes sends every sample past the bottom-right edge, so each output
  // takes source pixel 15, the last one of the 4 x 4.
  eim_filterWarp(warped, source, scaling(1, -1e9f, -1e9f), 2, 2, buf, 0, true, false);
  EXPECT_THAT(eim_pixelsOf(warped), ElementsAre(corner, corner, corner, corner));
  // With extreme scales and offsets only the output size is checked, for both coordinate-adjust
  // settings.
  eim_filterWarp(warped, source, scaling(1e-19f), 2, 2, buf, 1.0f, true, true);
  EXPECT_EQ(warped.size(), 4);
  eim_filterWarp(warped, source, scaling(1e-19f, 3e4f, -2e4f), 3, 3, buf, 0.0f, false, false);
  EXPECT_EQ(warped.size(), 9);
  eim_filterWarp(warped, source, scaling(1e-19f, 3e4f, -2e4f), 3, 3, buf, 0.0f, true, false);
  EXPECT_EQ(warped.size(), 9);
}

TEST_F(ResampleTest, DownscaleAndRegionHelpers) {
  const uint8 block[] = {1, 2, 9, 3, 4, 9, 9, 9, 9};
  uint8 out = 0;
  // The 9s in the last column and row are left out. The single output is the rounded mean of the
  // top-left 2 x 2: (1 + 2 + 3 + 4 + 2) >> 2 = 3.
  eim_downscale(&out, block, 3, 3, 3);
  EXPECT_EQ(out, 3);
  uint8 inPlace[] = {0, 4, 8, 12, 1, 5, 9, 13};
  eim_downscale(inPlace, inPlace, 4, 4, 2);
  // The two 4-wide rows give the 2 x 2 means (0 + 4 + 1 + 5 + 2) >> 2 = 3 and (8 + 12 + 9 + 13 +
  // 2) >> 2 = 11, written over the input.
  EXPECT_THAT(std::vector<int>(inPlace, inPlace + 2), ElementsAre(3, 11));
  // Rows wide enough for the word-at-a-time path and its tail, in place,
  // with saturated pixels: each mean is (a + b + c + d + 2) >> 2.
  std::vector<uint8> wide(2 * 23);
  // Every fifth byte is 255 so the sums saturate a byte. The rest are i * 37 truncated to 8 bits.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = i % 5 == 0 ? 255 : static_cast<uint8>(i * 37);
  std::vector<int> expected;
  for (int x = 0; x < 11; ++x) {
    expected.push_back((wide[2 * x] + wide[2 * x + 1] + wide[23 + 2 * x] + wide[24 + 2 * x] + 2) >> 2);
  }
  eim_downscale(wide.data(), wide.data(), 23, 22, 2);
  EXPECT_THAT(std::vector<int>(wide.begin(), wide.begin() + 11), ElementsAreArray(expected));

  // With the flag set, the 10 x 4 box grows about its centre to a 10 x 10 square, with y running
  // from 2 - 5 to 2 + 5.
  EXPECT_EQ(eim_regionOfInterest(ets_IntRect(0, 0, 10, 4), 1.0, true), ets_IntRect(0, -3, 10, 7));
  // Without the flag, factor 2 doubles each side about the centre, taking 10 x 4 to 20 x 8.
  EXPECT_EQ(eim_regionOfInterest(ets_IntRect(0, 0, 10, 4), 2.0, false), ets_IntRect(-5, -2, 15, 6));
  EXPECT_EQ(eim_regionOfInterest(ets_FloatRect(0, 0, 10, 4), 1.0, true),
            ets_FloatRect(0, -3, 10, 7));
  EXPECT_THAT(ebs_errorOf([] { eim_regionOfInterest(ets_IntRect(0, 0, 1, 1), 0.9, false); }),
              HasSubstr("expansionFactorA = 0.900000 < 1"));
  // The result is 2.0, the width ratio 20 / 10. The height ratio is 3.
  EXPECT_EQ(eim_expansionFactor(ets_IntRect(0, 0, 10, 10), ets_IntRect(0, 0, 20, 30)), 2.0);
  // A first rectangle of zero height gives the largest float value.
  EXPECT_EQ(eim_expansionFactor(ets_FloatRect(0, 0, 10, 0), ets_IntRect(0, 0, 2, 2)),
            3.4028234663852886e+38);
  // The second rectangle is given in fractions of the first, so 0.25 to 0.75 of 100 gives 25 to
  // 75.
  EXPECT_EQ(eim_subBoundingBox(ets_IntRect(0, 0, 100, 100), ets_FloatRect(0.25f, 0.25f, 0.75f, 0.75f)),
            ets_IntRect(25, 25, 75, 75));
  EXPECT_EQ(eim_subBoundingBox(ets_FloatRect(0, 0, 100, 100), ets_FloatRect(0.25f, 0.25f, 0.75f, 0.75f)),
            ets_FloatRect(25, 25, 75, 75));

  ebs_FloatArr kernel;
  // A radius of 3 x 1 gives 7 taps that sum to 1. Neighbouring centre taps differ by e^(1 / 2),
  // the Gaussian ratio at one sigma.
  eim_createGaussKernel(1.0f, 3.0f, kernel);
  ASSERT_EQ(kernel.size(), 7);
  float sum = 0;
  for (int32 i = 0; i < 7; ++i) sum += kernel[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_EQ(kernel[0], kernel[6]);
  EXPECT_GT(kernel[3], kernel[2]);
  EXPECT_NEAR(kernel[3] / kernel[2], std::exp(0.5), 1e-5);
  // At sigma 0.05 the radius 3 x 0.05 reaches no neighbour, which leaves the single tap 1.
  eim_createGaussKernel(0.05f, 3.0f, kernel);
  EXPECT_THAT(std::vector<float>(kernel.arrPtr(), kernel.arrPtr() + kernel.size()), ElementsAre(1.0f));
}

TEST_F(ResampleTest, RescaleHalvesFirstAndInterpolates) {
  eim_ByteImage large = noise(100, 50);
  eim_ByteImage small;
  // Halving continues while the result stays at least as large as the target: the width goes 100,
  // 50, 25, 12 and the height 50, 25, 12. The returned rectangle is the part of the source those
  // halvings cover: 12 x 8 = 96 by 12 x 4 = 48.
  EXPECT_EQ(small.rescale(large, 10, 10), ets_IntRect(0, 0, 96, 48));
  EXPECT_EQ(small.width(), 10);
  eim_ByteImage row = eim_testGray(3, 1, {0, 100, 200});
  EXPECT_EQ(small.rescale(row, 3, 1), ets_IntRect(0, 0, 3, 1));
  EXPECT_THAT(eim_pixelsOf(small), ElementsAre(0, 100, 200));
  small.rescale(row, 5, 1);
  EXPECT_THAT(eim_pixelsOf(small), ElementsAre(0, 50, 100, 150, 200));
  // The rectangle's x corners coincide, so it covers no pixel. The output is all 0, and the
  // rectangle comes back unchanged.
  EXPECT_EQ(small.rescale(row, ets_IntRect(1, 0, 1, 1), 2, 2), ets_IntRect(1, 0, 1, 1));
  EXPECT_THAT(eim_pixelsOf(small), ElementsAre(0, 0, 0, 0));
  // A zero target width leaves an empty image.
  small.rescale(row, 0, 3);
  EXPECT_EQ(small.size(), 0);
  // The halved height: 4 rows of 10 and 30, rescaled to 1 x 2.
  eim_ByteImage column = eim_testGray(1, 4, {10, 30, 50, 70});
  EXPECT_EQ(small.rescale(column, 1, 2), ets_IntRect(0, 0, 1, 4));
  EXPECT_THAT(eim_pixelsOf(small), ElementsAre(20, 60));
  // An image rescales itself.
  eim_ByteImage self = eim_testGray(2, 2, {0, 10, 20, 30});
  self.rescale(self, 4, 4);
  // Growing meets the end samples, so the bottom-right pixel keeps the source corner 30.
  EXPECT_EQ(self.pixels()[15], 30);
}

TEST_F(ResampleTest, WarpsRotationsAndMirrors) {
  eim_ByteImage source = noise(6, 5);
  eim_ByteImage result;
  result.warp(source, scaling(1), 6, 5);
  EXPECT_TRUE(result == source);
  eim_ByteImage row = eim_testGray(4, 1, {10, 11, 12, 13});
  result.warp(row, scaling(1, 0.5f), 4, 1);
  EXPECT_THAT(eim_pixelsOf(result), ElementsAre(10, 10, 12, 12));
  result.warp(eim_ByteImage(), scaling(1), 2, 1);
  EXPECT_THAT(eim_pixelsOf(result), ElementsAre(0, 0));
  // An empty source gives 128 through warpInverse, where warp gives 0.
  result.warpInverse(eim_ByteImage(), ets_Float2DMat(1, 0, 0, 1), 2, 1);
  EXPECT_THAT(eim_pixelsOf(result), ElementsAre(128, 128));
  result.warpInverse(row, ets_Float2DMat(1, 0, 0, 1), 4, 1);
  EXPECT_THAT(eim_pixelsOf(result), ElementsAre(10, 11, 12, 13));
  result.warp(source, scaling(1, 1e9f, -4e4f), 2, 2);
  EXPECT_EQ(result.size(), 4);
  // warp takes byte and RGB byte images, and warpInverse takes byte images only. Each message
  // names the function.
  EXPECT_EQ(ebs_errorOf([&] { result.warp(eim_TestFloatImage(1, 1, {1.0f}), scaling(1), 1, 1); }),
            "ert_Error warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  EXPECT_EQ(ebs_errorOf([&] { result.warpInverse(eim_TestRGBImage(1, 1, {ebs_RGBByte()}),
                                                 ets_Float2DMat(1, 0, 0, 1), 1, 1); }),
            "ert_Error warpInverse: only eim_ByteImage allowed as first argument");

  result.rotate(source, 0.0f, 2, 2);
  EXPECT_TRUE(result == source);
  eim_ByteImage square = eim_testGray(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // 1.5707964 is pi / 2 rounded to float. The cosine is not exactly 0, so pixels are compared
  // within 1.
  result.rotate(square, 1.5707964f, ets_Int2DVec(1, 1));
  // A quarter turn: the pixel at (i, j) comes from (1 - (j - 1), 1 + (i - 1)).
  const int expected[] = {3, 6, 9, 2, 5, 8, 1, 4, 7};
  for (int32 k = 0; k < 9; ++k) EXPECT_NEAR(result.pixels()[k], expected[k], 1) << k;
  // A centre well outside the image still yields an output of the source size.
  result.rotate(square, 0.3f, 50, -7);
  EXPECT_EQ(result.size(), 9);
  square.rotate(square, 0.0f, 1, 1);
  EXPECT_THAT(eim_pixelsOf(square), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(ebs_errorOf([&] { result.rotate(eim_TestFloatImage(1, 1, {1.0f}), 0.0f, 0, 0); }),
            "ert_Error rotate: only eim_ByteImage allowed as first argument");

  // mirrorX reverses each row, and mirrorY then reverses the order of the rows.
  square.mirrorX();
  EXPECT_THAT(eim_pixelsOf(square), ElementsAre(3, 2, 1, 6, 5, 4, 9, 8, 7));
  square.mirrorY();
  EXPECT_THAT(eim_pixelsOf(square), ElementsAre(9, 8, 7, 6, 5, 4, 3, 2, 1));
  // A single row has nothing to swap vertically.
  row.mirrorY();
  EXPECT_THAT(eim_pixelsOf(row), ElementsAre(10, 11, 12, 13));
}

TEST_F(ResampleTest, HistogramEqualisation) {
  eim_HistEqualization equalizer;
  eim_ByteImage halves = eim_testGray(2, 2, {0, 200, 0, 200});
  eim_ByteImage out;
  // The two values each fill half of the pixels. Their cumulative shares are 1/2 and 1, which map
  // to 127 and 255 (0.5 * 255 = 127.5 rounds down).
  equalizer.equalize(halves, out);
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(127, 255, 127, 255));
  eim_ByteImage flat = eim_testGray(3, 1, {100, 100, 100});
  // A single value holds the whole histogram and maps to 255. The call also works in place.
  equalizer.equalize(flat, flat);
  EXPECT_THAT(eim_pixelsOf(flat), ElementsAre(255, 255, 255));
  EXPECT_EQ(ebs_errorOf([&] { equalizer.equalize(eim_TestRGBImage(1, 1, {ebs_RGBByte()}), out); }),
            "ert_Error eim_HistEqualization::equalize( const eim_Image&, eim_Image& ): image type "
            "\"RGBByteImage\" not supported");

  // The rectangle (0, 0)-(W, H) leaves the last column and row uncounted:
  // the histogram holds 90 and 20.
  eim_ByteImage grid = eim_testGray(3, 2, {90, 20, 200, 10, 90, 90});
  equalizer.equalize(grid, ets_IntRect(0, 0, 3, 2), out);
  // With 20 and 90 counted, 20 maps to 1/2 (127) and 90 to 1 (255). The uncounted 200 lies above
  // both and gives 255, and 10 lies below both and gives 0.
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(255, 127, 255, 0, 255, 255));
  // An empty rectangle returns the image unchanged, while a polygon lying outside the image gives
  // all zeros.
  equalizer.equalize(grid, ets_IntRect(1, 0, 1, 2), out);
  EXPECT_TRUE(out == grid);
  ets_FloatPolygon outside(ets_FloatRect(10, 10, 20, 20));
  equalizer.equalize(grid, outside, out);
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(0, 0, 0, 0, 0, 0));
  // A polygon around pixel (0, 0) only.
  ets_FloatPolygon corner(ets_FloatRect(-1, -1, 1.5f, 1.5f));
  equalizer.equalize(grid, corner, out);
  // Only 90 is counted, so every value at or above it maps to 255 and every value below it maps to
  // 0.
  EXPECT_THAT(eim_pixelsOf(out), ElementsAre(255, 0, 255, 0, 255, 255));
  equalizer.equalize(grid, ets_FloatPolygon(), out);
  EXPECT_TRUE(out == grid);

  ebs_IntArr hist;
  // The whole image is counted into 256 bins, and 90 occurs three times.
  equalizer.histogram(grid, hist);
  EXPECT_EQ(hist.size(), 256);
  EXPECT_EQ(hist[90], 3);
  eim_ByteImage wrongSize;
  // An empty destination that does not match the image size is refused with ert_RangeError.
  EXPECT_THROW(equalizer.equalizeHisto(grid, hist, wrongSize), ert_RangeError);

  // The same pair of class ids is accepted and a different target id is refused.
  EXPECT_TRUE(equalizer.supports(eim_classIdArrG[0x05], eim_classIdArrG[0x05]));
  EXPECT_FALSE(equalizer.supports(eim_classIdArrG[0x05], eim_classIdArrG[0x09]));
  // process gives the same result as equalize, returned as an object reference.
  ebs_ObjectRef processed = equalizer.process(halves);
  EXPECT_TRUE(*processed.ptr() == eim_testGray(2, 2, {127, 255, 127, 255}));
  EXPECT_EQ(ebs_recordOf(equalizer, esm_IO_ASCII), "eim_HistEqualization 1.00 ");
  ebs_expectRoundTrip(equalizer);
  eim_HistEqualization read;
  // Reading fails for a record version other than the written 1.00.
  EXPECT_THROW(ebs_readRecord(read, "eim_HistEqualization 1.01", esm_IO_ASCII), ert_Error);
}

// A float image of the given pixels, row by row, and its pixels.
eim_FloatImage floatImage(int32 widthA, int32 heightA, std::initializer_list<float> pixelsA) {
  eim_FloatImage image(widthA, heightA, false);
  // An empty list leaves the pixels as the constructor made them. The tests that use one check
  // only sizes.
  std::copy(pixelsA.begin(), pixelsA.end(), image.pixels());
  return image;
}

std::vector<float> floatPixels(const eim_FloatImage& imageA) {
  return std::vector<float>(imageA.pixels(), imageA.pixels() + imageA.size());
}

TEST_F(ResampleTest, FloatRescaleHalvesThenInterpolates) {
  eim_FloatImage result;
  // 7 columns halve to 3 (one dropped), then 3 map to 2 at positions 0
  // and 1.5.
  EXPECT_EQ(result.rescale(floatImage(7, 1, {0, 10, 20, 30, 40, 50, 60}), 2, 1),
            ets_IntRect(0, 0, 6, 1));
  // The halving gives 5, 25 and 45. Position 1.5 lies halfway between 25 and 45, giving 35.
  EXPECT_THAT(floatPixels(result), ElementsAre(5.0f, 35.0f));
  // 9 x 9 halves once each way to exactly 4 x 4: of the ramp x + 10 y each
  // pixel is the mean of a 2 x 2 block, 2 i + 20 j + 5.5.
  eim_FloatImage ramp(9, 9, false);
  for (int32 y = 0; y < 9; ++y) {
    for (int32 x = 0; x < 9; ++x) ramp.pixels()[y * 9 + x] = static_cast<float>(x + 10 * y);
  }
  EXPECT_EQ(result.rescale(ramp, 4, 4), ets_IntRect(0, 0, 8, 8));
  for (int32 j = 0; j < 4; ++j) {
    for (int32 i = 0; i < 4; ++i) EXPECT_EQ(result.pixels()[j * 4 + i], 2 * i + 20 * j + 5.5f);
  }
  // Growing meets the end samples; a single pixel fills any size.
  result.rescale(floatImage(3, 1, {0, 10, 20}), 5, 1);
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 5.0f, 10.0f, 15.0f, 20.0f));
  result.rescale(floatImage(1, 1, {7}), 3, 2);
  EXPECT_THAT(floatPixels(result), ElementsAre(7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f));
  // A rectangle of zero width gives a zero-filled output and comes back unchanged.
  EXPECT_EQ(result.rescale(ramp, ets_IntRect(2, 2, 2, 5), 2, 1), ets_IntRect(2, 2, 2, 5));
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 0.0f));
  result.rescale(ramp, 0, 2);
  EXPECT_EQ(result.size(), 0);
  // Any source the section copy takes, this image included.
  result.rescale(eim_testGray(2, 1, {10, 20}), 2, 1);
  EXPECT_THAT(floatPixels(result), ElementsAre(10.0f, 20.0f));
  eim_FloatImage self = floatImage(4, 1, {1, 2, 3, 4});
  // One halving reaches the target exactly, so the whole 4 x 1 source is covered: (1 + 2) / 2 and
  // (3 + 4) / 2.
  EXPECT_EQ(self.rescale(self, 2, 1), ets_IntRect(0, 0, 4, 1));
  EXPECT_THAT(floatPixels(self), ElementsAre(1.5f, 3.5f));
  // Integer images are refused, with the message naming the unknown source type.
  EXPECT_THAT(ebs_errorOf([&] { result.rescale(eim_TestIntImage(2, 2, {1, 2, 3, 4}), 1, 1); }),
              HasSubstr("source image type unknown"));
}

TEST_F(ResampleTest, FloatRotationWrapsRoundThePeriodicSource) {
  const eim_FloatImage square = floatImage(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  eim_FloatImage result;
  result.rotate(square, 0.0f, 1, 1);
  EXPECT_TRUE(result == square);
  // A quarter turn about the centre: (q, r) samples (2 - r, q).
  result.rotate(square, 1.5707964f, ets_Int2DVec(1, 1));
  for (int32 r = 0; r < 3; ++r) {
    for (int32 q = 0; q < 3; ++q) {
      EXPECT_NEAR(result.pixels()[r * 3 + q], square.pixels()[q * 3 + (2 - r)], 1e-5) << q << r;
    }
  }
  // A centre outside is clamped to the nearest pixel.
  eim_FloatImage clamped;
  // Rotating about (10, -5) gives the same pixels as rotating about (2, 0).
  clamped.rotate(square, 0.7f, 10, -5);
  result.rotate(square, 0.7f, 2, 0);
  EXPECT_TRUE(clamped == result);
  // Far points of a thin image wrap fully and stay inside it.
  const eim_FloatImage thin = floatImage(1, 40, {});
  const eim_FloatImage wide = floatImage(40, 2, {});
  result.rotate(thin, 1.3f, 0, 39);
  EXPECT_EQ(result.size(), 40);
  result.rotate(wide, -2.0f, 39, 0);
  EXPECT_EQ(result.size(), 80);
  eim_FloatImage self = square;
  self.rotate(self, 0.0f, 1, 1);
  EXPECT_TRUE(self == square);
  // An empty source gives an empty result rather than an error.
  result.rotate(eim_FloatImage(), 1.0f, 0, 0);
  EXPECT_EQ(result.size(), 0);
  EXPECT_EQ(ebs_errorOf([&] { result.rotate(eim_testGray(1, 1, {1}), 0.0f, 0, 0); }),
            "ert_Error rotate: only eim_FloatImage allowed as first argument");
}

// The map that adds a fixed offset to every point.
class Offset : public ets_VectorMap2D {
 public:
  Offset(float xA, float yA) : offsetE(xA, yA) {}
  using ets_VectorMap2D::map;
  const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override {
    // The map returns the input point shifted by the stored offset, with no other change.
    outA = ets_Float2DVec(inA.xE + offsetE.xE, inA.yE + offsetE.yE);
    return *this;
  }

 private:
  ets_Float2DVec offsetE;
};

TEST_F(ResampleTest, FloatWarpsSampleBilinearlyWithTheEdgesRepeated) {
  const eim_FloatImage row = floatImage(6, 1, {0, 10, 20, 30, 40, 50});
  eim_FloatImage result;
  result.warp(row, scaling(1), 6, 1);
  EXPECT_TRUE(result == row);
  // The sample index is the nearest integer to x - 0.49999: 2.99999 takes
  // column 2 with fraction 0.99999, 2.999995 column 3 with a fraction just
  // below 0, 2.5 column 2 with fraction 0.5.
  result.warp(row, scaling(1, -2.99999f), 1, 1);
  EXPECT_NEAR(result.pixels()[0], 20 * 0.00001f + 30 * 0.99999f, 5e-6);
  result.warp(row, scaling(1, -2.999995f), 1, 1);
  EXPECT_NEAR(result.pixels()[0], 30 * 1.000005f - 40 * 0.000005f, 5e-6);
  result.warp(row, scaling(1, -2.5f), 1, 1);
  EXPECT_EQ(result.pixels()[0], 25.0f);
  // Left of the source, and far beyond it on either side, the edge column.
  result.warp(row, scaling(1, 0.3f), 2, 1);
  // With tx = 0.3, output 0 reads x = -0.3 and takes the edge value 0. Output 1 reads 0.7, giving
  // 0.7 * 10 = 7.
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 7.0f));
  result.warp(row, scaling(1, -1e6f, 1e6f), 2, 2);
  EXPECT_THAT(floatPixels(result), ElementsAre(50.0f, 50.0f, 50.0f, 50.0f));
  result.warp(row, scaling(1, 1e6f), 2, 1);
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 0.0f));
  // warpInverse applies the map as it is, from destination to source. Output 0 reads x = 4.5,
  // between 40 and 50, giving 45. Output 1 reads x = 5.5, past the last column, giving 50.
  result.warpInverse(row, Offset(4.5f, -1e6f), 2, 1);
  EXPECT_THAT(floatPixels(result), ElementsAre(45.0f, 50.0f));
  // Between two rows of one column.
  result.warp(floatImage(1, 2, {10, 20}), scaling(1, 0, -0.25f), 1, 1);
  EXPECT_EQ(result.pixels()[0], 12.5f);

  result.warp(eim_FloatImage(), scaling(1), 2, 1);
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 0.0f));
  // A source of width 0 but height 3 also gives zeros.
  result.warpInverse(eim_FloatImage(0, 3, false), Offset(0, 0), 1, 2);
  EXPECT_THAT(floatPixels(result), ElementsAre(0.0f, 0.0f));
  eim_FloatImage self = row;
  // Factor 2 halves the source coordinates, so output k reads source k / 2: 0, 5, 10.
  self.warp(self, scaling(2), 3, 1);
  EXPECT_THAT(floatPixels(self), ElementsAre(0.0f, 5.0f, 10.0f));
  EXPECT_EQ(ebs_errorOf([&] { result.warp(eim_testGray(1, 1, {1}), scaling(1), 1, 1); }),
            "ert_Error warp: only eim_FloatImage allowed as first argument");
  EXPECT_EQ(ebs_errorOf([&] { result.warpInverse(eim_testGray(1, 1, {1}), Offset(0, 0), 1, 1); }),
            "ert_Error warpInverse: only eim_FloatImage allowed as first argument");
}

}  // namespace
