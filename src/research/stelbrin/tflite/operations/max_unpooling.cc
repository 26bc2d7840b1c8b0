/*
 * Reverses MaxPoolingWithArgmax2D: each input value goes to the place, in an enlarged output, that
 * its index names inside its pooling window, and every other place is 0. Prepare checks that the
 * values and indices are float tensors of one shape and sizes the output to [N, H * filter height,
 * W * filter width, C]. It also stores the padding before the output in the node's user data. Eval
 * needs that padding, so it relies on Prepare having run; it zeroes the output and then scatters
 * the values. Indices that are NaN, outside int range or point outside the output are skipped.
 */
#include "research/stelbrin/tflite/operations/max_unpooling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "research/stelbrin/tflite/operations/builtin_record_options.h"
#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "tflite/c/builtin_op_data.h"
#include "tflite/c/c_api_opaque.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {
namespace max_unpooling {

constexpr char kFile[] = "research/stelbrin/tflite/operations/max_unpooling.cc";
constexpr char kOp[] = "MaxUnpooling2D";

// The padding before an unpooled extent of `size` inputs.
int64_t PaddingBefore(int64_t size, int64_t stride, int64_t filter) {
  // This is pooling's padding for an output of size * filter cells pooled back to size. Example:
  // size 2, stride 4, filter 2 gives (4 + 2 - 4) / 2 = 1. Size 3, stride 1, filter 2 gives -1,
  // which is clamped to 0.
  return std::max<int64_t>(0,
                           ((size - 1) * stride + filter - size * filter) / 2);
}

TfLiteStatus Prepare(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  PoolingOptions options;
  TF_LITE_ENSURE_STATUS(
      ReadPoolingOptions(context, node, kFile, 64, kOp, &options));
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 70,
                            TfLiteOpaqueNodeNumberOfInputs(node), 2);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 71,
                            TfLiteOpaqueNodeNumberOfOutputs(node), 1);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 74, output != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 77, input != nullptr);
  const TfLiteOpaqueTensor* indices =
      TfLiteOpaqueNodeGetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 80, indices != nullptr);
  // The indices' rank is checked before the input's, so when both are wrong the message names the
  // indices.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 81,
                            TfLiteOpaqueTensorNumDims(indices), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 82,
                            TfLiteOpaqueTensorNumDims(input), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 84, TfLiteOpaqueTensorType(input),
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 86, TfLiteOpaqueTensorType(output),
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 88, TfLiteOpaqueTensorType(indices),
                            kTfLiteFloat32);
  auto* padding =
      static_cast<TfLitePaddingValues*>(TfLiteOpaqueNodeGetUserData(node));
  if (padding == nullptr) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "%s: out of memory for its state.", kOp);
    return kTfLiteError;
  }
  // Each value is read with the index at the same place.
  const std::vector<int32_t> dims = OpaqueTensorDims(input);
  if (OpaqueTensorDims(indices) != dims) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context, "%s: the indices must have the shape of the input.", kOp);
    return kTfLiteError;
  }
  const int64_t height = int64_t{dims[1]} * options.filter_height;
  const int64_t width = int64_t{dims[2]} * options.filter_width;
  // The products are taken in int64 and must fit an int32 dimension. Example: 2^20 rows with
  // filter height 4096 give 2^32 and fail.
  if (height > std::numeric_limits<int32_t>::max() ||
      width > std::numeric_limits<int32_t>::max()) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "%s: the output would be too large.",
                              kOp);
    return kTfLiteError;
  }
  // These are the offsets that Eval subtracts from every window origin.
  padding->height = static_cast<int>(
      PaddingBefore(dims[1], options.stride_height, options.filter_height));
  padding->width = static_cast<int>(
      PaddingBefore(dims[2], options.stride_width, options.filter_width));
  return TfLiteOpaqueContextResizeTensor(
      context, output,
      MakeDims({dims[0], static_cast<int32_t>(height),
                static_cast<int32_t>(width), dims[3]}));
}

