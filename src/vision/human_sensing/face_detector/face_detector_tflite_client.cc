#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"

namespace human_sensing {
namespace regular_tflite {
namespace {

using util::internal_status_macros_ret_check::RetCheckFailSlowPath;

// The text of the resize call, which names its failures.
constexpr char kResizeCall[] =
    "interpreter_.ResizeAndAllocateTensorsWithFallback( cache_key.str(), "
    "[this](Interpreter* interpreter) -> absl::Status { "
    "RET_CHECK_EQ(interpreter_->ResizeInputTensor( interpreter_->inputs()[0], "
    "{1, input_height_, input_width_, input_depth_}), kTfLiteOk); if "
    "(!interpreter->variables().empty()) { for (int i = 0; i < "
    "num_variable_tensors_; ++i) { const int variable_height_stride = "
    "options_.anchor_layers() .variable_input_layer(i) .height_stride(); const "
    "int variable_width_stride = options_.anchor_layers() "
    ".variable_input_layer(i) .width_stride(); const int variable_height = "
    "(input_height_ + variable_height_stride - 1) / variable_height_stride; "
    "const int variable_width = (input_width_ + variable_width_stride - 1) / "
    "variable_width_stride; RET_CHECK_EQ(interpreter_->ResizeInputTensor( "
    "interpreter_->variables()[i], { 1, variable_height, variable_width, "
    "variable_depths_[i]}), kTfLiteOk); } } return absl::OkStatus(); })";

int64_t ElementCount(const TfLiteTensor& tensor) {
  int64_t count = 1;
  for (int d = 0; d < tensor.dims->size; ++d) count *= tensor.dims->data[d];
  return count;
}

bool IsFourDimensional(const TfLiteTensor* tensor) {
  return tensor != nullptr && tensor->dims != nullptr && tensor->dims->size == 4;
}

// Interpreters kept waiting besides the current one, one per input size:
// enough for the passes of a detection over two pyramid levels, or over one
// level upright and turned, so that once its sizes have been seen no pass
// prepares the network (or compiles its delegate) again. Each interpreter
// holds its delegate's copy of the weights; a tracker whose search regions
// change size from frame to frame must not gather many of them.
constexpr int kInterpretersPerSizeKept = 2;

// The float network input of 8-bit values: v / 127.5 - 1 computed in
// double, stored as float. (v - 127.5f) / 127.5f gives the same float for
// each of the 256 byte values, in single precision, and its fixed-size
// blocks let the compiler turn it into vector instructions.
void ToNetworkInput(const uint8_t* __restrict in, int32_t count,
                    float* __restrict out) {
  constexpr int32_t kBlock = 16;
  const auto convert = [](uint8_t v) {
    return (static_cast<float>(v) - 127.5f) / 127.5f;
  };
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int32_t k = 0; k < kBlock; ++k) out[i + k] = convert(in[i + k]);
  }
  for (; i < count; ++i) out[i] = convert(in[i]);
}

}  // namespace

FaceDetectorTfliteClient::FaceDetectorTfliteClient(
    std::unique_ptr<tflite::OpResolver> op_resolver)
    : op_resolver_(std::move(op_resolver)) {}

FaceDetectorTfliteClient::~FaceDetectorTfliteClient() = default;

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options) {
  return CreateFromOptions(
      options, std::make_unique<tflite::ops::builtin::BuiltinOpResolver>());
}

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options,
    std::unique_ptr<tflite::OpResolver> op_resolver) {
  std::unique_ptr<FaceDetectorTfliteClient> client(
      new FaceDetectorTfliteClient(std::move(op_resolver)));
  RET_CHECK_OK(client->InitializeTfliteRuntime(options));
  return client;
}

