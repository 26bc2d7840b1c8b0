// The background tone-down: its record, its parameters and its polygon,
// frame and rectangle forms on gray and float images.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"

namespace tone_down_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ToneDownTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// A gray image of widthA x heightA pixels of valueA.
eim_ByteImage flat(int32 widthA, int32 heightA, uint8 valueA) {
  eim_ByteImage image(widthA, heightA, false);
  image.init(valueA);
  return image;
}

int at(const eim_ByteImage& imageA, int32 xA, int32 yA) {
  return imageA.pixels()[yA * imageA.width() + xA];
}

float at(const eim_FloatImage& imageA, int32 xA, int32 yA) {
  return imageA.pixels()[yA * imageA.width() + xA];
}

ets_IntPolygon polygon(std::vector<ets_Int2DVec> verticesA) {
  ets_IntPolygon result;
  result.size(static_cast<int32>(verticesA.size()), false);
  for (int32 i = 0; i < result.size(); ++i) result[i] = verticesA[i];
  return result;
}

const char kDefaultText[] =
    "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel = 0.8\npixel average type = "
    "PixelAvgBackground\n";

TEST_F(ToneDownTest, RecordsHoldTheFactorAndTheAverageType) {
  const eim_ToneDownBckSpp defaults;
  EXPECT_EQ(ebs_recordOf(defaults, esm_IO_ASCII), kDefaultText);
  EXPECT_EQ(ebs_recordOf(defaults, esm_IO_BINARY),
            ebs_binaryHeader(0x4019) + ebs_rawBytes(0.8) + ebs_rawBytes(int32{0}));
  ebs_expectRoundTrip(defaults);

  // A record typed by hand.
  eim_ToneDownBckSpp nodes;
  ebs_readRecord(nodes,
                 "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel =    0.5\n"
                 "pixel average type = PixelAvgNodes\n",
                 esm_IO_ASCII);
  EXPECT_EQ(ebs_recordOf(nodes, esm_IO_BINARY),
            ebs_binaryHeader(0x4019) + ebs_rawBytes(0.5) + ebs_rawBytes(int32{1}));
  ebs_expectRoundTrip(nodes);
  ebs_ObjectPtr made;
  made.adopt(eim_create(0x4019));
  *made = nodes;
  EXPECT_EQ(ebs_recordOf(*made, esm_IO_ASCII), ebs_recordOf(nodes, esm_IO_ASCII));

  // Factors outside (0, 1), unknown average types and newer versions are
  // refused and change nothing.
  ebs_expectEditsRefused(defaults, {{"= 0.8", "= 1", "is outside (0, 1)"},
                                    {"= 0.8", "= 0", "is outside (0, 1)"},
                                    {"= 0.8", "= -2", "is outside (0, 1)"},
                                    {"PixelAvgBackground", "pixelavgbackground", "could not parse"},
                                    {"1.00", "1.01", "version"}});
  const std::string binary = ebs_binaryHeader(0x4019) + ebs_rawBytes(0.8);
  for (const std::string& bad :
       {binary + ebs_rawBytes(int32{2}), binary,
        ebs_binaryHeader(0x4019) + ebs_rawBytes(1.5) + ebs_rawBytes(int32{0})}) {
    EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(nodes, bad, esm_IO_BINARY); }), "no error");
  }
  EXPECT_EQ(ebs_recordOf(nodes, esm_IO_BINARY),
            ebs_binaryHeader(0x4019) + ebs_rawBytes(0.5) + ebs_rawBytes(int32{1}));

  // The record of another class is an old format: nothing is read.
  {
    ebs_WarningLog warnings;
    const std::string other = ebs_recordOf(eim_ByteImage(), esm_IO_ASCII);
    EXPECT_EQ(ebs_readRecord(nodes, other, esm_IO_ASCII), 0);
    EXPECT_THAT(ebs_WarningLog::lines(),
                ElementsAre("esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA ): old "
                            "format detected"));
  }
  EXPECT_EQ(ebs_recordOf(nodes, esm_IO_BINARY),
            ebs_binaryHeader(0x4019) + ebs_rawBytes(0.5) + ebs_rawBytes(int32{1}));
}

