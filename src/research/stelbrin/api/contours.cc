/*
 * Builds the contour face detector from model bytes and runs it frame by frame. Each model is
 * verified, its "COMD" metadata is read, and it becomes a CPULandmarksRunner; when refinement
 * models are given, the main runner is wrapped in a RefineLandmarksRunner. That runner, a region
 * source driven by an object detector, and a landmark filter factory are handed to a
 * LandmarksPipeline. Runners and region source read the frame through a pointer to
 * ContoursFaceDetector::frame_, so Detect copies each frame there before running the pipeline. The
 * pipeline's per-face landmarks are then packed into one array, with begin and end offsets for
 * each face.
 */
#include "research/stelbrin/api/contours.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "research/stelbrin/api/corvade_face.h"
#include "research/stelbrin/api/frame_to_tensor_converter.h"
#include "research/stelbrin/api/metadata_utils.h"
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"
#include "video/content_analysis/motion_stabilization/util/measure_time.h"

namespace research {
namespace stelbrin {
namespace api {
namespace {

// A null tensor, a non-float32 type or a missing data buffer all give false.
bool IsFloatTensor(const TfLiteTensor* tensor) {
  return tensor != nullptr && tensor->type == kTfLiteFloat32 && tensor->data.f != nullptr;
}

// Runs one contour or refinement model on a region of the frame.
class CPULandmarksRunner : public internal::LandmarksRunner {
 public:
  // Rejects the interpreter unless its one input is a float32 [1, H, W, 3] tensor and every output
  // the specs name has exactly the size the spec implies. Only after these checks is the private
  // constructor called, so Run can index the tensors without checking them again.
  static std::unique_ptr<internal::LandmarksRunner> Make(
      std::unique_ptr<TFLiteInterpreter> interpreter, int32_t landmark_count,
      const internal::LandmarksInputSpec& input_spec,
      const internal::LandmarksOutputSpec& output_spec, int32_t rotation_start,
      int32_t rotation_end, bool flip, const CpuRGBFrame* frame) {
    if (interpreter == nullptr) return nullptr;
    // The converter writes three floats per pixel into input 0.
    const std::vector<TfLiteTensor*> inputs = interpreter->GetInputs();
    if (inputs.size() != 1 || !IsFloatTensor(inputs[0]) ||
        !CheckTensorSize(*inputs[0], {1, -1, -1, 3})) {
      return nullptr;
    }
    const std::vector<const TfLiteTensor*> outputs = interpreter->GetOutputs();
    // Returns null for an index outside the outputs and for an output that is not a float tensor,
    // so each caller needs only one null check.
    auto output = [&outputs](int32_t index) -> const TfLiteTensor* {
      if (index < 0 || static_cast<size_t>(index) >= outputs.size()) return nullptr;
      return IsFloatTensor(outputs[index]) ? outputs[index] : nullptr;
    };
    if (output_spec.landmarks_specs.empty()) return nullptr;
    std::vector<absl::Span<const float>> spans;
    for (const internal::LandmarksSpec& spec : output_spec.landmarks_specs) {
      const TfLiteTensor* tensor = output(spec.tensor_index);
      // For example, a spec of 468 landmark indices with 3 dimensions needs an output of exactly
      // 1404 floats.
      if (tensor == nullptr ||
          GetNumberOfElements(*tensor) != static_cast<int64_t>(spec.n_dimensions) *
                                              static_cast<int64_t>(spec.landmark_indices.size())) {
        return nullptr;
      }
      // The span points into the output tensor's buffer and is read after every Run, so it always
      // sees the latest inference.
      spans.push_back(absl::MakeConstSpan(tensor->data.f, tensor->bytes / sizeof(float)));
    }
    // Stays null when the metadata names no flag tensor; Run then always reports a face as
    // present.
    const float* face_flag = nullptr;
    if (output_spec.face_flag_tensor_index.has_value()) {
      const TfLiteTensor* tensor = output(*output_spec.face_flag_tensor_index);
      if (tensor == nullptr || !CheckTensorSize(*tensor, {1, 1, 1, 1})) return nullptr;
      face_flag = tensor->data.f;
    }
    // Indices from the metadata index the merged landmarks directly.
    const int32_t merged = internal::MergedLandmarkCount(output_spec.landmarks_specs);
    // A negative merged count comes back when the specs cannot be merged, and the runner is
    // refused.
    if (merged < 0) return nullptr;
    std::unique_ptr<utils::FrameToTensorConverter> converter = utils::MakeFrameToTensorConverter();
    if (converter == nullptr) return nullptr;
    // With flip, the two rotation landmarks exchange roles, so GetBound takes the region's
    // rotation from them in reverse order.
    if (flip) std::swap(rotation_start, rotation_end);
    return std::unique_ptr<internal::LandmarksRunner>(new CPULandmarksRunner(
        std::move(interpreter), std::move(converter), std::move(spans), face_flag,
        landmark_count, merged, input_spec, output_spec.landmarks_specs, rotation_start,
        rotation_end, flip, frame));
  }

