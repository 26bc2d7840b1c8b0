#ifndef TFLITE_DELEGATES_GPU_COMMON_OBJECT_READER_H_
#define TFLITE_DELEGATES_GPU_COMMON_OBJECT_READER_H_

// What an operation parser reads of the TensorFlow Lite node it parses: its
// tensors as values of the float graph (one value per tensor, shared by
// every parser of the graph), and links from the new graph node to them.

#include <cstdint>
#include <unordered_map>

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// The shape of a tensor of rank 0 to 4 in BHWC: [] is (1, 1, 1, 1), [n]
// (n, 1, 1, 1), [b, c] (b, 1, 1, c), [b, w, c] (b, 1, w, c). Fails
// (UNIMPLEMENTED) for a higher rank or a negative dimension.
util::Status ExtractTensorShape(const TfLiteTensor& tensor, BHWC* shape);

class ObjectReader {
 public:
  // `tensor_to_value` maps tensor indices to the values made for them so
  // far; all four must outlive the reader.
  ObjectReader(GraphFloat32* graph, TfLiteContext* context,
               const TfLiteNode* node,
               std::unordered_map<int, Value*>* tensor_to_value)
      : graph_(graph),
        context_(context),
        node_(node),
        tensor_to_value_(tensor_to_value) {}

  // The value of tensor `tensor_index` of the graph, made on first use
  // (float32 tensors only). Fails for an index that names no tensor, another
  // type, or a shape ExtractTensorShape refuses.
  util::Status ReadValue(uint32_t tensor_index, Value** value);

  // The number of the node's runtime (non-constant) inputs.
  int GetNumberOfRuntimeInputs() const;
  // Makes `node` consume the value of the node's runtime input number
  // `runtime_index` (counting runtime inputs only).
  util::Status AddInput(const Node* node, uint32_t runtime_index);
  // Makes `node` produce the values of all the node's outputs, in order.
  util::Status AddOutputs(const Node* node);
  util::Status AddOutput(const Node* node, int output_index);

  // The tensor index of the node's input number `input_index` (counting
  // every input).
  util::Status GetTensorId(uint32_t input_index, int* tensor_index) const;
  // The node's input or output tensor; null for an index out of range or an
  // omitted input.
  const TfLiteTensor* GetInputTensor(int input_index) const;
  const TfLiteTensor* GetOutputTensor(int output_index) const;

 private:
  const TfLiteTensor* Tensor(int tensor_index) const;

  GraphFloat32* graph_;
  TfLiteContext* context_;
  const TfLiteNode* node_;
  std::unordered_map<int, Value*>* tensor_to_value_;
};

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_OBJECT_READER_H_
