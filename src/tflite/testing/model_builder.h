#ifndef TFLITE_TESTING_MODEL_BUILDER_H_
#define TFLITE_TESTING_MODEL_BUILDER_H_

// Writes small .tflite models in memory for tests: tensors with chosen
// shapes, types, quantisation and constant values, operators with builtin or
// custom options, several subgraphs and metadata. Builtin options tables are
// created by the test with the schema's Create...Options functions on fbb().

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace testing {

// One scale and zero point for the whole tensor, or one per slice along
// `quantized_dimension`.
struct QuantizationSpec {
  std::vector<float> scales;
  std::vector<int64_t> zero_points;
  int quantized_dimension = 0;
};

class ModelBuilder {
 public:
  // A model with the empty buffer 0 and one empty subgraph.
  ModelBuilder();

  flatbuffers::FlatBufferBuilder& fbb() { return fbb_; }
  void set_version(uint32_t version) { version_ = version; }

  // Appends a buffer holding a copy of `size` bytes; returns its index.
  int AddBuffer(const void* data, size_t size);
  template <typename T>
  int AddBuffer(const std::vector<T>& values) {
    return AddBuffer(values.data(), values.size() * sizeof(T));
  }
  // Appends a buffer whose data lies `offset` bytes into the file, outside
  // the flatbuffer; the test appends those bytes to what Build returns.
  int AddExternalBuffer(uint64_t offset, uint64_t size);

  // Appends a tensor to the current subgraph; returns its index there.
  int AddTensor(TensorType type, const std::vector<int>& shape,
                const std::string& name = "", int buffer = 0,
                const QuantizationSpec* quantization = nullptr,
                bool is_variable = false);
  // A tensor over a new buffer holding `values`.
  template <typename T>
  int AddConstTensor(TensorType type, const std::vector<int>& shape,
                     const std::vector<T>& values,
                     const std::string& name = "") {
    return AddTensor(type, shape, name, AddBuffer(values));
  }

  // Appends an operator code as current converters write it (both code
  // fields, the byte-sized one saturated at 127); returns its index.
  int AddOperatorCode(BuiltinOperator op, int version = 1);
  int AddCustomOperatorCode(const std::string& name, int version = 1);
  // An operator code as files from before the 32-bit field carry it.
  int AddLegacyOperatorCode(int8_t deprecated_builtin_code, int version = 1);

  // Appends an operator of operator code `opcode` to the current subgraph;
  // returns its index there.
  int AddOperator(int opcode, const std::vector<int>& inputs,
                  const std::vector<int>& outputs,
                  BuiltinOptions options_type = BuiltinOptions::NONE,
                  flatbuffers::Offset<void> options = 0,
                  const std::vector<uint8_t>& custom_options = {});

  void SetInputs(const std::vector<int>& inputs);
  void SetOutputs(const std::vector<int>& outputs);

  // Starts a new subgraph, which receives the tensors and operators added
  // from now on; returns its index.
  int AddSubgraph();

  // Appends metadata `name` over a new buffer holding the bytes.
  void AddMetadata(const std::string& name, const void* data, size_t size);
  // Appends `buffer` (any value, also one naming no buffer) to the model's
  // metadata_buffer list.
  void AddMetadataBufferIndex(int buffer) { metadata_buffers_.push_back(buffer); }

  // The model file. Call once.
  std::string Build();

 private:
  struct BufferSpec {
    std::vector<uint8_t> data;
    bool external = false;
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  struct TensorSpec {
    TensorType type;
    std::vector<int> shape;
    std::string name;
    int buffer;
    bool has_quantization;
    QuantizationSpec quantization;
    bool is_variable;
  };
  struct OperatorCodeSpec {
    int8_t deprecated_builtin_code;
    int32_t builtin_code;
    std::string custom_code;
    int version;
  };
  struct OperatorSpec {
    int opcode;
    std::vector<int> inputs;
    std::vector<int> outputs;
    BuiltinOptions options_type;
    flatbuffers::Offset<void> options;
    std::vector<uint8_t> custom_options;
  };
  struct SubgraphSpec {
    std::vector<TensorSpec> tensors;
    std::vector<OperatorSpec> operators;
    std::vector<int> inputs;
    std::vector<int> outputs;
  };
  struct MetadataSpec {
    std::string name;
    int buffer;
  };

  int AddCode(OperatorCodeSpec code);

  flatbuffers::FlatBufferBuilder fbb_;
  uint32_t version_ = 3;
  std::vector<BufferSpec> buffers_;
  std::vector<OperatorCodeSpec> codes_;
  std::vector<SubgraphSpec> subgraphs_;
  std::vector<MetadataSpec> metadata_;
  std::vector<int> metadata_buffers_;
};

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_MODEL_BUILDER_H_