  // Crops `roi` (adjusted by the input spec to the model's input size) into the input tensor,
  // mirroring it when flip is set, and runs the model. Each output is then decoded and merged into
  // `landmarks`, and the result is mapped back from crop coordinates to frame pixels. Returns
  // false on any failing step, leaving `landmarks` in an unspecified state.
  bool Run(utils::RotatedRect roi, std::vector<Landmark>* landmarks, bool* present) override {
    TfLiteTensor* input = interpreter_->GetInputs()[0];
    const int height = input->dims->data[1];
    const int width = input->dims->data[2];
    // Scale and offset map pixel values in 0..255 onto the model's input range.
    const auto [scale, offset] = input_spec_.GetInputRangeScaleAndOffset(0, 255);
    const utils::RotatedRect crop = input_spec_.UpdateROI(roi, width, height);
    if (!converter_->ExtractRotatedRectToTensor(*frame_, scale, offset, crop,
                                                BorderMode::kReplicate, input)) {
      return false;
    }
    // A row one pixel wide has nothing to swap.
    if (flip_ && width >= 2) MirrorRows(input->data.f, height, width);
    {
      MEASURE_TIME_SCOPE(run_timer, "Contours inference run()");
      if (!interpreter_->Run()) return false;
    }
    *present = face_flag_ == nullptr || *face_flag_ > 0.0f;

    // MergeLandmarks writes into `landmarks` once per spec, so old content must go first.
    landmarks->clear();
    for (size_t i = 0; i < specs_.size(); ++i) {
      const internal::LandmarksSpec& spec = specs_[i];
      if (!internal::LandmarksFromRawOutput(spans_[i],
                                            static_cast<int32_t>(spec.landmark_indices.size()),
                                            spec.n_dimensions, &raw_landmarks_[i])) {
        return false;
      }
      internal::MergeLandmarks(raw_landmarks_[i], spec.landmark_indices, spec.z_refinements,
                               landmarks);
    }
    // Undoes the crop's rotation, scaling and mirroring, using the frame size and the model's
    // input size.
    internal::TransformLandmarks(frame_->width, frame_->height, width, height, crop, flip_,
                                 landmarks);
    return true;
  }

  // The bound encloses all of `landmarks`; the next region's rotation comes from the two rotation
  // landmarks.
  bool GetBound(const std::vector<Landmark>& landmarks, Bound* bound,
                utils::RotatedRect* roi) const override {
    internal::CalculateBoundingBox(landmarks, bound);
    return internal::CalculateContoursRegionOfInterest(landmarks, frame_->width, frame_->height,
                                                       rotation_start_, rotation_end_, roi);
  }

  int32_t landmark_count() const override { return merged_count_; }
  // This is the least number of landmarks in which both rotation indices exist. For example,
  // rotation landmarks 33 and 263 need 264.
  int32_t bound_landmark_count() const override {
    return std::max(rotation_start_, rotation_end_) + 1;
  }

