// The Gabor, log-loss and rectangle gender features, scored with a boosted
// feature of a test library whose activity is fixed.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"
#include "vision/zendrik_legacy/vgc/TestGenderFeatures.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

namespace gender_features_test {
namespace {

using ::testing::HasSubstr;

// tanh(1): the score of an activity of 200.
constexpr double kTanhOne = 0.76159415595576489;

ebs_ObjectArr featureArr(const ebs_Object& featureA) {
  ebs_ObjectArr arr;
  arr.add() = featureA;
  return arr;
}

const ecm_FixedFeature& scoringFeature(const ebs_ObjectArr& arrA) {
  return dynamic_cast<const ecm_FixedFeature&>(*arrA[0].ptr());
}

// A picture whose gray value tells the position: (x + 2 y) mod 256.
eim_ByteImage rampImage(int32 widthA, int32 heightA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x)
      image.pixels()[y * widthA + x] = static_cast<uint8>(x + 2 * y);
  }
  return image;
}

// Three nodes spanning the 28 x 28 window of the rectangle feature.
egp_SpatialGraph windowGraph() {
  return egp_testGraph({{0, 0, 0, 0}, {1, 28, 0, 0}, {2, 0, 28, 0}});
}

// The window graph scaled by sA, turned by a quarter turn when asked, and
// moved by (xA, yA).
egp_SpatialGraph faceGraph(float sA, float xA, float yA, bool quarterTurnA = false) {
  egp_SpatialGraph graph = windowGraph();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    egp_SpatialNode& node = *graph.node(i);
    ets_Float3DVec p = node.position();
    if (quarterTurnA) p = ets_Float3DVec(-p.yE, p.xE, 0);
    node.position(ets_Float3DVec(sA * p.xE + xA, sA * p.yE + yA, 0));
  }
  return graph;
}

vgc_RectGenderFeature rectFeature(float activityA) {
  vgc_RectGenderFeature feature;
  feature.featureArrE = featureArr(ecm_FixedFeature(activityA, 28, 28));
  feature.refGraphE = windowGraph();
  return feature;
}

vgc_GaborGenderFeature gaborFeature(float activityA) {
  vgc_GaborGenderFeature feature;
  feature.featureArrE = featureArr(ecm_FixedFeature(activityA, 32, 32));
  feature.refGraphE = egp_testGraph({{0, 8, 12, 0}, {1, 24, 12, 0}, {2, 16, 26, 0}});
  return feature;
}

// The message of reading the object's record into a new object of its
// class.
std::string readError(const ebs_Object& objectA) {
  ebs_ObjectPtr target;
  target.adopt(objectA.pid().create());
  return ebs_errorOf(
      [&] { ebs_readRecord(*target, ebs_recordOf(objectA, esm_IO_ASCII), esm_IO_ASCII); });
}

// Records of real classes only, so that they serve as fuzzer seeds.
vpf_PixelFeature pixelFeature(int32 widthA, int32 heightA) {
  vpf_PixelFeature feature;
  feature.init(widthA, heightA);
  feature.set(0, 10.0f, 1.5f);
  return feature;
}

vgc_LogLossGaborFeature logLossFeature();

class GenderFeaturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vgc_init();
    ecm_init();
  }
};

TEST_F(GenderFeaturesTest, GaborGridAndPatchLayout) {
  vgc_GaborGenderFeature feature = gaborFeature(0);
  feature.init();
  const ege_Cluster2D& grid = feature.grid();
  ASSERT_EQ(grid.size(), 16);
  for (int32 q = 0; q < 4; ++q) {
    for (int32 p = 0; p < 4; ++p) {
      EXPECT_EQ(grid[p + 4 * q].xE, 16 + 32 * p);
      EXPECT_EQ(grid[p + 4 * q].yE, 16 + 32 * q);
    }
  }

  // Jet j holds magnitude 0.01 (j + 1) on every kernel, but kernel 8 x 3 + 2
  // (level 2, orientation 3) of jet 5 holds 1.2 and of jet 6 0.5.
  egc_GaborParam param;
  param.create(8, 8, 1.4, 0.8333, 4.63, 6.0);
  egc_APhHomCueArr jets;
  jets.init(16, param);
  for (int32 j = 0; j < 16; ++j) {
    egc_APhCue jet;
    jet.gaborParam(param);
    jet.size(64);
    for (int32 k = 0; k < 64; ++k) jet[k] = ebs_AbsPhase(0.01f * (j + 1), ebs_Phase());
    if (j == 5) jet[26].absE = 1.2f;
    if (j == 6) jet[26].absE = 0.5f;
    jets.cue(j, jet);
  }
  feature.fillPatch(jets);
  const std::vector<uint8>& patch = feature.patch();
  ASSERT_EQ(patch.size(), 32u * 32u);
  // The tile of level 2 and orientation 3 starts at column 8, row 12; jet 5
  // is its element (1, 1), jet 6 its element (2, 1).
  EXPECT_EQ(patch[13 * 32 + 9], 255);
  EXPECT_EQ(patch[13 * 32 + 10], 127);
  // Elsewhere trunc(255 x 0.01 (j + 1)) of jet u + 4 v.
  EXPECT_EQ(patch[0], 2);              // jet 0
  EXPECT_EQ(patch[3 * 32 + 31], 40);   // jet 15: 255 x 0.16
  EXPECT_EQ(patch[13 * 32 + 1], 15);   // level 0, jet 5: 255 x 0.06
  EXPECT_EQ(patch[31 * 32 + 28], 33);  // level 7, orientation 7, jet 12: 255 x 0.13
}

