// Pixel samplers, the grey value, triangle scan conversion and the depth
// plane.
#include "vision/zendrik_legacy/vtp/Raster.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"

namespace vtp_raster_test {

// The rows (y, first column, end column) that the scan covers.
std::vector<std::vector<int32>> rowsOf(const ets_Triangle3D& triangleA, int32 widthA,
                                       int32 heightA) {
  // Collects every row that vtp_scanTriangle reports, in its top-to-bottom order, so a whole scan
  // compares with one EXPECT_EQ.
  std::vector<std::vector<int32>> rows;
  vtp_scanTriangle(triangleA, widthA, heightA,
                   [&](int32 yA, int32 beginA, int32 endA) { rows.push_back({yA, beginA, endA}); });
  return rows;
}

ets_Triangle3D triangle(float x0A, float y0A, float x1A, float y1A, float x2A, float y2A) {
  // All corners lie at depth 0; only x and y matter to the scan.
  ets_Triangle3D t;
  t.p1E = ets_Float3DVec(x0A, y0A, 0);
  t.p2E = ets_Float3DVec(x1A, y1A, 0);
  t.p3E = ets_Float3DVec(x2A, y2A, 0);
  return t;
}

class VtpRasterTest : public testing::Test {
 protected:
  // gtest runs vtp_init once before the first test of the suite.
  static void SetUpTestSuite() { vtp_init(); }
};

// The pixel values show their row and column, so every weighted sum can be traced. At 1.5 cellAt
// rounds to 2, the weights are 0 and pixel (1, 1) counts alone. At 1.0 it rounds to 1, and the
// four pixels around count 0.25 each.
TEST_F(VtpRasterTest, SamplersInterpolateInsideAndClampAtTheBorder) {
  // 3 x 3 grey pixels 10 * (row + 1) + column.
  eim_ByteImage grey = eim_testGray(3, 3, {10, 11, 12, 20, 21, 22, 30, 31, 32});
  // The centre of an inner pixel samples that pixel.
  EXPECT_EQ(vtp_floatPixel(grey, ets_Float2DVec(1.5f, 1.5f)), 21.0f);
  // Half way between four centres.
  EXPECT_FLOAT_EQ(vtp_floatPixel(grey, ets_Float2DVec(1.0f, 1.0f)), (10 + 11 + 20 + 21) / 4.0f);
  // Far outside: x and y clamp to 0.51, weighing pixel (0, 0) by 0.99^2.
  const double far = 0.99 * 0.99 * 10 + 0.99 * 0.01 * 11 + 0.01 * 0.99 * 20 + 0.01 * 0.01 * 21;
  EXPECT_NEAR(vtp_floatPixel(grey, ets_Float2DVec(-100, -100)), far, 1e-4);
  // Positions that are no numbers or infinite clamp like far positions.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN fails the low-bound test and -inf lies below it, so both take 0.51 and give the same sum
  // as -100.
  EXPECT_NEAR(vtp_floatPixel(grey, ets_Float2DVec(nan, -inf)), far, 1e-4);
  const double lowerRight =
      0.99 * 0.99 * 32 + 0.99 * 0.01 * 31 + 0.01 * 0.99 * 22 + 0.01 * 0.01 * 21;
  // +inf and 1e30 clamp to 2.49, which rounds to 2, so the cell is pixels 1 .. 2 with weight 0.99
  // on column and row 2.
  EXPECT_NEAR(vtp_floatPixel(grey, ets_Float2DVec(inf, 1e30f)), lowerRight, 1e-4);
  // A grey image gives its value in all three components.
  ets_Float3DVec g = vtp_rgbVec(grey, ets_Float2DVec(1.5f, 1.5f));
  EXPECT_EQ(g.xE, 21.0f);
  EXPECT_EQ(g.yE, 21.0f);
  EXPECT_EQ(g.zE, 21.0f);

  // Black but for (1, 1) and (2, 2).
  eim_RGBByteImage colour;
  colour.size(3, 3);
  // Every pixel is set to black before the two coloured ones are written.
  for (int32 i = 0; i < 9; ++i) colour.pixels()[i] = ebs_RGBByte(0, 0, 0);
  colour.pixels()[4] = ebs_RGBByte(30, 60, 90);
  colour.pixels()[8] = ebs_RGBByte(100, 200, 255);
  ets_Float3DVec c = vtp_rgbVec(colour, ets_Float2DVec(1.5f, 1.5f));
  EXPECT_EQ(c.xE, 30.0f);
  EXPECT_EQ(c.yE, 60.0f);
  EXPECT_EQ(c.zE, 90.0f);
  // Compared exactly: the channel sum 180 is exact in float, and the sampler forms the same
  // product.
  EXPECT_EQ(vtp_floatPixel(colour, ets_Float2DVec(1.5f, 1.5f)), 180.0f * 0.33333f);
  // At 2.0 the cell spans pixels 1 .. 2 with weights 0.5, so each channel is a quarter of the sum
  // of (1, 1) and (2, 2): 130 / 4, 260 / 4, 345 / 4.
  ets_Float3DVec middle = vtp_rgbVec(colour, ets_Float2DVec(2, 2));
  EXPECT_FLOAT_EQ(middle.xE, 32.5f);
  EXPECT_FLOAT_EQ(middle.yE, 65.0f);
  EXPECT_FLOAT_EQ(middle.zE, 86.25f);
}

// Size is tested before class, so tiny images of any class give 0; only a large enough image of
// another class throws.
TEST_F(VtpRasterTest, SamplersRefuseOtherClassesButNotTinyImages) {
  eim_FloatImage thin(1, 5, false);
  thin.init(1.0f);
  EXPECT_EQ(vtp_floatPixel(thin, ets_Float2DVec(0.5f, 2.5f)), 0.0f);
  EXPECT_EQ(vtp_rgbVec(thin, ets_Float2DVec(0.5f, 2.5f)).xE, 0.0f);
  eim_ByteImage wide = eim_testGray(5, 1, {1, 2, 3, 4, 5});
  EXPECT_EQ(vtp_floatPixel(wide, ets_Float2DVec(2.5f, 0.5f)), 0.0f);
  eim_FloatImage square(2, 2, false);
  square.init(1.0f);
  // The message is the error class name, the signature constant, a colon, a line break and the
  // requirement.
  EXPECT_EQ(ebs_errorOf([&] { vtp_floatPixel(square, ets_Float2DVec(1, 1)); }),
            "ert_Error float vtp_floatPixel( const eim_Image& imageA, const ets_Float2DVec& posA "
            "):\neim_ByteImage or eim_RGBByteImage required");
  EXPECT_EQ(ebs_errorOf([&] { vtp_rgbVec(square, ets_Float2DVec(1, 1)); }),
            "ert_Error uint32 vtp_rgbVec( const eim_Image& imageA, const ets_Float2DVec& posA "
            "):\neim_ByteImage or eim_RGBByteImage required");
}

TEST_F(VtpRasterTest, GreyValueWeighsTheChannels) {
  // The three weights sum to 65536, so equal channels return their value: (128 * 65536 + 32768) >>
  // 16 is 128.
  EXPECT_EQ(vtp_grey(ebs_RGBByte(128, 128, 128)), 128u);
  EXPECT_EQ(vtp_grey(ebs_RGBByte(255, 255, 255)), 255u);
  EXPECT_EQ(vtp_grey(ebs_RGBByte(0, 0, 0)), 0u);
  // 255 * 0.299 = 76.2, 255 * 0.587 = 149.7, 255 * 0.114 = 29.07.
  EXPECT_EQ(vtp_grey(ebs_RGBByte(255, 0, 0)), 76u);
  EXPECT_EQ(vtp_grey(ebs_RGBByte(0, 255, 0)), 150u);
  EXPECT_EQ(vtp_grey(ebs_RGBByte(0, 0, 255)), 29u);
}

TEST_F(VtpRasterTest, ScanConversionCoversTheRowsAndSpansOfTheRule) {
  // Right angle at (10, 10): the hypotenuse x = 30 - 2 (y - 10) closes each
  // row at rint(49 - 2 row).
  std::vector<std::vector<int32>> expected;
  // Each of these triangles covers rows 10 .. 19 of its y range 10 .. 20.
  for (int32 y = 10; y < 20; ++y) expected.push_back({y, 10, 49 - 2 * y});
  // The same corners in three orders; the constructor's sort makes the result independent of the
  // order.
  for (const auto& corners : std::vector<std::vector<float>>{
           {10, 10, 30, 10, 10, 20}, {30, 10, 10, 20, 10, 10}, {10, 20, 10, 10, 30, 10}}) {
    EXPECT_EQ(rowsOf(triangle(corners[0], corners[1], corners[2], corners[3], corners[4],
                              corners[5]),
                     100, 100),
              expected);
  }
  // Clipped to the image: rows 0 .. 14 and columns 0 .. 11.
  std::vector<std::vector<int32>> clipped = rowsOf(triangle(10, 10, 30, 10, 10, 20), 12, 15);
  // Rows stop at the height 15 and the right end at the width 12, while the left end stays 10.
  ASSERT_EQ(clipped.size(), 5u);
  EXPECT_EQ(clipped.front(), (std::vector<int32>{10, 10, 12}));
  EXPECT_EQ(clipped.back(), (std::vector<int32>{14, 10, 12}));
  // Upper and lower part about the middle corner (20, 10): rows 0 .. 19.
  std::vector<std::vector<int32>> kite = rowsOf(triangle(0, 0, 20, 10, 0, 20), 100, 100);
  // The middle corner at y = 10 splits the rows: rows 0 .. 9 have centres above it and use the
  // edges from (0, 0), and rows 10 .. 19 use those from (0, 20).
  ASSERT_EQ(kite.size(), 20u);
  EXPECT_EQ(kite[0], (std::vector<int32>{0, 0, 1}));     // x = 2 yc = 1
  EXPECT_EQ(kite[9], (std::vector<int32>{9, 0, 19}));    // x = 19
  EXPECT_EQ(kite[10], (std::vector<int32>{10, 0, 19}));  // x = 40 - 2 yc = 19
  EXPECT_EQ(kite[19], (std::vector<int32>{19, 0, 1}));
}

TEST_F(VtpRasterTest, ScanConversionOfDegenerateAndOutsideTrianglesCoversNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A doubled corner, a nearly collinear sliver, a triangle left of the image, and two with a
  // corner that is not a number.
  for (const ets_Triangle3D& t :
       {triangle(10, 10, 10, 10, 20, 20), triangle(5, 5, 5.0001f, 5.0002f, 20, 20),
        triangle(-30, 10, -10, 10, -30, 20), triangle(10, 10, nan, 15, 10, 20),
        triangle(-1e30f, -1e30f, 1e30f, -1e30f, 0, nan)}) {
    EXPECT_TRUE(rowsOf(t, 50, 50).empty());
  }
  // Huge corners stay inside the image.
  for (const auto& row : rowsOf(triangle(-1e30f, -1e30f, 1e30f, 0, -1e30f, 1e30f), 8, 6)) {
    EXPECT_GE(row[0], 0);
    EXPECT_LT(row[0], 6);
    EXPECT_GE(row[1], 0);
    EXPECT_LE(row[2], 8);
  }
  // Start values unlike any result show that vtp_pixelRange overwrites both outputs.
  int32 begin = 7, end = 7;
  // 3.5 rounds to 4 and 2.0 to 2, so the end is raised to the begin.
  vtp_pixelRange(3.5f, 2.0f, 10, begin, end);
  EXPECT_EQ(begin, end);
  vtp_pixelRange(2.5f, 5.5f, 10, begin, end);  // halves to even
  // 2.5 and 5.5 round half to even, to 2 and 6.
  EXPECT_EQ(begin, 2);
  EXPECT_EQ(end, 6);
}

TEST_F(VtpRasterTest, DepthPlaneFollowsTheTrianglePlane) {
  // The plane 0.6 x + 0.8 (z - 5) = 0 through (0, 0, 5): z = 5 - 0.75 x.
  vtp_DepthPlane plane(ets_Float3DVec(0, 0, 5), ets_Float3DVec(0.6f, 0.0f, 0.8f));
  // Column 2 has centre 2.5, so z = 5 - 0.75 * 2.5 = 3.125; the row centre does not matter since
  // n.y is 0.
  EXPECT_FLOAT_EQ(plane.at(2, 7.5f), 5.0f - 0.75f * 2.5f);
  EXPECT_FLOAT_EQ(plane.step(), -0.75f);
  float z = plane.at(0, 0.5f);
  // Four steps from column 0 must reach column 4, up to float rounding.
  for (int32 x = 1; x <= 4; ++x) z += plane.step();
  EXPECT_FLOAT_EQ(z, plane.at(4, 0.5f));
  // An edge-on triangle keeps the corner's depth.
  vtp_DepthPlane edgeOn(ets_Float3DVec(1, 2, 3), ets_Float3DVec(1, 0, 0));
  // n.z = 0 sets k to 0, so at() gives the corner's z at every position.
  EXPECT_EQ(edgeOn.at(10, 10.5f), 3.0f);
  EXPECT_EQ(edgeOn.step(), 0.0f);
}

}  // namespace vtp_raster_test