 private:
  // raw_landmarks_ is sized from spans_ after spans_ has been filled; this relies on spans_ being
  // declared before raw_landmarks_.
  CPULandmarksRunner(std::unique_ptr<TFLiteInterpreter> interpreter,
                     std::unique_ptr<utils::FrameToTensorConverter> converter,
                     std::vector<absl::Span<const float>> spans, const float* face_flag,
                     int32_t num_landmarks, int32_t merged_count,
                     const internal::LandmarksInputSpec& input_spec,
                     std::vector<internal::LandmarksSpec> specs, int32_t rotation_start,
                     int32_t rotation_end, bool flip, const CpuRGBFrame* frame)
      : interpreter_(std::move(interpreter)),
        converter_(std::move(converter)),
        spans_(std::move(spans)),
        raw_landmarks_(spans_.size()),
        face_flag_(face_flag),
        num_landmarks_(num_landmarks),
        merged_count_(merged_count),
        input_spec_(input_spec),
        specs_(std::move(specs)),
        rotation_start_(rotation_start),
        rotation_end_(rotation_end),
        flip_(flip),
        frame_(frame) {}

  // Pixel x of every row exchanges its three floats with pixel width-1-x.
  static void MirrorRows(float* data, int height, int width) {
    // For width 4, pixels 0 and 3 swap, then 1 and 2; with an odd width the middle pixel stays
    // where it is.
    for (int y = 0; y < height; ++y) {
      float* row = data + static_cast<size_t>(y) * width * 3;
      for (int x = 0; x < width / 2; ++x) {
        std::swap_ranges(row + 3 * x, row + 3 * x + 3, row + 3 * (width - 1 - x));
      }
    }
  }

  std::unique_ptr<TFLiteInterpreter> interpreter_;
  std::unique_ptr<utils::FrameToTensorConverter> converter_;
  // One span per spec, in the same order as specs_ and raw_landmarks_.
  std::vector<absl::Span<const float>> spans_;
  std::vector<std::vector<Landmark>> raw_landmarks_;
  // Points into an interpreter output tensor, or is null when the model has no face flag.
  const float* face_flag_;
  int32_t num_landmarks_;  // the metadata's count, kept for reference
  int32_t merged_count_;
  internal::LandmarksInputSpec input_spec_;
  std::vector<internal::LandmarksSpec> specs_;
  int32_t rotation_start_;
  int32_t rotation_end_;
  bool flip_;
  // Not owned; points at the detector's frame_ member, which is rewritten before each run.
  const CpuRGBFrame* frame_;
};

// One refinement spec together with the runner built for it.
struct RefinementModel {
  internal::RefinementSpec spec;
  std::unique_ptr<internal::LandmarksRunner> runner;
};

// A main runner whose landmarks refinement runners partly re-place.
class RefineLandmarksRunner : public internal::LandmarksRunner {
 public:
  // landmarks_ holds one reusable output buffer per refinement model.
  RefineLandmarksRunner(std::unique_ptr<internal::LandmarksRunner> main,
                        std::vector<RefinementModel> models)
      : main_(std::move(main)), models_(std::move(models)), landmarks_(models_.size()) {}

  // Runs the main model, then, only when a face is present, each refinement model. Each refinement
  // crops around its chosen main landmarks and writes its landmarks over theirs. The refinement
  // runners' own face flags are ignored.
  bool Run(utils::RotatedRect roi, std::vector<Landmark>* landmarks, bool* present) override {
    if (!main_->Run(roi, landmarks, present)) return false;
    if (!*present) return true;
    for (size_t i = 0; i < models_.size(); ++i) {
      const RefinementModel& model = models_[i];
      std::vector<Landmark> gathered;
      gathered.reserve(model.spec.roi_landmark_indices.size());
      // These indices were checked at creation to lie below the main runner's landmark count.
      for (int32_t k : model.spec.roi_landmark_indices) gathered.push_back((*landmarks)[k]);
      Bound bound;
      utils::RotatedRect crop;
      if (!model.runner->GetBound(gathered, &bound, &crop)) return false;
      bool ignored;
      if (!model.runner->Run(crop, &landmarks_[i], &ignored)) return false;
    }
    // Merging only after every refinement has run means each crop is built from the main model's
    // landmarks, never from an earlier refinement's output.
    for (size_t i = 0; i < models_.size(); ++i) {
      internal::MergeLandmarks(landmarks_[i], models_[i].spec.landmark_indices,
                               models_[i].spec.z_refinements, landmarks);
    }
    return true;
  }

