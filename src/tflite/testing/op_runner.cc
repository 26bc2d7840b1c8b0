#include "tflite/testing/op_runner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {
namespace {

template <typename T>
void AppendAs(const std::vector<double>& values, std::vector<uint8_t>* bytes) {
  for (const double value : values) {
    const T element = static_cast<T>(value);
    const auto* raw = reinterpret_cast<const uint8_t*>(&element);
    bytes->insert(bytes->end(), raw, raw + sizeof(T));
  }
}

// The values in the memory layout of `type`.
std::vector<uint8_t> Encode(TensorType type,
                            const std::vector<double>& values) {
  std::vector<uint8_t> bytes;
  switch (type) {
    case TensorType::FLOAT32:
      AppendAs<float>(values, &bytes);
      break;
    case TensorType::FLOAT16:
      AppendAs<uint16_t>(values, &bytes);
      break;
    case TensorType::INT16:
      AppendAs<int16_t>(values, &bytes);
      break;
    case TensorType::INT32:
      AppendAs<int32_t>(values, &bytes);
      break;
    case TensorType::INT64:
      AppendAs<int64_t>(values, &bytes);
      break;
    case TensorType::UINT8:
      AppendAs<uint8_t>(values, &bytes);
      break;
    case TensorType::INT8:
      AppendAs<int8_t>(values, &bytes);
      break;
    case TensorType::BOOL:
      AppendAs<bool>(values, &bytes);
      break;
    default:
      break;
  }
  return bytes;
}

template <typename T>
std::vector<double> DecodeAs(const char* data, size_t bytes) {
  std::vector<double> values(bytes / sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) {
    T element;
    std::memcpy(&element, data + i * sizeof(T), sizeof(T));
    values[i] = static_cast<double>(element);
  }
  return values;
}

std::vector<double> Decode(const TfLiteTensor& tensor) {
  const char* data = tensor.data.raw_const;
  switch (tensor.type) {
    case kTfLiteFloat32:
      return DecodeAs<float>(data, tensor.bytes);
    case kTfLiteFloat16:
      return DecodeAs<uint16_t>(data, tensor.bytes);
    case kTfLiteInt16:
      return DecodeAs<int16_t>(data, tensor.bytes);
    case kTfLiteInt32:
      return DecodeAs<int32_t>(data, tensor.bytes);
    case kTfLiteInt64:
      return DecodeAs<int64_t>(data, tensor.bytes);
    case kTfLiteUInt8:
      return DecodeAs<uint8_t>(data, tensor.bytes);
    case kTfLiteInt8:
      return DecodeAs<int8_t>(data, tensor.bytes);
    case kTfLiteBool:
      return DecodeAs<bool>(data, tensor.bytes);
    default:
      return {};
  }
}

// Adds `tensor` with `shape`, holding its values when it is constant.
int AddTensor(ModelBuilder& builder, const OpTensor& tensor,
              const std::vector<int>& shape) {
  const QuantizationSpec quantization{tensor.scales, tensor.zero_points,
                                      tensor.quantized_dimension};
  const int buffer = tensor.constant
                         ? builder.AddBuffer(Encode(tensor.type, tensor.values))
                         : 0;
  return builder.AddTensor(tensor.type, shape, "", buffer,
                           tensor.scales.empty() ? nullptr : &quantization);
}

}  // namespace

OpTensor Typed(TensorType type, std::vector<int> shape,
               std::vector<double> values, bool constant) {
  OpTensor tensor;
  tensor.type = type;
  tensor.shape = std::move(shape);
  tensor.values = std::move(values);
  tensor.constant = constant;
  return tensor;
}

OpTensor Quantized(TensorType type, std::vector<int> shape,
                   std::vector<double> values, float scale, int64_t zero_point,
                   bool constant) {
  OpTensor tensor = Typed(type, std::move(shape), std::move(values), constant);
  tensor.scales = {scale};
  tensor.zero_points = {zero_point};
  return tensor;
}

OpResult RunOp(BuiltinOperator op, const std::vector<OpTensor>& inputs,
               const OpTensor& output, BuiltinOptions options_type,
               const OptionsWriter& options, int version,
               const OpResolver* resolver) {
  ModelBuilder builder;
  std::vector<int> input_indices;
  std::vector<int> graph_inputs;
  for (const OpTensor& input : inputs) {
    const int index = AddTensor(builder, input, input.shape);
    input_indices.push_back(index);
    if (!input.constant) graph_inputs.push_back(index);
  }
  OpTensor output_tensor = output;
  output_tensor.constant = false;
  const int output_index =
      AddTensor(builder, output_tensor, output_tensor.shape);
  const auto written_options =
      options ? options(builder.fbb()) : flatbuffers::Offset<void>();
  builder.AddOperator(builder.AddOperatorCode(op, version), input_indices,
                      {output_index}, options_type, written_options);
  builder.SetInputs(graph_inputs);
  builder.SetOutputs({output_index});

  static const ops::builtin::BuiltinOpResolver builtins;
  LoadedModel loaded(builder.Build(),
                     resolver != nullptr ? *resolver : builtins);
  OpResult result;
  Interpreter* interpreter = loaded.interpreter();
  if (interpreter == nullptr) {
    result.status = kTfLiteError;
  } else if ((result.status = interpreter->AllocateTensors()) == kTfLiteOk) {
    size_t next = 0;
    for (const OpTensor& input : inputs) {
      if (input.constant) continue;
      TfLiteTensor* tensor = interpreter->input_tensor(next++);
      const std::vector<uint8_t> bytes = Encode(input.type, input.values);
      const size_t size = std::min(bytes.size(), tensor->bytes);
      if (size > 0) std::memcpy(tensor->data.raw, bytes.data(), size);
    }
    result.status = interpreter->Invoke();
    const TfLiteTensor* out = interpreter->output_tensor(0);
    result.shape.assign(out->dims->data, out->dims->data + out->dims->size);
    if (result.status == kTfLiteOk) result.values = Decode(*out);
  }
  result.errors = loaded.reporter().Text();
  return result;
}

}  // namespace testing
}  // namespace tflite
