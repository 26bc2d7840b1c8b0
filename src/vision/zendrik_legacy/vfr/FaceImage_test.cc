// The face-image helpers and the similarity enumerations.
#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"

namespace {

// The suite's fixture, in which vfr_init runs once before the first test.
class FaceImageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// A black image adds nothing to the start values, so its stamp is width << 16 | height. An empty
// image sums to 0 and is stamped 1.
TEST_F(FaceImageTest, ImageStampSumsTwoInterleavedGrids) {
  eim_ByteImage black;
  black.size(640, 480);
  EXPECT_EQ(vfr_imageStamp(black, 32000), (640 << 16) | 480);
  eim_ByteImage empty;
  EXPECT_EQ(vfr_imageStamp(empty, 32000), 1);
  // 4 x 4, pixel x + 10 y, 4 samples: steps 2; A = 4 + p(0,0) + p(2,0),
  // B = 4 + p(1,2) + p(3,2).
  eim_ByteImage small;
  small.size(4, 4);
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) small.pixels()[x + 4 * y] = static_cast<uint8>(x + 10 * y);
  }
  // s = sqrt(4) = 2 gives steps of 4 / 2 = 2. The sums are A = 4 + 0 + 2 = 6 and B = 4 + 21 + 23 =
  // 48.
  EXPECT_EQ(vfr_imageStamp(small, 4), (6 << 16) | 48);
  EXPECT_EQ(ebs_errorOf([&] { vfr_imageStamp(small, 0); }),
            "ert_Error int32 vfr_imageStamp( const eim_ByteImage& imageA, int32 samplesA ):\n"
            "sample count 0 is below 1");
}

// Each node is given as id, then x, y and z, as the 3-4-5 case bears out.
TEST_F(FaceImageTest, EyeDistanceNeedsBothEyes) {
  // There is no node with id 1, so the result is -1.
  EXPECT_EQ(vfr_eyeDistance(egp_testGraph({{0, 1, 1, 0}, {2, 5, 5, 0}})), -1.0f);
  // Both nodes share x and y and differ only in z, so the distance is 0: only x and y count.
  EXPECT_EQ(vfr_eyeDistance(egp_testGraph({{1, 7, 2, 0}, {0, 7, 2, 9}})), 0.0f);
  // Node order does not matter and id 5 is ignored: (3, 4) to (0, 0) is 5.
  EXPECT_EQ(vfr_eyeDistance(egp_testGraph({{5, 0, 0, 0}, {1, 3, 4, 0}, {0, 0, 0, 0}})), 5.0f);
}

TEST_F(FaceImageTest, NormalizeGivesZeroMeanUnitVariance) {
  eim_FloatImage flat;
  flat.size(3, 2);
  for (int32 i = 0; i < 6; ++i) flat.pixels()[i] = 7.0f;
  // A flat image has variance 0, so the factor is 0 and every pixel becomes 0.
  EXPECT_EQ(vfr_normalize(flat), 0.0f);
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(flat.pixels()[i], 0.0f);
  eim_FloatImage pair;
  pair.size(2, 1);
  pair.pixels()[0] = 1.0f;
  pair.pixels()[1] = 5.0f;  // mean 3, variance 4
  // The sum of squares over n is (1 + 25) / 2 = 13, and minus 9 that is 4, so the factor is 1 / 2.
  // The pixels become (1 - 3) / 2 and (5 - 3) / 2.
  EXPECT_EQ(vfr_normalize(pair), 0.5f);
  EXPECT_EQ(pair.pixels()[0], -1.0f);
  EXPECT_EQ(pair.pixels()[1], 1.0f);
  eim_FloatImage empty;
  // An empty image returns 0 before any division.
  EXPECT_EQ(vfr_normalize(empty), 0.0f);
}