  // The next region is taken from the main runner alone, whatever the refinements changed.
  bool GetBound(const std::vector<Landmark>& landmarks, Bound* bound,
                utils::RotatedRect* roi) const override {
    return main_->GetBound(landmarks, bound, roi);
  }
  int32_t landmark_count() const override { return main_->landmark_count(); }
  int32_t bound_landmark_count() const override { return main_->bound_landmark_count(); }

 private:
  std::unique_ptr<internal::LandmarksRunner> main_;
  std::vector<RefinementModel> models_;
  std::vector<std::vector<Landmark>> landmarks_;  // one per refinement model
};

// Whether a refinement with `spec` and `runner` stays within the main
// runner's `count` landmarks and the refinement runner's outputs.
bool FitsMainLandmarks(const internal::RefinementSpec& spec,
                       const internal::LandmarksRunner& runner, int32_t count) {
  // An id counts as within when it lies in [0, count); an empty list always passes.
  const auto within = [count](const std::vector<int32_t>& ids) {
    return std::all_of(ids.begin(), ids.end(), [count](int32_t id) { return id >= 0 && id < count; });
  };
  if (!within(spec.landmark_indices) || !within(spec.roi_landmark_indices)) return false;
  // Only the two averaging kinds carry landmark ids; any other kind has nothing to check here.
  for (const internal::RefinementSpec::ZRefinement& refinement : spec.z_refinements) {
    if (const auto* subtract = std::get_if<internal::RefinementSpec::ZRefinementCopySubtractAverage>(
            &refinement.kind)) {
      if (!within(subtract->average_landmark_ids)) return false;
    } else if (const auto* assign =
                   std::get_if<internal::RefinementSpec::ZRefinementAssignAverage>(
                       &refinement.kind)) {
      if (!within(assign->average_landmark_ids)) return false;
    }
  }
  // The refinement runner's region comes from the gathered landmarks, and
  // its landmarks are read one per spec index.
  return runner.bound_landmark_count() <= static_cast<int64_t>(spec.roi_landmark_indices.size()) &&
         runner.landmark_count() >= static_cast<int64_t>(spec.landmark_indices.size());
}

// Adapts a FaceDetector into a region source. Each face becomes a RectAndBound: the rectangle
// comes from the face's landmarks, the bound from the face itself, and the timestamp from the
// frame.
class ObjectDetectorFromCorvadeFace : public ObjectDetector<CpuRGBFrame> {
 public:
  explicit ObjectDetectorFromCorvadeFace(std::unique_ptr<FaceDetector> detector)
      : detector_(std::move(detector)) {}

  bool Detect(const CpuRGBFrame& frame, std::vector<utils::RectAndBound>* rois) override {
    LandmarksDetectionResult result;
    if (!detector_->Detect(frame, &result)) return false;
    // On a failure partway through, `rois` stays resized and only partly filled.
    rois->resize(result.faces.size());
    for (size_t i = 0; i < result.faces.size(); ++i) {
      utils::RectAndBound& roi = (*rois)[i];
      if (!internal::CalculateCorvadeFaceRegionOfInterest(result.faces[i], result.landmarks,
                                                          frame.width, frame.height, &roi.rect)) {
        return false;
      }
      roi.bound = result.faces[i].bound;
      roi.timestamp = frame.timestamp;
    }
    return true;
  }

 private:
  std::unique_ptr<FaceDetector> detector_;
};

// Detects on *frame_, which points at the contour detector's frame_, so each call sees the frame
// of the Detect call in progress.
class RoiSourceFromObjectDetector : public internal::LandmarksROISource {
 public:
  RoiSourceFromObjectDetector(std::unique_ptr<ObjectDetector<CpuRGBFrame>> detector,
                              const CpuRGBFrame* frame)
      : detector_(std::move(detector)), frame_(frame) {}

