// The Kalman scalar filter and the rigid pose filters.
#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/KalmanScalarFilter.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/RigidFilter.h"

namespace vtr_filters_test {

// Builds an unreset filter whose initial covariance diagonal and cross term come from pInitA, with
// process noise qA and measurement noise rA; other fields keep their defaults. It is returned by
// value, and callers copy it freely.
vtr_KalmanScalarFilter kalman(ets_Float3DVec pInitA, ets_Float3DVec qA, float rA) {
  vtr_KalmanScalarFilter filter;
  filter.pInitE = pInitA;
  filter.qE = qA;
  filter.rE = rA;
  return filter;
}

// Compares all five state numbers with EXPECT_FLOAT_EQ, which allows a few units of float
// rounding, so hand-worked fractions such as 4/3 can be given as written.
void expectState(const vtr_KalmanScalarFilter& filterA, float xA, float vA, float p00A, float p01A,
                 float p11A) {
  EXPECT_FLOAT_EQ(filterA.value(), xA);
  EXPECT_FLOAT_EQ(filterA.rate(), vA);
  EXPECT_FLOAT_EQ(filterA.p00(), p00A);
  EXPECT_FLOAT_EQ(filterA.p01(), p01A);
  EXPECT_FLOAT_EQ(filterA.p11(), p11A);
}

TEST(VtrKalman, StepsWorkedByHand) {
  vtr_init();
  // p init (1, 1, 0), no process noise, r = 1. From x = 0 at time 0, a
  // measurement 2 at time 1: P00' = 1 + 1 = 2, P01' = 1, S = 3, gains 2/3
  // and 1/3.
  vtr_KalmanScalarFilter filter = kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1);
  // Reset first: the next update then starts at the measurement itself, so 388 returns 0 exactly.
  // Without the reset, 461 shows the first update taking a predicted step from 0 at time 0.
  filter.reset();
  EXPECT_EQ(filter.update(0.0, 0.0f), 0.0f);
  // Trace: the prediction is 0 and the innovation is 2, so x = 0 + 2/3 * 2 = 4/3 and the rate is
  // 1/3 * 2 = 2/3. Then P00 = (1 - 2/3) * 2 = 2/3, P01 = 1/3 * 1 = 1/3 and P11 = 1 - 1/3 * 1 =
  // 2/3.
  EXPECT_FLOAT_EQ(filter.update(1.0, 2.0f), 4.0f / 3);
  expectState(filter, 4.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f / 3, 2.0f / 3);
  EXPECT_EQ(filter.lastTime(), 1.0);
  // predict extrapolates from the last update time: 4/3 + (2.5 - 1) * 2/3 = 7/3.
  EXPECT_FLOAT_EQ(filter.predict(2.5), 7.0f / 3);
  EXPECT_FLOAT_EQ(filter.value(), 4.0f / 3);  // predict changes nothing

  // The old cross term enters P00' only: with p init (1, 1, 0.5),
  // P00' = 1 + 2 * 0.5 + 1 = 3 and P01' = 1 (not 1.5); S = 4.
  vtr_KalmanScalarFilter cross = kalman(ets_Float3DVec(1, 1, 0.5f), ets_Float3DVec(), 1);
  cross.reset();
  cross.update(0.0, 0.0f);
  // The gains are 3/4 and 1/4, so x = 3/4 * 2 = 1.5 and the rate is 0.5. Then P00 = 1/4 * 3, P01 =
  // 1/4 * 1 and P11 = 1 - 1/4 * 1.
  EXPECT_FLOAT_EQ(cross.update(1.0, 2.0f), 1.5f);
  expectState(cross, 1.5f, 0.5f, 0.75f, 0.25f, 0.75f);

