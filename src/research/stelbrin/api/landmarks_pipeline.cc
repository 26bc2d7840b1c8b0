/*
 * Frame-by-frame face tracking. Run decides whether to call the face detector, merges its
 * detections into the tracked faces with UpdateROIFromFaceDetector, then passes each face through
 * Track (runner, filter, bound). Each FaceROI owns its filter and bound predictor, which stay with
 * its id when a detection takes over the track. Run works out every result before moving any
 * tracked face. Faces lost or duplicated on one frame force detection on the next.
 */
#include "research/stelbrin/api/landmarks_pipeline.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "video/content_analysis/motion_stabilization/util/measure_time.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// 100 ms; a longer gap between two timestamped frames forces detection.
absl::Duration MaxTimeBetweenFrames() {
  static const absl::Duration kMaxTimeBetweenFrames = absl::Seconds(1) * 0.1;
  return kMaxTimeBetweenFrames;
}

// A candidate pairing of a tracked face with a detection.
struct FaceROIMatch {
  int32_t roi_index = 0;
  int32_t detection_index = 0;
  float iou = 0;
  float detection_coverage = 0;  // intersection over the detection's area
  float roi_coverage = 0;        // intersection over the face's area
  // The runner-up detection for the same face. has_second is set once any detection besides the
  // best has been seen, even one with no overlap.
  int32_t second_detection_index = 0;
  float second_iou = 0;
  float second_detection_coverage = 0;
  float second_roi_coverage = 0;
  bool has_second = false;
};

// The size is widened for a signed comparison; a max_faces of 0 or less makes every list full.
bool Full(const std::vector<FaceROI>& rois, int32_t max_faces) {
  return static_cast<int64_t>(rois.size()) >= max_faces;
}

class LandmarksPipelineImpl : public LandmarksPipeline {
 public:
  LandmarksPipelineImpl(int32_t max_faces, FaceDetectionStrategy strategy,
                        int32_t roi_refinement_steps, std::unique_ptr<LandmarksRunner> runner,
                        std::unique_ptr<LandmarksROISource> roi_source,
                        std::unique_ptr<LandmarksFilterFactory> filter_factory)
      : max_faces_(max_faces),
        always_detect_(strategy == FaceDetectionStrategy::kDetectEveryFrame),
        detect_on_time_gap_(strategy == FaceDetectionStrategy::kDetectOnDemand ||
                            strategy == FaceDetectionStrategy::kDetectEveryFrame),
        roi_refinement_steps_(roi_refinement_steps),
        runner_(std::move(runner)),
        roi_source_(std::move(roi_source)),
        filter_factory_(std::move(filter_factory)) {}

  bool Run(std::optional<absl::Duration> timestamp, std::vector<Result>* results) override {
    MEASURE_TIME_SCOPE(run_timer, "Landmarks_pipeline Run()");
    // The time-gap rule needs timestamps on both this frame and the previous one.
    if (always_detect_) {
      force_detection_ = true;
    } else if (detect_on_time_gap_ && timestamp.has_value() && last_timestamp_.has_value() &&
               *timestamp - *last_timestamp_ > MaxTimeBetweenFrames()) {
      force_detection_ = true;
    }
    // Stored even when empty, so a frame without a timestamp also skips the gap rule on the next
    // frame.
    last_timestamp_ = timestamp;

    // frames_since_detection_ counts frames since the last detection, so while fewer faces than
    // the maximum are tracked the detector runs on frames 1, 7, 13. A detector failure returns
    // before the tracked faces change, and force_detection_ stays set.
    if (rois_.empty() || force_detection_ ||
        (static_cast<int64_t>(rois_.size()) != max_faces_ && frames_since_detection_ >= 5)) {
      std::vector<utils::RectAndBound> detections;
      if (!roi_source_->GetROIs(&detections)) return false;
      UpdateROIFromFaceDetector(max_faces_, *filter_factory_, detections, &rois_, &next_id_);
      frames_since_detection_ = 0;
      force_detection_ = false;
    } else {
      ++frames_since_detection_;
    }

    // Every face is worked out before any tracked face changes, so that a
    // failure leaves the tracked set whole.
    results->clear();
    results->reserve(rois_.size());
    struct Survivor {
      size_t index;
      utils::RectAndBound region;
    };
    std::vector<Survivor> survivors;
    survivors.reserve(rois_.size());
    // Each face works on a copy of its region, so an early false return leaves rois_ untouched,
    // though results may hold faces already worked out.
    for (size_t i = 0; i < rois_.size(); ++i) {
      utils::RectAndBound region = rois_[i].region;
      std::vector<Landmark> landmarks;
      bool present = true;
      if (!Track(timestamp, *rois_[i].filter, &region, &landmarks, &present)) return false;
      if (!present) continue;
      // A bound overlapping an earlier result's by IoU above 0.85 counts as the same face: the
      // earlier one in track order stays and this one is dropped.
      const bool duplicate = std::any_of(results->begin(), results->end(), [&](const Result& r) {
        return CalculateIOU(region.bound, r.bound) > 0.85f;
      });
      if (duplicate) continue;
      region.timestamp = timestamp;
      results->push_back({std::move(landmarks), region.bound, region.rect, rois_[i].id});
      survivors.push_back({i, region});
    }

    std::vector<FaceROI> tracked;
    tracked.reserve(survivors.size());
    // Survivors move out of rois_ in track order; dropped faces, with their filters and
    // predictors, are destroyed when rois_ is replaced.
    for (Survivor& survivor : survivors) {
      FaceROI& roi = rois_[survivor.index];
      roi.region = survivor.region;
      roi.predictor->AddLandmarksDetectorBound(roi.region);
      tracked.push_back(std::move(roi));
    }
    // Any lost or duplicate face forces detection next frame, whatever the strategy.
    if (tracked.size() != rois_.size()) force_detection_ = true;
    rois_ = std::move(tracked);
    return true;
  }