  bool GetROIs(std::vector<utils::RectAndBound>* rois) const override {
    return detector_->Detect(*frame_, rois);
  }

 private:
  std::unique_ptr<ObjectDetector<CpuRGBFrame>> detector_;
  const CpuRGBFrame* frame_;
};

// A contour detector that owns the pipeline. Init must succeed before Detect, GetContoursSets or
// StartNewSequence are used.
class ContoursFaceDetector : public FaceDetector {
 public:
  // Steps 2 to 10 of making the detector; false when one fails.
  bool Init(const LandmarksOptions& options, const InferenceOptions& inference_options,
            absl::Span<const char> contour_model,
            absl::Span<const absl::Span<const char>> refinement_models,
            std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector) {
    // Any failure from here on makes Init return false, and the factory then discards the
    // detector.
    util::StatusOr<const tflite::Model*> model = VerifyAndGetModel(contour_model);
    if (!model.ok()) return false;
    // The contour metadata is found under the "COMD" identifier; without it the model is refused.
    util::StatusOr<const fb::ContoursMetadata*> loaded =
        VerifyAndLoadMetadata<fb::ContoursMetadata>(**model, "COMD");
    if (!loaded.ok()) return false;
    const fb::ContoursMetadata& metadata = **loaded;
    std::unique_ptr<internal::LandmarksRunner> runner =
        internal::MakeRunnerFromFb(*model, metadata, false, inference_options, &frame_);
    // The rotation landmarks must lie within the runner's landmarks, and every contour-set index
    // must be below the landmark count.
    if (runner == nullptr ||
        runner->bound_landmark_count() > runner->landmark_count() ||
        !internal::ReadContourSets(metadata.contour_sets(), runner->landmark_count(),
                                   &contour_sets_)) {
      return false;
    }
    auto roi_source =
        std::make_unique<RoiSourceFromObjectDetector>(std::move(object_detector), &frame_);
    // The maker lambda captures `this` and `inference_options` by reference. This holds only
    // because MakeRefineLandmarksRunner calls it before Init returns and keeps no copy.
    if (!refinement_models.empty()) {
      runner = internal::MakeRefineLandmarksRunner(
          std::move(runner), refinement_models,
          [this, &inference_options](const tflite::Model* refinement_model,
                                     const fb::ContoursMetadata& refinement_metadata, bool flip) {
            return internal::MakeRunnerFromFb(refinement_model, refinement_metadata, flip,
                                              inference_options, &frame_);
          });
      if (runner == nullptr) return false;
    }
    // Gets both the caller's filter type and the one in the metadata; how they are combined is up
    // to MakeFilterFactory.
    std::unique_ptr<internal::LandmarksFilterFactory> filter_factory = internal::MakeFilterFactory(
        options.filter_type, static_cast<LandmarksFilterType>(metadata.filter_type()),
        metadata.n_dimensions());
    // A null pipeline (for example, from an unsupported detection strategy) fails Init at the
    // return below.
    pipeline_ = internal::LandmarksPipeline::Make(
        options.max_faces, options.detection_strategy, options.roi_refinement_steps,
        std::move(runner), std::move(roi_source), std::move(filter_factory));
    n_dimensions_ = metadata.n_dimensions();
    output_tracking_ids_ = options.output_tracking_ids;
    return pipeline_ != nullptr;
  }

  // Packs the faces one after another: two faces of 468 landmarks occupy [0, 468) and [468, 936)
  // of result->landmarks.
  bool Detect(const CpuRGBFrame& frame, LandmarksDetectionResult* result) override {
    result->faces.clear();
    result->landmarks.clear();
    // This copy must come before the pipeline runs, because the runners and the region source read
    // the frame only through &frame_.
    frame_ = frame;
    std::vector<internal::LandmarksPipeline::Result> faces;
    if (!pipeline_->Run(frame.timestamp, &faces)) return false;
    result->faces.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      LandmarksDetectionResult::Face& face = result->faces[i];
      face.landmarks_begin = static_cast<int32_t>(result->landmarks.size());
      result->landmarks.insert(result->landmarks.end(), faces[i].landmarks.begin(),
                               faces[i].landmarks.end());
      face.landmarks_end = static_cast<int32_t>(result->landmarks.size());
      face.bound = faces[i].bound;
      // Without output_tracking_ids every face gets -1, whatever its track.
      face.id = output_tracking_ids_ ? faces[i].id : -1;
    }
    return true;
  }