util::Status FaceDetectorTfliteClient::InitializeTfliteRuntime(
    const FaceDetectorClientOptions& options) {
  RET_CHECK_OK(SetOptions(options));
  runtime_messages_.Clear();
  if (!options_.model_bytes().empty()) {
    model_ = tflite::FlatBufferModel::BuildFromBuffer(
        options_.model_bytes().data(), options_.model_bytes().size(),
        &runtime_messages_);
    if (model_ == nullptr) return ModelLoadError("the options' bytes");
  } else {
    RET_CHECK(!options_.model_file().empty());
    model_ = tflite::FlatBufferModel::BuildFromFile(
        options_.model_file().c_str(), &runtime_messages_);
    if (model_ == nullptr) return ModelLoadError(options_.model_file());
  }
  return InitializeTfliteRuntime();
}

util::Status FaceDetectorTfliteClient::InitializeTfliteRuntime(
    const FaceDetectorClientOptions& options, const FileToc* toc) {
  if (toc == nullptr) return InitializeTfliteRuntime(options);
  RET_CHECK_OK(SetOptions(options));
  runtime_messages_.Clear();
  model_ = tflite::FlatBufferModel::BuildFromBuffer(toc->data, toc->size,
                                                    &runtime_messages_);
  options_.clear_model_bytes();
  if (model_ == nullptr) return ModelLoadError(toc->name);
  return InitializeTfliteRuntime();
}

util::Status FaceDetectorTfliteClient::ModelLoadError(absl::string_view source) {
  return util::InvalidArgumentError(
      absl::StrCat("The model from ", source, " does not load: ",
                   absl::StrJoin(runtime_messages_.messages(), "; ")));
}

