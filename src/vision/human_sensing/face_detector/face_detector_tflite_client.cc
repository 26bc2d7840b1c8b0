#include "vision/human_sensing/face_detector/face_detector_tflite_client.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tflite/c/common.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/face_detector/anchor_geometry.h"

namespace human_sensing {
namespace regular_tflite {
namespace {

int64_t ElementCount(const TfLiteTensor& tensor) {
  int64_t count = 1;
  for (int d = 0; d < tensor.dims->size; ++d) count *= tensor.dims->data[d];
  return count;
}

int Rank(const TfLiteTensor* tensor) {
  return tensor != nullptr && tensor->dims != nullptr ? tensor->dims->size : 0;
}

// A shape as "1 x 20 x 15 x 48".
std::string ShapeText(const TfLiteTensor& tensor) {
  if (Rank(&tensor) == 0) return "a single value";
  return absl::StrJoin(tensor.dims->data, tensor.dims->data + tensor.dims->size, " x ");
}

// The type's name as the runtime gives it, in lower case ("uint8").
std::string TypeName(TfLiteType type) {
  std::string name = TfLiteTypeGetName(type);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Whether a uint8 tensor has the one scale and zero point that turn its
// bytes into values, as the detector's pixels and its decoding need.
bool HasOneByteScale(const TfLiteTensor& tensor) {
  if (tensor.quantization.type != kTfLiteAffineQuantization) return false;
  const auto* affine =
      static_cast<const TfLiteAffineQuantization*>(tensor.quantization.params);
  return affine != nullptr && affine->scale != nullptr && affine->scale->size == 1 &&
         std::isfinite(tensor.params.scale) && tensor.params.scale > 0 &&
         tensor.params.zero_point >= 0 && tensor.params.zero_point <= 255;
}

// The network is tried at load on an input of this size (width and
// height): about the smallest pass the pyramid makes of a picture larger
// than it (half the nominal 320), so a network that fails here fails on
// most pictures; small, so that the trial costs little; and with cells in
// every layer of the usual anchors.
constexpr int kTrialInputSize = 160;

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
    std::unique_ptr<tflite::OpResolver> op_resolver, int channels)
    : op_resolver_(std::move(op_resolver)), fed_channels_(channels) {}

FaceDetectorTfliteClient::~FaceDetectorTfliteClient() = default;

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options) {
  return CreateFromOptions(options, 0);
}

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options,
    std::unique_ptr<tflite::OpResolver> op_resolver) {
  return CreateFromOptions(options, 0, std::move(op_resolver));
}

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options, int channels) {
  return CreateFromOptions(
      options, channels,
      std::make_unique<tflite::ops::builtin::BuiltinOpResolver>());
}

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options, int channels,
    std::unique_ptr<tflite::OpResolver> op_resolver) {
  if (channels != 0 && channels != 1 && channels != 3) {
    return util::InvalidArgumentError(absl::StrCat(
        "The detector feeds pixels of 1 (gray) or 3 (RGB) channels, not ",
        channels, "."));
  }
  std::unique_ptr<FaceDetectorTfliteClient> client(
      new FaceDetectorTfliteClient(std::move(op_resolver), channels));
  // The client's own words, which name the model: a caller shows them as
  // they are.
  RETURN_IF_ERROR(client->InitializeTfliteRuntime(options));
  return client;
}

util::Status FaceDetectorTfliteClient::InitializeTfliteRuntime(
    const FaceDetectorClientOptions& options) {
  RETURN_IF_ERROR(SetOptions(options));
  runtime_messages_.Clear();
  if (!options_.model_bytes().empty()) {
    model_source_ = "the options' bytes";
    model_ = tflite::FlatBufferModel::BuildFromBuffer(
        options_.model_bytes().data(), options_.model_bytes().size(),
        &runtime_messages_);
  } else {
    RET_CHECK(!options_.model_file().empty());
    model_source_ = options_.model_file();
    model_ = tflite::FlatBufferModel::BuildFromFile(
        options_.model_file().c_str(), &runtime_messages_);
  }
  if (model_ == nullptr) return ModelError("does not load", "");
  return InitializeTfliteRuntime();
}

util::Status FaceDetectorTfliteClient::InitializeTfliteRuntime(
    const FaceDetectorClientOptions& options, const FileToc* toc) {
  if (toc == nullptr) return InitializeTfliteRuntime(options);
  RETURN_IF_ERROR(SetOptions(options));
  runtime_messages_.Clear();
  model_source_ = toc->name != nullptr ? toc->name : "the file table";
  model_ = tflite::FlatBufferModel::BuildFromBuffer(toc->data, toc->size,
                                                    &runtime_messages_);
  options_.clear_model_bytes();
  if (model_ == nullptr) return ModelError("does not load", "");
  return InitializeTfliteRuntime();
}

util::Status FaceDetectorTfliteClient::ModelError(absl::string_view failure,
                                                  absl::string_view cause) {
  std::string reasons(cause);
  if (reasons.empty()) reasons = runtime_messages_.Reasons();
  if (reasons.empty()) reasons = "the runtime gives no reason.";
  return util::InvalidArgumentError(
      absl::StrCat("The model from ", model_source_, " ", failure, ": ", reasons));
}

