/*
 * Builds a face detector from one TFLite model that carries face-detector metadata, and runs it
 * frame by frame. The factory checks the model, its "FDMD" metadata, its recommended input sizes
 * and its contour sets. It then joins an inference runner, a filter factory and a
 * CorvadeFacePipeline into a CorvadeFaceDetector. The runner and the detector share a heap-held
 * frame slot: Detect copies each frame into it before running the pipeline, and the runner
 * converts rectangles of that slot into the model input. The pipeline is resized only when the
 * frame's width, height or rotation changes.
 */
#include "research/stelbrin/api/corvade_face.h"

#include <memory>
#include <utility>
#include <vector>

#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"
#include "research/stelbrin/api/landmarks_filter.h"
#include "research/stelbrin/api/metadata_utils.h"
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"
#include "video/content_analysis/motion_stabilization/util/measure_time.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// A null tensor counts as not float, so callers can pass an output or input pointer without
// checking it first.
bool IsFloatTensor(const TfLiteTensor* tensor) {
  return tensor != nullptr && tensor->type == kTfLiteFloat32;
}

class CPUCorvadeFaceInferenceRunner : public CorvadeFaceInferenceRunner {
 public:
  CPUCorvadeFaceInferenceRunner(const CpuRGBFrame* frame,
                                std::unique_ptr<TFLiteInterpreter> interpreter,
                                std::unique_ptr<utils::FrameToTensorConverter> converter)
      : frame_(frame), interpreter_(std::move(interpreter)), converter_(std::move(converter)) {}

  // The shape is NHWC with batch 1 and three channels, so height comes before width.
  bool ResizeInputTensor(int width, int height) override {
    return interpreter_->ResizeInputs({{1, height, width, 3}});
  }

  // Both counts come from the output tensors' byte sizes and follow whatever sizes the interpreter
  // reports at the time; for example, 64 bytes give 16 floats.
  int32_t GetBoxesSize() const override { return FloatCount(0); }
  int32_t GetScoresSize() const override { return FloatCount(1); }

  bool Run(const utils::RotatedRect& rect, absl::Span<const float>* boxes,
           absl::Span<const float>* scores) override {
    // The nearest float to 2 / 255: 0 maps to -1 and 255 to +1.
    constexpr float kScale = 2.0f / 255.0f;
    // The converter samples the rotated rectangle from the frame slot, so the slot must already
    // hold the current frame. It writes each channel as byte × kScale − 1 straight into input 0
    // (128 becomes about 0.004), and it repeats edge pixels wherever the rectangle leaves the
    // frame.
    if (!converter_->ExtractRotatedRectToTensor(*frame_, kScale, -1.0f, rect,
                                                BorderMode::kReplicate,
                                                interpreter_->GetInputs()[0])) {
      return false;
    }
    {
      // Only the model call is timed, not the conversion or the output checks.
      MEASURE_TIME_SCOPE(run_timer, "corvadeface inference run()");
      if (!interpreter_->Run()) return false;
    }
    const std::vector<const TfLiteTensor*> outputs = interpreter_->GetOutputs();
    // Output 0 holds the boxes and output 1 the scores. The spans point into the interpreter's
    // output buffers rather than copying them.
    if (outputs[0]->data.f == nullptr || outputs[1]->data.f == nullptr) return false;
    *boxes = absl::MakeConstSpan(outputs[0]->data.f, GetBoxesSize());
    *scores = absl::MakeConstSpan(outputs[1]->data.f, GetScoresSize());
    return true;
  }

 private:
  // The byte count is divided by four and truncated.
  int32_t FloatCount(int output) const {
    return static_cast<int32_t>(interpreter_->GetOutputs()[output]->bytes / sizeof(float));
  }

  // Not owned; the frame must outlive the runner.
  const CpuRGBFrame* frame_;
  std::unique_ptr<TFLiteInterpreter> interpreter_;
  std::unique_ptr<utils::FrameToTensorConverter> converter_;
};

}  // namespace

std::unique_ptr<CorvadeFaceInferenceRunner> MakeCPUCorvadeFaceInferenceRunner(
    const CpuRGBFrame* frame, std::unique_ptr<TFLiteInterpreter> interpreter,
    std::unique_ptr<utils::FrameToTensorConverter> converter) {
  if (interpreter == nullptr || converter == nullptr) return nullptr;
  // The converter writes three floats per pixel into input 0.
  const std::vector<TfLiteTensor*> inputs = interpreter->GetInputs();
  const std::vector<const TfLiteTensor*> outputs = interpreter->GetOutputs();
  // The checks run in order: exactly one float input with batch 1 and 3 channels, then exactly two
  // float outputs. Any mismatch gives null.
  if (inputs.size() != 1 || !IsFloatTensor(inputs[0]) ||
      !CheckTensorSize(*inputs[0], {1, -1, -1, 3}) || outputs.size() != 2 ||
      !IsFloatTensor(outputs[0]) || !IsFloatTensor(outputs[1])) {
    return nullptr;
  }
  return std::make_unique<CPUCorvadeFaceInferenceRunner>(frame, std::move(interpreter),
                                                         std::move(converter));
}

