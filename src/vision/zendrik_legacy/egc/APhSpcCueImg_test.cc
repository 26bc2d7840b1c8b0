// The sparse cue image: jets at single points of a prepared image.
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/APhCueImg.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"

namespace aph_spc_cue_img_test {
namespace {

using ::testing::HasSubstr;

class APhSpcCueImgTest : public testing::Test {
 protected:
  // Runs egc_init once before the suite's tests; the class lookups by id and name used in these
  // tests rely on it.
  static void SetUpTestSuite() { egc_init(); }
};

// Deterministic texture: (x * 37 + y * 11 + x * y * seed) mod 251 stays within 0 .. 250, so it
// fits uint8. E.g. x = 2, y = 1, seed 3: 74 + 11 + 6 = 91.
eim_ByteImage textured(int32 widthA, int32 heightA, int32 seedA) {
  eim_ByteImage image(widthA, heightA, true);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      // The row offset is widened to int64 before multiplying by the width.
      image.pixels()[static_cast<int64>(y) * widthA + x] =
          static_cast<uint8>((x * 37 + y * 11 + x * y * seedA) % 251);
    }
  }
  return image;
}

// The same parameters are used by every test and by referenceJet, so jets from both paths can be
// compared value by value.
egc_GaborParam threeByFour() {
  egc_GaborParam param;
  param.create(3, 4, 1.4f, 0.5f, 4.63f, 6.0f);
  return param;
}

// Point 1 lies off the pixel grid; the others lie on it.
ege_Cluster2D threePoints() {
  ege_Cluster2D cluster;
  cluster.size(3);
  cluster[0] = ets_Float2DVec(20.0f, 30.0f);
  cluster[1] = ets_Float2DVec(41.25f, 12.5f);
  cluster[2] = ets_Float2DVec(8.0f, 50.0f);
  return cluster;
}

// The jet the spatial kernels give on a 4-level pyramid of imageA.
egc_APhCue referenceJet(const eim_Image& imageA, const ets_Float2DVec& posA) {
  // Rebuilds by hand what init prepares: depth 4, kernels for the base width and last level index
  // 3, no cache slot.
  eim_PyramidalImage pyramid;
  pyramid.depth(4);
  pyramid.baseImage(imageA);
  egc_SpcTrafo trafo;
  trafo.create(threeByFour(), imageA.width(), 3);
  return trafo.cue(posA.xE, posA.yE, pyramid, -1);
}

// Magnitudes are compared within float tolerance, phases exactly.
void expectSameJet(const egc_APhCue& gotA, const egc_APhCue& wantA) {
  ASSERT_EQ(gotA.size(), wantA.size());
  for (int32 j = 0; j < gotA.size(); ++j) {
    EXPECT_FLOAT_EQ(gotA[j].absE, wantA[j].absE) << j;
    EXPECT_EQ(gotA[j].phaseE, wantA[j].phaseE) << j;
  }
}

TEST_F(APhSpcCueImgTest, ExtractsUnitJetsInClusterOrderAndRefusesOtherCollections) {
  const eim_ByteImage image = textured(64, 64, 3);
  egc_APhSpcTrf trafo;
  trafo.gaborParam(threeByFour());
  egc_APhSpcCueImg cueImg;
  trafo.transform(image, cueImg);
  EXPECT_EQ(cueImg.width(), 64);
  EXPECT_EQ(cueImg.height(), 64);

  const ege_Cluster2D cluster = threePoints();
  egc_APhHomCueArr jets;
  cueImg.extractCues(cluster, jets);
  ASSERT_EQ(jets.size(), 3);
  for (int32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    float norm = 0;
    for (int32 j = 0; j < jets.jet(i).size(); ++j)
      norm += jets.jet(i)[j].absE * jets.jet(i)[j].absE;
    // The sum of squared magnitudes is 1 because the full-kernel path normalises.
    EXPECT_NEAR(norm, 1.0f, 1e-5f);
    expectSameJet(jets.jet(i), referenceJet(image, cluster[i]));
  }
  egc_AbsHomCueArr magnitudes;
  cueImg.extractCues(cluster, magnitudes);
  ASSERT_EQ(magnitudes.size(), 3);
  // Jet 1, kernel 5: the magnitude collection holds the same value as the magnitude-and-phase one.
  EXPECT_FLOAT_EQ(magnitudes.jet(1)[5], jets.jet(1)[5].absE);

  egc_APhBunchCueArr bunches;
  bunches.init(2, threeByFour());
  EXPECT_EQ(ebs_errorOf([&] { cueImg.extractCues(cluster, bunches); }),
            "ert_Error evc_CueCollection& extractCues( const ege_Cluster2D& clusterA, "
            "evc_CueCollection& outCueCollectionA ) const: cannot store cues in "
            "'egc_APhBunchCueArr'");
  // The refused collection keeps its two jets.
  EXPECT_EQ(bunches.size(), 2);

  // A kernel range is computed alone and left unnormalised.
  const egc_APhCue full = cueImg.cue(cluster[0]);
  const egc_APhCue range = cueImg.cue(cluster[0], 4, 4);
  // Kernels 3 and 8 lie just outside the range 4 .. 7 and are 0.
  EXPECT_EQ(range[3].absE, 0.0f);
  EXPECT_EQ(range[8].absE, 0.0f);
  const float scale = range[4].absE / full[4].absE;
  // A ratio more than 1e-3 away from 1 shows the range jet was not normalised.
  EXPECT_GT(std::fabs(scale - 1.0f), 1e-3f);
  // Within the range, each value is the full jet's value times one common factor.
  for (int32 j = 4; j < 8; ++j) EXPECT_NEAR(range[j].absE, full[j].absE * scale, 1e-3f * scale);
}

