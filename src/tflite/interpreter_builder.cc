/*
 * Builds an Interpreter from a flatbuffer model. InterpreterBuilder's call operator creates the
 * interpreter and drives the file-local ModelReader in a fixed order. Prepare checks the schema
 * version and subgraph count and resolves every operator code to a registration. The interpreter
 * is then grown to that many subgraphs and given the weights cache and options. ReadSubgraphs
 * fills each subgraph's tensors, operators, inputs, outputs and variables, after which the thread
 * count and the queued delegates are applied. Every index and size taken from the file is checked
 * before use, and the caller's pointer receives the interpreter only when all steps succeed.
 */
#include "tflite/interpreter_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tflite/builtin_options.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/util.h"

namespace tflite {
namespace {

// The version of the model format this runtime reads.
constexpr uint32_t kSchemaVersion = 3;

// A value not listed here falls through to kTfLiteNoType. ReadTensor rejects that as "unknown",
// because its type size is 0.
TfLiteType ConvertTensorType(TensorType type) {
  switch (type) {
    case TensorType::FLOAT32: return kTfLiteFloat32;
    case TensorType::FLOAT16: return kTfLiteFloat16;
    case TensorType::INT32: return kTfLiteInt32;
    case TensorType::UINT8: return kTfLiteUInt8;
    case TensorType::INT64: return kTfLiteInt64;
    case TensorType::STRING: return kTfLiteString;
    case TensorType::BOOL: return kTfLiteBool;
    case TensorType::INT16: return kTfLiteInt16;
    case TensorType::COMPLEX64: return kTfLiteComplex64;
    case TensorType::INT8: return kTfLiteInt8;
    case TensorType::FLOAT64: return kTfLiteFloat64;
    case TensorType::COMPLEX128: return kTfLiteComplex128;
    case TensorType::UINT64: return kTfLiteUInt64;
    case TensorType::RESOURCE: return kTfLiteResource;
    case TensorType::VARIANT: return kTfLiteVariant;
    case TensorType::UINT32: return kTfLiteUInt32;
    case TensorType::UINT16: return kTfLiteUInt16;
    case TensorType::INT4: return kTfLiteInt4;
    case TensorType::BFLOAT16: return kTfLiteBFloat16;
  }
  return kTfLiteNoType;
}

// An absent vector gives an empty result, so an absent shape yields dims {} and absent inputs
// yield no inputs.
template <typename T>
std::vector<int> ToVector(const flatbuffers::Vector<T>* values) {
  std::vector<int> result;
  if (values == nullptr) return result;
  result.reserve(values->size());
  for (const T value : *values) result.push_back(static_cast<int>(value));
  return result;
}

// Lets callers test a count before calling Get on a vector that may be absent.
template <typename T>
flatbuffers::uoffset_t SizeOf(const flatbuffers::Vector<T>* values) {
  return values == nullptr ? 0 : values->size();
}

// The elements of a vector of 64-bit integers. The verifier checks the
// alignment of a vector's length only, so its 8-byte elements may lie on a
// 4-byte boundary: they are copied out byte-wise.
std::vector<int64_t> ReadInt64s(const flatbuffers::Vector<int64_t>& values) {
  std::vector<int64_t> result(values.size());
  if (!result.empty()) {
    std::memcpy(result.data(), values.Data(), result.size() * sizeof(int64_t));
  }
  // The file is little-endian: EndianScalar swaps bytes on big-endian hosts and leaves them as
  // they are otherwise.
  for (int64_t& value : result) value = flatbuffers::EndianScalar(value);
  return result;
}

// Reads one model into one interpreter, checking each index and size before
// it is used. Every failure is reported before it is returned.
class ModelReader {
 public:
  // Only pointers and a reference are kept: the model, resolver, allocation and reporter must
  // outlive the reader.
  ModelReader(const Model* model, const OpResolver& resolver,
              const Allocation* allocation, ErrorReporter* reporter)
      : model_(model),
        resolver_(resolver),
        allocation_(allocation),
        reporter_(reporter) {}

