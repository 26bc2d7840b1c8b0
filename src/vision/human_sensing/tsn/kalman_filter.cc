/*
 * Implements one-dimensional constant-velocity Kalman filtering and the rigid smoothing built on
 * it. RigidKalmanFilter::Process fits the centred model to a measured graph with a 3-D similarity.
 * It passes the fitted translation x and y and the cube root of the fit's determinant, as a
 * logarithm, through three per-track scalar filters. It then places the model using the filtered
 * values. Fits that contain a reflection or give values that are not finite leave the output as
 * the measurement and reset the track's filters to the prototypes.
 */
#include "vision/human_sensing/tsn/kalman_filter.h"

#include <cmath>

#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/transformation_util.h"

namespace human_sensing {
namespace tsn {
namespace {

// Determinant of a 3 by 3 row-major matrix by cofactor expansion along the first row.
float Determinant(const PoseMatrix& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool IsFinite(const AffineTransform3D& t) {
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(t.m[i])) return false;
  }
  return std::isfinite(t.t.x) && std::isfinite(t.t.y) && std::isfinite(t.t.z);
}

}  // namespace

void KalmanScalarFilter::Initialize(const KalmanFilterProto& config) {
  q_p_ = config.position_noise();
  q_c_ = config.covariance_noise();
  q_v_ = config.velocity_noise();
  r_ = config.measurement_noise_scale();
  p_pp_ = config.initial_position_variance();
  p_pv_ = config.initial_covariance();
  p_vv_ = config.initial_velocity_variance();
}

// The predicted state x, v is advanced by dt, and the gain splits the innovation between position
// and rate. Worked example: P = [[1, 0.5], [0.5, 1]], dt 1, noises 1, 0, 1, r 1, z 3 gives P' =
// [[4, 1], [1, 2]], S 5, K (0.8, 0.2), result 2.4 and rate 0.6.
float KalmanScalarFilter::Update(double time, float z, float noise_factor) {
  // A negative last time means no state yet, so the measurement is taken as is and the
  // (co)variances are left as configured.
  if (last_time_ < 0) {
    last_time_ = time;
    x_ = z;
    v_ = 0;
    return z;
  }
  // dt may be zero or negative; zero only adds process noise and keeps the predicted position.
  const float dt = static_cast<float>(time - last_time_);
  last_time_ = time;

  const float x = x_ + v_ * dt;
  const float p_pp = p_pp_ + q_p_ + 2 * dt * p_pv_ + dt * dt * p_vv_;
  const float p_pv = dt * p_vv_ + q_c_;
  const float p_vv = p_vv_ + q_v_;

  // With noise factor 0, s equals the predicted variance, so k_p is 1 and the measurement is
  // returned exactly. When s is not positive, both gains stay 0 and the prediction is kept.
  const float s = p_pp + noise_factor * r_;
  float k_p = 0, k_v = 0;
  if (s > 0) {
    k_p = p_pp / s;
    k_v = p_pv / s;
  }
  const float innovation = z - x;
  x_ = x + k_p * innovation;
  v_ = v_ + k_v * innovation;
  p_pp_ = (1 - k_p) * p_pp;
  p_pv_ = (1 - k_p) * p_pv;
  p_vv_ = p_vv - k_v * p_pv;
  return x_;
}

void RigidFilterData::Reset() {
  x_filter.Reset();
  y_filter.Reset();
  scale_filter.Reset();
}

util::StatusOr<std::unique_ptr<RigidKalmanFilter>> RigidKalmanFilter::Create(
    const RigidFilterProto& config) {
  std::unique_ptr<RigidKalmanFilter> filter(new RigidKalmanFilter());
  RETURN_IF_ERROR(filter->model_.InitFromProto(config.ref_graph()));
  RETURN_IF_ERROR(ValidateModelGraph(filter->model_, "rigid filter's graph"));
  const Vector3D<float> c = filter->model_.Center();
  // Centring the model puts its centre at the origin, so the fitted translation is where the
  // track's centre lies.
  filter->model_.Move({-c.x, -c.y, -c.z});
  filter->x_filter_.Initialize(config.x_filter());
  filter->y_filter_.Initialize(config.y_filter());
  filter->scale_filter_.Initialize(config.scale_filter());
  return filter;
}

void RigidKalmanFilter::InitFilterData(RigidFilterData* data) const {
  data->x_filter = x_filter_;
  data->y_filter = y_filter_;
  data->scale_filter = scale_filter_;
}

void RigidKalmanFilter::Process(const SpatialGraph& graph, float confidence, double time,
                                RigidFilterData* data, SpatialGraph* out) const {
  const AffineTransform3D fit = ComputePointTransform3D(model_.nodes, graph.nodes, kSimilarity);
  const float det = Determinant(fit.m);
  // A uniform scale s has determinant s cubed, so a third of its logarithm is log s; a scale of 2
  // gives log 8 / 3 = log 2.
  const float log_scale = std::log(det) / 3;
  // Higher confidence means less measurement noise: smoothness 0.1 with confidence 2 gives 0.05,
  // and with 0.5 gives 0.2; a confidence of zero or below uses the smoothness itself.
  const float noise = confidence > 0 ? smoothness_ / confidence : smoothness_;
  // A reflected fit has no scale whose logarithm could be filtered, and
  // values that are not finite would stay in the filter state for good.
  if (det > 0 && IsFinite(fit) && std::isfinite(log_scale)) {
    const float x = data->x_filter.Update(time, fit.t.x, noise);
    const float y = data->y_filter.Update(time, fit.t.y, noise);
    const float s = data->scale_filter.Update(time, log_scale, noise);
    // factor turns the fitted scale into the filtered one; the filtered translation x and y
    // replaces the fitted one, while z is set to 0.
    const float factor = std::exp(s - log_scale);
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(s) && std::isfinite(factor)) {
      data->x = x;
      data->y = y;
      data->log_scale = s;
      AffineTransform3D placement{fit.m, {x, y, 0.0f}};
      placement.m.Scale(factor);
      *out = model_;
      out->Transform(placement);
      return;
    }
  }
  // Copying the prototypes also resets last_time to the prototypes' value, so the next proper
  // measurement starts a new state; data->x, y and log_scale keep their last finite values.
  InitFilterData(data);
  // The check avoids a self-assignment when the caller smooths a graph in place.
  if (out != &graph) *out = graph;
}

}  // namespace tsn
}  // namespace human_sensing
