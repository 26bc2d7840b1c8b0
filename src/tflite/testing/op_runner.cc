/*
 * Turns a test's operator description into a one-node model and runs it the way a loaded model
 * runs. RunOp and RunCustomOp each start a ModelBuilder and add the operator code, then hand over
 * to RunNode. RunNode adds the tensors and the node, builds and loads the bytes, allocates, fills
 * the non-constant inputs and any given output values, invokes, and reads every output back.
 * Encode and Decode convert between the doubles tests use and each tensor type's memory layout; a
 * type they do not know gives no bytes and no values.
 */
#include "tflite/testing/op_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {
namespace {

// Each value is cast to T and its sizeof(T) bytes are appended in host byte order; three FLOAT32
// values give 12 bytes.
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
    // The double is taken as the raw 16-bit pattern, not converted to half precision: a value of
    // 15360 is stored as the bits 0x3C00.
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
    // Any nonzero value becomes true.
    case TensorType::BOOL:
      AppendAs<bool>(values, &bytes);
      break;
    // Any other type, such as STRING, encodes to no bytes, so a constant of it gets an empty
    // buffer and Fill copies nothing into it.
    default:
      break;
  }
  return bytes;
}

template <typename T>
std::vector<double> DecodeAs(const char* data, size_t bytes) {
  // Only whole elements are read: a byte count not divisible by sizeof(T) drops the trailing
  // remainder, and zero bytes give an empty vector.
  std::vector<double> values(bytes / sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) {
    T element;
    std::memcpy(&element, data + i * sizeof(T), sizeof(T));
    values[i] = static_cast<double>(element);
  }
  return values;
}

std::vector<double> Decode(const TfLiteTensor& tensor) {
  // Reads the data in the tensor's runtime type rather than the type the test declared; FLOAT16
  // comes back as raw bit patterns.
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
    // Tensors of any other type decode to no values.
    default:
      return {};
  }
}

// Adds `tensor` with `shape`, holding its values when it is constant.
int AddTensor(ModelBuilder& builder, const OpTensor& tensor,
              const std::vector<int>& shape) {
  // The spec points into the tensor's own vectors and lives only for this call. It is passed only
  // when scales is non-empty, so zero points without scales are ignored.
  const QuantizationSpec quantization{tensor.scales, tensor.zero_points,
                                      tensor.quantized_dimension};
  // A non-constant tensor is given buffer index 0 instead of a buffer of its own.
  const int buffer = tensor.constant
                         ? builder.AddBuffer(Encode(tensor.type, tensor.values))
                         : 0;
  return builder.AddTensor(tensor.type, shape, "", buffer,
                           tensor.scales.empty() ? nullptr : &quantization);
}

// Copies `values`, in the memory layout of `type`, into `tensor` as far as
// both reach.
void Fill(TfLiteTensor* tensor, TensorType type,
          const std::vector<double>& values) {
  // Fewer values leave the rest of the tensor as allocation left it, and extra values are dropped:
  // two FLOAT32 values written into a 12-byte tensor copy 8 bytes.
  const std::vector<uint8_t> bytes = Encode(type, values);
  const size_t size = std::min(bytes.size(), tensor->bytes);
  if (size > 0) std::memcpy(tensor->data.raw, bytes.data(), size);
}

// Stores `model` in MODEL_FUZZ_SEED_DIR, when that is set.
void StoreSeed(const std::string& name, int version, const std::string& model) {
  // An unset or empty variable stores nothing.
  const char* dir = std::getenv("MODEL_FUZZ_SEED_DIR");
  if (dir == nullptr || dir[0] == '\0') return;
  // The file name carries a 64-bit hash of every byte of the model, folded in by xor then
  // multiply. Identical models therefore overwrite one file, while different ones normally get
  // their own.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : model) hash = (hash ^ c) * 1099511628211ull;
  // Forty bytes hold "-v", any int, "-", 16 hex digits and the terminator.
  char suffix[40];
  std::snprintf(suffix, sizeof(suffix), "-v%d-%016llx", version,
                static_cast<unsigned long long>(hash));
  // The stream is a temporary, closed at the end of the statement; a failed write is not reported.
  std::ofstream(std::string(dir) + "/" + name + suffix, std::ios::binary)
      << model;
}

