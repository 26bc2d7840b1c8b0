// Tracker: the multi-face tracker of camera streams.
//
// Each Track call takes one 8-bit gray frame with its time stamp and returns
// the faces tracked in it, each with a tracking identifier that stays with
// the face. Between detector runs faces are followed by Gabor flow on a
// six-node landmark graph, periodically corrected by a revisor and smoothed
// by a rigid Kalman filter. A scheduler decides per frame whether and how the
// detector runs (over the whole frame at different minimum face sizes, or in
// boxes around recently lost faces); detections are matched greedily to the
// tracks by graph similarity, unmatched detections open new tracks, and lost
// tracks may stay dormant for a while to be revived under their identifier.
//
// Times are seconds (a negative time marks a frame without a time stamp,
// placed one frame period after the previous one; a time earlier than the
// previous frame's resets the tracker). Identifiers are consecutive integers
// from 0 and restart at 0 on Reset.
//
// A tracker and its context are used by one thread at a time. In its steady
// state a tracker allocates nothing: per-frame lists live in the context and
// track records return to its pool.
#ifndef VISION_HUMAN_SENSING_TSN_TRACKER_H_
#define VISION_HUMAN_SENSING_TSN_TRACKER_H_

#include <memory>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/detector.h"
#include "vision/human_sensing/tsn/gabor_flow.h"
#include "vision/human_sensing/tsn/kalman_filter.h"
#include "vision/human_sensing/tsn/revisor.h"
#include "vision/human_sensing/tsn/track_info.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"
#include "vision/human_sensing/tsn/tracker_context.h"

namespace human_sensing {
namespace tsn {

// What a frame's detector run covers.
enum DetectionType {
  // The whole frame at the image-scaled minimum eye distance and raised
  // sensitivity, while nothing is tracked.
  kDetectEmptyScene = 0,
  // A box around each dormant track.
  kDetectLocal = 1,
  // The whole frame down to a fraction of the smallest tracked face.
  kDetectCoarse = 2,
  // As coarse, but not above the image-scaled minimum.
  kDetectFine = 3,
  // The whole frame at the minimum eye distance.
  kDetectFullFrame = 4,
  // No detector run.
  kDetectNone = 6,
};

class Tracker {
 public:
  // The tracker of the built-in configuration of model `model_name` (empty:
  // the only linked one, else "MFTspeed_204"). The kit links its own
  // configuration as "MFTspeed_204" (BuiltInTrackerConfig), whose detector
  // loads the fast gray SSD model from --fssd_models_path; fails as
  // GetModelConfig, or as Initialize (for instance without that model).
  static util::StatusOr<std::unique_ptr<Tracker>> Create(absl::string_view model_name);
  // The tracker of `config`. When `detector` is given it serves every
  // detection run in place of the configured one. Fails as Initialize.
  static util::StatusOr<std::unique_ptr<Tracker>> Create(const TrackerProto& config,
                                                         absl::string_view model_name,
                                                         std::unique_ptr<Detector> detector = nullptr);
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;
  ~Tracker();

  // (Re)builds the tracker from `config`: detector (the registered
  // "FssdDetector" when the detector configuration has fssd_options, else a
  // staged detector), revisor (TsnRevisor when the revisor's detector lists
  // tracers, else a DetRevisor around the detector), Gabor flow (when
  // configured; otherwise a flow built before stays), rigid filter,
  // intervals and thresholds; then resets and takes a fresh context. Fails,
  // leaving the tracker as it was, with the first component's error.
  util::Status Initialize(const TrackerProto& config, absl::string_view model_name);

  // One tracking step on `image` at `time`: replaces `faces` with the live
  // tracks' faces, in track order. `regions` (may be null) restricts
  // whole-frame detection runs to these boxes; `context` null uses the
  // tracker's own.
  void Track(const ByteImage& image, double time, const std::vector<Face_BoundingBox>* regions,
             Faces* faces, TrackerContext* context);
  // The same on `height` rows of `width` pixels, rows `stride` bytes apart,
  // without regions, with the tracker's context. Sizes or a stride that do
  // not describe an image give no faces.
  void Track(const unsigned char* pixels, int width, int height, int stride, double time,
             Faces* faces);

  // The detection type the schedule chooses now.
  int ComputeDetectionType() const;

  // Drops every track (records to `context`'s pool, or deleted without one),
  // restarts identifiers at 0 and clears the schedule.
  void Reset(TrackerContext* context);

  // Quality interpolates the detection and revision intervals between their
  // values at 1 and 0; smoothness the keep similarity, and it becomes the
  // rigid filter's smoothness (every track's smoothing restarts).
  void SetQuality(float quality);
  void SetSmoothness(float smoothness);
  void SetSensitivity(float sensitivity);
  void SetDetectorQuality(float quality);
  void SetMaxTracks(int max_tracks);
  void SetMinEyeDistance(float distance);
  void SetMaxEyeDistance(float distance);
  void SetMaxImageSide(float side);
  void SetMaxDetectionInterval(float seconds);
  // Tracks stay with the flow while its confidence exceeds `confidence`;
  // 1e10 or more turns the flow off. No effect without a configured flow.
  void SetMinFlowConfidence(float confidence);

  // The configuration with the setters' values (without the detector's
  // sub-message when the detector was made from fssd_options).
  const TrackerProto& config() const { return config_; }
  // The configured detector (not the one given at creation).
  Detector* detector() const { return detector_.get(); }
  const GaborFlow* flow() const { return flow_.get(); }
  // Seconds, by detection type (entries 2, 3 and 4 are used).
  const float* detection_intervals() const { return detection_intervals_; }
  float revise_interval() const { return revise_interval_; }
  float keep_similarity() const { return keep_similarity_; }

 private:
  Tracker() = default;

  int CountLiveTracks() const;
  // Step parts of Track.
  void Propagate(const ByteImage& image, double now, TrackerContext* context);
  void Detect(const ByteImage& image, int type, const std::vector<Face_BoundingBox>* regions,
              TrackerContext* context);
  void MatchAndUpdate(const ByteImage& image, TrackerContext* context);
  void RemoveTracks(TrackerContext* context);
  // Removes the detections from index `first` on that are implausible: not
  // six landmarks, or too large for the image.
  void DropImplausibleFaces(const ByteImage& image, int first, Faces* faces) const;
  // Returns track `index` to the pool and erases it from the list.
  void RemoveTrack(size_t index, TrackerContext* context);

  TrackerProto config_;
  std::unique_ptr<Detector> override_detector_;
  std::unique_ptr<Detector> detector_;
  std::unique_ptr<TsnRevisor> revisor_;
  std::unique_ptr<GaborFlow> flow_;
  std::unique_ptr<RigidKalmanFilter> filter_;
  float default_frame_rate_ = 30;
  float detection_intervals_[5] = {0, 0, 0, 0, 0};
  float revise_interval_ = 0;
  float keep_similarity_ = 0;
  float box_scale_ = 3.0f;
  double last_time_ = 0;
  double last_detection_times_[5] = {-1000, -1000, -1000, -1000, -1000};
  int next_track_id_ = 0;
  std::vector<std::unique_ptr<TrackInfo>> tracks_;
  int live_count_ = 0;
  int dormant_count_ = 0;
  std::unique_ptr<TrackerContext> context_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TRACKER_H_