  // Process noise: q (1, 0.5, 0.25) makes P00' = 1 + 1 + 1 + 0 = 3 (P01
  // was 0), P11' = 1.5, P01' = 1 + 0.25.
  vtr_KalmanScalarFilter noisy = kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(1, 0.5f, 0.25f), 1);
  noisy.reset();
  noisy.update(0.0, 0.0f);
  // S = 3 + 1 = 4, so the position gain is 3/4 and 3/4 * 4 = 3. The rate gain is 1.25 / 4 =
  // 0.3125, so the rate is 0.3125 * 4 = 1.25; 409 spells out the covariance in the same way.
  EXPECT_FLOAT_EQ(noisy.update(1.0, 4.0f), 3.0f);
  expectState(noisy, 3.0f, 1.25f, 0.75f, 1.25f - 0.75f * 1.25f, 1.5f - 0.3125f * 1.25f);

  // Two updates at one time correct twice without motion: gains 1/2, 1/3.
  vtr_KalmanScalarFilter still = kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1);
  still.reset();
  still.update(0.0, 0.0f);
  // With a time step of 0, P00' stays 1, S = 2 and x = 1. P00 then drops to 1/2, so S = 1.5, the
  // gain is 1/3 and x = 1 + 1/3 * (2 - 1). P01 stays 0, so no rate appears.
  EXPECT_FLOAT_EQ(still.update(0.0, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(still.update(0.0, 2.0f), 4.0f / 3);
  EXPECT_EQ(still.rate(), 0.0f);
}

TEST(VtrKalman, ResetWeightsAndZeroNoise) {
  vtr_init();
  vtr_KalmanScalarFilter filter = kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1);
  filter.reset();
  filter.update(0.0, 0.0f);
  filter.update(1.0, 2.0f);
  // A reset filter predicts its value unmoved, and its next update starts
  // from the measurement with rate 0 and covariance p init.
  filter.reset();
  // After a reset, the old value is kept but not moved, even 95 time units later.
  EXPECT_FLOAT_EQ(filter.predict(100.0), 4.0f / 3);
  // The post-reset update returns the measurement exactly and puts the covariance back to p init
  // (1, 1, 0), as 431 checks.
  EXPECT_EQ(filter.update(5.0, 3.0f), 3.0f);
  expectState(filter, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(filter.lastTime(), 5.0);

  // Weight w is measurement noise w r; update(t, z) is weight 1.
  vtr_KalmanScalarFilter weighted =
      kalman(ets_Float3DVec(1, 2, 0.5f), ets_Float3DVec(0.1f, 0.2f, 0), 1);
  vtr_KalmanScalarFilter scaled =
      kalman(ets_Float3DVec(1, 2, 0.5f), ets_Float3DVec(0.1f, 0.2f, 0), 3);
  vtr_KalmanScalarFilter plain = scaled;
  EXPECT_EQ(plain.rE, 3.0f);
  for (vtr_KalmanScalarFilter* f : {&weighted, &scaled, &plain}) f->reset();
  const double times[] = {0.0, 0.5, 1.25, 2.0};
  const float values[] = {1.0f, 2.5f, 2.0f, 4.0f};
  for (int32 i = 0; i < 4; ++i) {
    // Weight 3 with r = 1 must match r = 3 with the default weight, bit for bit (EXPECT_EQ), over
    // uneven time steps of 0.5, 0.75 and 0.75.
    const float a = weighted.update(times[i], values[i], 3.0f);
    EXPECT_EQ(a, scaled.update(times[i], values[i]));
    EXPECT_EQ(a, plain.update(times[i], values[i], 1.0f));
  }
  // The equivalence covers the whole state, covariance included, not just the returned values.
  expectState(weighted, scaled.value(), scaled.rate(), scaled.p00(), scaled.p01(), scaled.p11());

  // No noise at all: S = 0, so every update keeps the prediction.
  vtr_KalmanScalarFilter deaf = kalman(ets_Float3DVec(), ets_Float3DVec(), 0);
  deaf.reset();
  // With everything zero, S is 0 and the rate stays 0. The first update after the reset takes 1,
  // and the later ones return that prediction however far the measurements jump.
  EXPECT_EQ(deaf.update(0.0, 1.0f), 1.0f);
  EXPECT_EQ(deaf.update(2.0, 7.0f), 1.0f);
  EXPECT_EQ(deaf.update(3.0, -4.0f), 1.0f);

  // A new filter is not reset: its first update steps from 0 at time 0.
  // q.x = 1 makes P00' = 1, S = 2, gain 1/2.
  vtr_KalmanScalarFilter fresh = kalman(ets_Float3DVec(9, 9, 9), ets_Float3DVec(1, 0, 0), 1);
  // The 9s in p init play no part until reset, which shows the covariance of a new filter starts
  // from zero. Prediction 0 plus 1/2 * 4 gives 2.
  EXPECT_EQ(fresh.update(2.0, 4.0f), 2.0f);
}

TEST(VtrKalman, Records) {
  vtr_init();
  vtr_KalmanScalarFilter filter = kalman(ets_Float3DVec(1, 2, 3), ets_Float3DVec(4, 5, 6), 7);
  ebs_ObjectPtr back = ebs_expectRoundTrip(filter);
  const std::string text = ebs_recordOf(filter, esm_IO_ASCII);
  EXPECT_NE(text.find("1.00\np init = "), std::string::npos) << text;
  EXPECT_NE(text.find("\nq =      "), std::string::npos) << text;
  EXPECT_NE(text.find("\nr =      7"), std::string::npos) << text;

  // A version 1.00 binary record holds seven raw floats in field order: p init x, y, z, then q x,
  // y, z, then r. 477 to 479 check the third, fourth and last.
  std::string bytes = ebs_binaryHeader(0x429005, 100);
  for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.5f}) bytes += ebs_rawBytes(value);
  vtr_KalmanScalarFilter typed;
  // readRecord returns the bytes it consumed. Equality with the size means no byte of the
  // hand-typed record was left unread.
  EXPECT_EQ(ebs_readRecord(typed, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_EQ(typed.pInitE.zE, 3.0f);
  EXPECT_EQ(typed.qE.xE, 4.0f);
  EXPECT_EQ(typed.rE, 7.5f);
}

// ---------------------------------------------------------------------------
// Rigid pose filters

const ebs_BitField kAll(vtr_ALL_NODES);

// A reference off the origin that is not flat.
egp_SpatialGraph reference3D() {
  return egp_testGraph({{{0, 40, 45, 3}}, {{1, 60, 45, 3}}, {{2, 50, 60, 3}}, {{3, 50, 50, 11}}});
}

// The centred reference scaled, rotated and moved as a face would be.
egp_SpatialGraph placed(const egp_SpatialGraph& refA, const ets_Float3DMat& rotationA, float scaleA,
                        const ets_Float3DVec& shiftA) {
  // The copy keeps refA's node ids and count. Each node is centred on the mean of all nodes, then
  // rotated, scaled and shifted, so the centre lands on shiftA.
  egp_SpatialGraph graph(refA);
  const ets_Float3DVec centre = refA.center(kAll);
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec p = rotationA * (refA.position(i) - centre);
    graph.position(i, ets_Float3DVec(scaleA * p.xE + shiftA.xE, scaleA * p.yE + shiftA.yE,
                                     scaleA * p.zE + shiftA.zE));
  }
  return graph;
}