// Adds the node of operator code `opcode` to the model `builder` holds, over
// tensors for `inputs` and `outputs`, and runs the model with `resolver`.
CustomOpResult RunNode(ModelBuilder& builder, int opcode,
                       const std::string& seed_name, int seed_version,
                       BuiltinOptions options_type,
                       flatbuffers::Offset<void> options,
                       const std::vector<uint8_t>& custom_options,
                       const std::vector<OpTensor>& inputs,
                       const std::vector<OpTensor>& outputs,
                       const OpResolver& resolver) {
  // Graph inputs are the non-constant inputs in their order within inputs, and the fill loop below
  // relies on that same order when it counts next.
  std::vector<int> input_indices;
  std::vector<int> graph_inputs;
  for (const OpTensor& input : inputs) {
    const int index = AddTensor(builder, input, input.shape);
    input_indices.push_back(index);
    if (!input.constant) graph_inputs.push_back(index);
  }
  std::vector<int> output_indices;
  // Copied by value so that constant can be cleared: an output is never given a buffer, even when
  // the test marked it constant.
  for (OpTensor output : outputs) {
    output.constant = false;
    output_indices.push_back(AddTensor(builder, output, output.shape));
  }
  builder.AddOperator(opcode, input_indices, output_indices, options_type,
                      options, custom_options);
  builder.SetInputs(graph_inputs);
  builder.SetOutputs(output_indices);

  std::string model = builder.Build();
  // The seed is stored before model is moved into LoadedModel, after which the local string no
  // longer holds the bytes.
  if (!seed_name.empty()) StoreSeed(seed_name, seed_version, model);
  LoadedModel loaded(std::move(model), resolver);
  CustomOpResult result;
  Interpreter* interpreter = loaded.interpreter();
  // A model that the loader or builder refuses has no interpreter; the result is kTfLiteError with
  // no shapes or values.
  if (interpreter == nullptr) {
    result.status = kTfLiteError;
  } else if ((result.status = interpreter->AllocateTensors()) == kTfLiteOk) {
    result.allocated = true;
    size_t next = 0;
    for (const OpTensor& input : inputs) {
      if (!input.constant) {
        // The index next counts only non-constant inputs, which matches the order of graph_inputs.
        Fill(interpreter->input_tensor(next++), input.type, input.values);
      }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
      // Empty output values copy nothing; RunOp always passes its output that way.
      Fill(interpreter->output_tensor(i), outputs[i].type, outputs[i].values);
    }
    result.status = interpreter->Invoke();
    // Shapes and values are read whatever Invoke returned, from the dims the output tensors have
    // after the run.
    for (size_t i = 0; i < outputs.size(); ++i) {
      const TfLiteTensor* out = interpreter->output_tensor(i);
      result.shapes.emplace_back(out->dims->data,
                                 out->dims->data + out->dims->size);
      result.values.push_back(Decode(*out));
    }
  }
  // The errors are collected on every path, including a refused model.
  result.errors = loaded.reporter().Text();
  return result;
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

// quantized_dimension keeps its default of 0.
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
  // The output's values are cleared so that RunNode writes nothing into it before the run.
  OpTensor declared = output;
  declared.values.clear();
  const int opcode = builder.AddOperatorCode(op, version);
  // Options are written into the same builder before any tensor is added; a null writer leaves a
  // null offset.
  const auto written_options =
      options ? options(builder.fbb()) : flatbuffers::Offset<void>();
  // One builtin resolver is built on first use and shared by every later call that passes no
  // resolver.
  static const ops::builtin::BuiltinOpResolver builtins;
  const CustomOpResult run =
      RunNode(builder, opcode, "", 0, options_type, written_options, {}, inputs,
              {declared}, resolver != nullptr ? *resolver : builtins);
  OpResult result;
  result.status = run.status;
  // shapes is filled only after allocation. Values are kept only on success, unlike
  // CustomOpResult, which keeps them after a failed run too.
  if (run.allocated) {
    result.shape = run.shapes[0];
    if (run.status == kTfLiteOk) result.values = run.values[0];
  }
  result.errors = run.errors;
  return result;
}

CustomOpResult RunCustomOp(const CustomOp& op,
                           const std::vector<OpTensor>& inputs,
                           const std::vector<OpTensor>& outputs,
                           const OpResolver& resolver) {
  ModelBuilder builder;
  // The custom name and version also name the stored seed file; the node has no builtin options.
  const int opcode = builder.AddCustomOperatorCode(op.name, op.version);
  return RunNode(builder, opcode, op.name, op.version, BuiltinOptions::NONE, 0,
                 op.options, inputs, outputs, resolver);
}

}  // namespace testing
}  // namespace tflite