TEST_F(ToneDownTest, ParametersAndTypeNames) {
  eim_ToneDownBckSpp suppressor;
  EXPECT_EQ(suppressor.backgrSupprType(), eim_TONE_DOWN_BCK_SPP);
  EXPECT_STREQ(ebs_string(suppressor.backgrSupprType()).cStr(), "ToneDownBckSpp");
  eim_BackgrSupprType type = eim_TONE_DOWN_BCK_SPP;
  // Names are matched with their letter case.
  EXPECT_EQ(ebs_errorOf([&] { ebs_String("toneDownBckSpp") >> type; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& stringA, "
            "eim_BackgrSupprType& backgrSupprTypeA ): could not parse 'toneDownBckSpp'");

  suppressor.toneDecFactor(0.5);
  for (double bad : {0.0, 1.0, 1.5}) {
    EXPECT_THAT(ebs_errorOf([&] { suppressor.toneDecFactor(bad); }),
                HasSubstr("void eim_ToneDownBckSpp::toneDecFactor( double factorA ): factor"));
  }
  EXPECT_THAT(ebs_recordOf(suppressor, esm_IO_ASCII), HasSubstr("= 0.5\n"));
  EXPECT_EQ(ebs_errorOf([&] { suppressor.toneDecFactor(); }),
            "ert_NotImplementedError double eim_BackgrSuppr::toneDecFactor(): not implemented");
  eim_ToneDownBckSpp copy(suppressor);
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_ASCII), ebs_recordOf(suppressor, esm_IO_ASCII));
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(copy) = eim_ByteImage(); }),
            "ert_Error ebs_Object& eim_ToneDownBckSpp::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'eim_ByteImage&' into 'eim_ToneDownBckSpp&'");
}

TEST_F(ToneDownTest, RectangleBandsFallGeometricallyOutsideTheKeptRectangle) {
  // 40 x 40 of 100; rectangle (0, 0, 40, 40) with width 10 keeps
  // (10, 10) .. (30, 30). The average is sampled on the ring 7 pixels in
  // (10.32 / sqrt 2 truncated), which is 0 here.
  eim_ByteImage gray = flat(40, 40, 100);
  eim_FloatImage floats;
  for (int32 i = 7; i <= 33; ++i) {
    for (int32 p : {i * 40 + 7, i * 40 + 33, 7 * 40 + i, 33 * 40 + i}) gray.pixels()[p] = 0;
  }
  floats = gray;
  const eim_ToneDownBckSpp suppressor;
  eim_ByteImage out;
  suppressor.suppress(gray, ets_IntRect(0, 0, 40, 40), 10, out);
  suppressor.suppress(floats, ets_IntRect(0, 0, 40, 40), 10);
  // The border of the kept rectangle 0.8, the next row out 0.64, then 0.512.
  EXPECT_EQ(at(out, 20, 10), 80);
  EXPECT_EQ(at(out, 20, 9), 64);
  EXPECT_EQ(at(out, 20, 8), 51);
  EXPECT_EQ(at(out, 20, 7), 0);
  EXPECT_EQ(at(out, 9, 9), 64);
  EXPECT_EQ(at(out, 31, 20), 64);
  EXPECT_EQ(at(out, 20, 31), 64);
  EXPECT_EQ(at(out, 20, 20), 100);
  EXPECT_EQ(at(out, 29, 29), 100);
  EXPECT_EQ(at(floats, 20, 9), 64.0f);
  EXPECT_EQ(at(floats, 20, 8), 51.2f);
  // Ten pixels out: the weight 0.8 multiplied by 0.8 ten times.
  EXPECT_EQ(at(floats, 0, 20), static_cast<float>(100.0 * (0.8 * 0.8 * 0.8 * 0.8 * 0.8 * 0.8 * 0.8 *
                                                           0.8 * 0.8 * 0.8 * 0.8)));
  // The source stays as it was.
  EXPECT_EQ(at(gray, 20, 9), 100);

  // A ring outside the image: the image border is sampled instead, its
  // rows and columns (corners twice):
  // A = (4 x 50 + 4 x 200 + 2 x (50 + 3 x 200)) / 16 = 143.75. The kept
  // rectangle is the image, its border weighted 0.8.
  eim_ByteImage border = flat(4, 4, 200);
  for (int32 i = 0; i < 4; ++i) border.pixels()[i] = 50;
  suppressor.suppress(border, ets_IntRect(-40, -40, 44, 44), 40);
  EXPECT_EQ(at(border, 1, 0), 68);
  EXPECT_EQ(at(border, 0, 1), 188);
  EXPECT_EQ(at(border, 1, 1), 200);

  eim_RGBByteImage colour(2, 2, false);
  EXPECT_EQ(ebs_errorOf([&] { suppressor.suppress(colour, ets_IntRect(0, 0, 2, 2), 1); }),
            "ert_Error void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image& "
            "imageA, const ets_IntRect& rectA, int32 distanceA ) const: unsupported image type "
            "\"RGBByteImage\"");
}