TEST_F(APhSpcCueImgTest, CopiesShareThePreparedImageUntilTheirOwnInit) {
  const eim_ByteImage image = textured(64, 64, 3);
  egc_APhSpcCueImg source;
  source.init(image, threeByFour());
  const ege_Cluster2D cluster = threePoints();
  egc_APhHomCueArr fromSource;
  source.extractCues(cluster, fromSource);

  egc_APhSpcCueImg copy(source);
  EXPECT_EQ(copy.width(), 64);
  egc_APhHomCueArr fromCopy;
  copy.extractCues(cluster, fromCopy);
  // The copy shares the source's pyramid and kernels, so its jets equal the source's.
  for (int32 i = 0; i < 3; ++i) expectSameJet(fromCopy.jet(i), fromSource.jet(i));

  // Preparing the copy for another image leaves the source as it was.
  copy.init(textured(32, 32, 5), threeByFour());
  EXPECT_EQ(copy.width(), 32);
  egc_APhHomCueArr again;
  source.extractCues(cluster, again);
  // The copy's init built its own pyramid, so the source still gives its old jets.
  for (int32 i = 0; i < 3; ++i) expectSameJet(again.jet(i), fromSource.jet(i));

  egc_APhSpcCueImg empty;
  EXPECT_THAT(ebs_errorOf([&] { empty.cue(1.0f, 2.0f); }), HasSubstr("not initialized"));
  // free keeps the parameters but drops pyramid and kernels, so every later request fails.
  source.free();
  EXPECT_EQ(source.width(), 0);
  EXPECT_THAT(ebs_errorOf([&] { source.extractCues(cluster, again); }),
              HasSubstr("not initialized"));
}

TEST_F(APhSpcCueImgTest, TransformChecksItsOutputAndRecordsItsParameters) {
  egc_APhSpcTrf trafo;
  trafo.gaborParam(threeByFour());
  egc_APhHomCueImg other;
  EXPECT_EQ(ebs_errorOf([&] { trafo.transform(textured(16, 16, 1), other); }),
            "ert_Error evc_CueImage& egc_APhSpcTrf::transform( const eim_Image&, evc_CueImage& "
            "outCueImageA ) const: outCueImageA 'egc_APhHomCueImg' must be 'egc_APhSpcCueImg'");
  // transform threw before init, so the wrong output stays 0 wide.
  EXPECT_EQ(other.width(), 0);
  EXPECT_STREQ(trafo.cueImagePid().name(), "egc_APhSpcCueImg");

  // A written and read transform compares equal to the original.
  const ebs_ObjectPtr back = ebs_expectRoundTrip(trafo);
  EXPECT_TRUE(static_cast<const egc_APhSpcTrf&>(*back) == trafo);
  const std::string text = ebs_recordOf(trafo, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("egc_APhSpcTrf version = 1.00"));
  EXPECT_THAT(text, HasSubstr("gabor param = "));
  egc_APhSpcTrf otherParam;
  // A default transform has other parameters, so it compares unequal.
  EXPECT_FALSE(otherParam == trafo);

  egc_APhSpcCueImg cueImg;
  cueImg.init(textured(16, 16, 1), threeByFour());
  // Even a prepared cue image records only its class header and version.
  EXPECT_EQ(ebs_recordOf(cueImg, esm_IO_ASCII),
            "egc_APhSpcCueImg egc_APhSpcCueImg version = 1.00\n");
  // An egc_APhCue is not an egc_APhSpcCueImg, so ebs_assignAs refuses it.
  EXPECT_THAT(ebs_errorOf([&] { cueImg = egc_APhCue(); }),
              HasSubstr("cannot convert class 'egc_APhCue&' into 'egc_APhSpcCueImg&'"));
}

}  // namespace
}  // namespace aph_spc_cue_img_test
