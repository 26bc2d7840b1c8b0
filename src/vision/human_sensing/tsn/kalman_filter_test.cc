/*
 * Tests the scalar Kalman filter against hand-worked numbers and edge cases, and tests the rigid
 * filter. The rigid filter tests use model graphs turned, scaled and moved by known amounts, so
 * the filtered translation and log scale can be compared with exact values. The tests cover full
 * tracking at zero smoothness, noise scaled by confidence, pass-through and reset on reflected or
 * non-finite measurements, and refusal of unusable model graphs.
 */
#include "vision/human_sensing/tsn/kalman_filter.h"

#include <cmath>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"

namespace human_sensing {
namespace tsn {
namespace kalman_filter_test {
namespace {

TEST(KalmanScalarFilterTest, OneStepOfTheWorkedExample) {
  // Noises 1, 0, 1, 1; state x = 0, v = 0, P = [[1, 0.5], [0.5, 1]];
  // measurement 3 one second later: P' = [[4, 1], [1, 2]], S = 5,
  // K = (0.8, 0.2).
  KalmanFilterProto config;
  // Only the initial covariance is set; the other fields keep the proto defaults that the worked
  // numbers above rely on.
  config.set_initial_covariance(0.5f);
  KalmanScalarFilter filter;
  filter.Initialize(config);
  EXPECT_FALSE(filter.has_state());
  // The first measurement at time 10 becomes the state directly; only the 1 second gap to the next
  // one matters.
  EXPECT_EQ(filter.Update(10.0, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(filter.covariance(), 0.5f);  // kept by the first measurement

  EXPECT_FLOAT_EQ(filter.Update(11.0, 3.0f, 1.0f), 2.4f);
  EXPECT_FLOAT_EQ(filter.position(), 2.4f);
  EXPECT_FLOAT_EQ(filter.velocity(), 0.6f);
  EXPECT_FLOAT_EQ(filter.position_variance(), 0.8f);
  EXPECT_FLOAT_EQ(filter.covariance(), 0.2f);
  EXPECT_FLOAT_EQ(filter.velocity_variance(), 1.8f);
}

TEST(KalmanScalarFilterTest, NoiseFactorZeroFollowsAndEqualTimesPullCloser) {
  KalmanScalarFilter follow;
  follow.Initialize(KalmanFilterProto());
  for (const float z : {1.0f, 5.0f, -2.0f, 7.5f}) {
    // The time equals z, so time goes 1, 5, -2, 7.5 and even runs backwards once. With noise
    // factor 0, s is just the predicted position variance, so k_p is 1 and each measurement comes
    // back exactly.
    EXPECT_FLOAT_EQ(follow.Update(z, z, 0.0f), z);
  }

  KalmanScalarFilter same_time;
  same_time.Initialize(KalmanFilterProto());
  same_time.Update(0.0, 0.0f, 1.0f);
  // At dt 1 the gain is below 1, so the result lies short of 10.
  const float first = same_time.Update(1.0, 10.0f, 1.0f);
  // A second update at the same time has dt 0, so the rate adds nothing, but the shrunken variance
  // still gives a positive gain that pulls the value closer to 10.
  const float second = same_time.Update(1.0, 10.0f, 1.0f);
  EXPECT_LT(first, second);
  EXPECT_LT(second, 10.0f);

  // A non-positive innovation variance keeps the prediction.
  KalmanFilterProto negative;
  // The initial position variance is -5, and the position noise and velocity variance are 0. After
  // one second the predicted position variance stays negative, so s is not positive and both gains
  // are 0. The prediction 4 at rate 0 is returned instead of moving toward 9.
  negative.set_initial_position_variance(-5);
  negative.set_position_noise(0);
  negative.set_initial_velocity_variance(0);
  KalmanScalarFilter prediction;
  prediction.Initialize(negative);
  prediction.Update(0.0, 4.0f, 1.0f);
  EXPECT_FLOAT_EQ(prediction.Update(1.0, 9.0f, 1.0f), 4.0f);
}

// Builds the rigid filter configuration around a default face with eyes 20 apart.
RigidFilterProto FilterConfig() {
  RigidFilterProto config;
  *config.mutable_ref_graph() = DefaultFaceGraph(20);
  return config;
}

// The model of `filter` turned by `roll` degrees, scaled by `scale` and
// moved by (x, y, z).
SpatialGraph Placed(const RigidKalmanFilter& filter, float roll, float scale, float x, float y,
                    float z) {
  // The model is centred, so (x, y, z) becomes the centre of the placed graph, and turning and
  // scaling happen about it.
  SpatialGraph g = filter.model();
  PoseMatrix m(0, 0, roll, kRollTiltPan);
  m.Scale(scale);
  g.RotateAndMove(m, {x, y, z});
  return g;
}

TEST(RigidKalmanFilterTest, FirstMeasurementAndSmoothnessZeroGiveTheFittedModel) {
  auto filter = RigidKalmanFilter::Create(FilterConfig());
  ASSERT_TRUE(filter.ok()) << filter.status();
  (*filter)->set_smoothness(0);
  RigidFilterData data;
  (*filter)->InitFilterData(&data);
  SpatialGraph out;
  for (int frame = 0; frame < 4; ++frame) {
    // The depth translation is dropped from the output.
    const SpatialGraph measured = Placed(**filter, 10.0f * frame, 1 + 0.3f * frame,
                                         100 + 7 * frame, 50 - 3 * frame, 9);
    (*filter)->Process(measured, 0.9f, frame / 30.0, &data, &out);
    ASSERT_EQ(out.Size(), kNumLandmarks);
    for (int i = 0; i < kNumLandmarks; ++i) {
      EXPECT_NEAR(out.nodes[i].x, measured.nodes[i].x, 1e-3) << frame;
      EXPECT_NEAR(out.nodes[i].y, measured.nodes[i].y, 1e-3) << frame;
      // The measured graph is moved 9 in depth, but the placement's z translation is 0, so every
      // output node sits 9 lower in z.
      EXPECT_NEAR(out.nodes[i].z, measured.nodes[i].z - 9, 1e-3) << frame;
    }
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.pose[i], measured.pose[i], 1e-5);
    EXPECT_NEAR(data.x, 100 + 7 * frame, 1e-3);
    // data.log_scale holds the filtered log of the scale; at frame 3 the scale is 1.9.
    EXPECT_NEAR(data.log_scale, std::log(1 + 0.3f * frame), 1e-5);
  }
}

TEST(RigidKalmanFilterTest, ConfidenceScalesTheMeasurementNoise) {
  // Smoothness 0.1: confidence 2 gives noise 0.05 r, confidence 0.5 gives
  // 0.2 r. From x = 10 (P = 1, 0, 1), a measurement of 13 one second later
  // has P' = 3 and gain 3 / (3 + noise).
  struct Case {
    float confidence;
    float noise;
  };
  for (const Case c : {Case{2.0f, 0.05f}, Case{0.5f, 0.2f}}) {
    auto filter = RigidKalmanFilter::Create(FilterConfig());
    ASSERT_TRUE(filter.ok());
    RigidFilterData data;
    (*filter)->InitFilterData(&data);
    SpatialGraph out;
    (*filter)->Process(Placed(**filter, 0, 1, 10, 0, 0), c.confidence, 0.0, &data, &out);
    (*filter)->Process(Placed(**filter, 0, 1, 13, 0, 0), c.confidence, 1.0, &data, &out);
    // Confidence 2 gives gain 3 / 3.05 and x about 12.95. Confidence 0.5 gives gain 3 / 3.2 =
    // 0.9375 and x = 12.8125.
    EXPECT_NEAR(data.x, 10 + 3 * (3 / (3 + c.noise)), 1e-4) << c.confidence;
    // The model is centred and placed at the filtered translation, so its centre x equals data.x.
    EXPECT_NEAR(out.Center().x, data.x, 1e-4);
  }
}

TEST(RigidKalmanFilterTest, ReflectedMeasurementPassesThroughAndResets) {
  auto filter = RigidKalmanFilter::Create(FilterConfig());
  ASSERT_TRUE(filter.ok());
  RigidFilterData data;
  (*filter)->InitFilterData(&data);
  SpatialGraph out;
  (*filter)->Process(Placed(**filter, 0, 2, 50, 50, 0), 1.0f, 0.0, &data, &out);
  ASSERT_TRUE(data.x_filter.has_state());

  SpatialGraph mirrored = Placed(**filter, 0, 2, 60, 50, 0);
  // Mirroring x about 60 makes the best fit a reflection with a negative determinant, so Process
  // takes the pass-through branch.
  for (Vector3D<float>& p : mirrored.nodes) p.x = 120 - p.x;
  (*filter)->Process(mirrored, 1.0f, 0.1, &data, &out);
  for (int i = 0; i < kNumLandmarks; ++i) {
    EXPECT_EQ(out.nodes[i].x, mirrored.nodes[i].x);
    EXPECT_EQ(out.nodes[i].y, mirrored.nodes[i].y);
  }
  EXPECT_FALSE(data.x_filter.has_state());
  EXPECT_FALSE(data.scale_filter.has_state());
  // A reset keeps the last finite filtered values rather than writing the fit's logarithm of a
  // negative determinant.
  EXPECT_FALSE(std::isnan(data.x) || std::isnan(data.log_scale));
  EXPECT_FALSE(std::isnan(data.x_filter.position_variance()));

  // The next proper measurement starts the state afresh.
  (*filter)->Process(Placed(**filter, 0, 2, 70, 40, 0), 1.0f, 0.2, &data, &out);
  // After the reset, this measurement becomes the new state, so x is 70 exactly, with no pull
  // toward the earlier 50.
  EXPECT_NEAR(data.x, 70, 1e-3);
  EXPECT_NEAR(out.Center().y, 40, 1e-3);

  // Measurements that are not finite pass through as well.
  SpatialGraph broken = Placed(**filter, 0, 2, 70, 40, 0);
  // A single NaN node makes the fit not finite, which takes the pass-through branch; the NaN
  // reaches the output while the filter state stays finite.
  broken.nodes[2].x = NAN;
  (*filter)->Process(broken, 1.0f, 0.3, &data, &out);
  EXPECT_TRUE(std::isnan(out.nodes[2].x));
  EXPECT_FALSE(std::isnan(data.x));
  EXPECT_FALSE(data.y_filter.has_state());
}

TEST(RigidKalmanFilterTest, RefusesGraphsThatCannotServeAsModel) {
  RigidFilterProto absent;
  // A config without a reference graph, a graph with one node removed, and a graph with both eye
  // nodes on one spot must each be refused as a model.
  EXPECT_TRUE(util::IsInvalidArgument(RigidKalmanFilter::Create(absent).status()));
  RigidFilterProto five = FilterConfig();
  five.mutable_ref_graph()->mutable_node()->RemoveLast();
  EXPECT_TRUE(util::IsInvalidArgument(RigidKalmanFilter::Create(five).status()));
  RigidFilterProto eyes_together = FilterConfig();
  *eyes_together.mutable_ref_graph()->mutable_node(1) = eyes_together.ref_graph().node(0);
  EXPECT_TRUE(util::IsInvalidArgument(RigidKalmanFilter::Create(eyes_together).status()));
}

}  // namespace
}  // namespace kalman_filter_test
}  // namespace tsn
}  // namespace human_sensing