TEST_F(GenderFeaturesTest, GaborScoreOfTheActivity) {
  const eim_ByteImage image = rampImage(128, 128);
  const egp_SpatialGraph face = egp_testGraph({{0, 40, 50, 0}, {1, 72, 50, 0}, {2, 56, 78, 0}});
  for (float activity : {200.0f, 0.0f, -200.0f, 1e5f}) {
    vgc_GaborGenderFeature feature = gaborFeature(activity);
    const float expected = activity == 1e5f ? 1.0f : static_cast<float>(activity / 200 * kTanhOne);
    EXPECT_FLOAT_EQ(feature.calculateGenderScore(image, face), expected) << activity;
    EXPECT_EQ(scoringFeature(feature.featureArrE).strideE, 32);
  }
  // Faces that pin no alignment down still give a score.
  const egp_SpatialGraph point = egp_testGraph({{0, 40, 50, 0}, {1, 40, 50, 0}, {2, 40, 50, 0}});
  for (const egp_SpatialGraph& degenerate : {point, egp_SpatialGraph()}) {
    EXPECT_EQ(gaborFeature(200).calculateGenderScore(image, degenerate),
              static_cast<float>(kTanhOne));
    const float logLoss = logLossFeature().calculateGenderScore(image, degenerate);
    EXPECT_TRUE(std::isfinite(logLoss));
  }
  EXPECT_EQ(rectFeature(200).calculateGenderScore(image, point), 0.0f);
}

TEST_F(GenderFeaturesTest, GaborRecords) {
  vgc_GaborGenderFeature feature;
  feature.featureArrE = featureArr(pixelFeature(2, 2));
  feature.refGraphE = egp_testGraph({{0, 8, 12, 0}, {1, 24, 12, 0}});
  ebs_expectRoundTrip(feature);
  EXPECT_THAT(ebs_recordOf(feature, esm_IO_ASCII),
              HasSubstr("vgc_GaborGenderFeature 1.01\nfeature arr = ebs_ObjectArr"));
  EXPECT_THAT(ebs_recordOf(feature, esm_IO_ASCII),
              HasSubstr("patch width = 32\npatch height = 32\nref graph = "));
  EXPECT_THAT(ebs_recordOf(feature, esm_IO_ASCII), HasSubstr("levels = 8\norientations = 8\n"));

  // The first element must be a boosted feature whose patch fits, and the
  // tiles must fit into the patch.
  vgc_GaborGenderFeature wrong = feature;
  wrong.featureArrE = featureArr(ebs_FloatObj(1));
  EXPECT_THAT(readError(wrong),
              HasSubstr("esm_InStream& vgc_GaborGenderFeature::read( esm_InStream& inA ):\nthe "
                        "first element of 'feature arr' is a 'ebs_FloatObj', not a vpf_Feature"));
  wrong.featureArrE = ebs_ObjectArr();
  EXPECT_THAT(readError(wrong), HasSubstr("'feature arr' is empty"));
  wrong.featureArrE = featureArr(pixelFeature(33, 2));
  EXPECT_THAT(readError(wrong),
              HasSubstr("the feature's patch of 33 x 2 does not fit into the patch of 32 x 32"));
  ebs_expectEditsRefused(
      feature, {{"orientations = 8", "orientations = 4",
                 "tiles of 8 x 8 from a grid of 4 x 4 for 8 levels and 4 orientations do not fit"},
                {"patch height = 32", "patch height = 16", "do not fit into the patch of 32 x 16"},
                {"levels = 8", "levels = 0", "0 levels and 8 orientations"},
                {"levels = 8", "levels = 40", "tiles of 4 x 4 from a grid of 0 x 0"}});

  vgc_GaborGenderFeature empty;
  EXPECT_THAT(ebs_errorOf([&] { empty.calculateGenderScore(rampImage(8, 8), egp_SpatialGraph()); }),
              HasSubstr("void vgc_GaborGenderFeature::init() const:\n'feature arr' is empty"));
}

