// RESIZE_BILINEAR: an NHWC image resized to the height and width of a
// constant int32 size tensor (input 1) by bilinear interpolation, on float32,
// uint8 and int8 tensors.
//
// Output row y samples the input at y * scale, or at (y + 0.5) * scale - 0.5
// with half-pixel centres, where scale is in / out, or (in - 1) / (out - 1)
// with aligned corners; likewise for columns. Positions outside the input
// take its edge. Quantised outputs keep the input's quantisation: their
// stored values are interpolated directly and rounded to nearest, ties away
// from zero.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace resize_bilinear_kernel {
namespace {

// The prefix of every error message, e.g. "RESIZE_BILINEAR: the input must have rank 4, not 3."
constexpr char kOp[] = "RESIZE_BILINEAR";

// Prepare fixes the output shape from the size tensor's values, which is why the size has to be
// constant; Eval never reads the size tensor.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteResizeBilinearParams*>(node->builtin_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  const TfLiteTensor* size = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, size != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_STATUS(EnsureFloatOr8BitInAndOut(context, kOp, input, output));
  // Eval writes interpolated stored values without requantising them, so an 8-bit output must have
  // the input's scale and zero point.
  if (input->type != kTfLiteFloat32) {
    TF_LITE_ENSURE_STATUS(EnsureSameQuantization(context, kOp, input, output));
  }
  if (NumDimensions(input) != 4) {
    TF_LITE_KERNEL_LOG(context, "%s: the input must have rank 4, not %d.", kOp,
                       NumDimensions(input));
    return kTfLiteError;
  }
  // An empty height or width would give Samples a clamp range ending at -1, with no input element
  // to sample.
  if (SizeOfDimension(input, 1) < 1 || SizeOfDimension(input, 2) < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: the input image (%dx%d) is empty.", kOp,
                       SizeOfDimension(input, 1), SizeOfDimension(input, 2));
    return kTfLiteError;
  }
  if (params->align_corners && params->half_pixel_centers) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: align_corners and half_pixel_centers exclude each "
                       "other.",
                       kOp);
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "size", size, {kTfLiteInt32}));
  TF_LITE_ENSURE_STATUS(EnsureConstant(context, kOp, "size", size));
  if (NumDimensions(size) != 1 || SizeOfDimension(size, 0) != 2) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the size must hold two values, height "
                       "and width.",
                       kOp);
    return kTfLiteError;
  }
  // Two int32 values are present here, since the type, the constness and the shape {2} were
  // checked above.
  const int32_t* new_size = GetTensorData<int32_t>(size);
  if (new_size[0] < 1 || new_size[1] < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: the new size %dx%d must be positive.", kOp,
                       new_size[0], new_size[1]);
    return kTfLiteError;
  }
  // The copy keeps the batch and depth of the input, and only height and width are replaced;
  // ResizeTensor takes ownership of the array.
  TfLiteIntArray* shape = TfLiteIntArrayCopy(input->dims);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[1] = new_size[0];
  shape->data[2] = new_size[1];
  return context->ResizeTensor(context, output, shape);
}

// Where one output row (or column) samples the input: between `low` and
// `high` (equal at the edges), `fraction` of the way.
struct Sample {
  // The floor of the clamped position.
  int64_t low;
  // low + 1, or low itself on the last input index.
  int64_t high;
  // The weight given to high, from 0 up to but not including 1.
  float fraction;
};

std::vector<Sample> Samples(int in_size, int out_size,
                            const TfLiteResizeBilinearParams& params) {
  // With align_corners and a single output, (in - 1) / 0 is avoided by falling back to in / out;
  // with one output element the position is 0 either way.
  const float scale =
      params.align_corners && out_size > 1
          ? static_cast<float>(in_size - 1) / static_cast<float>(out_size - 1)
          : static_cast<float>(in_size) / static_cast<float>(out_size);
  std::vector<Sample> samples(out_size);
  for (int i = 0; i < out_size; ++i) {
    // E.g. in 2, out 4: scale 0.5 gives the positions 0, 0.5, 1 and 1.5, while half-pixel centres
    // give -0.25, 0.25, 0.75 and 1.25.
    float position = params.half_pixel_centers
                         ? (static_cast<float>(i) + 0.5f) * scale - 0.5f
                         : static_cast<float>(i) * scale;
    // The clamp maps positions outside the input to its edge, e.g. 1.5 becomes 1 for an input of 2
    // and -0.25 becomes 0.
    position =
        std::min(std::max(position, 0.0f), static_cast<float>(in_size - 1));
    const int64_t low = static_cast<int64_t>(std::floor(position));
    // At position in_size - 1, low + 1 would be past the end, so high equals low and the fraction
    // is 0.
    samples[i] = {low, std::min<int64_t>(low + 1, in_size - 1),
                  position - static_cast<float>(low)};
  }
  return samples;
}

