// PAD: the input surrounded by padding, as many elements before and after
// each dimension as a constant [rank, 2] tensor of int32 or int64 (input 1)
// says. Padding is zero: 0 for float and integer data, the zero point for
// quantised data, which therefore keeps the input's quantisation.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace pad_kernel {
namespace {

constexpr char kOp[] = "PAD";

// The padding before each dimension, read in Prepare.
struct OpData {
  std::vector<int64_t> before;
};

int64_t PaddingValue(const TfLiteTensor* paddings, int index) {
  return paddings->type == kTfLiteInt64
             ? GetTensorData<int64_t>(paddings)[index]
             : GetTensorData<int32_t>(paddings)[index];
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* paddings = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, paddings != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);

  TF_LITE_ENSURE_STATUS(EnsureTypeIn(
      context, kOp, "input", input,
      {kTfLiteFloat32, kTfLiteInt32, kTfLiteInt64, kTfLiteUInt8, kTfLiteInt8}));
  TF_LITE_ENSURE_STATUS(EnsureSameType(context, kOp, "output", output, input));
  if (IsQuantized8Bit(input->type)) {
    TF_LITE_ENSURE_STATUS(EnsureSameQuantization(context, kOp, input, output));
  }
  TF_LITE_ENSURE_STATUS(EnsureTypeIn(context, kOp, "paddings", paddings,
                                     {kTfLiteInt32, kTfLiteInt64}));
  TF_LITE_ENSURE_STATUS(EnsureConstant(context, kOp, "paddings", paddings));
  const int rank = NumDimensions(input);
  if (NumDimensions(paddings) != 2 || SizeOfDimension(paddings, 0) != rank ||
      SizeOfDimension(paddings, 1) != 2) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the paddings must have shape [%d, 2] for an input "
                       "of rank %d.",
                       kOp, rank, rank);
    return kTfLiteError;
  }

  TfLiteIntArray* shape = TfLiteIntArrayCreate(rank);
  TF_LITE_ENSURE(context, shape != nullptr);
  data->before.assign(rank, 0);
  for (int d = 0; d < rank; ++d) {
    const int64_t before = PaddingValue(paddings, 2 * d);
    const int64_t after = PaddingValue(paddings, 2 * d + 1);
    if (before < 0 || after < 0 || before > INT32_MAX || after > INT32_MAX) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: the padding of dimension %d (%lld before, %lld "
                         "after) must be between 0 and 2^31 - 1.",
                         kOp, d, static_cast<long long>(before),
                         static_cast<long long>(after));
      TfLiteIntArrayFree(shape);
      return kTfLiteError;
    }
    const int64_t size = SizeOfDimension(input, d) + before + after;
    if (size > INT32_MAX) {
      TF_LITE_KERNEL_LOG(context, "%s: dimension %d would grow to %lld.", kOp,
                         d, static_cast<long long>(size));
      TfLiteIntArrayFree(shape);
      return kTfLiteError;
    }
    data->before[d] = before;
    shape->data[d] = static_cast<int>(size);
  }
  return context->ResizeTensor(context, output, shape);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* data = static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (output->bytes == 0) return kTfLiteOk;
  // Every padding value is one byte repeated: 0, or the zero point of 8-bit
  // data.
  const int pad_byte =
      IsQuantized8Bit(output->type) ? output->params.zero_point & 0xff : 0;
  const int64_t count = NumElements(input);

  // Copies the input in runs to their places in the output, and pads the
  // gaps between them: a run spans the dimensions from the innermost padded
  // one inwards, which lie alike in input and output.
  const int rank = NumDimensions(input);
  const size_t element_size = TfLiteTypeGetSize(input->type);
  std::vector<int64_t> out_strides(rank, 1);
  for (int d = rank - 2; d >= 0; --d) {
    out_strides[d] = out_strides[d + 1] * SizeOfDimension(output, d + 1);
  }
  int outer = rank - 1;
  while (outer >= 0 &&
         SizeOfDimension(output, outer) == SizeOfDimension(input, outer)) {
    --outer;
  }
  int64_t run = 1;
  for (int d = std::max(outer, 0); d < rank; ++d) {
    run *= SizeOfDimension(input, d);
  }
  char* out = output->data.raw;
  int64_t filled = 0;  // output bytes written so far
  std::vector<int32_t> index(rank, 0);
  for (int64_t first = 0; first < count; first += run) {
    int64_t out_offset = 0;
    for (int d = 0; d < rank; ++d) {
      out_offset += (index[d] + data->before[d]) * out_strides[d];
    }
    const int64_t start = out_offset * element_size;
    std::memset(out + filled, pad_byte, start - filled);
    std::memcpy(out + start, input->data.raw + first * element_size,
                run * element_size);
    filled = start + run * element_size;
    // Next run: advance the indices outside it like an odometer.
    for (int d = outer - 1; d >= 0; --d) {
      if (++index[d] < SizeOfDimension(input, d)) break;
      index[d] = 0;
    }
  }
  std::memset(out + filled, pad_byte, output->bytes - filled);
  return kTfLiteOk;
}

}  // namespace
}  // namespace pad_kernel

TfLiteRegistration* Register_PAD() {
  return KernelRegistration<pad_kernel::OpData, pad_kernel::Prepare,
                            pad_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
