/*
 * Runs the face model on one frame region and turns its raw outputs into faces in frame
 * coordinates. ResizeInput must succeed before Run. It picks the input size for the upright frame,
 * rebuilds the decoder when that size changes, and stores the input rectangle and the matrix back
 * to the frame. Run passes that rectangle to the runner and feeds the outputs, through
 * CorvadeFaceBoxesSource, into non-max suppression, then maps the result through the matrix. When
 * a tracker exists, Run also assigns ids and smooths each tracked face with a filter that is kept
 * per id across runs; StartNewSequence drops that state.
 */
#include "research/stelbrin/api/internal/corvade_face/corvade_face_pipeline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "research/stelbrin/api/internal/corvade_face/corvade_face_decoder.h"
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"
#include "research/stelbrin/api/internal/corvade_face/face_tracker.h"
#include "research/stelbrin/api/internal/corvade_face/non_max_suppression.h"
#include "research/stelbrin/api/landmarks_utils.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// The candidates of one run, read through the decoder; only class 0 counts.
class CorvadeFaceBoxesSource : public BoxesSource {
 public:
  // The spans point into the runner's outputs, so a source is only used inside the Run that
  // produced them.
  CorvadeFaceBoxesSource(absl::Span<const float> boxes, absl::Span<const float> scores,
                         const CorvadeFaceDecoder& decoder)
      : boxes_(boxes), scores_(scores), decoder_(decoder) {}

  int32_t num_boxes() const override { return decoder_.num_faces(); }
  // Returns false for a candidate that fails to decode and for any class other than 0.
  bool GetScore(int i, float* score) const override {
    int class_id = -1;
    return decoder_.DecodeScore(scores_.data(), i, score, &class_id) && class_id == 0;
  }
  bool GetBound(int i, Bound* bound) const override {
    return decoder_.DecodeBound(boxes_.data(), i, bound);
  }
  bool AppendLandmarks(int i, std::vector<Landmark>* landmarks) const override {
    return decoder_.DecodeLandmarks(boxes_.data(), i, 0, landmarks);
  }

 private:
  absl::Span<const float> boxes_;
  absl::Span<const float> scores_;
  const CorvadeFaceDecoder& decoder_;
};

struct TrackedFilter {
  int32_t id;
  std::unique_ptr<LandmarksFilter> filter;
};

class CorvadeFacePipelineImpl : public CorvadeFacePipeline {
 public:
  // A tracker is made for tracking and for the relative-velocity filter, since filters are keyed
  // by track id. Without one, Run stops after mapping.
  CorvadeFacePipelineImpl(const CorvadeFaceOptions& options,
                          std::unique_ptr<CorvadeFaceInferenceRunner> runner,
                          const fb::FaceDetectorMetadata& metadata,
                          std::unique_ptr<LandmarksFilterFactory> filter_factory)
      : options_(options),
        runner_(std::move(runner)),
        metadata_(metadata),
        tracker_(options.track_faces ||
                         options.filter_type == LandmarksFilterType::kRelativeVelocity
                     ? MakeSimpleCorvadeFaceTracker()
                     : nullptr),
        filter_factory_(std::move(filter_factory)) {}

  bool ResizeInput(int width, int height, int rotation) override {
    frame_width_ = width;
    frame_height_ = height;
    // 0, 180 and -180 keep the axes; 90, -90 and 270 swap them, because -90 % 180 is -90. For
    // example, 640 x 480 at 90 is upright 480 x 640.
    const bool keeps_axes = rotation % 180 == 0;
    const int upright_width = keeps_axes ? width : height;
    const int upright_height = keeps_axes ? height : width;
    const std::pair<int32_t, int32_t> input =
        GetBestInputTensorWidthAndHeight(upright_width, upright_height, metadata_.input_spec());
    // An unchanged size skips the runner resize and decoder rebuild. After a failed resize the
    // stored size is -1, so the same size is tried again.
    if (input.first != input_width_ || input.second != input_height_) {
      // Until the new size is in place the pipeline is unsized, so that no
      // later run decodes outputs of another size.
      input_width_ = -1;
      input_height_ = -1;
      decoder_.reset();
      if (!runner_->ResizeInputTensor(input.first, input.second)) return false;
      std::unique_ptr<CorvadeFaceDecoder> decoder =
          MakeCorvadeFaceDecoder(metadata_, input.first, input.second);
      // The decoder is null for a layout it cannot read. Here the output sizes must match exactly,
      // while Run only requires at least these sizes.
      if (decoder == nullptr || decoder->expected_boxes_output_size() != runner_->GetBoxesSize() ||
          decoder->expected_scores_output_size() != runner_->GetScoresSize()) {
        return false;
      }
      decoder_ = std::move(decoder);
      input_width_ = input.first;
      input_height_ = input.second;
    }

    // The centre is in unrotated frame pixels, but the sides are upright: 640 x 480 at 90 gives
    // centre (320, 240) and sides 480 x 640.
    rect_.center_x = static_cast<float>(width) * 0.5f;
    rect_.center_y = static_cast<float>(height) * 0.5f;
    rect_.width = static_cast<float>(upright_width);
    rect_.height = static_cast<float>(upright_height);
    // Widens the rectangle to the input's aspect: upright 480 x 640 into 128 x 128 becomes 640 x
    // 640.
    if (metadata_.input_spec() != nullptr && metadata_.input_spec()->keep_aspect_ratio()) {
      rect_ = CalculateFitInsideRect(rect_, input_width_, input_height_);
    }
    // Negative radians: 90 degrees becomes -pi/2 and 180 becomes -pi.
    rect_.rotation = static_cast<float>(-rotation * M_PI / 180.0);
    GetRotatedSubRectToRectTransformMatrix(rect_, width, height, false, &matrix_);
    return true;
  }

