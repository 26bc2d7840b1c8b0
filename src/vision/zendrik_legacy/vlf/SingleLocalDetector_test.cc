// The single local detector: its scale space, the window votes, the placed
// reference graph, refused configurations and the record.
#include "vision/zendrik_legacy/vlf/SingleLocalDetector.h"

#include <cmath>
#include <set>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/SelectiveGraphMerger.h"
#include "vision/zendrik_legacy/vlf/TestBlobFeature.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace vlf_single_local_detector_test {

using ::testing::HasSubstr;

vlf_SingleLocalDetector stageDetector(float minA, float maxA, float stepA) {
  vpr_init();
  vlf_SingleLocalDetector detector;
  detector.imageTrafoE = vpr_IdentityTrafo();
  detector.featureE = vpr_StageFeature(4, 4, 4, 2);
  detector.stageBaseE = 0.5f;
  detector.minScaleE = minA;
  detector.maxScaleE = maxA;
  detector.scaleStepE = stepA;
  detector.strideE = 1;
  detector.refGraphE = egp_testGraph({{1, 0, 0, 0}, {2, 4, 4, 0}});
  return detector;
}

egp_SpatialGraph face() { return egp_testGraph({{1, 10, 10, 0}, {2, 30, 10, 0}}); }

TEST(VlfSingleLocalDetectorTest, ScaleSpaceHalvesAndResamples) {
  vlf_SingleLocalDetector detector;
  eim_ByteImage& source = detector.sourceImage();
  source.size(64, 48);
  for (int32 i = 0; i < 64 * 48; ++i) source.arrPtr()[i] = static_cast<uint8>(i % 64 * 4);
  detector.setScale(1.5f, 0, 0);
  EXPECT_EQ(detector.halvings(), 0);
  // ceil(64 / 1.5) - 1 columns, resampled in steps of 1.5 (16.16 fixed point).
  EXPECT_EQ(detector.scaledImage().width(), 42);
  EXPECT_EQ(detector.scaledImage().height(), 31);
  // Column 1 lies half way between source columns 1 and 2 (4 and 8).
  EXPECT_EQ(detector.scaledImage().arrPtr()[1], 6);
  detector.setScale(2.25f, 0, 0);
  // Halved once to 32 x 24 (column 3 averages source columns 6 and 7: 24
  // and 28), then
  // resampled with the step 1.125.
  EXPECT_EQ(detector.halvings(), 1);
  EXPECT_EQ(detector.sourceImage().width(), 32);
  EXPECT_EQ(detector.sourceImage().arrPtr()[3], 26);
  EXPECT_EQ(detector.scaledImage().width(), 28);
  EXPECT_EQ(detector.scaledImage().height(), 21);
}

TEST(VlfSingleLocalDetectorTest, VotesAndScales) {
  const eim_ByteImage image = vpr_blobImage(64, 48, {});
  // Scales 1, 1.5 and 2.25 below 3: three image sizes; every window stops at
  // stage 2 of 4 and votes 0.5^2. (A scaled image is one column narrower
  // than the source at scale 1: the last column has no right neighbour.)
  vlf_SingleLocalDetector detector = stageDetector(1, 3, 1.5f);
  vpr_StageFeature::widths().clear();
  egp_SpatialGraph out;
  float result = detector.process(image, face(), out);
  EXPECT_FLOAT_EQ(result, 0.25f);
  EXPECT_EQ(vpr_StageFeature::widths(), (std::set<int32>{28, 42, 63}));

  // A min scale of 0.5 starts at 1: nothing larger than the image.
  detector = stageDetector(0.5f, 1.2f, 1.5f);
  vpr_StageFeature::widths().clear();
  detector.process(image, face(), out);
  EXPECT_EQ(vpr_StageFeature::widths(), (std::set<int32>{63}));

  // No scale range: no window, scale 1 at the origin, result 0 (mapped by the
  // conf map) and the input merged in by the merger.
  detector = stageDetector(2, 2, 1.5f);
  detector.confMapE = vop_LogitSclOp(1, 0, 0, 1);
  vlf_SelectiveGraphMerger merger;
  merger.idArr1E.add(2);
  merger.idArr2E.add(1);
  detector.graphMergerE = merger;
  result = detector.process(image, face(), out);
  EXPECT_FLOAT_EQ(result, 0.5f);
  ASSERT_EQ(out.numberOfNodes(), 2);
  EXPECT_EQ(out.id(0), 2);
  EXPECT_EQ(out.position(0), ets_Float3DVec(30, 10, 0));
  // Reference node 1 at (0, 0) - (2, 2), mapped by the identity fit.
  EXPECT_NEAR(out.position(1).xE, -2, 1e-4);
  EXPECT_NEAR(out.position(1).yE, -2, 1e-4);
}