  // Checks the model as a whole and resolves its operator codes; sets
  // *subgraph_count.
  TfLiteStatus Prepare(int* subgraph_count);
  // Reads every subgraph into the interpreter, which has as many.
  TfLiteStatus ReadSubgraphs(Interpreter* interpreter);

 private:
  TfLiteStatus ResolveOperatorCodes();
  TfLiteStatus ReadSubgraph(int index, const SubGraph* source,
                            Subgraph* target);
  TfLiteStatus ReadTensor(int subgraph, int index, const Tensor* tensor,
                          Subgraph* target);
  TfLiteStatus ReadQuantization(int subgraph, int index, const Tensor* tensor,
                                const std::vector<int>& dims,
                                TfLiteQuantization* quantization);
  TfLiteStatus ReadOperator(int subgraph, int index, const Operator* op,
                            Subgraph* target);
  // The bytes at `offset`..`offset + size` of the model file.
  bool ExternalBytes(uint64_t offset, uint64_t size,
                     const uint8_t** data) const;
  TfLiteStatus BufferData(int subgraph, int tensor, uint32_t buffer_index,
                          const uint8_t** data, size_t* size) const;

  const Model* model_;
  const OpResolver& resolver_;
  const Allocation* allocation_;
  ErrorReporter* reporter_;
  // One entry per operator code, in file order, parallel to builtin_codes_. ReadOperator indexes
  // both with an operator's opcode_index.
  std::vector<const TfLiteRegistration*> registrations_;
  std::vector<int32_t> builtin_codes_;
};

// On any failure *subgraph_count is left as it was; the builder passes 0 but returns before using
// it.
TfLiteStatus ModelReader::Prepare(int* subgraph_count) {
  if (model_->version() != kSchemaVersion) {
    reporter_->Report(
        "Model provided is schema version %u not equal to supported version "
        "%u.",
        model_->version(), kSchemaVersion);
    return kTfLiteError;
  }
  const auto* subgraphs = model_->subgraphs();
  if (SizeOf(subgraphs) == 0) {
    reporter_->Report("The model has no subgraph.");
    return kTfLiteError;
  }
  // The interpreter addresses subgraphs by int, so the count must fit in one.
  if (subgraphs->size() > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    reporter_->Report("The model has too many subgraphs.");
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(ResolveOperatorCodes());
  *subgraph_count = static_cast<int>(subgraphs->size());
  return kTfLiteOk;
}

// Relies on Prepare having succeeded: subgraphs is non-null, and interpreter->subgraph(i) exists
// because the interpreter was grown to the same count. Stops at the first subgraph that fails.
TfLiteStatus ModelReader::ReadSubgraphs(Interpreter* interpreter) {
  const auto* subgraphs = model_->subgraphs();
  for (int i = 0; i < static_cast<int>(subgraphs->size()); ++i) {
    TF_LITE_ENSURE_STATUS(
        ReadSubgraph(i, subgraphs->Get(i), interpreter->subgraph(i)));
  }
  return kTfLiteOk;
}

// A missing registration does not stop the loop, so every unregistered operator is reported before
// the summary message and kTfLiteUnresolvedOps. A negative code or a nameless custom code fails at
// once with kTfLiteError.
TfLiteStatus ModelReader::ResolveOperatorCodes() {
  const auto* codes = model_->operator_codes();
  const flatbuffers::uoffset_t count = SizeOf(codes);
  bool unresolved = false;
  for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
    // Taking the larger field handles both layouts. An old file with deprecated 3 and builtin 0
    // gives 3. A newer code 150, stored as 127 and 150, gives 150.
    const OperatorCode* code = codes->Get(i);
    // Older files only fill the deprecated byte-sized field; newer ones fill
    // both (the byte with the placeholder 127 for codes above it).
    const int32_t builtin =
        std::max(static_cast<int32_t>(code->deprecated_builtin_code()),
                 static_cast<int32_t>(code->builtin_code()));
    const int version = code->version();
    const TfLiteRegistration* registration = nullptr;
    // Reached only when both fields are negative.
    if (builtin < 0) {
      reporter_->Report("Operator code %u has the invalid builtin code %d.", i,
                        builtin);
      return kTfLiteError;
    }
    if (builtin == kTfLiteBuiltinCustom) {
      if (code->custom_code() == nullptr) {
        reporter_->Report("Operator code %u is a custom operator without a "
                          "name.",
                          i);
        return kTfLiteError;
      }
      // Custom operators are found by name and version, builtins by code and version.
      registration = resolver_.FindOp(code->custom_code()->c_str(), version);
      if (registration == nullptr) {
        reporter_->Report("Didn't find custom op for name '%s' version %d.",
                          code->custom_code()->c_str(), version);
      }
    } else {
      registration =
          resolver_.FindOp(static_cast<BuiltinOperator>(builtin), version);
      if (registration == nullptr) {
        reporter_->Report("Didn't find op for builtin opcode '%s' (%d) "
                          "version '%d'.",
                          BuiltinOperatorName(builtin), builtin, version);
      }
    }
    // Recorded rather than returned, so that the remaining codes are still checked and reported.
    unresolved |= registration == nullptr;
    registrations_.push_back(registration);
    builtin_codes_.push_back(builtin);
  }
  if (unresolved) {
    reporter_->Report("The model uses operators that are not registered.");
    return kTfLiteUnresolvedOps;
  }
  return kTfLiteOk;
}

// Tensors are read before operators, so ReadOperator can check tensor indices against a count that
// is already set. Inputs and outputs come last, once every tensor's allocation type is known.
TfLiteStatus ModelReader::ReadSubgraph(int index, const SubGraph* source,
                                       Subgraph* target) {
  const auto* tensors = source->tensors();
  const flatbuffers::uoffset_t tensor_count = SizeOf(tensors);
  // Tensor indices are ints in the runtime, so the count must fit in one.
  if (tensor_count > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    reporter_->Report("Subgraph %d has too many tensors.", index);
    return kTfLiteError;
  }
  // Creating all tensors up front lets ReadTensor set each one by index and gives ReadOperator its
  // tensor count.
  TF_LITE_ENSURE_STATUS(target->AddTensors(static_cast<int>(tensor_count)));
  std::vector<int> variables;
  for (flatbuffers::uoffset_t i = 0; i < tensor_count; ++i) {
    const Tensor* tensor = tensors->Get(i);
    TF_LITE_ENSURE_STATUS(ReadTensor(index, static_cast<int>(i), tensor, target));
    if (tensor->is_variable()) variables.push_back(static_cast<int>(i));
  }

  const auto* operators = source->operators();
  for (flatbuffers::uoffset_t i = 0; i < SizeOf(operators); ++i) {
    TF_LITE_ENSURE_STATUS(
        ReadOperator(index, static_cast<int>(i), operators->Get(i), target));
  }

  // The caller fills input tensors, so an input that ReadTensor made read-only over file bytes is
  // refused. An index out of range gives null here and is left to SetInputs.
  const std::vector<int> inputs = ToVector(source->inputs());
  for (const int input : inputs) {
    const TfLiteTensor* t = target->tensor(input);
    if (t != nullptr && t->allocation_type == kTfLiteMmapRo) {
      reporter_->Report("Subgraph %d: input tensor %d holds constant data.",
                        index, input);
      return kTfLiteError;
    }
  }
  TF_LITE_ENSURE_STATUS(target->SetInputs(inputs));
  TF_LITE_ENSURE_STATUS(target->SetOutputs(ToVector(source->outputs())));
  return target->SetVariables(std::move(variables));
}

// The bound is written as size > file_size - offset so the sum cannot overflow. For example, a
// 1000-byte file with offset 900 and size 200 fails because 200 > 100. With no allocation, meaning
// the model was not built from its bytes, this always fails.
bool ModelReader::ExternalBytes(uint64_t offset, uint64_t size,
                                const uint8_t** data) const {
  if (allocation_ == nullptr) return false;
  const uint64_t file_size = allocation_->bytes();
  if (offset > file_size || size > file_size - offset) return false;
  *data = static_cast<const uint8_t*>(allocation_->base()) + offset;
  return true;
}

// Outputs are cleared first, so a buffer with neither external nor inline data yields null and 0.
// ReadTensor treats that as a tensor without constant data.
TfLiteStatus ModelReader::BufferData(int subgraph, int tensor,
                                     uint32_t buffer_index,
                                     const uint8_t** data, size_t* size) const {
  *data = nullptr;
  *size = 0;
  const auto* buffers = model_->buffers();
  if (buffer_index >= SizeOf(buffers)) {
    reporter_->Report("Subgraph %d: tensor %d refers to buffer %u, but the "
                      "model has %u buffers.",
                      subgraph, tensor, buffer_index, SizeOf(buffers));
    return kTfLiteError;
  }
  const Buffer* buffer = buffers->Get(buffer_index);
  // Offsets 0 and 1 are treated as carrying no external data; anything larger points into the
  // model file past the flatbuffer.
  if (buffer->offset() > 1) {
    if (!ExternalBytes(buffer->offset(), buffer->size(), data)) {
      reporter_->Report(
          "Subgraph %d: the data of tensor %d (buffer %u) lies outside the "
          "model file, or the model was not loaded from its bytes.",
          subgraph, tensor, buffer_index);
      return kTfLiteError;
    }
    *size = static_cast<size_t>(buffer->size());
  } else if (buffer->data() != nullptr) {
    *data = buffer->data()->data();
    *size = buffer->data()->size();
  }
  return kTfLiteOk;
}

// No scales means no quantization. Otherwise scales and zero points must pair up one to one.
// Several of them must match the size of the quantized dimension: for shape {8, 3, 3, 16}, eight
// scales fit dimension 0 and sixteen fit dimension 3. A single scale is per-tensor and its
// dimension is not checked.
TfLiteStatus ModelReader::ReadQuantization(int subgraph, int index,
                                           const Tensor* tensor,
                                           const std::vector<int>& dims,
                                           TfLiteQuantization* quantization) {
  *quantization = {kTfLiteNoQuantization, nullptr};
  const QuantizationParameters* source = tensor->quantization();
  if (source == nullptr || SizeOf(source->scale()) == 0) return kTfLiteOk;
  const flatbuffers::uoffset_t count = source->scale()->size();
  if (SizeOf(source->zero_point()) != count) {
    reporter_->Report("Subgraph %d: tensor %d has %u quantization scales but "
                      "%u zero points.",
                      subgraph, index, count, SizeOf(source->zero_point()));
    return kTfLiteError;
  }
  const int dimension = source->quantized_dimension();
  const bool dimension_valid =
      dimension >= 0 && static_cast<size_t>(dimension) < dims.size();
  // dims[dimension] is evaluated only after dimension_valid holds, thanks to the short-circuit.
  if (count > 1 &&
      (!dimension_valid || static_cast<uint32_t>(dims[dimension]) != count)) {
    reporter_->Report("Subgraph %d: tensor %d has %u quantization scales, "
                      "which does not match its quantized dimension %d.",
                      subgraph, index, count, dimension);
    return kTfLiteError;
  }
  // Zero points are range-checked before anything is allocated, so these failures have nothing to
  // free.
  const std::vector<int64_t> zero_points = ReadInt64s(*source->zero_point());
  for (const int64_t zero_point : zero_points) {
    if (zero_point < std::numeric_limits<int32_t>::min() ||
        zero_point > std::numeric_limits<int32_t>::max()) {
      reporter_->Report("Subgraph %d: tensor %d has a zero point outside the "
                        "32-bit range.",
                        subgraph, index);
      return kTfLiteError;
    }
  }
  // calloc leaves the arrays null until they are created. Once affine is stored in *quantization,
  // TfLiteQuantizationFree can release a partly built result.
  auto* affine = static_cast<TfLiteAffineQuantization*>(
      std::calloc(1, sizeof(TfLiteAffineQuantization)));
  if (affine == nullptr) {
    reporter_->Report("Out of memory while reading quantization.");
    return kTfLiteError;
  }
  *quantization = {kTfLiteAffineQuantization, affine};
  affine->scale = TfLiteFloatArrayCreate(static_cast<int>(count));
  affine->zero_point = TfLiteIntArrayCreate(static_cast<int>(count));
  if (affine->scale == nullptr || affine->zero_point == nullptr) {
    TfLiteQuantizationFree(quantization);
    reporter_->Report("Out of memory while reading quantization.");
    return kTfLiteError;
  }
  for (flatbuffers::uoffset_t i = 0; i < count; ++i) {
    affine->scale->data[i] = source->scale()->Get(i);
    affine->zero_point->data[i] = static_cast<int32_t>(zero_points[i]);
  }
  // A single-scale tensor with an out-of-range dimension gets 0.
  affine->quantized_dimension = dimension_valid ? dimension : 0;
  return kTfLiteOk;
}

// The cheap checks come first: type, sparsity, byte size, buffer, variable, size match and
// alignment. They can fail without freeing anything. For example, float32 with shape {2, 3} needs
// 24 bytes, so 20 bytes of data are refused.
TfLiteStatus ModelReader::ReadTensor(int subgraph, int index,
                                     const Tensor* tensor, Subgraph* target) {
  const TfLiteType type = ConvertTensorType(tensor->type());
  if (TfLiteTypeGetSize(type) == 0) {
    reporter_->Report("Subgraph %d: tensor %d has type %s, which this runtime "
                      "does not support.",
                      subgraph, index,
                      type == kTfLiteNoType ? "unknown"
                                            : TfLiteTypeGetName(type));
    return kTfLiteError;
  }
  if (tensor->sparsity() != nullptr) {
    reporter_->Report("Subgraph %d: tensor %d is sparse; sparse tensors are "
                      "not supported.",
                      subgraph, index);
    return kTfLiteError;
  }
  const std::vector<int> dims = ToVector(tensor->shape());
  size_t bytes = 0;
  if (!BytesRequired(type, dims.data(), static_cast<int>(dims.size()),
                     &bytes)) {
    reporter_->Report("Subgraph %d: tensor %d has a negative dimension or is "
                      "too large.",
                      subgraph, index);
    return kTfLiteError;
  }
  const uint8_t* data = nullptr;
  size_t data_size = 0;
  TF_LITE_ENSURE_STATUS(
      BufferData(subgraph, index, tensor->buffer(), &data, &data_size));
  // A variable tensor must start without constant data from the file.
  if (data_size > 0 && tensor->is_variable()) {
    reporter_->Report("Subgraph %d: tensor %d is a variable with constant "
                      "data, which is not supported.",
                      subgraph, index);
    return kTfLiteError;
  }
  if (data_size > 0 && data_size != bytes) {
    reporter_->Report("Subgraph %d: tensor %d has %zu bytes of constant data; "
                      "its shape and type need %zu.",
                      subgraph, index, data_size, bytes);
    return kTfLiteError;
  }
  // The alignment is the element size capped at 8. A 16-byte complex128 needs 8, and int8 data may
  // sit at any address.
  const size_t alignment = std::min<size_t>(TfLiteTypeGetSize(type), 8);
  if (data_size > 0 && reinterpret_cast<uintptr_t>(data) % alignment != 0) {
    reporter_->Report("Subgraph %d: the constant data of tensor %d is not "
                      "aligned for its type.",
                      subgraph, index);
    return kTfLiteError;
  }

  // Read after every check that can fail cheaply, so those failures return before quantization
  // memory exists.
  TfLiteQuantization quantization;
  TF_LITE_ENSURE_STATUS(
      ReadQuantization(subgraph, index, tensor, dims, &quantization));
  // A tensor without a name gets the empty string.
  const char* name = tensor->name() != nullptr ? tensor->name()->c_str() : "";
  // Tensors with file data become read-only views of the model's bytes. All others are read-write
  // and keep their shape signature, which is empty when absent.
  if (data_size > 0) {
    return target->SetTensorParametersReadOnly(
        index, type, name, dims, quantization,
        reinterpret_cast<const char*>(data), data_size);
  }
  return target->SetTensorParametersReadWrite(
      index, type, name, dims, quantization, tensor->is_variable(),
      ToVector(tensor->shape_signature()));
}

// Checks the operator code and every tensor index against the subgraph before adding a node. The
// optional-tensor marker is accepted only among inputs.
TfLiteStatus ModelReader::ReadOperator(int subgraph, int index,
                                       const Operator* op, Subgraph* target) {
  const uint32_t code_index = op->opcode_index();
  if (code_index >= registrations_.size()) {
    reporter_->Report("Subgraph %d: operator %d has operator code %u, but the "
                      "model has %zu operator codes.",
                      subgraph, index, code_index, registrations_.size());
    return kTfLiteError;
  }
  const std::vector<int> inputs = ToVector(op->inputs());
  const std::vector<int> outputs = ToVector(op->outputs());
  // Taken from target, which AddTensors has already sized to the subgraph's tensor count.
  const int tensor_count = static_cast<int>(target->tensors_size());
  for (const int input : inputs) {
    if (input != kTfLiteOptionalTensor && (input < 0 || input >= tensor_count)) {
      reporter_->Report("Subgraph %d: operator %d reads tensor %d, but the "
                        "subgraph has %d tensors.",
                        subgraph, index, input, tensor_count);
      return kTfLiteError;
    }
  }
  for (const int output : outputs) {
    if (output < 0 || output >= tensor_count) {
      reporter_->Report("Subgraph %d: operator %d writes tensor %d, but the "
                        "subgraph has %d tensors.",
                        subgraph, index, output, tensor_count);
      return kTfLiteError;
    }
  }

  const int32_t builtin = builtin_codes_[code_index];
  const char* init_data = nullptr;
  size_t init_size = 0;
  void* builtin_data = nullptr;
  // Custom operators receive raw option bytes, either from the file past the flatbuffer (an offset
  // above 1) or inline. Builtins receive a struct parsed from their options.
  if (builtin == kTfLiteBuiltinCustom) {
    if (op->large_custom_options_offset() > 1) {
      const uint8_t* data = nullptr;
      if (!ExternalBytes(op->large_custom_options_offset(),
                         op->large_custom_options_size(), &data)) {
        reporter_->Report("Subgraph %d: the options of operator %d lie "
                          "outside the model file, or the model was not "
                          "loaded from its bytes.",
                          subgraph, index);
        return kTfLiteError;
      }
      init_data = reinterpret_cast<const char*>(data);
      init_size = static_cast<size_t>(op->large_custom_options_size());
    } else if (op->custom_options() != nullptr) {
      init_data = reinterpret_cast<const char*>(op->custom_options()->data());
      init_size = op->custom_options()->size();
    }
  } else if (ParseBuiltinOptions(op, static_cast<BuiltinOperator>(builtin),
                                 reporter_, &builtin_data) != kTfLiteOk) {
    // Added on top of whatever ParseBuiltinOptions reported, so the message names the subgraph and
    // operator.
    reporter_->Report("Subgraph %d: the options of operator %d are invalid.",
                      subgraph, index);
    return kTfLiteError;
  }
  // The registration is non-null here: Prepare fails whenever any code is unresolved.
  return target->AddNodeWithParameters(inputs, outputs, init_data, init_size,
                                       builtin_data,
                                       registrations_[code_index]);
}

}  // namespace

// Taking the allocation and weights cache from the model lets external buffers and large custom
// options be read. The options are copied, so the caller's copy need not outlive the builder.
InterpreterBuilder::InterpreterBuilder(const FlatBufferModel& model,
                                       const OpResolver& op_resolver,
                                       const InterpreterOptions* options)
    : model_(model.GetModel()),
      op_resolver_(op_resolver),
      error_reporter_(model.error_reporter()),
      allocation_(model.allocation()),
      weights_cache_(model.weights_cache()) {
  if (options != nullptr) options_ = *options;
}

// No allocation is known on this path, so any buffer or option stored past the flatbuffer fails in
// ExternalBytes. A null reporter falls back to the default one.
InterpreterBuilder::InterpreterBuilder(const Model* model,
                                       const OpResolver& op_resolver,
                                       ErrorReporter* error_reporter,
                                       const InterpreterOptions* options)
    : model_(model),
      op_resolver_(op_resolver),
      error_reporter_(error_reporter != nullptr ? error_reporter
                                                : DefaultErrorReporter()),
      allocation_(nullptr),
      weights_cache_(nullptr) {
  if (options != nullptr) options_ = *options;
}

InterpreterBuilder::~InterpreterBuilder() = default;

// Only stored here; it is applied to the interpreter after its subgraphs are read.
TfLiteStatus InterpreterBuilder::SetNumThreads(int num_threads) {
  if (num_threads < -1) {
    error_reporter_->Report("num_threads must be -1 (the runtime chooses) or "
                            "at least 0, not %d.",
                            num_threads);
    return kTfLiteError;
  }
  num_threads_ = num_threads;
  return kTfLiteOk;
}

TfLiteStatus InterpreterBuilder::operator()(
    std::unique_ptr<Interpreter>* interpreter, int num_threads) {
  // The output is cleared as the other overload would clear it, so a rejected thread count never
  // leaves an older interpreter in place.
  if (SetNumThreads(num_threads) != kTfLiteOk) {
    if (interpreter != nullptr) interpreter->reset();
    return kTfLiteError;
  }
  return (*this)(interpreter);
}

TfLiteStatus InterpreterBuilder::operator()(
    std::unique_ptr<Interpreter>* interpreter) {
  if (interpreter == nullptr) {
    error_reporter_->Report("No place given for the interpreter.");
    return kTfLiteError;
  }
  // Cleared first, so every later failure leaves the caller with no interpreter.
  interpreter->reset();
  if (model_ == nullptr) {
    error_reporter_->Report("No model given to build an interpreter from.");
    return kTfLiteError;
  }
  // Kept local until the end: any early return destroys the partly built interpreter.
  auto result = std::make_unique<Interpreter>(error_reporter_);
  ModelReader reader(model_, op_resolver_, allocation_, error_reporter_);
  int subgraph_count = 0;
  TF_LITE_ENSURE_STATUS(reader.Prepare(&subgraph_count));
  // Minus one because the constructor made the primary subgraph. Prepare guarantees a count of at
  // least 1.
  result->AddSubgraphs(subgraph_count - 1);
  // Every subgraph gets the same cache, possibly null, before any tensor is read into it.
  for (size_t i = 0; i < result->subgraphs_size(); ++i) {
    result->subgraph(static_cast<int>(i))->SetWeightsCache(weights_cache_);
  }
  // Options reach every subgraph before the subgraphs are filled.
  TF_LITE_ENSURE_STATUS(result->ApplyOptions(&options_));
  TF_LITE_ENSURE_STATUS(reader.ReadSubgraphs(result.get()));
  TF_LITE_ENSURE_STATUS(result->SetNumThreads(num_threads_));
  // Delegates are applied in the order they were added. Any failure, whatever status it returned,
  // fails the whole build with kTfLiteDelegateError.
  for (TfLiteDelegate* delegate : delegates_) {
    if (result->ModifyGraphWithDelegate(delegate) != kTfLiteOk) {
      error_reporter_->Report("A delegate could not be applied; no "
                              "interpreter was built.");
      return kTfLiteDelegateError;
    }
  }
  *interpreter = std::move(result);
  return kTfLiteOk;
}

// Only the pointer is queued, and it is applied on each later build, so the delegate must outlive
// every interpreter built with it.
TfLiteStatus InterpreterBuilder::AddDelegate(TfLiteDelegate* delegate) {
  if (delegate == nullptr) {
    error_reporter_->Report("AddDelegate: no delegate given.");
    return kTfLiteError;
  }
  delegates_.push_back(delegate);
  return kTfLiteOk;
}

}  // namespace tflite
