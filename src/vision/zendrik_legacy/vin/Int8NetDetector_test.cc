// The int8 network landmark detector: the heat-map estimate, network input
// windows, detections of a prior-only network, parameter sets and records.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/Int8NetDetector.h"
#include "vision/zendrik_legacy/vin/TestNets.h"

namespace int8_net_detector_test {
namespace {

using ::testing::HasSubstr;

class Int8NetDetectorTest : public testing::Test {
 protected:
  // vin_init runs once before any test of the suite builds a detector, network or record.
  static void SetUpTestSuite() { vin_init(); }
};

// Node 0 at (x0, y0), node 1 at (x1, y1), both at z 0, with the identity principal matrix, so the
// face has no tilt, pan or roll.
egp_SpatialGraph twoNodes(float x0A, float y0A, float x1A, float y1A) {
  egp_SpatialGraph graph;
  egp_SpatialNode& left = graph.addNode();
  left.id(0);
  left.position(ets_Float3DVec(x0A, y0A, 0.0f));
  egp_SpatialNode& right = graph.addNode();
  right.id(1);
  right.position(ets_Float3DVec(x1A, y1A, 0.0f));
  graph.principalMat(ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  return graph;
}

// Two nodes 10 apart, a 4 x 4 sample and a network whose heat maps (two
// channels of 2 x 2) stay below zero act everywhere.
vin_Int8NetDetector priorOnlyDetector() {
  vin_Int8NetDetector detector;
  detector.refGraphE = twoNodes(-5, 0, 5, 0);
  // Nodes 0 and 1 are to lie 10 apart, which the reference graph already does, so it needs no
  // scaling.
  detector.refDistanceE.init(0, 1, 10.0f);
  // A 4 x 2 result holds two 2 x 2 channels interleaved column by column, hence 8 values.
  detector.netE = *vin_constantNet(vin_ImageSize(4, 4), vin_ImageSize(4, 2),
                                   std::vector<float>(8, -0.9f))
                       .convertToInt8()
                       .ptr();
  // With std dev 0.5 the prior precision is 2 / 0.5^2 = 8 on the diagonal.
  detector.precisionE = 2.0f;
  detector.inputStdDevE = 0.5f;
  // One identity alt per id keeps alt arr as long as id arr, which read requires.
  for (int32 id : {0, 1}) {
    detector.idArrE.add(id);
    ets_Float2DAlt identity;
    identity.setIdentity();
    detector.altArrE.add() = identity;
  }
  return detector;
}

TEST_F(Int8NetDetectorTest, Estimate) {
  // Weights 9 / (16 (one act - zero act)) (a - zero act): a single element
  // of 0.5 at one act 0.5, zero act -0.5 weighs 9/16.
  vin_Int8Image one = vin_int8Map(1, 1, -7, {64});
  // 64 at exponent -7 is 64 / 128 = 0.5, so a - zero act = 1.
  EXPECT_EQ(vin_Int8NetDetector::estimate(one, 1, 0, ets_Float2DVec(0, 0), -0.5f, 0.5f, 0.0f,
                                          1.0f, 1.0f, nullptr, nullptr),
            0.5625f);
  struct Case {
    int qE;
    float weightE;
  };
  // With act range 1.2 the factor is 9 / (16 * 1.2) = 0.46875: 64 gives 0.5 + 0.6 = 1.1, 0 gives
  // 0.6, and -128 (-1.0) falls below zero act and weighs nothing.
  for (const Case& c : {Case{64, 1.1f * 0.46875f}, Case{0, 0.6f * 0.46875f}, Case{-128, 0.0f}}) {
    EXPECT_FLOAT_EQ(vin_Int8NetDetector::estimate(vin_int8Map(1, 1, -7, {c.qE}), 1, 0,
                                                  ets_Float2DVec(0, 0), -0.6f, 0.6f, 0.0f, 1.0f,
                                                  1.0f, nullptr, nullptr),
                    c.weightE)
        << c.qE;
  }

  // Channel 1 of two, 4 columns x 3 rows: one element at channel position
  // (3, 2); the prior (1, 2) of weight 1 and variance 1.
  vin_Int8Image map(vin_ImageSize(8, 3), -128, -7);
  // Row 2 * width 8 + column 3 * step 2 + channel 1 = element 23.
  map.pixels()[2 * 8 + 3 * 2 + 1] = 64;
  // Rounded to float, as estimate computes the weight.
  const double w = static_cast<float>(1.1f * 0.46875);
  ets_Float2DVec mean;
  ets_Float3DVec precision;
  // The prior weighs 1 at (1, 2) and the element weighs w at (3, 2): total 1 + w, mean x (1 + 3w)
  // / (1 + w), mean y (2 + 2w) / (1 + w) = 2.
  EXPECT_FLOAT_EQ(vin_Int8NetDetector::estimate(map, 2, 1, ets_Float2DVec(1, 2), -0.6f, 0.6f,
                                                1.0f, 1.0f, 1.0f, &mean, &precision),
                  1.0 + w);
  EXPECT_FLOAT_EQ(mean.xE, (1.0 + 3.0 * w) / (1.0 + w));
  EXPECT_FLOAT_EQ(mean.yE, 2.0f);

  // Prior only: the prior, and precision factor / variance on the diagonal.
  EXPECT_EQ(vin_Int8NetDetector::estimate(map, 2, 0, ets_Float2DVec(1.5f, 0.5f), -0.6f, 0.6f,
                                          0.75f, 0.25f, 2.0f, &mean, &precision),
            0.75f);
  EXPECT_FLOAT_EQ(mean.xE, 1.5f);
  EXPECT_FLOAT_EQ(mean.yE, 0.5f);
  EXPECT_FLOAT_EQ(precision.xE, 8.0f);
  EXPECT_FLOAT_EQ(precision.yE, 8.0f);
  // zE is pxy, the off-diagonal term.
  EXPECT_NEAR(precision.zE, 0.0f, 1e-5);
}

TEST_F(Int8NetDetectorTest, NetworkInput) {
  eim_ByteImage sample;
  sample.size(6, 6);
  // Pixel i holds 120 + i, so row r, column c holds 120 + 6r + c.
  for (int32 i = 0; i < 36; ++i) sample.pixels()[i] = static_cast<uint8>(120 + i);
  vin_Int8Image input;
  vin_Int8NetDetector::createFImage(sample, 1, 1, vin_ImageSize(5, 5), input);
  EXPECT_EQ(input.expE, -7);
  // The window starts at sample (1, 1), index 7: 127 - 128 = -1.
  EXPECT_EQ(input.pixels()[0], 120 + 7 - 128);
  // The last input element is sample (5, 5), index 35: 155 - 128 = 27.
  EXPECT_EQ(input.pixels()[24], 120 + 35 - 128);
  const std::string message =
      "ert_Error vin_Int8Image& vin_NetDetector::createFImage( const eim_ByteImage& sampleA, "
      "int32 xOffsA, int32 yOffsA, const vin_ImageSize& sizeA, vin_Int8Image& fImageA ):\noffset ";
  EXPECT_EQ(ebs_errorOf([&] {
              vin_Int8NetDetector::createFImage(sample, -1, 0, vin_ImageSize(5, 5), input);
            }),
            message + "(-1,0) out of range");
  // x 2 + width 5 = 7 exceeds the sample width 6.
  EXPECT_EQ(ebs_errorOf([&] {
              vin_Int8NetDetector::createFImage(sample, 2, 0, vin_ImageSize(5, 5), input);
            }),
            message + "(2,0) out of range");
}

TEST_F(Int8NetDetectorTest, PriorOnlyDetections) {
  const vin_Int8NetDetector detector = priorOnlyDetector();
  eim_ByteImage image;
  image.size(64, 64);
  image.init(128);
  // The face is upright, 10 pixels wide as the reference: the nodes come
  // back where they are, with precision 2 / 0.5^2 = 8 on the diagonal.
  const egp_SpatialGraph graph = twoNodes(20, 30, 30, 30);
  ebs_IntArr ids;
  ids.add(1);
  ids.add(0);
  vtp_Detection detection(ids);
  // Each node adds only its prior weight; the sum of 2 means weight 1 per node.
  EXPECT_FLOAT_EQ(detector.process(image, graph, detection), 2.0f);
  EXPECT_EQ(detection.detections(), 2);
  for (int32 node : {0, 1}) {
    const ets_Float2DVec pos = detection.pos(node);
    // pos takes the detection's index, whose ids run 1, 0: index 0 is id 1 at x 30.
    EXPECT_NEAR(pos.xE, node == 0 ? 30.0f : 20.0f, 1e-3);
    EXPECT_NEAR(pos.yE, 30.0f, 1e-3);
    // The detection's precision holds the diagonal in xE and zE, unlike estimate's (pxx, pyy,
    // pxy).
    const ets_Float3DVec prec = detection.prec(node);
    EXPECT_NEAR(prec.xE, 8.0f, 1e-3);
    EXPECT_NEAR(prec.yE, 0.0f, 1e-3);
    EXPECT_NEAR(prec.zE, 8.0f, 1e-3);
  }

  // A topology without id 1: node 0 is added, then the refusal.
  ebs_IntArr onlyZero;
  onlyZero.add(0);
  vtp_Detection partial(onlyZero);
  // The detector's ids run 0, 1: id 0 is added before id 1 is refused.
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, graph, partial); }),
            "ert_Error float vin_Int8NetDetector::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& graphA, vtp_Detection& detectionA ) const:\nnode id '1' not part "
            "of topology\n");
  EXPECT_EQ(partial.detections(), 1);

  // No ids: the network runs, nothing is added.
  vin_Int8NetDetector none = priorOnlyDetector();
  // Empties the id arr while the network and the reference stay.
  none.idArrE.size(0, false);
  vtp_Detection empty(ids);
  EXPECT_EQ(none.process(image, graph, empty), 0.0f);
  EXPECT_EQ(empty.detections(), 0);

  // The image class is checked before any node is added, so empty still holds no detections.
  EXPECT_THAT(ebs_errorOf([&] { detector.process(vin_Image(4, 4, 0.0f), graph, empty); }),
              HasSubstr("imageA (vin_Image) must be eim_ByteImage"));
}