// Nodes are matched by index, and their ids must agree. The ASSERT stops on a count mismatch
// before the loop can index past the shorter graph.
void expectPositions(const egp_SpatialGraph& graphA, const egp_SpatialGraph& expectedA,
                     float toleranceA) {
  ASSERT_EQ(graphA.numberOfNodes(), expectedA.numberOfNodes());
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    EXPECT_EQ(graphA.id(i), expectedA.id(i));
    EXPECT_NEAR(graphA.position(i).xE, expectedA.position(i).xE, toleranceA) << i;
    EXPECT_NEAR(graphA.position(i).yE, expectedA.position(i).yE, toleranceA) << i;
    EXPECT_NEAR(graphA.position(i).zE, expectedA.position(i).zE, toleranceA) << i;
  }
}

TEST(VtrRigidFilter, UnfilteredPlacement) {
  vtr_init();
  vtr_RigidFilter filter;
  const egp_SpatialGraph ref = reference3D();
  filter.refGraphE = static_cast<const ebs_Object&>(ref);
  const ets_Float3DMat rotation = vde_poseMat(ets_Float3DVec(10, -20, 30), vde_EULER_CONVENTION_1);
  egp_SpatialGraph measured = placed(ref, rotation, 2.0f, ets_Float3DVec(100, 50, 7));
  // The output in 530 has only the four reference nodes, so a measured node the reference lacks is
  // left out.
  measured.addNode().id(9);  // a node the reference lacks

  egp_SpatialGraph out;
  // process returns the confidence it was given.
  EXPECT_EQ(filter.process(0.7f, 1.0, measured, out), 0.7f);
  // The reference at the measured pose and x-y position, z shift 0; the
  // scale is the determinant 8 to the power 0.333, not 2.
  const float scale = static_cast<float>(std::pow(8.0, static_cast<double>(0.333f)));
  // The measured z shift of 7 does not reach the output.
  expectPositions(out, placed(ref, rotation, scale, ets_Float3DVec(100, 50, 0)), 1e-3f);
  // A successful process clears the pending reset.
  EXPECT_FALSE(filter.resetPending());

  egp_SpatialGraph predicted;
  // Unsmoothed, a later prediction repeats the last output and its confidence unchanged.
  EXPECT_EQ(filter.predict(5.0, predicted), 0.7f);
  expectPositions(predicted, out, 1e-4f);

  // After setSmoothness: 0 and the centred reference.
  filter.setSmoothness(0.5f);
  // Besides storing the smoothness, setSmoothness leaves the filter reset, so predict reports
  // confidence 0.
  EXPECT_EQ(filter.predict(5.0, predicted), 0.0f);
  expectPositions(predicted,
                  placed(ref, ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1), 1.0f, ets_Float3DVec()),
                  1e-5f);
  EXPECT_EQ(filter.smoothnessE, 0.5f);
}