TEST_F(ToneDownTest, FramesBlendTowardTheRingAverage) {
  // 10 x 10, frame 3: weights 0.512, 0.64, 0.8 from the border inward;
  // the ring 3 pixels in is 0, so A = 0.
  eim_ByteImage image = flat(10, 10, 100);
  for (int32 p : {33, 34, 35, 63, 64, 65, 43, 46}) image.pixels()[p] = 0;
  const eim_ToneDownBckSpp suppressor;
  suppressor.suppress(image, 3);
  EXPECT_EQ(at(image, 5, 0), 51);
  EXPECT_EQ(at(image, 5, 1), 64);
  EXPECT_EQ(at(image, 5, 2), 80);
  EXPECT_EQ(at(image, 0, 5), 51);
  EXPECT_EQ(at(image, 9, 5), 51);
  EXPECT_EQ(at(image, 8, 5), 64);
  EXPECT_EQ(at(image, 5, 9), 51);
  EXPECT_EQ(at(image, 5, 5), 100);
  EXPECT_EQ(at(image, 4, 3), 0);

  // A 3 x 3 image has no ring pixel: the image mean (90) serves:
  // 100 x 0.8 + 0.2 x 90.
  eim_FloatImage small(3, 3, false);
  for (int32 i = 0; i < 9; ++i) small.pixels()[i] = i == 4 ? 10.0f : 100.0f;
  suppressor.suppress(small, 1);
  EXPECT_EQ(at(small, 0, 0), 98.0f);
  EXPECT_EQ(at(small, 1, 2), 98.0f);
  EXPECT_EQ(at(small, 1, 1), 10.0f);
  // No frame, no change; the destination still receives the source.
  eim_ByteImage copy;
  suppressor.suppress(flat(2, 2, 9), 0, copy);
  EXPECT_EQ(copy.width(), 2);
  EXPECT_EQ(at(copy, 1, 1), 9);
}