vgc_LogLossGaborFeature logLossFeature() {
  vgc_LogLossGaborFeature feature;
  feature.gaborLocationsE.add(ets_Float2DVec(40, 40));
  feature.gaborLocationsE.add(ets_Float2DVec(80, 60));
  feature.featureDimensionE = 128;
  feature.featureIndicesE.size(3, false);
  feature.featureIndicesE[0] = ets_Int2DVec(0, -1);
  feature.featureIndicesE[1] = ets_Int2DVec(1, 2);
  feature.featureIndicesE[2] = ets_Int2DVec(127, 64);
  feature.featureWeightsE.size(3, false);
  feature.featureWeightsE[0] = 2;
  feature.featureWeightsE[1] = 3;
  feature.featureWeightsE[2] = -1;
  feature.refGraphE = egp_testGraph({{0, 40, 50, 0}, {1, 88, 50, 0}});
  return feature;
}

TEST_F(GenderFeaturesTest, LogLossSums) {
  vgc_LogLossGaborFeature feature = logLossFeature();
  ebs_FloatArr magnitudes;
  magnitudes.size(128, false);
  magnitudes.init(0);
  magnitudes[0] = 0.5f;
  magnitudes[1] = 2;
  magnitudes[2] = 4;
  magnitudes[127] = 1;
  magnitudes[64] = 3;
  // (2 x 0.5 + 3 x 2 x 4 - 1 x 1 x 3) x 0.1
  EXPECT_FLOAT_EQ(feature.weightedSum(magnitudes), 2.2f);

  // On a face: the magnitudes of the two jets at the sample points.
  const float score = feature.calculateGenderScore(rampImage(128, 128),
                                                   egp_testGraph({{0, 30, 40, 0}, {1, 78, 40, 0}}));
  EXPECT_TRUE(std::isfinite(score));
}

TEST_F(GenderFeaturesTest, LogLossRecords) {
  vgc_LogLossGaborFeature feature = logLossFeature();
  ebs_expectRoundTrip(feature);
  EXPECT_THAT(ebs_recordOf(feature, esm_IO_ASCII),
              HasSubstr("vgc_LogLossGaborFeature 1.00\nfeature dimension = 128\nfeature indices = "
                        "ets_Int2DVecArr size = 3 ( ( 0, -1 ), ( 1, 2 ), ( 127, 64 ) )\nfeature "
                        "weights = ebs_FloatArr size = 3 ( 2, 3, -1 )\ngabor locations = "));
  EXPECT_THAT(ebs_recordOf(feature, esm_IO_ASCII),
              HasSubstr("levels = 8\norientations = 8\nmaximum = 1.4\nfactor = 0.8333\nsigma = "
                        "4.63\nprecision = 6\nwork size = 128\nscore adjust factor = 0.1\n"));
  ebs_expectEditsRefused(
      feature,
      {{"feature dimension = 128", "feature dimension = 127",
        "void vgc_LogLossGaborFeature::init():\nvgc_LogLossGaborFeature:: parameters dimension "
        "do not match\n"},
       {"size = 3 ( 2, 3, -1 )", "size = 2 ( 2, 3 )",
        ":\nvgc_LogLossGaborFeature:: 3 feature indices but 2 feature weights\n"},
       {"( 127, 64 )", "( 128, 64 )",
        ":\nvgc_LogLossGaborFeature:: feature index 2 (128, 64) lies outside the 128 "
        "dimensions\n"},
       {"( 0, -1 )", "( 0, -2 )",
        ":\nvgc_LogLossGaborFeature:: feature index 0 (0, -2) lies outside the 128 "
        "dimensions\n"},
       {"work size = 128", "work size = 0", "work size 0 out of range [1, 4096]"},
       {"levels = 8", "levels = 65", "65 levels or 8 directions outside [0, 64]"}});
}

TEST_F(GenderFeaturesTest, RectWindowFollowsTheFace) {
  const eim_ByteImage image = rampImage(160, 120);
  vgc_RectGenderFeature feature = rectFeature(200);
  const ecm_FixedFeature& scoring = scoringFeature(feature.featureArrE);
  // At scale 1 the window's corner is the face's corner.
  EXPECT_FLOAT_EQ(feature.calculateGenderScore(image, faceGraph(1, 40, 30)), kTanhOne);
  EXPECT_EQ(scoring.firstPixelE, 100);
  // A quarter-turned face: the window is the upright box around it.
  EXPECT_FLOAT_EQ(feature.calculateGenderScore(image, faceGraph(1, 70, 30, true)), kTanhOne);
  EXPECT_EQ(scoring.firstPixelE, 42 + 60);

  // A face smaller than the reference, larger than the image or outside it
  // scores 0 without running the feature.
  const int32 runs = scoring.runsE;
  EXPECT_EQ(feature.calculateGenderScore(image, faceGraph(0.5f, 40, 30)), 0.0f);
  EXPECT_EQ(feature.calculateGenderScore(image, faceGraph(5, 0, 0)), 0.0f);
  EXPECT_EQ(feature.calculateGenderScore(image, faceGraph(1, 500, 30)), 0.0f);
  EXPECT_EQ(feature.calculateGenderScore(image, faceGraph(1, 1e9f, 30)), 0.0f);
  EXPECT_EQ(scoring.runsE, runs);

  vgc_RectGenderFeature negative = rectFeature(-200);
  EXPECT_FLOAT_EQ(negative.calculateGenderScore(image, faceGraph(1, 40, 30)), -kTanhOne);
}