// The window position that an index names, when it names one in int range:
// the index truncated toward zero.
bool WindowPosition(float index, int64_t* position) {
  // Every value strictly inside these bounds truncates to an int32; a NaN
  // lies inside none.
  if (!(index > -2147483649.0 && index < 2147483648.0)) return false;
  *position = static_cast<int32_t>(index);
  return true;
}

TfLiteStatus Eval(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  PoolingOptions options;
  TF_LITE_ENSURE_STATUS(
      ReadPoolingOptions(context, node, kFile, 116, kOp, &options));
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 124, output != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 127, input != nullptr);
  const TfLiteOpaqueTensor* indices =
      TfLiteOpaqueNodeGetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 130, indices != nullptr);
  const auto* padding = static_cast<const TfLitePaddingValues*>(
      TfLiteOpaqueNodeGetUserData(node));

  const std::vector<int32_t> in = OpaqueTensorDims(input);
  const std::vector<int32_t> out = OpaqueTensorDims(output);
  auto* result = static_cast<float*>(TfLiteOpaqueTensorData(output));
  // The output is zeroed before any value is written, so places that no index reaches read 0. An
  // empty output may have no buffer, which this check skips.
  if (result != nullptr) {
    std::memset(result, 0, TfLiteOpaqueTensorByteSize(output));
  }
  // An empty tensor may still have huge dimensions: nothing to compute.
  if (OpaqueTensorElements(input) == 0) return kTfLiteOk;
  const auto* values = static_cast<const float*>(TfLiteOpaqueTensorData(input));
  const auto* positions =
      static_cast<const float*>(TfLiteOpaqueTensorData(indices));
  // The batch and channel loops stop at the smaller of the two tensors' counts.
  const int batches = std::min(in[0], out[0]);
  const int channels = std::min(in[3], out[3]);
  const int64_t filter_width = options.filter_width;
  // The padding is kept as 16-bit values.
  const int64_t pad_y = static_cast<int16_t>(padding->height);
  const int64_t pad_x = static_cast<int16_t>(padding->width);
  for (int b = 0; b < batches; ++b) {
    for (int y = 0; y < in[1]; ++y) {
      for (int x = 0; x < in[2]; ++x) {
        for (int c = 0; c < channels; ++c) {
          const int64_t from =
              ((int64_t{b} * in[1] + y) * in[2] + x) * in[3] + c;
          int64_t k = 0;
          // A position that WindowPosition refuses is dropped, and its place keeps the 0.
          if (!WindowPosition(positions[from], &k)) continue;
          // The window origin is y * stride - padding, as in pooling. k / filter_width is the row
          // and k % filter_width the column inside the window. C++ division truncates, so a
          // negative k gives negative offsets: k = -7 with filter width 2 gives row -3 and column
          // -1.
          const int64_t out_y =
              y * int64_t{options.stride_height} - pad_y + k / filter_width;
          const int64_t out_x =
              x * int64_t{options.stride_width} - pad_x + k % filter_width;
          // Indices that did not come from the matching pooling can name
          // places outside the output.
          if (out_y < 0 || out_y >= out[1] || out_x < 0 || out_x >= out[2]) {
            continue;
          }
          // When two values name the same place, the one later in batch, row, column and channel
          // order stays.
          result[((int64_t{b} * out[1] + out_y) * out[2] + out_x) * out[3] +
                 c] = values[from];
        }
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace max_unpooling

// Built on the first call only, from the padding-state init and free callbacks and this
// namespace's Prepare and Eval. Later calls return the same pointer.
TfLiteOperator* RegisterExternalMaxUnpooling2D() {
  static TfLiteOperator* const op =
      MakeOpaqueOperator("MaxUnpooling2D", 1,
                         {InitPaddingValues, FreePaddingValues,
                          max_unpooling::Prepare, max_unpooling::Eval});
  return op;
}

TfLiteRegistration* RegisterMaxUnpooling2D() {
  // Made from that operator on the first call; every call returns the address of the same static
  // registration.
  static TfLiteRegistration registration =
      OpaqueRegistration(RegisterExternalMaxUnpooling2D());
  return &registration;
}

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