// Calls `store(out_index, interpolated)` for every output element.
template <typename T, typename Store>
void ResizeBilinear(const TfLiteTensor* input, const TfLiteTensor* output,
                    const TfLiteResizeBilinearParams& params, Store store) {
  const int batches = SizeOfDimension(input, 0);
  const int in_height = SizeOfDimension(input, 1);
  const int in_width = SizeOfDimension(input, 2);
  const int depth = SizeOfDimension(input, 3);
  const int out_height = SizeOfDimension(output, 1);
  const int out_width = SizeOfDimension(output, 2);
  // The samples depend only on the index along their axis, so they are computed once and reused
  // for every batch, column and channel.
  const std::vector<Sample> rows = Samples(in_height, out_height, params);
  const std::vector<Sample> columns = Samples(in_width, out_width, params);
  const T* in = GetTensorData<T>(input);
  // out_index advances in NHWC order, the output's own layout, one step per element.
  int64_t out_index = 0;
  for (int b = 0; b < batches; ++b) {
    // int64_t{b} makes the whole offset product 64-bit, so large images do not overflow int.
    const T* image = in + int64_t{b} * in_height * in_width * depth;
    for (const Sample& row : rows) {
      const T* top = image + row.low * in_width * depth;
      const T* bottom = image + row.high * in_width * depth;
      for (const Sample& column : columns) {
        const int64_t left = column.low * depth;
        const int64_t right = column.high * depth;
        for (int c = 0; c < depth; ++c) {
          // Each channel is interpolated across the columns on the top and bottom rows, then
          // between those two results down the rows; 8-bit values are mixed in float.
          const float upper = top[left + c] * (1 - column.fraction) +
                              top[right + c] * column.fraction;
          const float lower = bottom[left + c] * (1 - column.fraction) +
                              bottom[right + c] * column.fraction;
          store(out_index++, upper * (1 - row.fraction) + lower * row.fraction);
        }
      }
    }
  }
}

template <typename T>
void ResizeQuantized(const TfLiteTensor* input, TfLiteTensor* output,
                     const TfLiteResizeBilinearParams& params) {
  T* out = GetTensorData<T>(output);
  ResizeBilinear<T>(input, output, params, [out](int64_t i, float value) {
    // The weights sum to 1: only float rounding can leave T's range.
    const float rounded = std::round(value);
    out[i] = static_cast<T>(
        std::min(std::max(rounded, float{std::numeric_limits<T>::lowest()}),
                 float{std::numeric_limits<T>::max()}));
  });
}

// The params are not checked again here, since Prepare refused a null builtin_data.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto& params =
      *static_cast<const TfLiteResizeBilinearParams*>(node->builtin_data);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // Float results are stored as computed and 8-bit ones go through ResizeQuantized; any other type
  // returns kTfLiteError.
  switch (input->type) {
    case kTfLiteFloat32: {
      float* out = GetTensorData<float>(output);
      ResizeBilinear<float>(input, output, params,
                            [out](int64_t i, float value) { out[i] = value; });
      return kTfLiteOk;
    }
    case kTfLiteUInt8:
      ResizeQuantized<uint8_t>(input, output, params);
      return kTfLiteOk;
    case kTfLiteInt8:
      ResizeQuantized<int8_t>(input, output, params);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace resize_bilinear_kernel

TfLiteRegistration* Register_RESIZE_BILINEAR() {
  return KernelRegistration<resize_bilinear_kernel::Prepare,
                            resize_bilinear_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
