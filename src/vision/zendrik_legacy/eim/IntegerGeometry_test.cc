// Section copies, rescaling, rotation and mirrors of the integer images.
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace integer_geometry_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class IntegerGeometryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

template <class Image>
std::vector<int> pixelsOf(const Image& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

template <class Image>
Image filled(int32 widthA, int32 heightA, std::vector<int> pixelsA) {
  Image result(widthA, heightA, false);
  for (int32 i = 0; i < result.size(); ++i) result.pixels()[i] = pixelsA[i];
  return result;
}

// 1000 + 10 y + x: values beyond a byte that name their position.
eim_IntImage positions(int32 widthA, int32 heightA) {
  eim_IntImage result(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) result.pixels()[y * widthA + x] = 1000 + 10 * y + x;
  }
  return result;
}

TEST_F(IntegerGeometryTest, SectionCopiesClipAndRepeatTheEdges) {
  const eim_IntImage source = positions(4, 4);
  eim_IntImage target = filled<eim_IntImage>(4, 4, std::vector<int>(16, -1));
  target.copy(-2, -2, source, ets_IntRect(0, 0, 4, 4));
  EXPECT_THAT(pixelsOf(target),
              ElementsAre(1022, 1023, -1, -1, 1032, 1033, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  // Columns left of the source repeat its first column, full values kept.
  eim_IntImage strip = filled<eim_IntImage>(4, 2, std::vector<int>(8, -1));
  strip.copy(0, 0, source, ets_IntRect(-1, 0, 3, 2));
  EXPECT_THAT(pixelsOf(strip), ElementsAre(1000, 1000, 1001, 1002, 1010, 1010, 1011, 1012));
  eim_IntImage whole;
  whole.copy(source, ets_IntRect(2, 3, 5, 5));
  EXPECT_EQ(whole.width(), 3);
  EXPECT_THAT(pixelsOf(whole), ElementsAre(1032, 1033, 1033, 1032, 1033, 1033));

  // Sources: bytes, truncated floats, the own kind (shorts wrap floats).
  eim_IntImage fromFloat(2, 1, false);
  fromFloat.copy(0, 0, eim_TestFloatImage(2, 1, {-1.7f, 2.9f}));
  EXPECT_THAT(pixelsOf(fromFloat), ElementsAre(-1, 2));
  eim_ShortImage shorts(2, 1, false);
  shorts.copy(0, 0, eim_TestFloatImage(2, 1, {70000.9f, -3.5f}));
  EXPECT_THAT(pixelsOf(shorts), ElementsAre(4464, -3));
  shorts.copy(ets_Int2DVec(1, 0), eim_testGray(1, 1, {200}));
  EXPECT_THAT(pixelsOf(shorts), ElementsAre(4464, 200));
}

TEST_F(IntegerGeometryTest, SectionCopiesRefuseWhatTheyCannotTake) {
  const eim_IntImage source = positions(2, 2);
  eim_IntImage ints = filled<eim_IntImage>(4, 2, std::vector<int>(8, 7));
  eim_ShortImage shorts = filled<eim_ShortImage>(4, 2, std::vector<int>(8, 7));
  const ets_IntRect section(0, 0, 2, 2);
  EXPECT_EQ(ebs_errorOf([&] { ints.copy(5, 0, source, section); }),
            "ert_Error eim_IntImage::copy( int32, int32, const eim_Image& ): no section shared by "
            "destination and source rectangle");
  {
    ebs_WarningLog warnings;
    shorts.copy(5, 0, eim_ShortImage(2, 2, false), section);
    EXPECT_THAT(ebs_WarningLog::lines(),
                ElementsAre("void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& "
                            "imageA, const ets_IntRect& sectionA ): no section shared by "
                            "destination and source rectangle"));
  }
  // Just past the edge: nothing to copy, nothing to report.
  ints.copy(4, 0, source, section);
  EXPECT_THAT(pixelsOf(ints), ElementsAreArray(std::vector<int>(8, 7)));
  EXPECT_THAT(pixelsOf(shorts), ElementsAreArray(std::vector<int>(8, 7)));

  EXPECT_EQ(
      ebs_errorOf([&] { shorts.copy(0, 0, source, section); }),
      "ert_Error void eim_ShortImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const "
      "ets_IntRect& sectionA ): source image type unknown");
  EXPECT_EQ(
      ebs_errorOf([&] { ints.copy(0, 0, eim_TestRGBImage(1, 1, {}), section); }),
      "ert_Error eim_IntImage::copy( const eim_Image&, const ets_IntRect& ): source image type "
      "unknown");
  EXPECT_EQ(
      ebs_errorOf([&] { ints.copy(0, 0, ints, section); }),
      "ert_Error eim_IntImage::copy( int32 xA, int32, const eim_Image&, const ets_IntRect& ): "
      "destination and source is the same image");
  EXPECT_EQ(
      ebs_errorOf([&] { shorts.copy(shorts, section); }),
      "ert_Error eim_ShortImage::copy( const eim_Image&, const ets_IntRect& ): destination and "
      "source is the same image");
  EXPECT_THAT(pixelsOf(ints), ElementsAreArray(std::vector<int>(8, 7)));
}

TEST_F(IntegerGeometryTest, HalvingStepsRoundAsEachClassDoes) {
  // Shorts round the exact half up; ints truncate it toward zero.
  eim_ShortImage shortHalf(1, 1, false);
  eim_ShortImage::sampleWidthDownBy2(filled<eim_ShortImage>(2, 1, {-3, -4}), shortHalf);
  EXPECT_THAT(pixelsOf(shortHalf), ElementsAre(-3));
  eim_ShortImage::sampleHeightDownBy2(filled<eim_ShortImage>(1, 2, {-3, -4}), shortHalf);
  EXPECT_THAT(pixelsOf(shortHalf), ElementsAre(-3));
  eim_ShortImage::sampleWidthDownBy2(filled<eim_ShortImage>(2, 1, {3, 4}), shortHalf);
  EXPECT_THAT(pixelsOf(shortHalf), ElementsAre(4));
  // The int width step halves the sum in double precision, the height step
  // in single precision: 2^24 + 3 becomes 2^24 + 4 first.
  eim_IntImage intHalf(1, 1, false);
  eim_IntImage::sampleWidthDownBy2(filled<eim_IntImage>(2, 1, {-3, -4}), intHalf);
  EXPECT_THAT(pixelsOf(intHalf), ElementsAre(-3));
  eim_IntImage::sampleWidthDownBy2(filled<eim_IntImage>(2, 1, {16777219, 0}), intHalf);
  EXPECT_THAT(pixelsOf(intHalf), ElementsAre(8388609));
  eim_IntImage::sampleHeightDownBy2(filled<eim_IntImage>(1, 2, {16777219, 0}), intHalf);
  EXPECT_THAT(pixelsOf(intHalf), ElementsAre(8388610));
  // The sum wraps before it is halved.
  eim_IntImage::sampleWidthDownBy2(filled<eim_IntImage>(2, 1, {2147483647, 1}), intHalf);
  EXPECT_THAT(pixelsOf(intHalf), ElementsAre(-1073741824));
}

TEST_F(IntegerGeometryTest, RescaleHalvesThenInterpolates) {
  // 10 columns to 2: halved to 5 (means 5, 25, 45, 65, 85), then to 2,
  // where the odd 5 drops a column worth 2 of the section.
  const eim_IntImage row = filled<eim_IntImage>(10, 1, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
  eim_IntImage ints;
  EXPECT_EQ(ints.rescale(row, 2, 1), ets_IntRect(0, 0, 8, 1));
  EXPECT_THAT(pixelsOf(ints), ElementsAre(15, 55));
  eim_ShortImage shorts;
  EXPECT_EQ(shorts.rescale(eim_ShortImage(row), 2, 1), ets_IntRect(0, 0, 8, 1));
  EXPECT_THAT(pixelsOf(shorts), ElementsAre(15, 55));

  // The section's own size: an exact converted copy.
  EXPECT_EQ(ints.rescale(eim_testGray(2, 2, {1, 2, 3, 4}), ets_IntRect(0, 0, 2, 2), 2, 2),
            ets_IntRect(0, 0, 2, 2));
  EXPECT_THAT(pixelsOf(ints), ElementsAre(1, 2, 3, 4));

  // 3 x 3 to 5 x 5 in steps of 0.5: the corners stay, the rest is the plane
  // 5 x + 15 y.
  ints.rescale(filled<eim_IntImage>(3, 3, {0, 10, 20, 30, 40, 50, 60, 70, 80}), 5, 5);
  std::vector<int> plane;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) plane.push_back(5 * x + 15 * y);
  }
  EXPECT_THAT(pixelsOf(ints), ElementsAreArray(plane));

  // 3 to 2 samples at 0 and 1.5: (10 + 21) / 2 truncated.
  ints.rescale(filled<eim_IntImage>(3, 1, {0, 10, 21}), 2, 1);
  EXPECT_THAT(pixelsOf(ints), ElementsAre(0, 15));

  // An empty section gives zeros of the target size.
  EXPECT_EQ(shorts.rescale(row, ets_IntRect(3, 0, 3, 1), 2, 2), ets_IntRect(3, 0, 3, 1));
  EXPECT_THAT(pixelsOf(shorts), ElementsAre(0, 0, 0, 0));
  // Sources the section copy does not take fail there.
  EXPECT_THAT(ebs_errorOf([&] { ints.rescale(eim_TestRGBImage(2, 2, {}), 1, 1); }),
              ::testing::HasSubstr("source image type unknown"));

  // The sized paint of a short image paints a rescaled copy.
  egr_TestGraphics target;
  filled<eim_ShortImage>(1, 1, {1}).paint(target, 3, 4, 2, 2);
  EXPECT_THAT(target.log(), ElementsAre("bitmap 3 4 2 2 0 0 2 2"));
}

TEST_F(IntegerGeometryTest, RotationContinuesTheSourcePeriodically) {
  const eim_IntImage source = positions(4, 3);
  eim_IntImage turned;
  turned.rotate(source, 0.0f, 2, 1);
  EXPECT_EQ(pixelsOf(turned), pixelsOf(source));

  // Half a turn about (0, 0): points left of or above the source come from
  // its opposite side (worked out in single precision with sin(pi) =
  // -8.742278e-8 and cos(pi) = -1).
  const eim_IntImage small =
      filled<eim_IntImage>(4, 3, {5, 15, 25, 35, 105, 115, 125, 135, 205, 215, 225, 235});
  turned.rotate(small, static_cast<float>(M_PI), 0, 0);
  const int32 w = 4;
  EXPECT_EQ(turned.pixels()[0], 5);
  EXPECT_EQ(turned.pixels()[1], 35);
  EXPECT_EQ(turned.pixels()[3], 15);
  EXPECT_EQ(turned.pixels()[w], 205);
  EXPECT_EQ(turned.pixels()[2 * w], 105);

  // No pixel is left unset.
  eim_IntImage full = filled<eim_IntImage>(4, 3, std::vector<int>(12, 1024));
  eim_IntImage unset = filled<eim_IntImage>(4, 3, std::vector<int>(12, -7));
  unset.rotate(full, 0.7f, 0, 0);
  for (int value : pixelsOf(unset)) {
    EXPECT_GE(value, 1023);
    EXPECT_LE(value, 1024);
  }

  // An image turns itself; an empty one returns at once.
  eim_ShortImage self = filled<eim_ShortImage>(2, 1, {1, 2});
  self.rotate(self, 0.0f, ets_Int2DVec(0, 0));
  EXPECT_THAT(pixelsOf(self), ElementsAre(1, 2));
  eim_ShortImage empty;
  empty.rotate(eim_ShortImage(), 1.0f, 0, 0);
  EXPECT_EQ(empty.size(), 0);

  EXPECT_EQ(ebs_errorOf([&] { turned.rotate(self, 0.0f, 0, 0); }),
            "ert_Error rotate: only eim_IntImage allowed as first argument");
  EXPECT_EQ(ebs_errorOf([&] { self.rotate(source, 0.0f, 0, 0); }),
            "ert_Error rotate: only eim_ShortImage allowed as first argument");
  // The centre may lie on the far edges but not beyond, also in a source
  // wider than high.
  turned.rotate(source, 0.0f, 4, 3);
  EXPECT_EQ(ebs_errorOf([&] { turned.rotate(source, 0.0f, 0, 4); }),
            "ert_NotImplementedError rotate: rotation center not within image : not implemented ");
}

TEST_F(IntegerGeometryTest, MirrorsSwapColumnsAndRows) {
  eim_IntImage image = filled<eim_IntImage>(3, 2, {1, 2, 3, 4, 5, 6});
  image.mirrorX();
  EXPECT_THAT(pixelsOf(image), ElementsAre(3, 2, 1, 6, 5, 4));
  image.mirrorY();
  EXPECT_THAT(pixelsOf(image), ElementsAre(6, 5, 4, 3, 2, 1));
}

}  // namespace integer_geometry_test