TEST(VtrRigidFilter, MeasurementWeights) {
  vtr_init();
  // The x filter: p init (1, 1, 0), r = 1. After a first measurement 0 at
  // time 0, a measurement 2 at time 1 with weight w gives 4 / (w + 2).
  const egp_SpatialGraph ref = reference3D();
  const ets_Float3DMat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  struct Case {
    float confidence;
    float expectedX;
  };
  // The expected x of 4 / (w + 2) gives the weight each case implies with smoothness 2: confidence
  // 4 yields 1.6, so w = 0.5; confidences 1, 0 and -1 all yield 1.0, so w = 2.
  const Case cases[] = {{0.0f, 1.0f}, {-1.0f, 1.0f}, {4.0f, 1.6f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    vtr_RigidFilter filter;
    filter.refGraphE = static_cast<const ebs_Object&>(ref);
    filter.xFilterE =
        static_cast<const ebs_Object&>(kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1));
    filter.smoothnessE = 2.0f;
    egp_SpatialGraph out;
    // The first measurement sits centred at the origin at time 0. The second moves only along x,
    // so the y centre must stay 0.
    filter.process(1.0f, 0.0, placed(ref, identity, 1, ets_Float3DVec()), out);
    filter.process(c.confidence, 1.0, placed(ref, identity, 1, ets_Float3DVec(2, 0, 0)), out);
    EXPECT_NEAR(out.center(kAll).xE, c.expectedX, 1e-4f) << c.confidence;
    EXPECT_NEAR(out.center(kAll).yE, 0.0f, 1e-4f);
  }
}

TEST(VtrRigidFilter, Refusals) {
  vtr_init();
  vtr_RigidFilter filter;
  egp_SpatialGraph out;
  const egp_SpatialGraph ref = reference3D();
  // Both calls need the reference graph and fail on its absence before anything else, with the
  // method signature in the message.
  EXPECT_EQ(ebs_errorOf([&] { filter.process(1, 0, ref, out); }),
            "ert_Error float vtr_RigidFilter::process( float confidenceA, double timeStampA, "
            "const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:\nreference "
            "graph missing");
  EXPECT_EQ(ebs_errorOf([&] { filter.predict(0, out); }),
            "ert_Error float vtr_RigidFilter::predict( double timeA, egp_SpatialGraph& outGraphA "
            ") const:\nreference graph missing");

  // A measured graph collapsed to one point fits no scale: an error, not
  // NaN poses; the filter stays reset.
  filter.refGraphE = static_cast<const ebs_Object&>(ref);
  // Four coincident nodes give a degenerate fit, which is refused with an error.
  const egp_SpatialGraph point =
      egp_testGraph({{{0, 5, 5, 0}}, {{1, 5, 5, 0}}, {{2, 5, 5, 0}}, {{3, 5, 5, 0}}});
  EXPECT_NE(ebs_errorOf([&] { filter.process(1, 0, point, out); })
                .find("const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) "
                      "const:\nthe fitted pose has determinant 0"),
            std::string::npos);
  // The failed call leaves the reset pending, so no state was taken from it.
  EXPECT_TRUE(filter.resetPending());
  // A scalar filter of the wrong class fails in the call that needs it.
  filter.xFilterE = static_cast<const ebs_Object&>(vtr_Range());
  EXPECT_NE(ebs_errorOf([&] {
              filter.process(1, 0, ref, out);
            }).find("cannot cast 'vtr_Range&' to 'vtr_ScalarFilter&'"),
            std::string::npos);
  vtr_RigidPlanarFilter planar;
  planar.refGraphE = static_cast<const ebs_Object&>(ref);
  // The planar filter refuses the same degenerate graph with its own method in the message.
  EXPECT_NE(ebs_errorOf([&] { planar.process(1, 0, point, out); })
                .find("float vtr_RigidPlanarFilter::process( float confidenceA, double "
                      "timeStampA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& "
                      "outGraphA ) const:\nthe fitted pose has determinant"),
            std::string::npos);
}

