/*
 * Max-pools a float [N, H, W, C] tensor and writes, beside each maximum, its position inside the
 * pooling window. Prepare reads the pooling record, checks the tensors, works out each pooled
 * extent and the padding before it with PooledExtent, stores that padding in the node's user data
 * and resizes both outputs to one shape. Eval reads the record again and takes the padding back
 * from the user data, so it relies on Prepare having run. It then scans the part of each window
 * inside the input and clamps the maximum with ActivationRange. The two registration functions
 * build their objects once and return the same ones afterwards.
 */
#include "research/stelbrin/tflite/operations/max_pool_argmax.h"

#include <algorithm>
#include <cstdint>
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
namespace max_pool_argmax {

constexpr char kFile[] =
    "research/stelbrin/tflite/operations/max_pool_argmax.cc";
constexpr char kOp[] = "MaxPoolingWithArgmax2D";

// The pooled extent of `size` and the padding before it, in int64 so that
// no option value can overflow.
void PooledExtent(int64_t size, int32_t padding, int64_t stride, int64_t filter,
                  int64_t* pooled, int64_t* before) {
  // SAME gives ceil(size / stride), VALID gives floor((size - filter) / stride) + 1, and any other
  // code gives 0. The padding before is half the last window's overhang, rounded down and never
  // negative. Example: size 5, stride 2, filter 3 under SAME: pooled (5 + 1) / 2 = 3, before ((3 -
  // 1) * 2 + 3 - 5) / 2 = 1.
  if (padding == kTfLitePaddingSame) {
    *pooled = (size + stride - 1) / stride;
  } else if (padding == kTfLitePaddingValid) {
    *pooled = (size - filter + stride) / stride;
  } else {
    *pooled = 0;
  }
  *before = std::max<int64_t>(0, ((*pooled - 1) * stride + filter - size) / 2);
}

// The clamp of the pooled value that the record's activation asks for.
void ActivationRange(int32_t activation, float* low, float* high) {
  *low = std::numeric_limits<float>::lowest();
  *high = std::numeric_limits<float>::max();
  // Only ReLU, ReLU between -1 and 1, and ReLU6 narrow the range. Every other code, no activation
  // included, keeps the full float range, so the maximum passes unchanged.
  if (activation == kTfLiteActRelu) {
    *low = 0;
  } else if (activation == kTfLiteActReluN1To1) {
    *low = -1;
    *high = 1;
  } else if (activation == kTfLiteActRelu6) {
    *low = 0;
    *high = 6;
  }
}

TfLiteStatus Prepare(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  PoolingOptions options;
  // The options are read first, so a record that is too short, or that has a stride or filter
  // below 1, fails before any tensor is looked at.
  TF_LITE_ENSURE_STATUS(
      ReadPoolingOptions(context, node, kFile, 99, kOp, &options));
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 106,
                            TfLiteOpaqueNodeNumberOfInputs(node), 1);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 107,
                            TfLiteOpaqueNodeNumberOfOutputs(node), 2);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 110, output != nullptr);
  TfLiteOpaqueTensor* indices = TfLiteOpaqueNodeGetOutput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 113, indices != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 116, input != nullptr);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 117,
                            TfLiteOpaqueTensorNumDims(input), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 119, TfLiteOpaqueTensorType(input),
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 121, TfLiteOpaqueTensorType(output),
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 123,
                            TfLiteOpaqueTensorType(indices), kTfLiteFloat32);
  auto* padding =
      static_cast<TfLitePaddingValues*>(TfLiteOpaqueNodeGetUserData(node));
  // The user data is the state made by the init callback. Prepare writes the padding into it and
  // Eval reads it back.
  if (padding == nullptr) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "%s: out of memory for its state.", kOp);
    return kTfLiteError;
  }

  const std::vector<int32_t> dims = OpaqueTensorDims(input);
  int64_t height = 0, width = 0, before_rows = 0, before_columns = 0;
  // Rows and columns are worked out independently, each with its own stride and filter.
  PooledExtent(dims[1], options.padding, options.stride_height,
               options.filter_height, &height, &before_rows);
  PooledExtent(dims[2], options.padding, options.stride_width,
               options.filter_width, &width, &before_columns);
  padding->height = static_cast<int>(before_rows);
  padding->width = static_cast<int>(before_columns);
  // Pooling never makes an extent larger than the input's, so the sizes fit
  // a dimension (a negative one is refused by the resize).
  const std::vector<int32_t> shape = {dims[0], static_cast<int32_t>(height),
                                      static_cast<int32_t>(width), dims[3]};
  // Both outputs get the same shape, because each maximum has exactly one position beside it.
  TF_LITE_ENSURE_STATUS(
      TfLiteOpaqueContextResizeTensor(context, output, MakeDims(shape)));
  return TfLiteOpaqueContextResizeTensor(context, indices, MakeDims(shape));
}

