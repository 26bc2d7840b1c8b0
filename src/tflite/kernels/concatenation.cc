// CONCATENATION: the inputs joined along one axis (negative axes count from
// the end). All inputs share rank, type and every dimension but the axis.

#include <cstring>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

int Axis(const TfLiteConcatenationParams* params, const TfLiteTensor* t) {
  return params->axis < 0 ? params->axis + NumDimensions(t) : params->axis;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  const int num_inputs = NumInputs(node);
  TF_LITE_ENSURE(context, num_inputs >= 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  TF_LITE_ENSURE_EQ(context, params->activation, kTfLiteActNone);
  const TfLiteTensor* first = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, first != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  const int rank = NumDimensions(first);
  const int axis = Axis(params, first);
  TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
  const TfLiteType type = first->type;
  TF_LITE_ENSURE(context, type == kTfLiteFloat32 || type == kTfLiteInt32);
  TF_LITE_ENSURE_EQ(context, output->type, type);

  int64_t axis_size = 0;
  for (int i = 0; i < num_inputs; ++i) {
    const TfLiteTensor* t = GetInput(context, node, i);
    TF_LITE_ENSURE(context, t != nullptr);
    TF_LITE_ENSURE_EQ(context, NumDimensions(t), rank);
    TF_LITE_ENSURE_EQ(context, t->type, type);
    for (int d = 0; d < rank; ++d) {
      if (d != axis) {
        TF_LITE_ENSURE_EQ(context, SizeOfDimension(t, d),
                          SizeOfDimension(first, d));
      }
    }
    axis_size += SizeOfDimension(t, axis);
  }
  TF_LITE_ENSURE(context, axis_size <= INT32_MAX);
  TfLiteIntArray* shape = TfLiteIntArrayCopy(first->dims);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[axis] = static_cast<int>(axis_size);
  return context->ResizeTensor(context, output, shape);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int axis = Axis(params, output);
  const size_t element_size = TfLiteTypeGetSize(output->type);
  int64_t outer = 1;
  for (int d = 0; d < axis; ++d) outer *= SizeOfDimension(output, d);
  int64_t inner = 1;
  for (int d = axis + 1; d < NumDimensions(output); ++d) {
    inner *= SizeOfDimension(output, d);
  }
  char* out = output->data.raw;
  for (int64_t o = 0; o < outer; ++o) {
    for (int i = 0; i < NumInputs(node); ++i) {
      const TfLiteTensor* input = GetInput(context, node, i);
      const size_t chunk =
          static_cast<size_t>(SizeOfDimension(input, axis) * inner) *
          element_size;
      std::memcpy(out, input->data.raw + o * chunk, chunk);
      out += chunk;
    }
  }
  return kTfLiteOk;
}

}  // namespace

TfLiteRegistration* Register_CONCATENATION() {
  static TfLiteRegistration registration = {
      nullptr, nullptr, Prepare, Eval, 0, nullptr, 0, nullptr};
  return &registration;
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
