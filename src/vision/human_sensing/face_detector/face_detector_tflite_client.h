// The SSD face detector client on the model runtime: loads the model (from
// the options' bytes or file), builds its interpreters through the
// interpreter wrapper with the options' acceleration settings, fits the
// input to every pass and runs the network.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<FaceDetectorTfliteClient> client,
//                    FaceDetectorTfliteClient::CreateFromOptions(options));
//   RETURN_IF_ERROR(client->Detect(pixels, width, height, &faces));
#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "intelligence/mobile_acceleration/support_library/tflite_interpreter_wrapper.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter.h"
#include "tflite/model.h"
#include "tflite/op_resolver.h"
#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face_detector_client.h"

namespace human_sensing {
namespace regular_tflite {

// An entry of a table of files compiled into an application.
struct FileToc {
  const char* name;
  const char* data;
  size_t size;
};

class FaceDetectorTfliteClient : public FaceDetectorClient {
 public:
  // A client with the runtime's builtin operators (or `op_resolver`), ready
  // to detect in pixels of `channels` bytes each (1 gray, 3 RGB; 0: as many
  // as the model's input takes, 1 or 3). The model is outside input and is
  // checked against what the client feeds it and reads from it before it is
  // taken: one input of 1 x height x width x `channels`, uint8 with one
  // scale (the pixels as they are) or float32 (the pixels mapped to
  // [-1, 1]); a pair of outputs (locations, scores) of the input's type for
  // each anchor layer, 4-D, uint8 ones with one scale each; and a trial on
  // the CPU at a small input size, which must prepare and give every
  // decoded output the shape the anchor grid and the keypoints ask for.
  // Failures are INVALID_ARGUMENT with one line in words that names the
  // model's file (or "the options' bytes"): "The model from F does not
  // load: " and the runtime's reasons, "The model from F does not fit the
  // detector: its input has 3 channels, the detector feeds 1.", "The model
  // from F does not run on a 160 x 160 input: " and the runtime's reasons.
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options);
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options,
                    std::unique_ptr<tflite::OpResolver> op_resolver);
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options, int channels);
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options, int channels,
                    std::unique_ptr<tflite::OpResolver> op_resolver);

  ~FaceDetectorTfliteClient() override;

  // SetOptions, then the model from `model_bytes` (in place) or
  // `model_file`, then the interpreter, with the checks of
  // CreateFromOptions.
  virtual util::Status InitializeTfliteRuntime(
      const FaceDetectorClientOptions& options);
  // With a file table entry (non-null), the model comes from its bytes.
  util::Status InitializeTfliteRuntime(const FaceDetectorClientOptions& options,
                                       const FileToc* toc);

  void SetNumThreads(int) {}

 protected:
  // A size the network cannot take, or a run that fails, is INTERNAL "The
  // model from F does not run on a W x H input: " with the runtime's
  // reasons; outputs of other shapes than the anchors need at that size are
  // INVALID_ARGUMENT "The model from F does not fit the detector: ...".
  util::Status Inference() override;
  util::Status SetInputDims(int width, int height) override;
  util::Status Reset() override;

 private:
  FaceDetectorTfliteClient(std::unique_ptr<tflite::OpResolver> op_resolver,
                           int channels);

  util::Status InitializeTfliteRuntime();
  // INVALID_ARGUMENT "The model from <source> <failure>: <cause>", the
  // runtime's recorded reasons when `cause` is empty.
  util::Status ModelError(absl::string_view failure, absl::string_view cause);
  // "... does not fit the detector: <mismatch>".
  util::Status Misfit(absl::string_view mismatch);
  // "does not run on a W x H input" for the current input size.
  std::string OnInput() const;
  // The wrapper's creation callback.
  util::Status CreateInterpreter(
      const acceleration::regular::InterpreterCreationResources& resources,
      std::unique_ptr<tflite::Interpreter>* interpreter_out);
  // The input geometry and output bindings of the model, with the checks of
  // the tensors that Inference and decoding rely on.
  util::Status ReadModelGeometry(tflite::Interpreter* interpreter);
  // Prepares the network on the CPU at kTrialInputSize and checks its
  // outputs, with an interpreter of its own that it discards.
  util::Status TryNetwork();
  // The outputs of every anchor layer against its grid at the current input
  // size: 1 x rows x columns x anchors times the code size (locations) or
  // the scores per anchor (the classes, with or without a background score
  // as the first layer has it). Sets has_background_class_.
  util::Status CheckOutputShapes(const tflite::Interpreter& interpreter);
  // The wrapper's resize callback for the current input size; a failure's
  // reasons are recorded with the runtime's.
  util::Status ResizeInputs(tflite::Interpreter* interpreter);

  // What the runtime reports for the model and its interpreters, for the
  // client's errors; declared first, as they keep pointers to it.
  tflite::RecordingErrorReporter runtime_messages_;
  std::unique_ptr<tflite::OpResolver> op_resolver_;
  // The channels of the pixels Detect is given; 0 for the model's own.
  const int fed_channels_;
  // Where the model came from, as errors name it.
  std::string model_source_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  acceleration::regular::TfLiteInterpreterWrapper interpreter_{
      acceleration::FACE_DETECTION};
  // Whether the model's geometry has been read from a first interpreter.
  bool geometry_read_ = false;
  // The input size of the last successful allocation (0 x 0: none), so
  // that a size whose allocation failed is fitted again when asked again.
  int allocated_width_ = 0;
  int allocated_height_ = 0;
};

}  // namespace regular_tflite
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
