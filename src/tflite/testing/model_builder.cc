/*
 * Collects buffers, operator codes, subgraphs and metadata as plain specs while a test adds them,
 * then serialises everything in Build. The indices the Add methods return are positions in these
 * lists, and tensors, operators and metadata refer to them. Tensors and operators go to the last
 * subgraph, so AddSubgraph redirects every later call. Builtin options are tables the caller has
 * already written into fbb(), so they must come from this builder and be created before Build.
 */
#include "tflite/testing/model_builder.h"

#include <algorithm>

namespace tflite {
namespace testing {

// Buffer 0 starts empty, so tensors left on the default buffer index carry no data. The initial
// subgraph lets AddTensor and AddOperator work without calling AddSubgraph first.
ModelBuilder::ModelBuilder() : buffers_(1), subgraphs_(1) {}

int ModelBuilder::AddBuffer(const void* data, size_t size) {
  BufferSpec buffer;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller's storage may change after the call.
  buffer.data.assign(bytes, bytes + size);
  buffers_.push_back(std::move(buffer));
  return static_cast<int>(buffers_.size() - 1);
}

int ModelBuilder::AddExternalBuffer(uint64_t offset, uint64_t size) {
  BufferSpec buffer;
  buffer.external = true;
  buffer.offset = offset;
  buffer.size = size;
  buffers_.push_back(std::move(buffer));
  return static_cast<int>(buffers_.size() - 1);
}

int ModelBuilder::AddTensor(TensorType type, const std::vector<int>& shape,
                            const std::string& name, int buffer,
                            const QuantizationSpec* quantization,
                            bool is_variable) {
  auto& tensors = subgraphs_.back().tensors;
  // The quantisation is copied. A null pointer records no quantisation at all, not empty
  // parameters.
  tensors.push_back({type, shape, name, buffer, quantization != nullptr,
                     quantization != nullptr ? *quantization
                                             : QuantizationSpec(),
                     is_variable});
  return static_cast<int>(tensors.size() - 1);
}

int ModelBuilder::AddCode(OperatorCodeSpec code) {
  codes_.push_back(std::move(code));
  return static_cast<int>(codes_.size() - 1);
}

int ModelBuilder::AddOperatorCode(BuiltinOperator op, int version) {
  const auto code = static_cast<int32_t>(op);
  // The byte field saturates: a builtin numbered 150 is written as 127 in the old field and 150 in
  // the new one, while codes up to 127 read the same in both.
  return AddCode({static_cast<int8_t>(std::min(code, 127)), code, "", version});
}

int ModelBuilder::AddCustomOperatorCode(const std::string& name, int version) {
  const auto code = static_cast<int32_t>(BuiltinOperator::CUSTOM);
  return AddCode({static_cast<int8_t>(code), code, name, version});
}

int ModelBuilder::AddLegacyOperatorCode(int8_t deprecated_builtin_code,
                                        int version) {
  // Only the byte field carries the operator; the 32-bit field is written as 0.
  return AddCode({deprecated_builtin_code, 0, "", version});
}

int ModelBuilder::AddOperator(int opcode, const std::vector<int>& inputs,
                              const std::vector<int>& outputs,
                              BuiltinOptions options_type,
                              flatbuffers::Offset<void> options,
                              const std::vector<uint8_t>& custom_options) {
  auto& operators = subgraphs_.back().operators;
  // Options offsets are kept as given and are meaningful only inside fbb_.
  operators.push_back(
      {opcode, inputs, outputs, options_type, options, custom_options});
  return static_cast<int>(operators.size() - 1);
}

void ModelBuilder::SetInputs(const std::vector<int>& inputs) {
  subgraphs_.back().inputs = inputs;
}

void ModelBuilder::SetOutputs(const std::vector<int>& outputs) {
  subgraphs_.back().outputs = outputs;
}

int ModelBuilder::AddSubgraph() {
  subgraphs_.emplace_back();
  return static_cast<int>(subgraphs_.size() - 1);
}

void ModelBuilder::AddMetadata(const std::string& name, const void* data,
                               size_t size) {
  metadata_.push_back({name, AddBuffer(data, size)});
}

// FinishModelBuffer finishes fbb_, so Build can run only once. Objects are written children first,
// because a flatbuffer table can only point at vectors, strings and tables finished before it.
std::string ModelBuilder::Build() {
  std::vector<flatbuffers::Offset<Buffer>> buffers;
  for (const BufferSpec& spec : buffers_) {
    if (spec.external) {
      // An external buffer has no data vector, only the offset and size of bytes that lie after
      // the flatbuffer.
      buffers.push_back(CreateBuffer(fbb_, 0, spec.offset, spec.size));
    } else if (spec.data.empty()) {
      // Empty buffers, including buffer 0, are written with no data field.
      buffers.push_back(CreateBuffer(fbb_));
    } else {
      // Constant data starts on a 16-byte boundary, as converters write it.
      fbb_.ForceVectorAlignment(spec.data.size(), 1, 16);
      buffers.push_back(CreateBuffer(fbb_, fbb_.CreateVector(spec.data)));
    }
  }

  std::vector<flatbuffers::Offset<OperatorCode>> codes;
  for (const OperatorCodeSpec& spec : codes_) {
    codes.push_back(CreateOperatorCode(
        fbb_, spec.deprecated_builtin_code,
        spec.custom_code.empty() ? 0 : fbb_.CreateString(spec.custom_code),
        spec.version, static_cast<BuiltinOperator>(spec.builtin_code)));
  }

  std::vector<flatbuffers::Offset<SubGraph>> subgraphs;
  for (const SubgraphSpec& subgraph : subgraphs_) {
    std::vector<flatbuffers::Offset<Tensor>> tensors;
    for (const TensorSpec& spec : subgraph.tensors) {
      flatbuffers::Offset<QuantizationParameters> quantization = 0;
      if (spec.has_quantization) {
        // Min and max are left out. Scales and zero points are written as given, either per tensor
        // or along quantized_dimension.
        quantization = CreateQuantizationParameters(
            fbb_, 0, 0, fbb_.CreateVector(spec.quantization.scales),
            fbb_.CreateVector(spec.quantization.zero_points),
            QuantizationDetails::NONE, 0,
            spec.quantization.quantized_dimension);
      }
      tensors.push_back(CreateTensor(
          fbb_, fbb_.CreateVector(spec.shape), spec.type,
          static_cast<uint32_t>(spec.buffer), fbb_.CreateString(spec.name),
          quantization, spec.is_variable));
    }
    std::vector<flatbuffers::Offset<Operator>> operators;
    for (const OperatorSpec& spec : subgraph.operators) {
      // Custom options are omitted when empty instead of being written as a zero-length vector.
      operators.push_back(CreateOperator(
          fbb_, static_cast<uint32_t>(spec.opcode),
          fbb_.CreateVector(spec.inputs), fbb_.CreateVector(spec.outputs),
          spec.options_type, spec.options,
          spec.custom_options.empty()
              ? 0
              : fbb_.CreateVector(spec.custom_options)));
    }
    subgraphs.push_back(CreateSubGraph(
        fbb_, fbb_.CreateVector(tensors), fbb_.CreateVector(subgraph.inputs),
        fbb_.CreateVector(subgraph.outputs), fbb_.CreateVector(operators)));
  }

  std::vector<flatbuffers::Offset<Metadata>> metadata;
  for (const MetadataSpec& spec : metadata_) {
    metadata.push_back(CreateMetadata(fbb_, fbb_.CreateString(spec.name),
                                      static_cast<uint32_t>(spec.buffer)));
  }

  // After the subgraphs come no description, the buffers, then the metadata_buffer and metadata
  // lists, each left out when empty.
  const auto model = CreateModel(
      fbb_, version_, fbb_.CreateVector(codes), fbb_.CreateVector(subgraphs),
      0, fbb_.CreateVector(buffers),
      metadata_buffers_.empty() ? 0 : fbb_.CreateVector(metadata_buffers_),
      metadata.empty() ? 0 : fbb_.CreateVector(metadata));
  // Adds the schema's file identifier; the finished bytes are then copied into the returned
  // string.
  FinishModelBuffer(fbb_, model);
  return std::string(reinterpret_cast<const char*>(fbb_.GetBufferPointer()),
                     fbb_.GetSize());
}

}  // namespace testing
}  // namespace tflite