TEST_F(Int8NetDetectorTest, ParametersAndRecords) {
  vin_Int8NetDetector detector = priorOnlyDetector();
  ebs_ObjectSSet parameters;
  parameters.setFloat(ebs_String("precision"), 2.5f);
  // The set holds only precision: input std dev and allow mirroring keep the values they had.
  detector = parameters;
  EXPECT_EQ(detector.precisionE, 2.5f);
  EXPECT_EQ(detector.inputStdDevE, 0.5f);
  EXPECT_FALSE(detector.allowMirroring());
  // vin_ImageSize is neither a detector nor a parameter set.
  EXPECT_THAT(ebs_errorOf([&] { detector = vin_ImageSize(); }),
              HasSubstr("cannot convert class 'vin_ImageSize&' into 'vin_Int8NetDetector&'"));

  detector.nameE = ebs_String("eyes");
  detector.filterWarpCoordAdjustE = true;
  ebs_expectRoundTrip(detector);
  const std::string text = ebs_recordOf(detector, esm_IO_ASCII);
  // The pose estimator key carries two spaces after the equals sign.
  EXPECT_THAT(text, HasSubstr("vin_Int8NetDetector 1.01\n{\n\tname = \"eyes\"\n\tpose estimator "
                              "=  ebs_ObjectRef to NULL \n\tref graph =       "));
  EXPECT_THAT(text, HasSubstr("\tallow mirroring = false\n\tfilter warp coord adjust = true\n}"));

  // Version 1.00 in binary ends after allow mirroring.
  std::string bytes = ebs_recordOf(detector, esm_IO_BINARY);
  // Drops filter warp coord adjust, the last byte from version 1.01 on.
  bytes.resize(bytes.size() - 1);
  // Writes version 100 into the four bytes at offset 6.
  bytes.replace(6, 4, ebs_rawBytes<int32>(100));
  vin_Int8NetDetector old;
  // The whole shortened record is read, and the filter flag stays as the default detector holds
  // it.
  EXPECT_EQ(ebs_readRecord(old, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_FALSE(old.filterWarpCoordAdjustE);
  EXPECT_EQ(old.precisionE, 2.5f);

  // An alt arr shorter than the ids is refused and changes nothing.
  vin_Int8NetDetector shortAlts = priorOnlyDetector();
  // Keeps only the first alt, so the record holds 1 alt for 2 ids.
  shortAlts.altArrE.size(1, true);
  const std::string refused = ebs_recordOf(shortAlts, esm_IO_BINARY);
  vin_Int8NetDetector target;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(target, refused, esm_IO_BINARY); }),
            "ert_Error esm_InStream& vin_Int8NetDetector::read( esm_InStream& inA ):\nalt arr "
            "holds 1 transforms for 2 ids");
  // The refused record leaves the default detector's empty id arr untouched.
  EXPECT_EQ(target.idArrE.size(), 0);
}

}  // namespace
}  // namespace int8_net_detector_test
