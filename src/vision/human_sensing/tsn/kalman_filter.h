// Smoothing of tracked faces over time.
//
// KalmanScalarFilter is a one-dimensional constant-velocity Kalman filter
// (value and rate, times in seconds). RigidKalmanFilter fits its rigid model
// graph to a track's graph with a 3-D similarity, filters the fitted x and y
// translation and the logarithm of the fitted scale with three scalar
// filters, and returns the model placed at the filtered position and scale
// with the fitted rotation. The measurement noise grows with the smoothness
// setting and shrinks with the track's confidence.
//
// The filter object is read-only while it filters: all per-track state is in
// the track's RigidFilterData.
#ifndef VISION_HUMAN_SENSING_TSN_KALMAN_FILTER_H_
#define VISION_HUMAN_SENSING_TSN_KALMAN_FILTER_H_

#include <memory>

#include "util/task/statusor.h"
#include "vision/human_sensing/tsn/spatial_graph.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"

namespace human_sensing {
namespace tsn {

class KalmanScalarFilter {
 public:
  // Copies the noises and the initial (co)variances of `config`; the state
  // and the last time are not touched.
  void Initialize(const KalmanFilterProto& config);

  // One measurement `z` at `time`, with measurement noise `noise_factor`
  // times the configured one; returns the filtered value. The first
  // measurement after construction or Reset becomes the state (rate 0).
  float Update(double time, float z, float noise_factor);

  // Makes the next measurement the new state; the (co)variances stay.
  void Reset() { last_time_ = -1.0; }
  bool has_state() const { return last_time_ >= 0; }

  float position() const { return x_; }
  float velocity() const { return v_; }
  float position_variance() const { return p_pp_; }
  float covariance() const { return p_pv_; }
  float velocity_variance() const { return p_vv_; }

 private:
  float q_p_ = 1;
  float q_c_ = 0;
  float q_v_ = 1;
  float r_ = 1;
  float x_ = 0;
  float v_ = 0;
  float p_pp_ = 1;
  float p_vv_ = 1;
  float p_pv_ = 0;
  double last_time_ = -1.0;
};

// The smoothing state of one track.
struct RigidFilterData {
  // Resets the three scalar filters: the next measurement becomes the state.
  void Reset();

  float x = 0;
  float y = 0;
  float log_scale = 0;
  KalmanScalarFilter x_filter;
  KalmanScalarFilter y_filter;
  KalmanScalarFilter scale_filter;
};

class RigidKalmanFilter {
 public:
  // The filter of `config`. INVALID_ARGUMENT when its graph is not a
  // usable model graph (see SpatialGraph::InitFromProto and
  // ValidateModelGraph).
  static util::StatusOr<std::unique_ptr<RigidKalmanFilter>> Create(
      const RigidFilterProto& config);

  // Starts a track's smoothing afresh: copies the prototype filters into
  // `data` (the filtered values are not touched).
  void InitFilterData(RigidFilterData* data) const;

  // Filters one measurement of a track, `graph` with `confidence` at `time`,
  // and writes the smoothed graph to `out` (which may be `graph`). When the
  // fit is not a proper similarity (it contains a reflection) or gives
  // values that are not finite, the track's filters start afresh (as after
  // InitFilterData) and `out` receives `graph` unchanged.
  void Process(const SpatialGraph& graph, float confidence, double time, RigidFilterData* data,
               SpatialGraph* out) const;

  void set_smoothness(float smoothness) { smoothness_ = smoothness; }
  float smoothness() const { return smoothness_; }
  // The model graph, centred on the origin.
  const SpatialGraph& model() const { return model_; }

 private:
  RigidKalmanFilter() = default;

  SpatialGraph model_;
  KalmanScalarFilter x_filter_;
  KalmanScalarFilter y_filter_;
  KalmanScalarFilter scale_filter_;
  float smoothness_ = 0.1f;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_KALMAN_FILTER_H_
