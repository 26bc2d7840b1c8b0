// RESHAPE: the input's elements under a new shape, taken from a constant
// int32 shape tensor (input 1) or, without one, from the options. One
// dimension may be -1: it takes whatever size makes the element counts match.
// Any type; quantised input and output must share scale and zero point.

#include <cstring>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace reshape_kernel {
namespace {

// Returns the dimensions in order, either from the shape tensor or from the options. A shape
// tensor must be a constant 1-D int32 tensor, so the shape is known in Prepare.
TfLiteStatus TargetShape(TfLiteContext* context, TfLiteNode* node,
                         std::vector<int>* shape) {
  // If a second input exists but GetInput returns null, the options are used instead.
  const TfLiteTensor* shape_tensor =
      NumInputs(node) == 2 ? GetInput(context, node, 1) : nullptr;
  if (shape_tensor != nullptr) {
    TF_LITE_ENSURE_EQ(context, shape_tensor->type, kTfLiteInt32);
    TF_LITE_ENSURE_EQ(context, NumDimensions(shape_tensor), 1);
    if (!IsConstantTensor(shape_tensor)) {
      TF_LITE_KERNEL_LOG(context,
                         "RESHAPE: the target shape must be a constant tensor.");
      return kTfLiteError;
    }
    const int32_t* data = GetTensorData<int32_t>(shape_tensor);
    shape->assign(data, data + SizeOfDimension(shape_tensor, 0));
    return kTfLiteOk;
  }
  const auto* params =
      static_cast<const TfLiteReshapeParams*>(node->builtin_data);
  // Without a shape tensor, the options are the only source, so they must be present.
  TF_LITE_ENSURE(context, params != nullptr);
  shape->assign(params->shape, params->shape + params->num_dimensions);
  return kTfLiteOk;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) == 1 || NumInputs(node) == 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_EQ(context, input->type, output->type);
  // The bytes are copied as they are, so they must mean the same.
  if ((input->type == kTfLiteUInt8 || input->type == kTfLiteInt8) &&
      (input->params.scale != output->params.scale ||
       input->params.zero_point != output->params.zero_point)) {
    TF_LITE_KERNEL_LOG(context,
                       "RESHAPE: the output's quantization (scale %g, zero "
                       "point %d) differs from the input's (%g, %d).",
                       output->params.scale,
                       static_cast<int>(output->params.zero_point),
                       input->params.scale,
                       static_cast<int>(input->params.zero_point));
    return kTfLiteError;
  }

  std::vector<int> shape;
  TF_LITE_ENSURE_STATUS(TargetShape(context, node, &shape));
  // inferred is the index of the -1 dimension, and -1 means none. A second -1 fails the check.
  int inferred = -1;
  // known is the product of the explicit dimensions, checked for overflow at each step.
  int64_t known = 1;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == -1) {
      TF_LITE_ENSURE(context, inferred == -1);
      inferred = static_cast<int>(i);
      continue;
    }
    // Zero is allowed, so known can be 0; any other negative value fails.
    TF_LITE_ENSURE(context, shape[i] >= 0);
    TF_LITE_ENSURE(context,
                   !__builtin_mul_overflow(known, int64_t{shape[i]}, &known));
  }
  const int64_t elements = NumElements(input);
  if (inferred >= 0) {
    // For example, 24 elements with shape [2, -1, 3] give known 6 and an inferred size of 4. known
    // > 0 refuses -1 together with a zero dimension.
    TF_LITE_ENSURE(context, known > 0 && elements % known == 0);
    TF_LITE_ENSURE(context, elements / known <= INT32_MAX);
    shape[inferred] = static_cast<int>(elements / known);
    // Setting known to the element count lets the inferred shape pass the comparison below.
    known = elements;
  }
  // For example, shape [5, 5] for 24 elements gives 25 against 24 and fails.
  if (known != elements) {
    TF_LITE_KERNEL_LOG(context,
                       "RESHAPE: the new shape has %lld elements, the input "
                       "%lld.",
                       static_cast<long long>(known),
                       static_cast<long long>(elements));
    return kTfLiteError;
  }
  TfLiteIntArray* output_shape =
      TfLiteIntArrayCreate(static_cast<int>(shape.size()));
  TF_LITE_ENSURE(context, output_shape != nullptr);
  for (size_t i = 0; i < shape.size(); ++i) output_shape->data[i] = shape[i];
  return context->ResizeTensor(context, output, output_shape);
}

// Copies the bytes unless both tensors already share a buffer. Prepare's checks on type and
// element count make the input's byte count the output's.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (output->data.raw != input->data.raw) {
    std::memcpy(output->data.raw, input->data.raw, input->bytes);
  }
  return kTfLiteOk;
}

}  // namespace
}  // namespace reshape_kernel

// No OpData type is given, because neither Prepare nor Eval keeps state between calls.
TfLiteRegistration* Register_RESHAPE() {
  return KernelRegistration<reshape_kernel::Prepare, reshape_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