TEST_F(GenderFeaturesTest, RectSubImage) {
  vgc_RectGenderFeature feature = rectFeature(200);
  feature.useSubimageE = true;
  EXPECT_FLOAT_EQ(feature.calculateGenderScore(rampImage(160, 120), faceGraph(2, 40, 30)),
                  kTanhOne);
  EXPECT_EQ(feature.subImage().width(), 64);
  EXPECT_EQ(feature.subImage().height(), 64);
  EXPECT_EQ(feature.subImageOrigin().xE, 36);
  EXPECT_EQ(feature.subImageOrigin().yE, 26);

  // Two columns left of a uniform picture: 128 of 4096 pixels are 0 and
  // equalise to 128 x 255 / 4096, the picture's pixels to 255.
  eim_ByteImage uniform;
  uniform.size(160, 120);
  uniform.init(200);
  feature.calculateGenderScore(uniform, faceGraph(2, 2, 30));
  EXPECT_EQ(feature.subImageOrigin().xE, -2);
  // A 1 x 1 window without borders: the scanner's work image of the 1 x 1
  // sub-image has no pixel, and the feature is not run.
  vgc_RectGenderFeature tiny = feature;
  tiny.patchWidthE = tiny.patchHeightE = 1;
  tiny.borderWidthE = tiny.borderHeightE = 0;
  tiny.featureArrE = featureArr(ecm_FixedFeature(200, 1, 1));
  EXPECT_EQ(tiny.calculateGenderScore(uniform, faceGraph(1, 50, 50)), 0.0f);
  EXPECT_EQ(scoringFeature(tiny.featureArrE).runsE, 0);
  const uint8* pixels = feature.subImage().pixels();
  for (int32 y = 0; y < 64; ++y) {
    for (int32 x = 0; x < 64; ++x) {
      ASSERT_EQ(pixels[y * 64 + x], x < 2 ? 7 : 255) << x << ", " << y;
    }
  }
}

TEST_F(GenderFeaturesTest, RectRecords) {
  vgc_RectGenderFeature feature;
  feature.featureArrE = featureArr(pixelFeature(2, 2));
  feature.refGraphE = windowGraph();
  feature.useSubimageE = true;
  ebs_expectRoundTrip(feature);
  const std::string record = ebs_recordOf(feature, esm_IO_ASCII);
  EXPECT_THAT(record, HasSubstr("vgc_RectGenderFeature 1.01\nfeature arr = ebs_ObjectArr"));
  EXPECT_THAT(record, HasSubstr("patch width = 28\npatch height = 28\nscale step = 1.18921\nborder "
                                "width = 2\nborder height = 2\nref graph = "));
  EXPECT_THAT(record, HasSubstr("use subimage = true\n"));

  // Data of version 1.00 has no flag and leaves it as it was.
  std::string old = record;
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("use subimage = true\n"));
  vgc_RectGenderFeature read;
  ebs_readText(read, old);
  EXPECT_FALSE(read.useSubimageE);
  EXPECT_EQ(read.patchWidthE, 28);
  ASSERT_EQ(read.refGraphE.numberOfNodes(), 3);

  vgc_RectGenderFeature wrong = feature;
  wrong.featureArrE = featureArr(ebs_FloatObj(1));
  EXPECT_THAT(readError(wrong), HasSubstr("not a vpf_Feature"));
  wrong.featureArrE = featureArr(pixelFeature(2, 29));
  EXPECT_THAT(readError(wrong),
              HasSubstr("patch of 2 x 29 does not fit into the patch of 28 x 28"));
  ebs_expectEditsRefused(feature,
                         {{"patch width = 28", "patch width = 0", "patch of 0 x 28"},
                          {"border height = 2", "border height = 40",
                           ":\nborder height 40 exceeds 31"},
                          {"scale step = 1.18921", "scale step = 1", "never end the scan"}});
}

}  // namespace
}  // namespace gender_features_test