TEST_F(ToneDownTest, PolygonEdgesToneDownTheirOutside) {
  // A square (20, 20) .. (40, 40) in a 60 x 60 image of 0 whose background
  // is sampled 10.32 pixels out along each vertex's edge normal: at
  // (9, 40), (40, 50), (50, 20) and (20, 9), A = (40 + 80 + 120 + 160) / 4.
  eim_ByteImage image = flat(60, 60, 0);
  image.pixels()[40 * 60 + 9] = 40;
  image.pixels()[50 * 60 + 40] = 80;
  image.pixels()[20 * 60 + 50] = 120;
  image.pixels()[9 * 60 + 20] = 160;
  const std::vector<ets_Int2DVec> corners{ets_Int2DVec(20, 20), ets_Int2DVec(40, 20),
                                          ets_Int2DVec(40, 40), ets_Int2DVec(20, 40)};
  const eim_ToneDownBckSpp suppressor;
  eim_ByteImage out;
  suppressor.suppress(image, polygon(corners), out);
  // Five pixels below and right of the square: 100 (1 - 0.8^5) = 67.2.
  EXPECT_EQ(at(out, 30, 45), 67);
  EXPECT_EQ(at(out, 45, 30), 67);
  EXPECT_EQ(at(out, 30, 40), 0);
  EXPECT_EQ(at(out, 30, 30), 0);
  // The vertices in the other order give the same image.
  eim_ByteImage reversed;
  suppressor.suppress(image, polygon(std::vector<ets_Int2DVec>(corners.rbegin(), corners.rend())),
                      reversed);
  EXPECT_TRUE(reversed == out);
  // In place, through a new gray image.
  eim_ByteImage inPlace(image);
  suppressor.suppress(inPlace, polygon(corners));
  EXPECT_TRUE(inPlace == out);
  // An outline around the whole image, at the ends of the int32 range,
  // tones nothing down in either direction.
  const std::vector<ets_Int2DVec> around{ets_Int2DVec(-2147483647 - 1, -2147483647 - 1),
                                         ets_Int2DVec(2147483647, -2147483647 - 1),
                                         ets_Int2DVec(0, 2147483647)};
  eim_ByteImage unchanged;
  suppressor.suppress(image, polygon(around), unchanged);
  EXPECT_TRUE(unchanged == image);
  suppressor.suppress(image, polygon(std::vector<ets_Int2DVec>(around.rbegin(), around.rend())),
                      unchanged);
  EXPECT_TRUE(unchanged == image);

  // The average of the vertices themselves: (10 + 20 + 30 + 40) / 4.
  eim_ToneDownBckSpp nodes;
  ebs_readRecord(nodes,
                 "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel = 0.8\n"
                 "pixel average type = PixelAvgNodes\n",
                 esm_IO_ASCII);
  eim_ByteImage vertices = flat(60, 60, 0);
  int32 value = 10;
  for (const ets_Int2DVec& v : corners) {
    vertices.pixels()[v.yE * 60 + v.xE] = value;
    value += 10;
  }
  nodes.suppress(vertices, polygon(corners), out);
  EXPECT_EQ(at(out, 30, 45), 16);

  eim_FloatImage floats;
  EXPECT_EQ(ebs_errorOf([&] { suppressor.suppress(floats, polygon(corners)); }),
            "ert_Error eim_ToneDownBckSpp::suppress( eim_Image&, const ets_IntPolygon& ): image "
            "type \"FloatImage\" not supported");
  eim_RGBByteImage colour(2, 2, false);
  EXPECT_EQ(ebs_errorOf([&] { suppressor.suppress(image, polygon(corners), colour); }),
            "ert_Error eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image&, const "
            "ets_IntPolygon& ): image type \"RGBByteImage\" not supported");
}

TEST_F(ToneDownTest, WeightsAboveOneAreHeldToTheByteRange) {
  // Beside the reflex vertex of a concave outline the distances turn
  // negative and the weights exceed 1: far above 255 in a float image,
  // 255 in a gray one (not the low byte of the truncated value).
  const ets_IntPolygon notch = polygon(
      {ets_Int2DVec(20, 5), ets_Int2DVec(25, 30), ets_Int2DVec(40, 5), ets_Int2DVec(30, 55)});
  eim_ByteImage gray(60, 60, false);
  for (int32 y = 0; y < 60; ++y) {
    for (int32 x = 0; x < 60; ++x)
      gray.pixels()[y * 60 + x] = static_cast<uint8>(236 - 2 * (x + y));
  }
  eim_FloatImage floats;
  floats = gray;
  eim_FloatImage floatOut;
  eim_ByteImage out;
  const eim_ToneDownBckSpp suppressor;
  suppressor.suppress(floats, notch, floatOut);
  suppressor.suppress(gray, notch, out);
  for (int32 x = 1; x < 6; ++x) {
    EXPECT_GT(at(floatOut, x, 0), 1000.0f) << x;
    EXPECT_EQ(at(out, x, 0), 255) << x;
  }
}

}  // namespace tone_down_test
