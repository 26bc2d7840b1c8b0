// The in-memory description of a model of the miniature tensor runtime: its
// arrays (tensors, with their shapes and where their data lives), the
// operators in execution order with the arrays they read and write, the
// model's input and output edges and, for a recurrent model, the back edges
// that carry state from one step to the next.
#ifndef VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_H_
#define VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tflite/kernels/runtime_shape.h"

namespace Drovel {
namespace interpreter {

enum class OperatorType : uint8_t {
  kConv = 1,
  kDepthwiseConv = 2,
  kDepthToSpace = 3,
  kSpaceToDepth = 4,
  kFullyConnected = 5,
  kAdd = 6,
  kMul = 7,
  kAveragePool = 8,
  kMaxPool = 9,
  kL2Pool = 10,
  kLocalResponseNormalization = 11,
  kSoftmax = 12,
  kConcatenation = 13,
  kL2Normalization = 14,
  kLogistic = 15,
  kRelu = 16,
  kRelu6 = 17,
  kRelu1 = 18,
  kTanh = 19,
  kReshape = 20,
  kSplit = 21,
  kFakeQuant = 22,
  kDequantize = 23,
  kCast = 24,
  kFloor = 25,
  kGather = 26,
  kResizeBilinear = 27,
  kLstmCell = 28,
  kMinimum = 29,
  kMaximum = 30,
  kSpaceToBatchND = 31,
  kBatchToSpaceND = 32,
  kPad = 33,
  kStridedSlice = 34,
  kMean = 35,
  kSub = 36,
  kSqueeze = 37,
  kSlice = 38,
  kTranspose = 39,
  kLogSoftmax = 40,
  kTransposeConv = 41,
  kGreater = 44,
  kGreaterEqual = 45,
  kLess = 46,
  kLessEqual = 47,
  kSelect = 48,
};

// The activation an operator applies to its result.
enum class FusedActivation : uint8_t {
  kNone = 0,
  kRelu6 = 1,
  kRelu1 = 2,
  kRelu = 3,
};

// Where an array's data lives.
enum class StorageType : uint8_t {
  kInvalid = 0,
  // A byte range of the model's workspace (alloc.start to alloc.end).
  kWorkspace = 1,
  // Weights supplied from outside; alloc.start holds their address.
  kWeights = 2,
};

// A model input or output: an array and its name.
struct Edge {
  int32_t index = 0;
  std::string name;
};

// State of a recurrent model: `src_array`, computed in one step, feeds the
// state array `dst_state_array` of the next.
struct BackEdge {
  int16_t dst_state_array = 0;
  int16_t src_array = 0;
};

// The arrays an operator reads, then those it writes.
class OperatorEdges {
 public:
  OperatorEdges() = default;
  OperatorEdges(std::vector<uint16_t> inputs, std::vector<uint16_t> outputs)
      : inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}

  int inputs_count() const { return static_cast<int>(inputs_.size()); }
  int outputs_count() const { return static_cast<int>(outputs_.size()); }
  // Index `k` must be below the count.
  uint16_t input(int k) const { return inputs_[k]; }
  uint16_t output(int k) const { return outputs_[k]; }

 private:
  std::vector<uint16_t> inputs_;
  std::vector<uint16_t> outputs_;
};

struct Operator {
  OperatorType type = OperatorType::kConv;
  FusedActivation fused_activation = FusedActivation::kNone;
  OperatorEdges edges;
};

struct Workspace {
  int64_t size = 0;
  int32_t alignment = 0;
  uint8_t* base = nullptr;
};

// A byte range in the workspace or, for weights, the address of the data in
// `start`.
struct Allocation {
  int64_t start = 0;
  int64_t end = 0;
};

struct RuntimeArray {
  uint8_t data_type = 0;
  StorageType storage_type = StorageType::kInvalid;
  uint8_t quantization = 0;
  bool has_shape = false;
  tflite::RuntimeShape shape;
  int32_t zero_point = 0;
  float scale = 0;
  Allocation alloc;
};

struct RuntimeModel {
  std::vector<Edge> inputs;
  std::vector<Edge> outputs;
  std::vector<BackEdge> rnn_back_edges;
  // In execution order.
  std::vector<Operator> operators;
  bool has_workspace = false;
  Workspace workspace;
  std::vector<RuntimeArray> arrays;
  // One name per array, or none at all.
  std::vector<std::string> array_names;
};

// A weight buffer to bind to the weights array `array_index`: `size`
// elements of `data_type`.
struct BufferPointer {
  int32_t array_index = 0;
  const void* data = nullptr;
  int64_t size = 0;
  uint8_t data_type = 0;
};

}  // namespace interpreter
}  // namespace Drovel

#endif  // VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_H_