TEST_F(FaceImageTest, RadialToneDownFadesTowardsTheMean) {
  // 16 x 16: half width 8, radius 8 - 2 = 6, slope 8 / 8 = 1.
  eim_FloatImage image;
  image.size(16, 16);
  // A single pixel of 256 at the centre (8, 8) among 256 pixels makes the mean 1.
  for (int32 i = 0; i < 256; ++i) image.pixels()[i] = (i == 8 + 8 * 16) ? 256.0f : 0.0f;
  vfr_radialToneDown(image);
  const double mean = 1.0;
  const double centreWeight = 1.0 / (1.0 + std::exp(-6.0));
  EXPECT_NEAR(image.pixels()[8 + 8 * 16], centreWeight * 256 + (1 - centreWeight) * mean, 1e-3);
  // Corner (0, 0): r = sqrt(128).
  const double cornerWeight = 1.0 / (1.0 + std::exp(std::sqrt(128.0) - 6.0));
  // The corner weight is about 0.005, so the zero corner ends up almost at the mean.
  EXPECT_NEAR(image.pixels()[0], (1 - cornerWeight) * mean, 1e-6);
  EXPECT_NEAR(image.pixels()[0], mean, 0.01);
  eim_FloatImage narrow;
  narrow.size(1, 5);
  // A width of 1 is rejected, because half of it is 0.
  EXPECT_EQ(ebs_errorOf([&] { vfr_radialToneDown(narrow); }),
            "ert_Error void vfr_radialToneDown( eim_FloatImage& imageA ):\nimage width 1 is below 2");
  eim_FloatImage empty;
  // An empty image returns without an error.
  vfr_radialToneDown(empty);
}

TEST_F(FaceImageTest, FullRotateKeepsTheWholeImage) {
  eim_ByteImage src;
  src.size(100, 50);
  for (int32 i = 0; i < src.size(); ++i) src.pixels()[i] = static_cast<uint8>(i % 251);
  eim_ByteImage dst;
  // Angle 0 yields the identity and an image of the same size, pixel for pixel.
  ets_Float2DAlt same = vfr_fullRotate(src, dst, 0.0f);
  EXPECT_EQ(dst.width(), 100);
  EXPECT_EQ(dst.height(), 50);
  EXPECT_EQ(same.matE, ets_Float2DMat(1, 0, 0, 1));
  EXPECT_EQ(same.vecE.xE, 0.0f);
  EXPECT_EQ(same.vecE.yE, 0.0f);
  EXPECT_EQ(dst.pixels()[17 + 100 * 30], src.pixels()[17 + 100 * 30]);
  // Sizes beyond 16 bits stay.
  eim_ByteImage wide;
  // A width of 40000 checks that the destination size is not cut to 16 bits.
  wide.size(40000, 1);
  vfr_fullRotate(wide, dst, 0.0f);
  EXPECT_EQ(dst.width(), 40000);
  EXPECT_EQ(dst.height(), 1);
  // A quarter turn swaps the sides, so 100 x 50 becomes 50 x 100.
  ets_Float2DAlt quarter = vfr_fullRotate(src, dst, static_cast<float>(M_PI / 2));
  EXPECT_EQ(dst.width(), 50);
  EXPECT_EQ(dst.height(), 100);
  // The source's corners land on the destination's.
  for (const ets_Float2DVec& corner :
       {ets_Float2DVec(0, 0), ets_Float2DVec(100, 0), ets_Float2DVec(0, 50)}) {
    const ets_Float2DVec p = quarter * corner;
    EXPECT_TRUE(std::fabs(p.xE) < 1e-3 || std::fabs(p.xE - 50) < 1e-3) << p.xE;
    EXPECT_TRUE(std::fabs(p.yE) < 1e-3 || std::fabs(p.yE - 100) < 1e-3) << p.yE;
  }
}