TEST(VlfSingleLocalDetectorTest, FindsABlobAndPlacesTheReferenceGraph) {
  // A 6 x 6 blob cascade at scale 1 on a blob centred at (20, 15): accepted
  // windows have their corners at (16..18, 11..13), centres (20, 15) on
  // average. The reference graph's window centre (3, 3) lands there.
  vpr_init();
  vlf_SingleLocalDetector detector = stageDetector(1, 1.2f, 1.5f);
  detector.featureE = vpr_BlobFeature(6, 6);
  detector.refGraphE = egp_testGraph({{1, 3, 3, 0}, {2, 5, 3, 0}});
  egp_SpatialGraph out;
  float result = detector.process(vpr_blobImage(40, 30, {{20, 15}}), face(), out);
  EXPECT_NEAR(out.position(0).xE, 20, 1e-4);
  EXPECT_NEAR(out.position(0).yE, 15, 1e-4);
  EXPECT_NEAR(out.position(1).xE, 22, 1e-4);
  // 9 accepted windows of 34 x 24 on the 39 x 29 scaled image.
  EXPECT_FLOAT_EQ(result, 9.0f / (34 * 24));
}

TEST(VlfSingleLocalDetectorTest, DenseStageDropEvaluatesTheRingAroundGoodWindows) {
  // Stride 4 (e = 2) on the 39 x 29 scaled image: 8 x 5 coarse windows with
  // corners at 2, 6, ..., 30 and 2, 6, ..., 18. The blob at (20, 16) passes
  // the windows whose centre pixel (corner + 3) it covers, corners
  // (16..18, 12..14); the coarse one at (18, 14). With a dense stage drop of
  // 0 that window, which passed both stages, also has its ring of 8
  // evaluated, 3 of which pass: 4 votes over 48 windows, mean corner
  // (17.5, 13.5). Without it: 1 vote over 40, corner (18, 14).
  struct Case {
    int32 drop;
    float result;
    float centre;  // x and y of the placed window centre
  };
  const Case cases[] = {{-1, 1.0f / 40, 21}, {0, 4.0f / 48, 20.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    vlf_SingleLocalDetector detector = stageDetector(1, 1.2f, 1.5f);
    detector.featureE = vpr_BlobFeature(6, 6);
    detector.refGraphE = egp_testGraph({{1, 3, 3, 0}, {2, 5, 3, 0}});
    detector.strideE = 4;
    detector.denseStageDropE = c.drop;
    egp_SpatialGraph out;
    EXPECT_FLOAT_EQ(detector.process(vpr_blobImage(40, 30, {{20, 16}}), face(), out), c.result);
    EXPECT_NEAR(out.position(0).xE, c.centre, 1e-4);
    EXPECT_NEAR(out.position(0).yE, c.centre - 4, 1e-4);
    EXPECT_NEAR(out.position(1).xE, c.centre + 2, 1e-4);
  }
}

TEST(VlfSingleLocalDetectorTest, RefusesWhatCannotBeScanned) {
  const eim_ByteImage image = vpr_blobImage(64, 48, {});
  struct Case {
    void (*breakIt)(vlf_SingleLocalDetector&);
    const char* error;
  } cases[] = {
      {[](vlf_SingleLocalDetector& d) { d.imageTrafoE.free(); }, "missing or invalid image trafo"},
      {[](vlf_SingleLocalDetector& d) { d.featureE = ebs_IntObj(1); }, "missing or invalid feature"},
      {[](vlf_SingleLocalDetector& d) { d.confMapE = ebs_IntObj(1); }, "invalid confidence map"},
      {[](vlf_SingleLocalDetector& d) { d.refGraphE.free(); }, "missing or invalid reference graph"},
      {[](vlf_SingleLocalDetector& d) { d.strideE = 0; }, "stride 0 is below 1"},
      {[](vlf_SingleLocalDetector& d) { d.scaleStepE = 1; }, "scale step 1 does not grow"},
  };
  for (const Case& c : cases) {
    vlf_SingleLocalDetector detector = stageDetector(1, 3, 1.5f);
    c.breakIt(detector);
    egp_SpatialGraph out = face();
    EXPECT_THAT(ebs_errorOf([&] { detector.process(image, face(), out); }),
                HasSubstr(std::string("process( const eim_Image& imageA, const egp_SpatialGraph& "
                                      "inGraphA, egp_SpatialGraph& outGraphA ) const ):\n") +
                          c.error));
    EXPECT_EQ(out.position(1), ets_Float3DVec(30, 10, 0));
  }
}

TEST(VlfSingleLocalDetectorTest, Record) {
  vlf_init();
  vlf_SingleLocalDetector detector;
  detector.featureE = vlf_Specs();
  detector.minScaleE = 1;
  detector.maxScaleE = 4;
  detector.strideE = 2;
  detector.denseStageDropE = 1;
  detector.refGraphE = egp_testGraph({{1, 3, 3, 0}});
  ebs_expectRoundTrip(detector);
  const std::string text = ebs_recordOf(detector, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vlf_SingleLocalDetector 1.00\nimage trafo = ebs_ObjectRef to NULL"));
  EXPECT_THAT(text, HasSubstr("\nstride =      2\ndense stage drop = 1\nref graph =    "));

  // Without the optional keys they keep their values.
  std::string bare = text;
  bare.erase(bare.find("dense stage drop"), bare.find("ref graph") - bare.find("dense stage drop"));
  bare.erase(bare.find("graph merger"), bare.find("conf map") - bare.find("graph merger"));
  vlf_SingleLocalDetector read;
  read.denseStageDropE = 5;
  ebs_readRecord(read, bare, esm_IO_ASCII);
  EXPECT_EQ(read.denseStageDropE, 5);
  EXPECT_EQ(read.strideE, 2);
}

}  // namespace vlf_single_local_detector_test
