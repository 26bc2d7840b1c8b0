/*
 * Implements the CPU kernels of the bilinear tensor transform, "TransformTensor" (version 1) and
 * "TransformTensorBilinear" (version 2). A shared Prepare checks the input, output and matrix
 * without resizing anything, because the output's shape comes from the model. A shared Eval takes
 * the version's options parser. It folds the pixel-centre offset into the translation when the
 * options ask for it, then maps every output pixel of batch 0 back into the input and interpolates
 * there. The thin per-version wrappers exist so that each registration gets functions of the fixed
 * kernel signature.
 */
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"
#include "tflite/kernels/kernel_util.h"

namespace kavrinth {
namespace tflite_operations {
namespace transform_tensor_bilinear {

using ::research::stelbrin::tflite_operations::OptionParser;
using ::research::stelbrin::tflite_operations::ParseOptions;
using ::tflite::gpu::TransformTensorBilinearAttributes;

// Handed with __LINE__ to the ensure macros so that a failed check names this file and line.
constexpr char kFile[] =
    "research/stelbrin/tflite/operations/transform_tensor_bilinear.cc";

using Parser = OptionParser<TransformTensorBilinearAttributes>;

// The operator name of each version, for messages.
const char* OpName(int version) {
  // Mirrors the two names the registrations below use.
  return version == 1 ? "TransformTensor" : "TransformTensorBilinear";
}

// Besides the input checks, the output must be 4-D with no more channels
// than the input, both must hold a batch, and the matrix must hold the eight
// floats that are read.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node, int version) {
  // Input 0 is the picture and input 1 the matrix.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, tflite::NumInputs(node),
                            2);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, tflite::NumOutputs(node),
                            1);
  const TfLiteTensor* input = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input != nullptr);
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__,
                            tflite::NumDimensions(input), 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, input->type,
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, output->type,
                            kTfLiteFloat32);
  // The output keeps the shape the model gave it, so its rank is checked here rather than set.
  if (tflite::NumDimensions(output) != 4) {
    TF_LITE_KERNEL_LOG(context, "%s: the output must be 4-D, not %d-D.",
                       OpName(version), tflite::NumDimensions(output));
    return kTfLiteError;
  }
  // Batch 0 of both is what the operator reads and writes.
  if (input->dims->data[0] < 1 || output->dims->data[0] < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: the input and the output need a batch.",
                       OpName(version));
    return kTfLiteError;
  }
  // Eval copies out_depth channels from each input pixel, so a surplus of output channels would
  // read past that pixel. A smaller output takes the first channels.
  if (output->dims->data[3] > input->dims->data[3]) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the output has %d channels, more than the %d of "
                       "the input.",
                       OpName(version), output->dims->data[3],
                       input->dims->data[3]);
    return kTfLiteError;
  }
  // Eval reads only m[0], m[1], m[3], m[4], m[5] and m[7]; the matrix's rank is not checked.
  const TfLiteTensor* matrix = tflite::GetInput(context, node, 1);
  if (matrix == nullptr || matrix->type != kTfLiteFloat32 ||
      tflite::NumElements(matrix) < 8) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the matrix must be a float32 tensor of at least 8 "
                       "values.",
                       OpName(version));
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// Options are parsed again on every run because the registrations keep no per-node state. Only
// `pixel_centers` is used here, since the output size comes from the output tensor.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node, Parser parse) {
  TransformTensorBilinearAttributes options;
  TF_LITE_ENSURE_STATUS(ParseOptions(context, node->custom_initial_data,
                                     node->custom_initial_data_size, parse,
                                     &options));
  const TfLiteTensor* input0 = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input0 != nullptr);
  const TfLiteTensor* input1 = tflite::GetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input1 != nullptr);
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);

  const float* m = tflite::GetTensorData<float>(input1);
  // Version 2 applies the matrix to pixel centres and takes the half pixel
  // off again; these constants fold both into the translation.
  float dx = m[3], dy = m[7];
  if (options.pixel_centers) {
    // Applying the matrix to (x + 0.5) and subtracting 0.5 gives m0 x + m1 y + (m3 + m0 / 2 + m1 /
    // 2 - 0.5), summed in double. For example, with a scale of 2 and m3 = 0 this gives dx = 0.5,
    // so output column 0 samples between input columns 0 and 1.
    dx = static_cast<float>(double{m[3]} + double{m[0]} / 2 + double{m[1]} / 2 -
                            0.5);
    dy = static_cast<float>(double{m[7]} + double{m[4]} / 2 + double{m[5]} / 2 -
                            0.5);
  }
  const int in_height = input0->dims->data[1];
  const int in_width = input0->dims->data[2];
  const int in_depth = input0->dims->data[3];
  const int out_height = output->dims->data[1];
  const int out_width = output->dims->data[2];
  const int out_depth = output->dims->data[3];
  // An empty tensor may still have huge dimensions: nothing to compute.
  if (tflite::NumElements(output) == 0) return kTfLiteOk;
  // An input with no columns gives max_x = -1, so every sample falls outside and the output
  // becomes all zeros even if the input holds no data.
  const float max_x = static_cast<float>(in_width - 1);
  const float max_y = static_cast<float>(in_height - 1);
  const float* in = tflite::GetTensorData<float>(input0);
  float* out = tflite::GetTensorData<float>(output);
  // Corners past the last row or column read as 0 from here.
  const std::vector<float> zeros(out_depth, 0.0f);
  // Kept in 64 bits so that row offsets cannot overflow int.
  const int64_t row_stride = int64_t{in_width} * in_depth;
  for (int y = 0; y < out_height; ++y) {
    for (int x = 0; x < out_width; ++x) {
      float* pixel = out + (int64_t{y} * out_width + x) * out_depth;
      const float fx_in = static_cast<float>(x), fy_in = static_cast<float>(y);
      const float sx = m[0] * fx_in + m[1] * fy_in + dx;
      const float sy = m[4] * fx_in + m[5] * fy_in + dy;
      // Written so that a position that is not a number lies outside too.
      if (!(sx >= 0 && sy >= 0 && sy <= max_y && sx <= max_x)) {
        std::fill(pixel, pixel + out_depth, 0.0f);
        continue;
      }
      // sx and sy are non-negative here, so floor and truncation agree.
      const int x0 = static_cast<int>(std::floor(sx));
      const int y0 = static_cast<int>(std::floor(sy));
      // x0 can reach in_width - 1 only when sx equals max_x exactly. Then fx is 0, the zero corner
      // carries no weight, and no read goes past the row; the same holds for y.
      const bool has_x1 = x0 + 1 < in_width;
      const bool has_y1 = y0 + 1 < in_height;
      const float* p00 = in + y0 * row_stride + int64_t{x0} * in_depth;
      const float* p01 = has_x1 ? p00 + in_depth : zeros.data();
      const float* p10 = has_y1 ? p00 + row_stride : zeros.data();
      const float* p11 = has_x1 && has_y1 ? p10 + in_depth : zeros.data();
      const float fx = sx - static_cast<float>(x0);
      const float fy = sy - static_cast<float>(y0);
      // The weights are doubles, and each row blend is rounded to float before the vertical blend.
      // For example, sx = 0.5 on a row of 0 and 1 gives top = 0.5.
      const double wx = 1.0 - fx, wy = 1.0 - fy;
      for (int c = 0; c < out_depth; ++c) {
        const float top = static_cast<float>(p00[c] * wx + p01[c] * fx);
        const float bottom = static_cast<float>(p10[c] * wx + p11[c] * fx);
        pixel[c] = static_cast<float>(top * wy + bottom * fy);
      }
    }
  }
  return kTfLiteOk;
}

