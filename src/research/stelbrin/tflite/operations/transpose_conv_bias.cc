/*
 * Runs a float transposed 2-D convolution with a per-channel bias as a TFLite opaque-interface
 * kernel. Prepare checks the three inputs and one output, reads the options record and sizes the
 * output from the input and kernel shapes through OutputExtent. Eval calls OutputExtent again only
 * to get the padding back, fills each output position with the bias and then scatters each input
 * pixel, times the kernel, into the output by adding. Input and output are indexed as [N, H, W, C]
 * and weights as [C_out, K_h, K_w, C_in]. Eval depends on Prepare having validated the shapes and
 * resized the output.
 */
#include "research/stelbrin/tflite/operations/transpose_conv_bias.h"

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
namespace transpose_conv_bias {

// The integer passed after kFile to the ensure macros and the option reader is the number printed
// after the file name in a failure message; the tests match ":119:" and ":131:".
constexpr char kFile[] =
    "research/stelbrin/tflite/operations/transpose_conv_bias.cc";
constexpr char kOp[] = "Convolution2DTransposeBias";

// The total padding that SAME cuts from an extent of `size` inputs, and the
// extent of the output, in int64 so that no option value can overflow.
void OutputExtent(int64_t size, int32_t padding, int64_t stride, int64_t kernel,
                  int64_t* total_padding, int64_t* extent) {
  *total_padding =
      padding == kTfLitePaddingSame
          ? std::max<int64_t>(0, kernel - ((size - 1) % stride) - 1)
          : 0;
  *extent = (size - 1) * stride + kernel - *total_padding;
}

TfLiteStatus Prepare(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  // The node must have exactly three inputs (input, weights, bias) and one output before any of
  // them is fetched by index.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 99,
                            TfLiteOpaqueNodeNumberOfInputs(node), 3);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 100,
                            TfLiteOpaqueNodeNumberOfOutputs(node), 1);
  const TfLiteOpaqueTensor* weights =
      TfLiteOpaqueNodeGetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 104, weights != nullptr);
  const TfLiteOpaqueTensor* bias = TfLiteOpaqueNodeGetInput(context, node, 2);
  STELBRIN_KERNEL_ENSURE(context, kFile, 107, bias != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 110, input != nullptr);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 113, output != nullptr);
  // Rank checks come before any dimension is read, so the index-3 reads below and the shape
  // vectors used later are in range.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 115,
                            TfLiteOpaqueTensorNumDims(input), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 116,
                            TfLiteOpaqueTensorNumDims(weights), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 117,
                            TfLiteOpaqueTensorNumDims(bias), 1);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 119,
                            TfLiteOpaqueTensorDim(weights, 0),
                            TfLiteOpaqueTensorDim(bias, 0));
  const TfLiteType data_type = TfLiteOpaqueTensorType(input);
  // Only float32 is accepted, and every other tensor must have the same type, so Eval can treat
  // every buffer as float.
  STELBRIN_KERNEL_ENSURE(context, kFile, 123, data_type == kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 124, TfLiteOpaqueTensorType(output),
                            data_type);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 125,
                            TfLiteOpaqueTensorType(weights), data_type);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 126, TfLiteOpaqueTensorType(bias),
                            data_type);
  // The input's channel count must equal the weights' last dimension (C_in); the test feeds a
  // 1-channel input and [1, 3, 3, 2] weights and expects "(1 != 2)".
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 131,
                            TfLiteOpaqueTensorDim(input, 3),
                            TfLiteOpaqueTensorDim(weights, 3));
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 135,
                            TfLiteOpaqueTensorDim(weights, 0),
                            TfLiteOpaqueTensorDim(bias, 0));
  TransposeConvOptions options;
  // A failing read returns its status at once; the tests show it rejects records shorter than 12
  // bytes and strides below 1.
  TF_LITE_ENSURE_STATUS(
      ReadTransposeConvOptions(context, node, kFile, 142, kOp, &options));

  const std::vector<int32_t> in = OpaqueTensorDims(input);
  const std::vector<int32_t> kernel = OpaqueTensorDims(weights);
  int64_t total_h = 0, total_w = 0, height = 0, width = 0;
  // For a 2 x 2 input, stride 2 and a 3 x 3 kernel with SAME: (2 - 1) % 2 = 1, so total padding =
  // 3 - 1 - 1 = 1 and height = 1 * 2 + 3 - 1 = 4; with any other padding the height is 5.
  OutputExtent(in[1], options.padding, options.stride_height, kernel[1],
               &total_h, &height);
  OutputExtent(in[2], options.padding, options.stride_width, kernel[2],
               &total_w, &width);
  // The extents are computed in int64, but tensor dimensions are int32, so larger values are
  // rejected with a log message instead of being truncated by the casts below.
  if (height > std::numeric_limits<int32_t>::max() ||
      width > std::numeric_limits<int32_t>::max()) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "%s: the output would be too large.",
                              kOp);
    return kTfLiteError;
  }
  // The output shape is [N, height, width, C_out], and the status of the resize is the status of
  // Prepare.
  return TfLiteOpaqueContextResizeTensor(
      context, output,
      MakeDims({in[0], static_cast<int32_t>(height),
                static_cast<int32_t>(width), kernel[0]}));
}