  void Reset() override {
    rois_.clear();
    last_timestamp_.reset();
    next_id_ = 0;
    frames_since_detection_ = 0;
    force_detection_ = false;
  }

 private:
  // The runner passes over one face: `region` follows the landmarks;
  // `present` turns false when the face is lost.
  bool Track(std::optional<absl::Duration> timestamp, LandmarksFilter& filter,
             utils::RectAndBound* region, std::vector<Landmark>* landmarks, bool* present) {
    // A negative step count skips the runner: the region stays as it was, landmarks stay empty,
    // and the face counts as present.
    if (roi_refinement_steps_ < 0) return true;
    // The runner runs roi_refinement_steps_ + 1 times, each on the rect from the previous
    // GetBound. The filter runs once, on the last pass, with the bound the landmarks were found
    // in. With 2 steps, passes 0, 1 and 2 give three runner calls and one filter call.
    for (int32_t pass = -1;;) {
      {
        MEASURE_TIME_SCOPE(runner_timer, "runner->Run");
        if (!runner_->Run(region->rect, landmarks, present)) return false;
      }
      if (!*present) return true;
      ++pass;
      if (pass == roi_refinement_steps_) {
        MEASURE_TIME_SCOPE(filter_timer, "filter->Apply");
        if (!filter.Apply(region->bound, timestamp, absl::MakeSpan(*landmarks))) return false;
      }
      {
        MEASURE_TIME_SCOPE(bound_timer, "runner->GetBound");
        if (!runner_->GetBound(*landmarks, &region->bound, &region->rect)) return false;
      }
      if (pass == roi_refinement_steps_) return true;
    }
  }

  int32_t max_faces_;
  bool always_detect_;
  bool detect_on_time_gap_;
  int32_t roi_refinement_steps_;
  int32_t frames_since_detection_ = 0;
  std::unique_ptr<LandmarksRunner> runner_;
  std::unique_ptr<LandmarksROISource> roi_source_;
  std::unique_ptr<LandmarksFilterFactory> filter_factory_;
  std::vector<FaceROI> rois_;
  int32_t next_id_ = 0;
  bool force_detection_ = false;
  std::optional<absl::Duration> last_timestamp_;
};

}  // namespace

std::unique_ptr<LandmarksPipeline> LandmarksPipeline::Make(
    int32_t max_faces, FaceDetectionStrategy strategy, int32_t roi_refinement_steps,
    std::unique_ptr<LandmarksRunner> runner, std::unique_ptr<LandmarksROISource> roi_source,
    std::unique_ptr<LandmarksFilterFactory> filter_factory) {
  // The unsigned cast also rejects negative strategies, which wrap to large values.
  if (static_cast<uint32_t>(strategy) > 2) return nullptr;
  return std::make_unique<LandmarksPipelineImpl>(max_faces, strategy, roi_refinement_steps,
                                                 std::move(runner), std::move(roi_source),
                                                 std::move(filter_factory));
}

// With a spanning 0.1 to 0.3 and b 0.2 to 0.4 on both axes, the intersection 0.01 over b's area
// 0.04 gives 0.25.
float CalculateIntersectionOverSecondBound(const Bound& a, const Bound& b) {
  const float area = CalculateArea(b);
  if (area <= 0) return 0;
  return CalculateIntersectionArea(a, b) / area;
}

