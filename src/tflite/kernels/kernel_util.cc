/*
 * Implements the kernel helpers declared in kernel_util.h. Node tensors are reached through one
 * lookup that turns a position in the node's input or output list into an entry of the context's
 * tensor array, and returns null for any index outside either range. GetUnaryTensors builds on it
 * for operators with a single input and a single output. CalculateShapeForBroadcast allocates the
 * array it hands back, which the caller then owns.
 */
#include "tflite/kernels/kernel_util.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tflite {
namespace {

TfLiteTensor* NodeTensor(const TfLiteContext* context,
                         const TfLiteIntArray* indices, int index) {
  // There are two range checks: first the position in the node's list, then the tensor index
  // stored there. A negative entry, such as -1 for an omitted optional input, therefore gives null
  // instead of reading before the array.
  if (index < 0 || index >= indices->size) return nullptr;
  const int tensor_index = indices->data[index];
  if (tensor_index < 0 ||
      static_cast<size_t>(tensor_index) >= context->tensors_size) {
    return nullptr;
  }
  return &context->tensors[tensor_index];
}

// Formats dimensions for error messages, for example {2, 3} as "[2, 3]" and rank 0 as "[]".
std::string ShapeText(const TfLiteIntArray* dims) {
  std::string text = "[";
  for (int i = 0; i < dims->size; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(dims->data[i]);
  }
  return text + "]";
}

}  // namespace

const TfLiteTensor* GetInput(const TfLiteContext* context,
                             const TfLiteNode* node, int index) {
  return NodeTensor(context, node->inputs, index);
}

TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node,
                        int index) {
  return NodeTensor(context, node->outputs, index);
}

TfLiteStatus GetUnaryTensors(TfLiteContext* context, const TfLiteNode* node,
                             const TfLiteTensor** input_tensor,
                             TfLiteTensor** output_tensor) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  // The caller's pointers are written only after both tensors are found, so on failure they keep
  // their previous values.
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  *input_tensor = input;
  *output_tensor = output;
  return kTfLiteOk;
}

int64_t NumElements(const TfLiteIntArray* dims) {
  int64_t count = 1;
  for (int i = 0; i < dims->size; ++i) count *= dims->data[i];
  return count;
}

bool HaveSameShapes(const TfLiteTensor* a, const TfLiteTensor* b) {
  return TfLiteIntArrayEqual(a->dims, b->dims);
}

TfLiteStatus CalculateActivationRange(TfLiteContext* context,
                                      TfLiteFusedActivation activation,
                                      float* min, float* max) {
  switch (activation) {
    // Uses lowest() rather than min(), because for float min() is the smallest positive value and
    // would clamp away every negative result.
    case kTfLiteActNone:
      *min = std::numeric_limits<float>::lowest();
      *max = std::numeric_limits<float>::max();
      return kTfLiteOk;
    case kTfLiteActRelu:
      *min = 0.0f;
      *max = std::numeric_limits<float>::max();
      return kTfLiteOk;
    case kTfLiteActReluN1To1:
      *min = -1.0f;
      *max = 1.0f;
      return kTfLiteOk;
    case kTfLiteActRelu6:
      *min = 0.0f;
      *max = 6.0f;
      return kTfLiteOk;
    default:
      TF_LITE_KERNEL_LOG(context, "Fused activation %d is not supported.",
                         static_cast<int>(activation));
      return kTfLiteError;
  }
}

TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context,
                                        const TfLiteTensor* a,
                                        const TfLiteTensor* b,
                                        TfLiteIntArray** output_shape) {
  const int rank_a = a->dims->size;
  const int rank_b = b->dims->size;
  const int rank = std::max(rank_a, rank_b);
  TfLiteIntArray* shape = TfLiteIntArrayCreate(rank);
  if (shape == nullptr) {
    TF_LITE_KERNEL_LOG(context, "Out of memory.");
    return kTfLiteError;
  }
  // Dimensions are paired from the last, with a missing one read as 1. For [2, 1, 3] and [4, 1]: 3
  // with 1 gives 3, 1 with 4 gives 4, and 2 with none gives 2, so the result is [2, 4, 3].
  for (int i = 0; i < rank; ++i) {
    const int da = i < rank_a ? a->dims->data[rank_a - 1 - i] : 1;
    const int db = i < rank_b ? b->dims->data[rank_b - 1 - i] : 1;
    if (da != db && da != 1 && db != 1) {
      TF_LITE_KERNEL_LOG(context, "Shapes %s and %s cannot be broadcast.",
                         ShapeText(a->dims).c_str(), ShapeText(b->dims).c_str());
      // On failure the partly filled array is freed and *output_shape is left untouched.
      TfLiteIntArrayFree(shape);
      return kTfLiteError;
    }
    shape->data[rank - 1 - i] = da == 1 ? db : da;
  }
  *output_shape = shape;
  return kTfLiteOk;
}

RuntimeShape GetTensorShape(const TfLiteTensor* tensor) {
  if (tensor == nullptr) return RuntimeShape();
  return RuntimeShape(tensor->dims->size, tensor->dims->data);
}

}  // namespace tflite