// Eval fetches the tensors and options again because the kernel keeps no state between Prepare and
// Eval.
TfLiteStatus Eval(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  const TfLiteOpaqueTensor* weights =
      TfLiteOpaqueNodeGetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, 176, weights != nullptr);
  const TfLiteOpaqueTensor* bias = TfLiteOpaqueNodeGetInput(context, node, 2);
  STELBRIN_KERNEL_ENSURE(context, kFile, 179, bias != nullptr);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 182, input != nullptr);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 185, output != nullptr);
  TransposeConvOptions options;
  TF_LITE_ENSURE_STATUS(
      ReadTransposeConvOptions(context, node, kFile, 192, kOp, &options));
  // Only the input type is checked here; Prepare has already required the other tensors to match
  // it.
  if (TfLiteOpaqueTensorType(input) != kTfLiteFloat32) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "Type %d, not currently supported.",
                              TfLiteOpaqueTensorType(input));
    return kTfLiteError;
  }

  // An empty tensor may still have huge dimensions: nothing to compute.
  if (OpaqueTensorElements(output) == 0) return kTfLiteOk;
  const std::vector<int32_t> in = OpaqueTensorDims(input);
  const std::vector<int32_t> kernel = OpaqueTensorDims(weights);
  const std::vector<int32_t> out = OpaqueTensorDims(output);
  // Only the padding totals are used; the extents are ignored because the output already has
  // Prepare's shape.
  int64_t total_h = 0, total_w = 0, unused_h = 0, unused_w = 0;
  OutputExtent(in[1], options.padding, options.stride_height, kernel[1],
               &total_h, &unused_h);
  OutputExtent(in[2], options.padding, options.stride_width, kernel[2],
               &total_w, &unused_w);
  // Half the padding comes before the data, kept as 16-bit values.
  const int64_t pad_h = static_cast<int16_t>(total_h / 2);
  // With a total padding of 1 (the 2 x 2, stride 2, 3 x 3 SAME case), the leading pad is 0, so the
  // whole cut falls at the end and SAME keeps the first four of the five full rows.
  const int64_t pad_w = static_cast<int16_t>(total_w / 2);
  // Each bound is the smaller of the two dimensions that describe the same axis, so the loops stay
  // inside both tensors that they index.
  const int batches = std::min(in[0], out[0]);
  const int in_depth = std::min(in[3], kernel[3]);
  const int out_depth = std::min(kernel[0], out[3]);
  const int64_t out_height = out[1], out_width = out[2];

  // These casts rely on the float32 checks, both above and in Prepare.
  const auto* values = static_cast<const float*>(TfLiteOpaqueTensorData(input));
  const auto* filter =
      static_cast<const float*>(TfLiteOpaqueTensorData(weights));
  const auto* offsets = static_cast<const float*>(TfLiteOpaqueTensorData(bias));
  auto* result = static_cast<float*>(TfLiteOpaqueTensorData(output));
  for (int b = 0; b < batches; ++b) {
    // Start of batch b in the NHWC output: b * H_out * W_out * C_out floats.
    float* const batch = result + int64_t{b} * out_height * out_width * out[3];
    // Every position gets the bias first, so positions that no input reaches keep just the bias
    // and the scatter below adds onto it.
    for (int64_t p = 0; p < out_height * out_width; ++p) {
      for (int oc = 0; oc < out_depth; ++oc)
        batch[p * out[3] + oc] = offsets[oc];
    }
    // With an empty input there is nothing to scatter; this check comes after the bias fill so the
    // output still holds the bias.
    if (OpaqueTensorElements(input) == 0) continue;
    for (int iy = 0; iy < in[1]; ++iy) {
      for (int ix = 0; ix < in[2]; ++ix) {
        // Start of input pixel (b, iy, ix) in NHWC order; pixel[ic] is its channel ic.
        const float* pixel =
            values + ((int64_t{b} * in[1] + iy) * in[2] + ix) * in[3];
        for (int ic = 0; ic < in_depth; ++ic) {
          for (int ky = 0; ky < kernel[1]; ++ky) {
            // Input row iy lands its kernel at output row iy * stride - pad. For example, with
            // stride 2 and pad 0, iy = 1 and ky = 2 give oy = 4, which lies past SAME's four rows
            // and is skipped.
            const int64_t oy = iy * int64_t{options.stride_height} - pad_h + ky;
            // Rows that the padding cut away, or that fall outside the output, receive nothing.
            if (oy < 0 || oy >= out_height) continue;
            for (int kx = 0; kx < kernel[2]; ++kx) {
              const int64_t ox =
                  ix * int64_t{options.stride_width} - pad_w + kx;
              if (ox < 0 || ox >= out_width) continue;
              // Points at output pixel (oy, ox); target[oc] is its channel oc.
              float* target = batch + (oy * out_width + ox) * out[3];
              for (int oc = 0; oc < out_depth; ++oc) {
                // The weights are laid out as [oc][ky][kx][ic], so this reads weight (oc, ky, kx,
                // ic).
                const float product =
                    pixel[ic] *
                    filter[((int64_t{oc} * kernel[1] + ky) * kernel[2] + kx) *
                               kernel[3] +
                           ic];
                // Adding, rather than assigning, sums overlapping kernel placements from
                // neighbouring inputs onto the bias.
                target[oc] = product + target[oc];
              }
            }
          }
        }
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace transpose_conv_bias

// The function-local static is built once, on the first call, with version 1 and with Prepare and
// Eval after two null entries; every call returns the same pointer.
TfLiteOperator* RegisterExternalConvolution2DTransposeBias() {
  static TfLiteOperator* const op =
      MakeOpaqueOperator("Convolution2DTransposeBias", 1,
                         {nullptr, nullptr, transpose_conv_bias::Prepare,
                          transpose_conv_bias::Eval});
  return op;
}

// Wraps that single operator in a static registration, so the returned pointer stays valid and is
// the same on every call.
TfLiteRegistration* RegisterConvolution2DTransposeBias() {
  static TfLiteRegistration registration =
      OpaqueRegistration(RegisterExternalConvolution2DTransposeBias());
  return &registration;
}

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