util::Status FaceDetectorTfliteClient::InitializeTfliteRuntime() {
  RET_CHECK(model_ != nullptr);
  // Every pass fits the input to its own size: tensors allocated for the
  // model's own input size would never be used.
  interpreter_.AllocateOnFirstResize();
  const util::Status status = interpreter_.InitializeWithFallback(
      [this](const acceleration::regular::InterpreterCreationResources&
                 resources,
             std::unique_ptr<tflite::Interpreter>* interpreter_out) {
        return CreateInterpreter(resources, interpreter_out);
      },
      options_.compute_settings());
  // The runtime's own reasons belong to the failure; after a success they
  // were handled (a delegate that fell back to the CPU).
  const std::string reasons = absl::StrJoin(runtime_messages_.messages(), "; ");
  runtime_messages_.Clear();
  if (!status.ok()) {
    if (reasons.empty()) return status;
    return util::Annotate(status, absl::StrCat("the runtime says: ", reasons));
  }
  // A model with variable tensors keeps its state in one interpreter, which
  // Reset clears.
  if (num_variable_tensors_ == 0) {
    interpreter_.KeepInterpretersPerShape(kInterpretersPerSizeKept);
  }
  // Checking the model read pages that no pass needs before it prepares.
  ReleaseModelPages();
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::CreateInterpreter(
    const acceleration::regular::InterpreterCreationResources& resources,
    std::unique_ptr<tflite::Interpreter>* interpreter_out) {
  tflite::InterpreterBuilder interpreter_builder(*model_, *op_resolver_);
  resources.ApplyTo(&interpreter_builder);
  RET_CHECK(interpreter_builder(interpreter_out) == kTfLiteOk);
  // A later rebuild (a fallback, another input size) keeps what was learnt,
  // the size of the pass it is built for above all: a CPU rebuild within
  // the first resize must be fitted to that size, not to the model's own.
  if (geometry_read_) return util::OkStatus();
  RETURN_IF_ERROR(ReadModelGeometry(interpreter_out->get()));
  geometry_read_ = true;
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::ReadModelGeometry(
    tflite::Interpreter* interpreter) {
  RET_CHECK(!interpreter->inputs().empty()) << "The model has no input.";
  TfLiteTensor* input = interpreter->input_tensor(0);
  RET_CHECK(IsFourDimensional(input)) << "The model's input must be NHWC.";
  input_depth_ = input->dims->data[3];
  RET_CHECK(input_depth_ == 1 || input_depth_ == 3)
      << "The model's input must be gray or RGB.";
  const bool configured = options_.has_input_height() &&
                          options_.has_input_width() &&
                          options_.input_height() > 0 &&
                          options_.input_width() > 0;
  if (configured && (input->dims->data[1] != options_.input_height() ||
                     input->dims->data[2] != options_.input_width())) {
    interpreter->ResizeInputTensor(
        interpreter->inputs()[0],
        {1, options_.input_height(), options_.input_width(), input_depth_});
    input = interpreter->input_tensor(0);
  }
  input_height_ = input->dims->data[1];
  input_width_ = input->dims->data[2];
  input_size_ = input_depth_ * input_height_ * input_width_;

  if (!interpreter->variables().empty()) {
    num_variable_tensors_ = static_cast<int32_t>(interpreter->variables().size());
    RET_CHECK(num_variable_tensors_ ==
              options_.anchor_layers().variable_input_layer_size());
    variable_depths_.clear();
    for (const int index : interpreter->variables()) {
      const TfLiteTensor* variable = interpreter->tensor(index);
      RET_CHECK(IsFourDimensional(variable)) << "Variable tensors must be 4-D.";
      variable_depths_.push_back(variable->dims->data[3]);
    }
  }

  num_output_layers_ = static_cast<int32_t>(interpreter->outputs().size() / 2);
  RET_CHECK(options_.anchor_layers().anchor_layer_size() <= num_output_layers_);
  RET_CHECK_GT(num_output_layers_, 0) << "The model has no output pair.";
  output_locations_sizes_.assign(num_output_layers_, 0);
  output_scores_sizes_.assign(num_output_layers_, 0);
  is_quantized_ =
      interpreter->output_tensor(0)->quantization.type != kTfLiteNoQuantization;
  // What Inference and decoding read: uint8 input and outputs with one
  // positive scale each, or float32 throughout, every output 4-D.
  const TfLiteType type = is_quantized_ ? kTfLiteUInt8 : kTfLiteFloat32;
  RET_CHECK_EQ(input->type, type) << "The model's input type does not match "
                                     "its outputs.";
  for (int o = 0; o < 2 * num_output_layers_; ++o) {
    const TfLiteTensor* output = interpreter->output_tensor(o);
    RET_CHECK(IsFourDimensional(output)) << "Output " << o << " is not 4-D.";
    RET_CHECK_EQ(output->type, type) << "Output " << o;
    if (is_quantized_) {
      RET_CHECK_GT(output->params.scale, 0.0f)
          << "Output " << o << " needs one positive scale.";
    }
  }
  if (is_quantized_) {
    location_zero_points_.resize(num_output_layers_);
    location_scales_.resize(num_output_layers_);
    score_zero_points_.resize(num_output_layers_);
    score_scales_.resize(num_output_layers_);
    output_locations_quantized_.assign(num_output_layers_, nullptr);
    output_scores_quantized_.assign(num_output_layers_, nullptr);
    for (int i = 0; i < num_output_layers_; ++i) {
      const TfLiteQuantizationParams locations =
          interpreter->output_tensor(2 * i)->params;
      const TfLiteQuantizationParams scores =
          interpreter->output_tensor(2 * i + 1)->params;
      location_zero_points_[i] = locations.zero_point;
      location_scales_[i] = locations.scale;
      score_zero_points_[i] = scores.zero_point;
      score_scales_[i] = scores.scale;
    }
  } else {
    output_locations_.assign(num_output_layers_, nullptr);
    output_scores_.assign(num_output_layers_, nullptr);
  }
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::SetInputDims(int width, int height) {
  if (tensors_allocated_ && width == allocated_width_ &&
      height == allocated_height_) {
    return util::OkStatus();
  }
  const int64_t size = int64_t{width} * height * input_depth_;
  if (width <= 0 || height <= 0 || size > std::numeric_limits<int32_t>::max()) {
    return util::InvalidArgumentError(
        absl::StrCat("Unusable network input size ", width, "x", height, "."));
  }
  input_width_ = width;
  input_height_ = height;
  input_size_ = static_cast<int32_t>(size);
  // Until the wrapper succeeds no size is known to fit.
  allocated_width_ = allocated_height_ = 0;
  const util::Status status = interpreter_.ResizeAndAllocateTensorsWithFallback(
      absl::StrCat(width, ":", height),
      [this](tflite::Interpreter* interpreter) {
        return ResizeInputs(interpreter);
      });
  if (!status.ok()) return RetCheckFailSlowPath(UTIL_LOC, kResizeCall, status);
  tensors_allocated_ = true;
  allocated_width_ = width;
  allocated_height_ = height;
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::PrepareInputSizes(
    const std::vector<std::pair<int, int>>& sizes) {
  // Without kept interpreters every pass fits the one interpreter in turn.
  if (num_variable_tensors_ != 0) return util::OkStatus();
  for (const auto& [width, height] : sizes) {
    RETURN_IF_ERROR(SetInputDims(width, height));
  }
  if (model_pages_read_) ReleaseModelPages();
  return util::OkStatus();
}

void FaceDetectorTfliteClient::ReleaseModelPages() {
  if (model_->allocation() != nullptr) model_->allocation()->ReleaseResidentPages();
  model_pages_read_ = false;
}

util::Status FaceDetectorTfliteClient::ResizeInputs(
    tflite::Interpreter* interpreter) {
  // The allocation that follows prepares the nodes, which reads weights.
  model_pages_read_ = true;
  RET_CHECK_EQ(
      interpreter->ResizeInputTensor(
          interpreter->inputs()[0],
          {1, input_height_, input_width_, input_depth_}),
      kTfLiteOk);
  const std::vector<int>& variables = interpreter->variables();
  for (int i = 0; i < num_variable_tensors_ &&
                  i < static_cast<int>(variables.size());
       ++i) {
    ASSIGN_OR_RETURN(
        const auto shape,
        GetVariableTensorShape(options_.anchor_layers().variable_input_layer(i),
                               input_height_, input_width_,
                               variable_depths_[i]));
    RET_CHECK_EQ(interpreter->ResizeInputTensor(
                     variables[i], {shape[0], shape[1], shape[2], shape[3]}),
                 kTfLiteOk);
  }
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::Inference() {
  tflite::Interpreter* interpreter = interpreter_.operator->();
  RET_CHECK(interpreter != nullptr);
  RET_CHECK(input_buffer_ != nullptr);
  TfLiteTensor* input = interpreter->input_tensor(0);
  // Never copy into tensors of another size than the pass's.
  if (is_quantized_) {
    RET_CHECK_EQ(input->bytes, static_cast<size_t>(input_size_));
    std::memcpy(input->data.uint8, input_buffer_, input->bytes);
  } else {
    RET_CHECK_EQ(input->bytes, static_cast<size_t>(input_size_) * sizeof(float));
    ToNetworkInput(input_buffer_, input_size_, input->data.f);
  }
  RETURN_IF_ERROR(interpreter_.InvokeWithoutFallback());
  for (int i = 0; i < num_output_layers_; ++i) {
    output_locations_sizes_[i] = ElementCount(*interpreter->output_tensor(2 * i));
    output_scores_sizes_[i] = ElementCount(*interpreter->output_tensor(2 * i + 1));
    if (output_locations_sizes_[i] * (num_classes_ + 1) ==
        code_size_ * output_scores_sizes_[i]) {
      has_background_class_ = true;
    } else {
      RET_CHECK_EQ(output_locations_sizes_[i] * num_classes_,
                   output_scores_sizes_[i] * code_size_);
    }
  }
  for (int j = 0; j < num_output_layers_; ++j) {
    if (is_quantized_) {
      output_locations_quantized_[j] =
          interpreter->typed_output_tensor<uint8_t>(2 * j);
      output_scores_quantized_[j] =
          interpreter->typed_output_tensor<uint8_t>(2 * j + 1);
    } else {
      output_locations_[j] = interpreter->typed_output_tensor<float>(2 * j);
      output_scores_[j] = interpreter->typed_output_tensor<float>(2 * j + 1);
    }
  }
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::Reset() {
  RET_CHECK(interpreter_->ResetVariableTensors() == kTfLiteOk);
  return util::OkStatus();
}

}  // namespace regular_tflite
}  // namespace human_sensing
