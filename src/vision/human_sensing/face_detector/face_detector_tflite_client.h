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
  // to detect. The model is checked as outside input: a model that is not a
  // valid model, whose input is not a 4-D gray or RGB image or whose outputs
  // are not 4-D pairs of the kinds decoding reads, or with fewer output pairs
  // than anchor layers, is refused.
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options);
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options,
                    std::unique_ptr<tflite::OpResolver> op_resolver);

  ~FaceDetectorTfliteClient() override;

  // SetOptions, then the model from `model_bytes` (in place) or
  // `model_file`, then the interpreter. A model that does not load or build
  // is refused with the runtime's reasons in the message.
  virtual util::Status InitializeTfliteRuntime(
      const FaceDetectorClientOptions& options);
  // With a file table entry (non-null), the model comes from its bytes.
  util::Status InitializeTfliteRuntime(const FaceDetectorClientOptions& options,
                                       const FileToc* toc);

  void SetNumThreads(int) {}

 protected:
  util::Status Inference() override;
  util::Status SetInputDims(int width, int height) override;
  util::Status Reset() override;
  // With an interpreter kept per size, prepares one for each size not seen
  // before, then gives the model file's pages back: the weights have been
  // read into the delegate's own copies, or are read again when a run
  // needs them.
  util::Status PrepareInputSizes(
      const std::vector<std::pair<int, int>>& sizes) override;

 private:
  explicit FaceDetectorTfliteClient(
      std::unique_ptr<tflite::OpResolver> op_resolver);

  util::Status InitializeTfliteRuntime();
  // The status of a model that did not load from `source`.
  util::Status ModelLoadError(absl::string_view source);
  // The wrapper's creation callback.
  util::Status CreateInterpreter(
      const acceleration::regular::InterpreterCreationResources& resources,
      std::unique_ptr<tflite::Interpreter>* interpreter_out);
  // The input geometry and output bindings of the model, with the checks of
  // the tensor kinds that Inference relies on.
  util::Status ReadModelGeometry(tflite::Interpreter* interpreter);
  // The wrapper's resize callback for the current input size.
  util::Status ResizeInputs(tflite::Interpreter* interpreter);
  // Gives the pages of a model mapped from its file back to the system.
  void ReleaseModelPages();

  // What the runtime reports for the model and its interpreters, for the
  // client's errors; declared first, as they keep pointers to it.
  tflite::RecordingErrorReporter runtime_messages_;
  std::unique_ptr<tflite::OpResolver> op_resolver_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  acceleration::regular::TfLiteInterpreterWrapper interpreter_{
      acceleration::FACE_DETECTION};
  // Whether the model's geometry has been read from a first interpreter.
  bool geometry_read_ = false;
  // The input size of the last successful allocation (0 x 0: none), so
  // that a size whose allocation failed is fitted again when asked again.
  int allocated_width_ = 0;
  int allocated_height_ = 0;
  // Whether an interpreter has been fitted to a size (which reads the
  // model's weights) since the model's pages were last given back.
  bool model_pages_read_ = false;
};

}  // namespace regular_tflite
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