TEST(VtrRigidPlanarFilter, UnfilteredPlacement) {
  vtr_init();
  const egp_SpatialGraph ref =
      egp_testGraph({{{0, 40, 45, 0}}, {{1, 60, 45, 0}}, {{2, 50, 65, 0}}});
  vtr_RigidPlanarFilter filter;
  filter.refGraphE = static_cast<const ebs_Object&>(ref);
  // Scale 1.5 and 0.5 radians, worked out here by hand.
  const float c = 1.5f * std::cos(0.5f), d = 1.5f * std::sin(0.5f);
  const ets_Float3DVec centre = ref.center(kAll);
  egp_SpatialGraph measured(ref);
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
    const ets_Float3DVec p = ref.position(i) - centre;
    measured.position(i, ets_Float3DVec(c * p.xE - d * p.yE + 30, d * p.xE + c * p.yE + 40, 0));
  }
  egp_SpatialGraph out;
  EXPECT_EQ(filter.process(0.25f, 0.0, measured, out), 0.25f);
  // The planar fit recovers the measured nodes within 1e-3, unlike the scale rounding the 3D
  // filter shows in 529.
  expectPositions(out, measured, 1e-3f);
}

TEST(VtrRigidFilter, Records) {
  vtr_init();
  vtr_RigidFilter filter;
  filter.refGraphE = static_cast<const ebs_Object&>(reference3D());
  filter.xFilterE =
      static_cast<const ebs_Object&>(kalman(ets_Float3DVec(1, 1, 0), ets_Float3DVec(), 1));
  filter.rollFilterE =
      static_cast<const ebs_Object&>(kalman(ets_Float3DVec(2, 1, 0), ets_Float3DVec(), 3));
  filter.smoothnessE = 0.25f;
  ebs_expectRoundTrip(filter);
  const std::string text = ebs_recordOf(filter, esm_IO_ASCII);
  // Each search starts where the last key was found, so the keys must appear in this order.
  size_t at = 0;
  for (const char* key :
       {"1.01\nref graph =    ", "\nx filter =     ", "\ny filter =     ", "\nscale filter = ",
        "\nroll filter =  ", "\npan filter =   ", "\ntilt filter =  ", "\nsmoothness = 0.25"}) {
    at = text.find(key, at);
    EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
  }

  // Version 1.00: the same text; in binary the version header twice.
  std::string old = text;
  // A version 1.00 text reads in and writes back as the current 1.01 text, unchanged otherwise.
  old.replace(old.find("1.01"), 4, "1.00");
  vtr_RigidFilter fromText;
  ebs_readRecord(fromText, old, esm_IO_ASCII);
  EXPECT_EQ(ebs_recordOf(fromText, esm_IO_ASCII), text);
  const std::string binary = ebs_recordOf(filter, esm_IO_BINARY);
  const std::string header = ebs_binaryHeader(0x429006, 101);
  ASSERT_EQ(binary.compare(0, header.size(), header), 0);
  // The 1.00 form has an extra int32 100 after the header. Reading it must consume every byte and
  // rebuild the current binary.
  const std::string repeated =
      ebs_binaryHeader(0x429006, 100) + ebs_rawBytes(int32(100)) + binary.substr(header.size());
  vtr_RigidFilter fromBinary;
  EXPECT_EQ(ebs_readRecord(fromBinary, repeated, esm_IO_BINARY),
            static_cast<int64>(repeated.size()));
  EXPECT_EQ(ebs_recordOf(fromBinary, esm_IO_BINARY), binary);

  vtr_RigidPlanarFilter planar;
  planar.refGraphE = filter.refGraphE;
  planar.scaleFilterE = filter.xFilterE;
  // The planar record stays at version 1.00 and has no pan filter field.
  const std::string planarText = ebs_recordOf(*ebs_expectRoundTrip(planar), esm_IO_ASCII);
  EXPECT_NE(planarText.find("1.00\nref graph =    "), std::string::npos) << planarText;
  EXPECT_EQ(planarText.find("pan filter"), std::string::npos) << planarText;

  // References of the wrong classes are refused and change nothing.
  vtr_RigidFilter wrong;
  wrong.xFilterE = static_cast<const ebs_Object&>(vtr_Range(1, 2));
  // The target starts as a copy of a full filter; 685 checks that the refused reads left its text
  // as it was.
  vtr_RigidFilter target(filter);
  const std::string before = ebs_recordOf(target, esm_IO_ASCII);
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(target, ebs_recordOf(wrong, esm_IO_ASCII), esm_IO_ASCII);
            }).find("'x filter =' holds a 'vtr_Range', not a vtr_ScalarFilter"),
            std::string::npos);
  // Clearing the x filter leaves the bad reference graph as the only fault for the binary read.
  wrong.xFilterE.free();
  wrong.refGraphE = static_cast<const ebs_Object&>(vtr_Range(1, 2));
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(target, ebs_recordOf(wrong, esm_IO_BINARY), esm_IO_BINARY);
            }).find("the reference graph is a 'vtr_Range'"),
            std::string::npos);
  EXPECT_EQ(ebs_recordOf(target, esm_IO_ASCII), before);
}

}  // namespace vtr_filters_test
