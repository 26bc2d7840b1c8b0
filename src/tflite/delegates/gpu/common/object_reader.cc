/*
 * Turns the tensors of one TensorFlow Lite node into values of the GPU float graph and links a
 * graph node to them. ReadValue is the only place values are made: it looks the tensor index up in
 * the map the readers share, and only on a miss checks the index, the float32 type and the shape
 * before it makes a value and records it, so each tensor gets at most one value. AddInput and
 * AddOutput get their values through ReadValue and then link with AddConsumer or SetProducer.
 * Every access to the context's tensor array goes through the bounds check in Tensor.
 */
#include "tflite/delegates/gpu/common/object_reader.h"

#include "absl/strings/str_cat.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {

util::Status ExtractTensorShape(const TfLiteTensor& tensor, BHWC* shape) {
  const TfLiteIntArray* dims = tensor.dims;
  // A null dims array is reported as rank -1 in the message; any rank above 4 is refused.
  if (dims == nullptr || dims->size > 4) {
    return util::UnimplementedError(absl::StrCat(
        "Tensors of rank ", dims == nullptr ? -1 : dims->size,
        " have no BHWC shape."));
  }
  for (int i = 0; i < dims->size; ++i) {
    // A negative dimension stands for an unknown size and is refused before any mapping is done.
    if (dims->data[i] < 0) {
      return util::UnimplementedError("A tensor of unknown size has no shape.");
    }
  }
  const int* d = dims->data;
  // Missing dimensions become 1, and a rank-3 tensor puts its middle dimension in w: [2, 3, 4]
  // becomes (2, 1, 3, 4). The default case is rank 4 only, since higher ranks were refused above.
  switch (dims->size) {
    case 0:
      *shape = BHWC(1, 1, 1, 1);
      break;
    case 1:
      *shape = BHWC(d[0], 1, 1, 1);
      break;
    case 2:
      *shape = BHWC(d[0], 1, 1, d[1]);
      break;
    case 3:
      *shape = BHWC(d[0], 1, d[1], d[2]);
      break;
    default:
      *shape = BHWC(d[0], d[1], d[2], d[3]);
      break;
  }
  return util::OkStatus();
}

const TfLiteTensor* ObjectReader::Tensor(int tensor_index) const {
  // A negative index, such as an omitted optional input, or one past the end gives null.
  if (tensor_index < 0 ||
      static_cast<size_t>(tensor_index) >= context_->tensors_size) {
    return nullptr;
  }
  return &context_->tensors[tensor_index];
}

util::Status ObjectReader::ReadValue(uint32_t tensor_index, Value** value) {
  // A hit returns the existing value without checking its type or shape again.
  const auto found = tensor_to_value_->find(static_cast<int>(tensor_index));
  if (found != tensor_to_value_->end()) {
    *value = found->second;
    return util::OkStatus();
  }
  const TfLiteTensor* tensor = Tensor(static_cast<int>(tensor_index));
  if (tensor == nullptr) {
    return util::OutOfRangeError(
        absl::StrCat("No tensor with index ", tensor_index, "."));
  }
  if (tensor->type != kTfLiteFloat32) {
    return util::UnimplementedError(
        absl::StrCat("Tensor ", tensor_index, " is of type ",
                     TfLiteTypeGetName(tensor->type), ", not FLOAT32."));
  }
  BHWC shape;
  // If the shape is refused, the error is returned before a value is made, so the graph and the
  // map stay unchanged.
  RETURN_IF_ERROR(ExtractTensorShape(*tensor, &shape));
  Value* made = graph_->NewValue();
  made->tensor.type = DataType::FLOAT32;
  made->tensor.shape = shape;
  // Records the tensor index, so that the value can be traced back to its tensor.
  made->tensor.ref = tensor_index;
  (*tensor_to_value_)[static_cast<int>(tensor_index)] = made;
  *value = made;
  return util::OkStatus();
}

int ObjectReader::GetNumberOfRuntimeInputs() const {
  int count = 0;
  for (int i = 0; i < node_->inputs->size; ++i) {
    const TfLiteTensor* tensor = Tensor(node_->inputs->data[i]);
    // Counts the same inputs as GetNumberOfRuntimeInputsForNode: those that are present and not
    // kTfLiteMmapRo.
    if (tensor != nullptr && tensor->allocation_type != kTfLiteMmapRo) ++count;
  }
  return count;
}

util::Status ObjectReader::AddInput(const Node* node, uint32_t runtime_index) {
  uint32_t seen = 0;
  // Walks all inputs and counts only the runtime ones; for inputs {weights (constant), x},
  // runtime_index 0 selects x.
  for (int i = 0; i < node_->inputs->size; ++i) {
    const int tensor_index = node_->inputs->data[i];
    const TfLiteTensor* tensor = Tensor(tensor_index);
    if (tensor == nullptr || tensor->allocation_type == kTfLiteMmapRo) continue;
    // The post-increment compares before counting, so `seen` ends as the total number of runtime
    // inputs, which the error message reports.
    if (seen++ != runtime_index) continue;
    Value* value = nullptr;
    RETURN_IF_ERROR(ReadValue(static_cast<uint32_t>(tensor_index), &value));
    return graph_->AddConsumer(node->id, value->id);
  }
  return util::OutOfRangeError(absl::StrCat(
      "The node has no runtime input ", runtime_index, "; it has ", seen, "."));
}

util::Status ObjectReader::AddOutput(const Node* node, int output_index) {
  if (output_index < 0 || output_index >= node_->outputs->size) {
    return util::OutOfRangeError(
        absl::StrCat("The node has no output ", output_index, "."));
  }
  Value* value = nullptr;
  RETURN_IF_ERROR(ReadValue(
      static_cast<uint32_t>(node_->outputs->data[output_index]), &value));
  // SetProducer refuses a value that already has a producer.
  return graph_->SetProducer(node->id, value->id);
}

util::Status ObjectReader::AddOutputs(const Node* node) {
  for (int i = 0; i < node_->outputs->size; ++i) {
    // Stops at the first failure; outputs linked before it stay linked.
    RETURN_IF_ERROR(AddOutput(node, i));
  }
  return util::OkStatus();
}

util::Status ObjectReader::GetTensorId(uint32_t input_index,
                                       int* tensor_index) const {
  if (input_index >= static_cast<uint32_t>(node_->inputs->size)) {
    return util::OutOfRangeError(
        absl::StrCat("The node has no input ", input_index, "."));
  }
  *tensor_index = node_->inputs->data[input_index];
  return util::OkStatus();
}

const TfLiteTensor* ObjectReader::GetInputTensor(int input_index) const {
  if (input_index < 0 || input_index >= node_->inputs->size) return nullptr;
  return Tensor(node_->inputs->data[input_index]);
}

const TfLiteTensor* ObjectReader::GetOutputTensor(int output_index) const {
  if (output_index < 0 || output_index >= node_->outputs->size) return nullptr;
  return Tensor(node_->outputs->data[output_index]);
}

}  // namespace gpu
}  // namespace tflite