TEST_F(FaceImageTest, EnumerationsParseTheirExactNames) {
  // A name parses only when it matches exactly: case, the vfr_ prefix and trailing spaces all
  // count.
  EXPECT_EQ(vfr_groupSimType("vfr_GS_MED"), vfr_GS_MED);
  EXPECT_EQ(vfr_simType("vfr_SUB_MAX_2"), 6);
  EXPECT_EQ(vfr_simType("vfr_SUB_4_MAX_2"), 8);
  EXPECT_EQ(vfr_simNorm("vfr_SIM_NORM_RMS"), 2);
  EXPECT_EQ(vfr_cmplVecDataType("vfr_PHS_ONLY"), 1);
  const std::string parse =
      "ert_Error vfr_GroupSimType vfr_groupSimType( const char* nameA ): could not parse ";
  EXPECT_EQ(ebs_errorOf([] { vfr_groupSimType("vfr_gs_med"); }), parse + "'vfr_gs_med'");
  EXPECT_EQ(ebs_errorOf([] { vfr_groupSimType("GS_MED"); }), parse + "'GS_MED'");
  EXPECT_EQ(ebs_errorOf([] { vfr_groupSimType(""); }), parse + "''");
  EXPECT_EQ(ebs_errorOf([] { vfr_simType("vfr_SUB_MAX_2 "); }),
            "ert_Error vfr_SimType vfr_simType( const char* nameA ): could not parse "
            "'vfr_SUB_MAX_2 '");
  EXPECT_STREQ(vfr_name(vfr_0_1_SIM), "vfr_0_1_SIM");
  EXPECT_STREQ(vfr_name(vfr_SIM_NORM_MAX), "vfr_SIM_NORM_MAX");
  // Values outside the enumeration raise an error naming the value. -1 cast to the group type
  // prints as 4294967295, its unsigned 32-bit form.
  EXPECT_EQ(ebs_errorOf([] { vfr_name(static_cast<vfr_SimNorm>(3)); }),
            "ert_Error const char* vfr_name( vfr_SimNorm simNormA ): unhandled type value '3'");
  EXPECT_EQ(ebs_errorOf([] { vfr_name(static_cast<vfr_GroupSimType>(-1)); }),
            "ert_Error const char* vfr_name( vfr_GroupSimType typeA ): unhandled type value "
            "'4294967295'");
  EXPECT_EQ(ebs_errorOf([] { vfr_name(static_cast<vfr_CmplVecDataType>(4)); }),
            "ert_Error const char* vfr_name( vfr_CmplVecDataType cmplVecDataTypeA ): unhandled "
            "type value '4'");
}

TEST_F(FaceImageTest, EnumerationsStreamByNameOrRawBytes) {
  esm_OutMemStream text(esm_IO_ASCII);
  text << vfr_ABS_PHS_INTERL;
  // ASCII streams write the enumerator's name, while binary streams write its value as four raw
  // bytes.
  EXPECT_EQ(ebs_bytesOf(text), "vfr_ABS_PHS_INTERL");
  esm_OutMemStream binary(esm_IO_BINARY);
  binary << vfr_ABS_PHS_INTERL;
  EXPECT_EQ(ebs_bytesOf(binary), std::string("\x03\x00\x00\x00", 4));

  const std::string words = "  vfr_ABS_PHS_INTERL\nvfr_GS_RMC bogus";
  esm_InMemStream in(words.data(), static_cast<int64>(words.size()), esm_IO_ASCII);
  vfr_CmplVecDataType type = vfr_ABS_ONLY;
  vfr_GroupSimType group = vfr_GS_AVG;
  in >> type >> group;
  // ASCII reading skipped the leading spaces and the newline between the words.
  EXPECT_EQ(type, vfr_ABS_PHS_INTERL);
  EXPECT_EQ(group, vfr_GS_RMC);
  // A word that is not a name raises an error and leaves group as it was.
  EXPECT_NE(ebs_errorOf([&] { in >> group; }).find("could not parse 'bogus'"), std::string::npos);
  EXPECT_EQ(group, vfr_GS_RMC);

  // Binary values are kept unchecked, also out of range.
  const std::string seven = ebs_rawBytes<int32>(7) + ebs_rawBytes<int32>(9);
  esm_InMemStream raw(seven.data(), static_cast<int64>(seven.size()), esm_IO_BINARY);
  vfr_SimNorm norm = vfr_SIM_NORM_MAX;
  raw >> norm;
  EXPECT_EQ(norm, 7);
  // vfr_read reads binary input the same way as operator>>.
  vfr_read(raw, type);
  EXPECT_EQ(type, 9);

  esm_OutMemStream number(esm_IO_ASCII);
  vfr_write(number, vfr_SIM_NORM_RMS);
  // vfr_write and vfr_read carry the number in ASCII, whereas operator<< writes the name.
  EXPECT_EQ(ebs_bytesOf(number), "2");
  esm_InMemStream numberIn("1", 1, esm_IO_ASCII);
  vfr_read(numberIn, norm);
  EXPECT_EQ(norm, vfr_SIM_NORM_AVG);
}

}  // namespace
