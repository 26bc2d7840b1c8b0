// STRIDED_SLICE: input[begin:end:stride] along each dimension, with begin,
// end and strides from constant int32 or int64 tensors (inputs 1 to 3) of at
// most one value per input dimension (dimensions beyond them are taken
// whole). Negative indices count from the end of their dimension and are
// clamped to it. A set bit d of begin_mask (end_mask) starts (ends) dimension
// d at its first (last) element in the stride's direction; a set bit of
// shrink_axis_mask takes the single element at begin and removes the
// dimension. Quantised outputs keep the input's quantisation.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace strided_slice_kernel {
namespace {

constexpr char kOp[] = "STRIDED_SLICE";

// The slice of each input dimension: `size` elements from `begin`, `stride`
// apart.
struct OpData {
  std::vector<int64_t> begin;
  std::vector<int64_t> stride;
  std::vector<int64_t> size;
};

int64_t IndexValue(const TfLiteTensor* t, int i) {
  return t->type == kTfLiteInt64 ? GetTensorData<int64_t>(t)[i]
                                 : GetTensorData<int32_t>(t)[i];
}

TfLiteStatus CheckIndexTensor(TfLiteContext* context, const char* role,
                              const TfLiteTensor* t, int rank) {
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, role, t, {kTfLiteInt32, kTfLiteInt64}));
  TF_LITE_ENSURE_STATUS(EnsureConstant(context, kOp, role, t));
  if (NumDimensions(t) != 1 || SizeOfDimension(t, 0) > rank) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %s must be a vector of at most %d values, one "
                       "per input dimension.",
                       kOp, role, rank);
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// Whether bit `d` of `mask` is set; masks have 32 bits.
bool MaskBit(int mask, int d) {
  return d < 32 && ((static_cast<uint32_t>(mask) >> d) & 1u) != 0;
}

// `index` counted from the end when negative, clamped to [low, high].
int64_t Canonical(int64_t index, int64_t dim, int64_t low, int64_t high) {
  if (index < 0) index += dim;
  return std::min(std::max(index, low), high);
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteStridedSliceParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 4);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* begin = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, begin != nullptr);
  const TfLiteTensor* end = GetInput(context, node, 2);
  TF_LITE_ENSURE(context, end != nullptr);
  const TfLiteTensor* strides = GetInput(context, node, 3);
  TF_LITE_ENSURE(context, strides != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);

  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "input", input,
                   {kTfLiteFloat32, kTfLiteInt32, kTfLiteInt64, kTfLiteUInt8,
                    kTfLiteInt8, kTfLiteInt16, kTfLiteBool}));
  TF_LITE_ENSURE_STATUS(EnsureSameType(context, kOp, "output", output, input));
  if (IsQuantized8Bit(input->type)) {
    TF_LITE_ENSURE_STATUS(EnsureSameQuantization(context, kOp, input, output));
  }
  if (params->ellipsis_mask != 0 || params->new_axis_mask != 0 ||
      params->offset) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: ellipsis_mask, new_axis_mask and offset are not "
                       "supported.",
                       kOp);
    return kTfLiteError;
  }
  const int rank = NumDimensions(input);
  TF_LITE_ENSURE_STATUS(CheckIndexTensor(context, "begin", begin, rank));
  TF_LITE_ENSURE_STATUS(CheckIndexTensor(context, "end", end, rank));
  TF_LITE_ENSURE_STATUS(CheckIndexTensor(context, "strides", strides, rank));
  const int given = SizeOfDimension(begin, 0);
  if (SizeOfDimension(end, 0) != given ||
      SizeOfDimension(strides, 0) != given) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: begin, end and strides must have as many values "
                       "(%d, %d, %d).",
                       kOp, given, SizeOfDimension(end, 0),
                       SizeOfDimension(strides, 0));
    return kTfLiteError;
  }

  data->begin.assign(rank, 0);
  data->stride.assign(rank, 1);
  data->size.assign(rank, 0);
  std::vector<int> shape;
  for (int d = 0; d < rank; ++d) {
    const int64_t dim = SizeOfDimension(input, d);
    if (d >= given) {
      data->size[d] = dim;
      shape.push_back(static_cast<int>(dim));
      continue;
    }
    const int64_t stride = IndexValue(strides, d);
    if (stride == 0) {
      TF_LITE_KERNEL_LOG(context, "%s: the stride of dimension %d is 0.", kOp,
                         d);
      return kTfLiteError;
    }
    if (MaskBit(params->shrink_axis_mask, d)) {
      const int64_t index = IndexValue(begin, d);
      const int64_t position = index < 0 ? index + dim : index;
      if (position < 0 || position >= dim) {
        TF_LITE_KERNEL_LOG(context,
                           "%s: index %lld is outside dimension %d of size "
                           "%lld.",
                           kOp, static_cast<long long>(index), d,
                           static_cast<long long>(dim));
        return kTfLiteError;
      }
      data->begin[d] = position;
      data->size[d] = 1;
      continue;
    }
    // A forward slice runs within [0, dim], a backward one within
    // [-1, dim - 1]: one past its last element either way.
    const int64_t low = stride > 0 ? 0 : -1;
    const int64_t high = stride > 0 ? dim : dim - 1;
    const int64_t first = MaskBit(params->begin_mask, d)
                              ? (stride > 0 ? low : high)
                              : Canonical(IndexValue(begin, d), dim, low, high);
    const int64_t last = MaskBit(params->end_mask, d)
                             ? (stride > 0 ? high : low)
                             : Canonical(IndexValue(end, d), dim, low, high);
    const int64_t span = stride > 0 ? last - first : first - last;
    const int64_t step = stride > 0 ? stride : -stride;
    data->begin[d] = first;
    data->stride[d] = stride;
    data->size[d] = span > 0 ? (span + step - 1) / step : 0;
    shape.push_back(static_cast<int>(data->size[d]));
  }

  TfLiteIntArray* output_shape =
      TfLiteIntArrayCreate(static_cast<int>(shape.size()));
  TF_LITE_ENSURE(context, output_shape != nullptr);
  std::copy(shape.begin(), shape.end(), output_shape->data);
  return context->ResizeTensor(context, output, output_shape);
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& data = *static_cast<const OpData*>(node->user_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int rank = NumDimensions(input);
  const size_t element_size = TfLiteTypeGetSize(input->type);
  const int64_t count = NumElements(output);
  if (count == 0) return kTfLiteOk;

  // Element strides of the input, and the odometer over the slice.
  std::vector<int64_t> in_strides(rank, 1);
  for (int d = rank - 2; d >= 0; --d) {
    in_strides[d] = in_strides[d + 1] * SizeOfDimension(input, d + 1);
  }
  std::vector<int64_t> index(rank, 0);
  int64_t in_offset = 0;
  for (int d = 0; d < rank; ++d) in_offset += data.begin[d] * in_strides[d];
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(output->data.raw + i * element_size,
                input->data.raw + in_offset * element_size, element_size);
    for (int d = rank - 1; d >= 0; --d) {
      in_offset += data.stride[d] * in_strides[d];
      if (++index[d] < data.size[d]) break;
      in_offset -= data.stride[d] * in_strides[d] * index[d];
      index[d] = 0;
    }
  }
  return kTfLiteOk;
}

}  // namespace
}  // namespace strided_slice_kernel

TfLiteRegistration* Register_STRIDED_SLICE() {
  return KernelRegistration<strided_slice_kernel::OpData,
                            strided_slice_kernel::Prepare,
                            strided_slice_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