// Binds the version so that OpName picks the right name for messages.
TfLiteStatus PrepareV1(TfLiteContext* context, TfLiteNode* node) {
  return Prepare(context, node, 1);
}

TfLiteStatus PrepareV2(TfLiteContext* context, TfLiteNode* node) {
  return Prepare(context, node, 2);
}

// The version-1 parser turns any "mode" other than "bilinear" into an evaluation error.
TfLiteStatus EvalV1(TfLiteContext* context, TfLiteNode* node) {
  return Eval(context, node,
              tflite::gpu::ParseTransformTensorBilinearV1Attributes);
}

TfLiteStatus EvalV2(TfLiteContext* context, TfLiteNode* node) {
  return Eval(context, node,
              tflite::gpu::ParseTransformTensorBilinearV2Attributes);
}

}  // namespace transform_tensor_bilinear

namespace {

using ::research::stelbrin::tflite_operations::ClassicRegistration;

// Each version registers under its own operator name.
TfLiteRegistration transform_tensor_bilinear_v1 = ClassicRegistration(
    "TransformTensor", 1, transform_tensor_bilinear::PrepareV1,
    transform_tensor_bilinear::EvalV1);
TfLiteRegistration transform_tensor_bilinear_v2 = ClassicRegistration(
    "TransformTensorBilinear", 2, transform_tensor_bilinear::PrepareV2,
    transform_tensor_bilinear::EvalV2);

}  // namespace

TfLiteRegistration* RegisterTransformTensorBilinearV1() {
  return &transform_tensor_bilinear_v1;
}

TfLiteRegistration* RegisterTransformTensorBilinearV2() {
  return &transform_tensor_bilinear_v2;
}

}  // namespace tflite_operations
}  // namespace kavrinth