TfLiteStatus Eval(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  PoolingOptions options;
  // The record is parsed again on each run; Eval keeps nothing from Prepare except the padding.
  TF_LITE_ENSURE_STATUS(
      ReadPoolingOptions(context, node, kFile, 174, kOp, &options));
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 182, output != nullptr);
  TfLiteOpaqueTensor* indices = TfLiteOpaqueNodeGetOutput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 185, indices != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 188, input != nullptr);
  const auto* padding = static_cast<const TfLitePaddingValues*>(
      TfLiteOpaqueNodeGetUserData(node));

  // An empty tensor may still have huge dimensions: nothing to compute.
  if (OpaqueTensorElements(output) == 0) return kTfLiteOk;
  const std::vector<int32_t> in = OpaqueTensorDims(input);
  const std::vector<int32_t> out = OpaqueTensorDims(output);
  // The batch and channel loops stop at the smaller of the two tensors' counts.
  const int batches = std::min(in[0], out[0]);
  const int channels = std::min(in[3], out[3]);
  const int64_t in_height = in[1], in_width = in[2];
  const int out_height = out[1], out_width = out[2];
  const int64_t filter_height = options.filter_height;
  const int64_t filter_width = options.filter_width;
  // The padding is kept as 16-bit values.
  const int64_t pad_y = static_cast<int16_t>(padding->height);
  const int64_t pad_x = static_cast<int16_t>(padding->width);
  float low = 0, high = 0;
  ActivationRange(options.activation, &low, &high);

  const auto* values = static_cast<const float*>(TfLiteOpaqueTensorData(input));
  auto* pooled = static_cast<float*>(TfLiteOpaqueTensorData(output));
  auto* positions = static_cast<float*>(TfLiteOpaqueTensorData(indices));
  for (int b = 0; b < batches; ++b) {
    for (int oy = 0; oy < out_height; ++oy) {
      // y0 is the window's top row in input coordinates and is negative where padding hangs over
      // the edge. fy_begin and fy_end cut the window down to the rows inside the input. Example:
      // stride 2, pad 1, oy 0, filter 3 on 5 rows gives y0 = -1, so fy runs from 1 to 2.
      const int64_t y0 = oy * int64_t{options.stride_height} - pad_y;
      const int64_t fy_begin = std::max<int64_t>(0, -y0);
      const int64_t fy_end = std::min(filter_height, in_height - y0);
      for (int ox = 0; ox < out_width; ++ox) {
        const int64_t x0 = ox * int64_t{options.stride_width} - pad_x;
        const int64_t fx_begin = std::max<int64_t>(0, -x0);
        const int64_t fx_end = std::min(filter_width, in_width - x0);
        for (int c = 0; c < channels; ++c) {
          // A window with no cell inside the input keeps the lowest float and position 0, and the
          // activation clamp is then applied to that value.
          float maximum = std::numeric_limits<float>::lowest();
          int64_t best_fy = 0, best_fx = 0;
          for (int64_t fy = fy_begin; fy < fy_end; ++fy) {
            for (int64_t fx = fx_begin; fx < fx_end; ++fx) {
              const float v =
                  values[((b * in_height + y0 + fy) * in_width + x0 + fx) *
                             in[3] +
                         c];
              // The strict comparison keeps the first maximum in row-major order when values tie.
              if (v > maximum) {
                maximum = v;
                best_fy = fy;
                best_fx = fx;
              }
            }
          }
          // The maximum and its position share one NHWC offset.
          const int64_t at =
              ((int64_t{b} * out_height + oy) * out_width + ox) * out[3] + c;
          pooled[at] = std::min(high, std::max(low, maximum));
          if (positions != nullptr) {
            // Positions are written only when the indices tensor has a buffer. Example: a maximum
            // at fy 2, fx 2 of a window 3 wide is stored as the float of 8.1, and truncating it
            // gives 8.
            positions[at] =
                static_cast<float>(best_fy * filter_width + best_fx) + 0.1;
          }
        }
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace max_pool_argmax

TfLiteOperator* RegisterExternalMaxPoolingWithArgmax2D() {
  // Built on the first call only, from the padding-state init and free callbacks and this
  // namespace's Prepare and Eval. Later calls return the same pointer.
  static TfLiteOperator* const op =
      MakeOpaqueOperator("MaxPoolingWithArgmax2D", 1,
                         {InitPaddingValues, FreePaddingValues,
                          max_pool_argmax::Prepare, max_pool_argmax::Eval});
  return op;
}

TfLiteRegistration* RegisterMaxPoolingWithArgmax2D() {
  // Made from that operator on the first call; every call returns the address of the same static
  // registration.
  static TfLiteRegistration registration =
      OpaqueRegistration(RegisterExternalMaxPoolingWithArgmax2D());
  return &registration;
}

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