  std::vector<ContourSet> GetContoursSets() const override { return contour_sets_; }
  int32_t GetNDimensions() const override { return n_dimensions_; }
  // Drops the pipeline's tracks, so the next frame starts without any earlier faces.
  void StartNewSequence() override { pipeline_->Reset(); }

 private:
  std::vector<ContourSet> contour_sets_;
  int32_t n_dimensions_ = 2;
  bool output_tracking_ids_ = false;
  std::unique_ptr<internal::LandmarksPipeline> pipeline_;
  // The frame of the call in progress; runners and the region source point
  // here, so the detector never moves.
  CpuRGBFrame frame_;
};

}  // namespace

namespace internal {

// Builds an interpreter for `model` and reads the output spec, checked against the interpreter's
// real output count. It then builds a CPU runner from the metadata's landmark count, input spec
// and rotation landmarks. Null at the first step that fails.
std::unique_ptr<LandmarksRunner> MakeRunnerFromFb(const tflite::Model* model,
                                                  const fb::ContoursMetadata& metadata, bool flip,
                                                  const InferenceOptions& inference_options,
                                                  const CpuRGBFrame* frame) {
  std::unique_ptr<TFLiteInterpreter> interpreter =
      RealTFLiteInterpreter::Make(model, inference_options);
  if (interpreter == nullptr) return nullptr;
  LandmarksOutputSpec output_spec;
  if (!ReadLandmarksOutputSpecFromMetadata(
          metadata, static_cast<int32_t>(interpreter->GetOutputs().size()), &output_spec)) {
    return nullptr;
  }
  return CPULandmarksRunner::Make(std::move(interpreter), metadata.num_landmarks(),
                                  ReadLandmarksInputSpecFromMetadata(metadata), output_spec,
                                  metadata.rotation_landmark_start(),
                                  metadata.rotation_landmark_end(), flip, frame);
}

std::unique_ptr<LandmarksRunner> MakeCPULandmarksRunner(
    std::unique_ptr<TFLiteInterpreter> interpreter, int32_t landmark_count,
    const LandmarksInputSpec& input_spec, const LandmarksOutputSpec& output_spec,
    int32_t rotation_start, int32_t rotation_end, const CpuRGBFrame* frame) {
  return CPULandmarksRunner::Make(std::move(interpreter), landmark_count, input_spec, output_spec,
                                  rotation_start, rotation_end, /*flip=*/false, frame);
}

// Each refinement model may list several specs in its metadata. Each spec gets its own runner from
// the same model, built with that spec's flip flag, so a model with two specs yields two runners.
// An empty list wraps `main` with no refinements.
std::unique_ptr<LandmarksRunner> MakeRefineLandmarksRunner(
    std::unique_ptr<LandmarksRunner> main,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksRunnerMaker& maker) {
  if (main == nullptr) return nullptr;
  std::vector<RefinementModel> models;
  for (absl::Span<const char> bytes : refinement_models) {
    util::StatusOr<const tflite::Model*> model = VerifyAndGetModel(bytes);
    if (!model.ok()) return nullptr;
    util::StatusOr<const fb::ContoursMetadata*> metadata =
        VerifyAndLoadMetadata<fb::ContoursMetadata>(**model, "COMD");
    if (!metadata.ok()) return nullptr;
    std::vector<RefinementSpec> specs;
    if (!ReadRefinementSpecFromMetadata(**metadata, &specs)) return nullptr;
    for (RefinementSpec& spec : specs) {
      std::unique_ptr<LandmarksRunner> runner = maker(*model, **metadata, spec.flip_horizontally);
      // A single unusable spec rejects the whole set of refinement models.
      if (runner == nullptr || !FitsMainLandmarks(spec, *runner, main->landmark_count())) {
        return nullptr;
      }
      models.push_back({std::move(spec), std::move(runner)});
    }
  }
  return std::make_unique<RefineLandmarksRunner>(std::move(main), std::move(models));
}

}  // namespace internal

// Tracking is turned off and the filter left unspecified, because this detector only supplies
// fresh regions for the contour pipeline to track.
std::unique_ptr<ObjectDetector<CpuRGBFrame>> MakeObjectDetectorFromCorvadeFaceModelData(
    absl::Span<const char> model, int max_faces, const InferenceOptions& inference_options) {
  CorvadeFaceOptions options;
  options.track_faces = false;
  options.max_faces = max_faces;
  options.filter_type = LandmarksFilterType::kUnspecified;
  std::unique_ptr<FaceDetector> detector =
      MakeCorvadeFaceDetector(options, inference_options, model);
  if (detector == nullptr) return nullptr;
  return std::make_unique<ObjectDetectorFromCorvadeFace>(std::move(detector));
}

// A null object detector is refused before Init runs.
std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    absl::Span<const absl::Span<const char>> refinement_models,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options,
    const InferenceOptions& inference_options) {
  auto detector = std::make_unique<ContoursFaceDetector>();
  if (object_detector == nullptr ||
      !detector->Init(options, inference_options, contour_model, refinement_models,
                      std::move(object_detector))) {
    return nullptr;
  }
  return detector;
}

std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options,
    const InferenceOptions& inference_options) {
  return MakeContoursDetector(contour_model, {}, std::move(object_detector), options,
                              inference_options);
}