util::Status FaceDetectorTfliteClient::Misfit(absl::string_view mismatch) {
  return ModelError("does not fit the detector", mismatch);
}

std::string FaceDetectorTfliteClient::OnInput() const {
  return absl::StrCat("does not run on a ", input_width_, " x ", input_height_,
                      " input");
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
  // The reasons of a failure are in its message; after a success they were
  // handled (a delegate that fell back to the CPU).
  runtime_messages_.Clear();
  RETURN_IF_ERROR(status);
  RETURN_IF_ERROR(TryNetwork());
  // A model with variable tensors keeps its state in one interpreter, which
  // Reset clears.
  if (num_variable_tensors_ == 0) {
    interpreter_.KeepInterpretersPerShape(kInterpretersPerSizeKept);
  }
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::CreateInterpreter(
    const acceleration::regular::InterpreterCreationResources& resources,
    std::unique_ptr<tflite::Interpreter>* interpreter_out) {
  // Only this build's reasons explain its failure.
  runtime_messages_.Clear();
  tflite::InterpreterBuilder interpreter_builder(*model_, *op_resolver_);
  resources.ApplyTo(&interpreter_builder);
  if (interpreter_builder(interpreter_out) != kTfLiteOk) {
    return ModelError("does not load", "");
  }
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
  // The input: one image of the pixels Detect is given.
  if (interpreter->inputs().size() != 1) {
    return Misfit(absl::StrCat("it has ", interpreter->inputs().size(),
                               " inputs, the detector feeds one image."));
  }
  TfLiteTensor* input = interpreter->input_tensor(0);
  if (Rank(input) != 4) {
    return Misfit(absl::StrCat("its input has ", Rank(input),
                               " dimensions, the detector feeds 4 (1 x height "
                               "x width x channels)."));
  }
  const int channels = input->dims->data[3];
  const char* const unit = channels == 1 ? " channel" : " channels";
  if (fed_channels_ != 0 && channels != fed_channels_) {
    return Misfit(absl::StrCat("its input has ", channels, unit,
                               ", the detector feeds ", fed_channels_, "."));
  }
  if (channels != 1 && channels != 3) {
    return Misfit(absl::StrCat("its input has ", channels, unit,
                               ", the detector feeds 1 (gray) or 3 (RGB)."));
  }
  // Bytes as they are into a uint8 input, whose quantisation maps them;
  // values in [-1, 1] into a float32 one.
  is_quantized_ = input->type == kTfLiteUInt8;
  if (!is_quantized_ && input->type != kTfLiteFloat32) {
    return Misfit(absl::StrCat("its input is ", TypeName(input->type),
                               ", the detector feeds uint8 or float32."));
  }
  if (is_quantized_ && !HasOneByteScale(*input)) {
    return Misfit(
        "its uint8 input has not one positive scale and a zero point within "
        "0 to 255.");
  }
  input_depth_ = channels;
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
    if (num_variable_tensors_ !=
        options_.anchor_layers().variable_input_layer_size()) {
      return Misfit(absl::StrCat(
          "it has ", num_variable_tensors_, " variable tensors, the anchors "
          "describe ", options_.anchor_layers().variable_input_layer_size(),
          "."));
    }
    variable_depths_.clear();
    for (const int index : interpreter->variables()) {
      const TfLiteTensor* variable = interpreter->tensor(index);
      if (Rank(variable) != 4) {
        return Misfit(absl::StrCat("its variable tensor ", index, " has ",
                                   Rank(variable),
                                   " dimensions, the detector sizes 4."));
      }
      variable_depths_.push_back(variable->dims->data[3]);
    }
  }

  // The outputs: locations and scores per anchor layer, of the input's
  // type; their sizes are checked on every input size the network takes.
  const size_t outputs = interpreter->outputs().size();
  num_output_layers_ = static_cast<int32_t>(outputs / 2);
  const int layers = options_.anchor_layers().anchor_layer_size();
  if (num_output_layers_ < layers || num_output_layers_ == 0) {
    return Misfit(absl::StrCat(
        "it has ", outputs, " outputs, the detector reads a pair (locations "
        "and scores) for each of the ", layers, " anchor layers."));
  }
  const TfLiteType type = input->type;
  for (int o = 0; o < 2 * num_output_layers_; ++o) {
    const TfLiteTensor* output = interpreter->output_tensor(o);
    if (Rank(output) != 4) {
      return Misfit(absl::StrCat("its output ", o, " has ", Rank(output),
                                 " dimensions, the detector reads 4 (1 x "
                                 "rows x columns x values)."));
    }
    if (output->type != type) {
      return Misfit(absl::StrCat("its output ", o, " is ",
                                 TypeName(output->type), " and its input ",
                                 TypeName(type),
                                 ", the detector reads outputs of its input's "
                                 "type."));
    }
    if (is_quantized_ && !HasOneByteScale(*output)) {
      return Misfit(absl::StrCat(
          "its uint8 output ", o, " has not one positive scale and a zero "
          "point within 0 to 255."));
    }
  }
  output_locations_sizes_.assign(num_output_layers_, 0);
  output_scores_sizes_.assign(num_output_layers_, 0);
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

util::Status FaceDetectorTfliteClient::TryNetwork() {
  // On the CPU, apart from the wrapper's interpreters: nothing of the
  // trial stays.
  std::unique_ptr<tflite::Interpreter> trial;
  RETURN_IF_ERROR(CreateInterpreter({}, &trial));
  const int model_width = input_width_, model_height = input_height_;
  input_width_ = input_height_ = kTrialInputSize;
  util::Status status = util::OkStatus();
  if (!ResizeInputs(trial.get()).ok() || trial->AllocateTensors() != kTfLiteOk) {
    status = ModelError(OnInput(), "");
  } else {
    status = CheckOutputShapes(*trial);
  }
  input_width_ = model_width;
  input_height_ = model_height;
  runtime_messages_.Clear();
  return status;
}

util::Status FaceDetectorTfliteClient::CheckOutputShapes(
    const tflite::Interpreter& interpreter) {
  const AnchorLayers& layers = options_.anchor_layers();
  if (layers.anchor_layer_size() == 0) return util::OkStatus();
  // A leading background score per anchor, as the first layer shows.
  const TfLiteTensor& first_scores = *interpreter.output_tensor(1);
  has_background_class_ =
      Rank(&first_scores) == 4 &&
      first_scores.dims->data[3] ==
          layers.anchor_layer(0).base_size_size() * (num_classes_ + 1);
  const int scores_per_anchor = num_classes_ + (has_background_class_ ? 1 : 0);
  for (int i = 0; i < layers.anchor_layer_size(); ++i) {
    ASSIGN_OR_RETURN(const AnchorGrid grid,
                     GetAnchorGrid(layers.anchor_layer(i), input_height_,
                                   input_width_));
    const int anchors = layers.anchor_layer(i).base_size_size();
    for (const int k : {0, 1}) {
      const TfLiteTensor& output = *interpreter.output_tensor(2 * i + k);
      const int values = anchors * (k == 0 ? code_size_ : scores_per_anchor);
      if (Rank(&output) == 4 && output.dims->data[0] == 1 &&
          output.dims->data[1] == grid.rows &&
          output.dims->data[2] == grid.columns &&
          output.dims->data[3] == values) {
        continue;
      }
      return Misfit(absl::StrCat(
          "on a ", input_width_, " x ", input_height_, " input its output ",
          2 * i + k, " is ", ShapeText(output), ", the anchors of layer ", i,
          " need 1 x ", grid.rows, " x ", grid.columns, " x ", values,
          k == 0 ? " (locations)." : " (scores)."));
    }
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
  runtime_messages_.Clear();
  const util::Status status = interpreter_.ResizeAndAllocateTensorsWithFallback(
      absl::StrCat(width, ":", height),
      [this](tflite::Interpreter* interpreter) {
        return ResizeInputs(interpreter);
      });
  // The runtime (or the resize) recorded why it failed.
  if (!status.ok()) return util::InternalError(ModelError(OnInput(), "").message());
  runtime_messages_.Clear();
  RETURN_IF_ERROR(CheckOutputShapes(*interpreter_.operator->()));
  tensors_allocated_ = true;
  allocated_width_ = width;
  allocated_height_ = height;
  return util::OkStatus();
}

util::Status FaceDetectorTfliteClient::ResizeInputs(
    tflite::Interpreter* interpreter) {
  // A failure's reasons go with the runtime's, which say why a resize
  // fails.
  if (interpreter->ResizeInputTensor(
          interpreter->inputs()[0],
          {1, input_height_, input_width_, input_depth_}) != kTfLiteOk) {
    return util::InternalError("The input cannot be resized.");
  }
  const std::vector<int>& variables = interpreter->variables();
  for (int i = 0; i < num_variable_tensors_ &&
                  i < static_cast<int>(variables.size());
       ++i) {
    const util::StatusOr<std::array<int, 4>> shape = GetVariableTensorShape(
        options_.anchor_layers().variable_input_layer(i), input_height_,
        input_width_, variable_depths_[i]);
    if (!shape.ok()) {
      runtime_messages_.Report("%s", std::string(shape.status().message()).c_str());
      return shape.status();
    }
    if (interpreter->ResizeInputTensor(
            variables[i], {(*shape)[0], (*shape)[1], (*shape)[2], (*shape)[3]}) !=
        kTfLiteOk) {
      return util::InternalError("A variable tensor cannot be resized.");
    }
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
  runtime_messages_.Clear();
  const util::Status run = interpreter_.InvokeWithoutFallback();
  if (run.code() == absl::StatusCode::kCancelled) return run;
  if (!run.ok()) return util::InternalError(ModelError(OnInput(), "").message());
  runtime_messages_.Clear();
  // The shapes of the layers decoding reads were checked with the size.
  for (int i = 0; i < num_output_layers_; ++i) {
    output_locations_sizes_[i] = ElementCount(*interpreter->output_tensor(2 * i));
    output_scores_sizes_[i] = ElementCount(*interpreter->output_tensor(2 * i + 1));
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