void UpdateROIFromFaceDetector(int32_t max_faces, const LandmarksFilterFactory& filter_factory,
                               absl::Span<const utils::RectAndBound> detections,
                               std::vector<FaceROI>* rois, int32_t* next_id) {
  std::vector<FaceROIMatch> matches;
  // Finds each face's best detection by IoU and its runner-up. A face gets a match only if some
  // detection has IoU above 0. With no detections, every face is carried over.
  for (size_t r = 0; r < rois->size() && !detections.empty(); ++r) {
    const Bound& roi_bound = (*rois)[r].region.bound;
    FaceROIMatch match;
    match.roi_index = static_cast<int32_t>(r);
    bool has_best = false;
    for (size_t d = 0; d < detections.size(); ++d) {
      const Bound& detection_bound = detections[d].bound;
      const float iou = CalculateIOU(detection_bound, roi_bound);
      const float detection_coverage = CalculateIntersectionOverSecondBound(roi_bound, detection_bound);
      const float roi_coverage = CalculateIntersectionOverSecondBound(detection_bound, roi_bound);
      if (iou > (has_best ? match.iou : 0.0f)) {
        if (has_best) {
          match.second_detection_index = match.detection_index;
          match.second_iou = match.iou;
          match.second_detection_coverage = match.detection_coverage;
          match.second_roi_coverage = match.roi_coverage;
          match.has_second = true;
        }
        match.detection_index = static_cast<int32_t>(d);
        match.iou = iou;
        match.detection_coverage = detection_coverage;
        match.roi_coverage = roi_coverage;
        has_best = true;
      } else if (!match.has_second || iou > match.second_iou) {
        match.second_detection_index = static_cast<int32_t>(d);
        match.second_iou = iou;
        match.second_detection_coverage = detection_coverage;
        match.second_roi_coverage = roi_coverage;
        match.has_second = true;
      }
    }
    if (has_best) matches.push_back(match);
  }
  // Highest IoU first, so when two faces share a best detection the greater IoU takes it; ties
  // keep track order.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const FaceROIMatch& a, const FaceROIMatch& b) { return a.iou > b.iou; });

  std::vector<bool> roi_used(rois->size(), false);
  std::vector<bool> detection_used(detections.size(), false);
  std::vector<FaceROI> updated;
  for (const FaceROIMatch& match : matches) {
    if (Full(updated, max_faces)) break;
    // A runner-up with IoU of at least 0.1, or covering 30% of either box, makes the match
    // ambiguous. The face is marked used, so it is neither kept nor carried over, and its best
    // detection stays free for a new track.
    if (match.has_second && !(match.second_iou < 0.1f && match.second_detection_coverage < 0.3f &&
                              match.second_roi_coverage < 0.3f)) {
      roi_used[match.roi_index] = true;  // ambiguous
      continue;
    }
    // Left unmarked, this weakly matched face is carried over unchanged by the last loop.
    if (match.iou < 0.1f && match.detection_coverage < 0.3f && match.roi_coverage < 0.3f) {
      continue;
    }
    roi_used[match.roi_index] = true;
    // From here the face is dropped unless its detection has IoU above 0.3, is not yet taken, and
    // one box covers over half of the other.
    if (!(match.iou > 0.3f) || detection_used[match.detection_index] ||
        !(match.detection_coverage > 0.5f || match.roi_coverage > 0.5f)) {
      continue;
    }
    FaceROI& roi = (*rois)[match.roi_index];
    const utils::RectAndBound& detection = detections[match.detection_index];
    // Filter and predictor move out before Predict, so if Predict fails they are destroyed and the
    // detection later starts a new track.
    std::unique_ptr<LandmarksFilter> filter = std::move(roi.filter);
    std::unique_ptr<utils::BoundPredictor> predictor = std::move(roi.predictor);
    predictor->AddFaceDetectorBound(detection);
    utils::RectAndBound predicted;
    if (predictor->Predict(detection.timestamp, &predicted)) {
      updated.push_back({predicted, roi.id, std::move(filter), std::move(predictor)});
      detection_used[match.detection_index] = true;
    }
  }
  // Free detections start tracks in detection order; the pre-increment turns a counter at 10 into
  // ids 11, 12.
  for (size_t d = 0; d < detections.size() && !Full(updated, max_faces); ++d) {
    if (detection_used[d]) continue;
    std::unique_ptr<utils::BoundPredictor> predictor = utils::MakeBoundTranslationPredictor();
    predictor->AddFaceDetectorBound(detections[d]);
    updated.push_back({detections[d], ++*next_id, filter_factory.MakeFilter(), std::move(predictor)});
  }
  // Unmarked faces come last. With faces A and B and detections far and A', A keeps id 1, far gets
  // 11, and B follows with 2.
  for (size_t r = 0; r < rois->size() && !Full(updated, max_faces); ++r) {
    if (!roi_used[r]) updated.push_back(std::move((*rois)[r]));
  }
  *rois = std::move(updated);
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