std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model,
    std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector, const LandmarksOptions& options) {
  // Passes std::nullopt as the inference options.
  return MakeContoursDetector(contour_model, std::move(object_detector), options, std::nullopt);
}

std::unique_ptr<FaceDetector> MakeContoursDetector(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    const LandmarksOptions& options, const InferenceOptions& contour_inference_options,
    const InferenceOptions& face_inference_options) {
  std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector =
      MakeObjectDetectorFromCorvadeFaceModelData(face_model, options.max_faces,
                                                 face_inference_options);
  if (object_detector == nullptr) return nullptr;
  return MakeContoursDetector(contour_model, std::move(object_detector), options,
                              contour_inference_options);
}

std::unique_ptr<FaceDetector> MakeContoursDetector(absl::Span<const char> contour_model,
                                                   absl::Span<const char> face_model,
                                                   const LandmarksOptions& options,
                                                   const InferenceOptions& inference_options) {
  // The contour model and the face model share the same inference options.
  return MakeContoursDetector(contour_model, face_model, options, inference_options,
                              inference_options);
}

std::unique_ptr<FaceDetector> MakeContoursDetector(absl::Span<const char> contour_model,
                                                   absl::Span<const char> face_model,
                                                   const LandmarksOptions& options) {
  return MakeContoursDetector(contour_model, face_model, options, std::nullopt);
}

std::unique_ptr<FaceDetector> MakeContoursDetectorWithRefinement(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksOptions& options,
    const InferenceOptions& inference_options) {
  std::unique_ptr<ObjectDetector<CpuRGBFrame>> object_detector =
      MakeObjectDetectorFromCorvadeFaceModelData(face_model, options.max_faces, inference_options);
  if (object_detector == nullptr) return nullptr;
  return MakeContoursDetector(contour_model, refinement_models, std::move(object_detector),
                              options, inference_options);
}

std::unique_ptr<FaceDetector> MakeContoursDetectorWithRefinement(
    absl::Span<const char> contour_model, absl::Span<const char> face_model,
    absl::Span<const absl::Span<const char>> refinement_models, const LandmarksOptions& options) {
  return MakeContoursDetectorWithRefinement(contour_model, face_model, refinement_models, options,
                                            std::nullopt);
}

}  // namespace api
}  // namespace stelbrin
}  // namespace research
