// FULLY_CONNECTED: output[b][u] = sum over k of input[b][k] * weights[u][k],
// plus bias[u], with a fused activation. The weights are [units, depth]; the
// input's elements are read as rows of `depth` values, and the output is
// [rows, units], or with keep_num_dims the input's shape with its last
// dimension (which must then be `depth`) replaced by `units`. Float32; uint8
// with one scale per tensor; int8 with one weight scale per unit (or one for
// all).

#include <cstdint>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/conv_util.h"
#include "tflite/kernels/internal/optimized_fully_connected.h"
#include "tflite/kernels/internal/reference_fully_connected.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace fully_connected_kernel {
namespace {

constexpr char kOp[] = "FULLY_CONNECTED";

struct OpData : ConvOpData {
  // The input read as `batches` rows of `depth` values; `units` outputs per
  // row.
  int batches = 0;
  int depth = 0;
  int units = 0;
};

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* options =
      static_cast<const TfLiteFullyConnectedParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, options != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  ConvTensors io;
  TF_LITE_ENSURE_STATUS(GetConvTensors(context, node, &io));
  const auto [input, weights, bias, output] = io;

  if (options->weights_format != kTfLiteFullyConnectedWeightsFormatDefault) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: only the default weights format is "
                       "supported.",
                       kOp);
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(CheckRank(context, kOp, "weights", weights, 2));
  const int units = SizeOfDimension(weights, 0);
  const int depth = SizeOfDimension(weights, 1);
  const int rank = NumDimensions(input);
  const int64_t elements = NumElements(input);
  if (depth < 1 || rank < 1 || elements % depth != 0 ||
      elements / depth > INT32_MAX ||
      (options->keep_num_dims && SizeOfDimension(input, rank - 1) != depth)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: an input of %lld elements in %d dimensions does "
                       "not make rows of the weights' depth %d.",
                       kOp, static_cast<long long>(elements), rank, depth);
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(PrepareConvArithmetic(
      context, kOp, input, weights, bias, output, options->activation,
      /*channel_dimension=*/0, units, &data->params, &data->multipliers));
  data->batches = static_cast<int>(elements / depth);
  data->depth = depth;
  data->units = units;

  TfLiteIntArray* shape;
  if (options->keep_num_dims) {
    shape = TfLiteIntArrayCopy(input->dims);
    TF_LITE_ENSURE(context, shape != nullptr);
    shape->data[rank - 1] = units;
  } else {
    shape = TfLiteIntArrayCreate(2);
    TF_LITE_ENSURE(context, shape != nullptr);
    shape->data[0] = data->batches;
    shape->data[1] = units;
  }
  return context->ResizeTensor(context, output, shape);
}

template <KernelType kernel_type>
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  ConvTensors io;
  TF_LITE_ENSURE_STATUS(GetConvTensors(context, node, &io));
  return DispatchConvType(context, kOp, io.input->type, [&](auto t, auto b) {
    using T = decltype(t);
    using B = decltype(b);
    if (kernel_type == KernelType::kReference) {
      reference::FullyConnected(
          data->params, data->batches, data->depth, data->units,
          GetTensorData<T>(io.input), GetTensorData<T>(io.filter),
          GetTensorData<B>(io.bias), GetTensorData<T>(io.output));
    } else {
      optimized::FullyConnected(data->params, data->batches, data->depth,
                                data->units, GetTensorData<T>(io.input),
                                GetTensorData<T>(io.filter),
                                GetTensorData<B>(io.bias),
                                GetTensorData<T>(io.output), &data->scratch);
    }
  });
}

}  // namespace
}  // namespace fully_connected_kernel

TfLiteRegistration* Register_FULLY_CONNECTED_REF() {
  return KernelRegistration<
      fully_connected_kernel::OpData, fully_connected_kernel::Prepare,
      fully_connected_kernel::Eval<KernelType::kReference>>();
}

TfLiteRegistration* Register_FULLY_CONNECTED() {
  return KernelRegistration<
      fully_connected_kernel::OpData, fully_connected_kernel::Prepare,
      fully_connected_kernel::Eval<KernelType::kOptimized>>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