CorvadeFaceDetector::CorvadeFaceDetector(std::unique_ptr<CorvadeFacePipeline> pipeline,
                                         std::unique_ptr<CpuRGBFrame> frame_slot,
                                         std::vector<ContourSet> contour_sets)
    : pipeline_(std::move(pipeline)),
      frame_slot_(std::move(frame_slot)),
      contour_sets_(std::move(contour_sets)) {}

bool CorvadeFaceDetector::Detect(const CpuRGBFrame& frame, LandmarksDetectionResult* result) {
  // These checks come before any state changes, so a refused frame leaves both `result` and the
  // recorded geometry as they were.
  if (frame.rotation % 90 != 0 || frame.width <= 0 || frame.height <= 0) return false;
  // The recorded width starts at -1, so the first valid frame always resizes. A change of rotation
  // alone also resizes; for example, 64×48 at 0 followed by 64×48 at 90.
  if (frame.width != last_width_ || frame.height != last_height_ ||
      frame.rotation != last_rotation_) {
    last_width_ = frame.width;
    last_height_ = frame.height;
    last_rotation_ = frame.rotation;
    // If the pipeline refuses the new geometry, the reset below makes the same geometry get tried
    // again on the next frame instead of being skipped as unchanged.
    if (!pipeline_->ResizeInput(frame.width, frame.height, frame.rotation)) {
      // Forget the geometry, so that the next frame sizes the pipeline again.
      last_width_ = -1;
      last_height_ = -1;
      last_rotation_ = 0;
      return false;
    }
  }
  *frame_slot_ = frame;
  // The runner reads the copy just stored in the slot, not `frame` itself.
  return pipeline_->Run(frame.timestamp, result);
}

}  // namespace internal

std::unique_ptr<FaceDetector> MakeCorvadeFaceDetector(const CorvadeFaceOptions& options,
                                                      const InferenceOptions& inference_options,
                                                      absl::Span<const char> model) {
  // Each failed step returns null, and nothing built so far is kept.
  std::unique_ptr<TFLiteInterpreter> interpreter =
      RealTFLiteInterpreter::MakeWithoutAllocation(model, inference_options);
  if (interpreter == nullptr) return nullptr;
  std::unique_ptr<utils::FrameToTensorConverter> converter = utils::MakeFrameToTensorConverter();
  if (converter == nullptr) return nullptr;
  util::StatusOr<const fb::FaceDetectorMetadata*> loaded =
      VerifyAndLoadMetadata<fb::FaceDetectorMetadata>(*interpreter->GetFlatBuffer(), "FDMD");
  if (!loaded.ok()) return nullptr;
  const fb::FaceDetectorMetadata& metadata = **loaded;
  // The input size is chosen among the recommended sizes.
  if (!internal::HasUsableInputSize(metadata.input_spec())) return nullptr;
  std::vector<ContourSet> contour_sets;
  // Every contour set must name keypoints below num_keypoints, or no detector is made.
  if (!internal::ReadContourSets(metadata.contour_sets(), metadata.num_keypoints(),
                                 &contour_sets)) {
    return nullptr;
  }

  // The slot is created before the runner so the runner can keep its address. Moving the
  // unique_ptr into the detector later does not change that address.
  auto frame_slot = std::make_unique<CpuRGBFrame>();
  std::unique_ptr<internal::CorvadeFaceInferenceRunner> runner =
      internal::MakeCPUCorvadeFaceInferenceRunner(frame_slot.get(), std::move(interpreter),
                                                  std::move(converter));
  if (runner == nullptr) return nullptr;
  // Both the caller's filter type and the metadata's filter type are passed in; the factory
  // decides which one wins.
  std::unique_ptr<internal::LandmarksFilterFactory> filter_factory = internal::MakeFilterFactory(
      options.filter_type, static_cast<LandmarksFilterType>(metadata.filter_type()),
      metadata.filter_dimensions());
  std::unique_ptr<internal::CorvadeFacePipeline> pipeline = internal::CorvadeFacePipeline::Make(
      options, std::move(runner), metadata, std::move(filter_factory));
  if (pipeline == nullptr) return nullptr;
  return std::make_unique<internal::CorvadeFaceDetector>(std::move(pipeline),
                                                         std::move(frame_slot),
                                                         std::move(contour_sets));
}

// Same as above, with no inference options.
std::unique_ptr<FaceDetector> MakeCorvadeFaceDetector(const CorvadeFaceOptions& options,
                                                      absl::Span<const char> model) {
  return MakeCorvadeFaceDetector(options, std::nullopt, model);
}

}  // namespace api
}  // namespace stelbrin
}  // namespace research