  bool Run(std::optional<absl::Duration> timestamp, LandmarksDetectionResult* result) override {
    if (decoder_ == nullptr) return false;
    absl::Span<const float> boxes, scores;
    if (!runner_->Run(rect_, &boxes, &scores)) return false;
    // Outputs shorter than the layout would be read past their end; longer ones are accepted.
    if (static_cast<int64_t>(boxes.size()) < decoder_->expected_boxes_output_size() ||
        static_cast<int64_t>(scores.size()) < decoder_->expected_scores_output_size()) {
      return false;
    }
    float score_threshold;
    if (!decoder_->DecodeScoreThreshold(metadata_.score_threshold(), &score_threshold)) {
      return false;
    }
    const CorvadeFaceBoxesSource source(boxes, scores, *decoder_);
    if (!RunNonMaxSuppression(source, score_threshold, metadata_.iou_threshold(), true,
                              options_.max_faces, result)) {
      return false;
    }
    // Mapping comes before tracking, so the tracker sees frame coordinates.
    TransformResult(matrix_, result);
    if (tracker_ == nullptr) return true;
    if (!tracker_->Track(frame_width_, frame_height_, result)) return false;
    return FilterTrackedFaces(timestamp, result);
  }

  void StartNewSequence() override {
    if (tracker_ == nullptr) return;
    tracker_->Reset();
    filters_.clear();
  }

 private:
  // Smooths the keypoints of every tracked face with the filter of its id;
  // faces without a track (id -1) are left as they are.
  bool FilterTrackedFaces(std::optional<absl::Duration> timestamp,
                          LandmarksDetectionResult* result) {
    // Built afresh each run: a filter whose id is absent this frame is dropped at the assignment
    // below, and that id starts a new filter if it returns.
    std::vector<TrackedFilter> filters;
    for (const LandmarksDetectionResult::Face& face : result->faces) {
      if (face.id < 0) continue;
      auto found = std::find_if(filters_.begin(), filters_.end(),
                                [&](const TrackedFilter& f) { return f.id == face.id; });
      std::unique_ptr<LandmarksFilter> filter;
      if (found == filters_.end()) {
        filter = filter_factory_->MakeRelativeVelocityFilter(5, 2.0f);
      } else if (found->filter != nullptr) {
        // Moving the filter out leaves a null entry, so a second face with the same id in this
        // frame reaches the failing branch.
        filter = std::move(found->filter);
      } else {
        return false;  // a second face with the same id
      }
      // The face's keypoints are landmarks [landmarks_begin, landmarks_end), smoothed in place.
      const absl::Span<Landmark> keypoints = absl::MakeSpan(result->landmarks)
                                                 .subspan(face.landmarks_begin,
                                                          face.landmarks_end - face.landmarks_begin);
      if (!filter->Apply(face.bound, timestamp, keypoints)) return false;
      filters.push_back({face.id, std::move(filter)});
    }
    filters_ = std::move(filters);
    return true;
  }

  CorvadeFaceOptions options_;
  std::unique_ptr<CorvadeFaceInferenceRunner> runner_;
  const fb::FaceDetectorMetadata& metadata_;
  std::unique_ptr<FaceTracker> tracker_;
  int frame_width_ = 0;
  int frame_height_ = 0;
  utils::RotatedRect rect_;
  std::array<float, 16> matrix_{};
  // -1 in both means unsized; Run then fails because decoder_ is also null.
  int32_t input_width_ = -1;
  int32_t input_height_ = -1;
  std::unique_ptr<CorvadeFaceDecoder> decoder_;
  std::unique_ptr<LandmarksFilterFactory> filter_factory_;
  // One filter per id that was filtered in the last successful run.
  std::vector<TrackedFilter> filters_;
};

}  // namespace

std::unique_ptr<CorvadeFacePipeline> CorvadeFacePipeline::Make(
    const CorvadeFaceOptions& options, std::unique_ptr<CorvadeFaceInferenceRunner> runner,
    const fb::FaceDetectorMetadata& metadata,
    std::unique_ptr<LandmarksFilterFactory> filter_factory) {
  return std::make_unique<CorvadeFacePipelineImpl>(options, std::move(runner), metadata,
                                                   std::move(filter_factory));
}

// Maps only the two stored corners and takes their min and max, since a rotation can swap them. At
// 180 degrees, the mapped xmin corner lands on the larger x.
void TransformResult(const std::array<float, 16>& matrix, LandmarksDetectionResult* result) {
  for (LandmarksDetectionResult::Face& face : result->faces) {
    Landmark a{face.bound.xmin, face.bound.ymin, 0};
    Landmark b{face.bound.xmax, face.bound.ymax, 0};
    TransformLandmark(matrix, &a);
    TransformLandmark(matrix, &b);
    face.bound = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  for (Landmark& landmark : result->landmarks) TransformLandmark(matrix, &landmark);
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
