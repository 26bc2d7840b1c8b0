/*
 * Implements the CPU kernels of "TransformLandmarks", versions 1 and 2. Each version has a prepare
 * step that checks the node and gives the output the landmarks' shape. Its eval step reads the
 * options again on every run and maps the landmarks of batch 0 through Transform. The versions
 * share PrepareCommon, CheckDimensions and Transform. They differ in where the component count and
 * the translation factor come from: version 1 reads them from the node's FlexBuffers options,
 * version 2 derives them from the landmarks' shape. Nothing is kept between calls, so prepare must
 * run before eval.
 */
#include "research/stelbrin/tflite/operations/transform_landmarks.h"

#include <cstdint>

#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"
#include "tflite/kernels/kernel_util.h"

namespace kavrinth {
namespace tflite_operations {
namespace transform_landmarks {

using ::research::stelbrin::tflite_operations::MessageInt;
using ::research::stelbrin::tflite_operations::ParseOptions;
using ::tflite::gpu::TransformLandmarksAttributes;

// Handed with __LINE__ to the ensure macros so that a failed check names this file and line.
constexpr char kFile[] =
    "research/stelbrin/tflite/operations/transform_landmarks.cc";
// Prefixes this file's own error messages.
constexpr char kOp[] = "TransformLandmarks";

// The options of version 1, parsed over the defaults.
TfLiteStatus ReadV1(TfLiteContext* context, const TfLiteNode* node,
                    TransformLandmarksAttributes* options) {
  *options = {3, 1.0f, 0};
  // Keys missing from the options keep the defaults just set: 3 components and a translation
  // factor of 1; the version-1 parser sets `version` itself.
  return ParseOptions(
      context, node->custom_initial_data, node->custom_initial_data_size,
      tflite::gpu::ParseTransformLandmarksV1Attributes, options);
}

// Only the evaluators call this, after preparation has resized the output. A node whose component
// count is neither 2 nor 3 therefore passes preparation and fails only here.
TfLiteStatus CheckDimensions(TfLiteContext* context, int32_t dimensions) {
  if (dimensions != 2 && dimensions != 3) {
    TF_LITE_KERNEL_LOG(context, "Incorrect dimensions size: %d", dimensions);
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// The checks both versions share; `rank` (3 or 4) is the landmarks' rank. The
// output takes the landmarks' shape, which must hold a batch, and the matrix
// must hold the eight floats that are read.
TfLiteStatus PrepareCommon(TfLiteContext* context, TfLiteNode* node, int rank) {
  // Input 0 holds the landmarks and input 1 the matrix.
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, tflite::NumInputs(node),
                            2);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, tflite::NumOutputs(node),
                            1);
  const TfLiteTensor* input = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input != nullptr);
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);
  // For example, version 1 given [1, 4, 3] fails with "tflite::NumDimensions(input) != 4 (3 !=
  // 4)".
  if (!::research::stelbrin::tflite_operations::CheckRank(
          context, kFile, __LINE__, "tflite::NumDimensions(input)",
          tflite::NumDimensions(input), rank)) {
    return kTfLiteError;
  }
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, input->type,
                            kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, __LINE__, output->type,
                            kTfLiteFloat32);
  // The copy is handed to ResizeTensor, which takes ownership of it, so the output always mirrors
  // the landmarks' shape.
  TF_LITE_ENSURE_STATUS(
      context->ResizeTensor(context, output, TfLiteIntArrayCopy(input->dims)));
  // Batch 0 is what the operator reads and writes.
  if (input->dims->data[0] < 1) {
    TF_LITE_KERNEL_LOG(context, "%s: the landmarks need a batch.", kOp);
    return kTfLiteError;
  }
  // Transform reads m[0], m[1], m[3], m[4], m[5] and m[7], so eight floats suffice; the matrix's
  // rank is not checked.
  const TfLiteTensor* matrix = tflite::GetInput(context, node, 1);
  if (matrix == nullptr || matrix->type != kTfLiteFloat32 ||
      tflite::NumElements(matrix) < 8) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the matrix must be a float32 tensor of at least 8 "
                       "values.",
                       kOp);
    return kTfLiteError;
  }
  return kTfLiteOk;
}

TfLiteStatus PrepareV1(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_STATUS(PrepareCommon(context, node, 4));
  TransformLandmarksAttributes options;
  TF_LITE_ENSURE_STATUS(ReadV1(context, node, &options));
  // A count of components other than 2 or 3 fails when the node runs.
  const int channels = tflite::GetInput(context, node, 0)->dims->data[3];
  // The multiple test is skipped for other counts, leaving those to CheckDimensions at evaluation.
  // For example, C = 4 with the default 3 fails here, while C = 6 with dimensions 2 gives three
  // landmarks per position.
  if ((options.dimensions == 2 || options.dimensions == 3) &&
      channels % options.dimensions != 0) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the last dimension %d is not a multiple of "
                       "dimensions %d.",
                       kOp, channels, options.dimensions);
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// Here the landmarks are [1, n, d]; d is not checked until EvalV2 rejects values other than 2 or
// 3.
TfLiteStatus PrepareV2(TfLiteContext* context, TfLiteNode* node) {
  return PrepareCommon(context, node, 3);
}

// The landmarks at `from`, `count` of `dimensions` components each, mapped
// into `to`.
void Transform(const float* from, float* to, int64_t count, int dimensions,
               const float* m, float scale) {
  // Landmark k starts at offset k * dimensions. For example, with the identity plus a translation
  // of (5, -1), scale 2 and (1, 1, 7), the result is x' = 1 + 5 * 2 = 11, y' = 1 - 1 * 2 = -1 and
  // z stays 7.
  for (int64_t k = 0; k < count; ++k) {
    const float* p = from + k * dimensions;
    float* q = to + k * dimensions;
    const float x = p[0], y = p[1];
    q[0] = m[0] * x + m[1] * y + m[3] * scale;
    q[1] = m[4] * x + m[5] * y + m[7] * scale;
    // With two components there is no z to copy.
    if (dimensions == 3) q[2] = p[2];
  }
}

// Options are parsed again here because the registration keeps no per-node state.
TfLiteStatus EvalV1(TfLiteContext* context, TfLiteNode* node) {
  TransformLandmarksAttributes options;
  TF_LITE_ENSURE_STATUS(ReadV1(context, node, &options));
  TF_LITE_ENSURE_STATUS(CheckDimensions(context, options.dimensions));
  // A zero translation factor is refused even though the formula could apply it.
  if (options.scale == 0) {
    TF_LITE_KERNEL_LOG(context, "Incorrect scale value: %d",
                       MessageInt(options.scale));
    return kTfLiteError;
  }
  const TfLiteTensor* input0 = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input0 != nullptr);
  const TfLiteTensor* input1 = tflite::GetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input1 != nullptr);
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);

  // An empty tensor may still have huge dimensions: nothing to compute.
  if (tflite::NumElements(output) == 0) return kTfLiteOk;
  const int* dims = output->dims->data;
  const int channels = dims[3];
  // Computed in 64 bits so that H * W cannot overflow int. Only H * W positions are walked, so
  // batches after the first are left untouched.
  const int64_t positions = int64_t{dims[1]} * dims[2];
  const float* matrix = tflite::GetTensorData<float>(input1);
  const float* from = tflite::GetTensorData<float>(input0);
  float* to = tflite::GetTensorData<float>(output);
  // Each position holds `channels` contiguous floats, that is channels / dimensions landmarks;
  // PrepareV1 ensured the division is exact.
  for (int64_t i = 0; i < positions; ++i) {
    Transform(from + i * channels, to + i * channels,
              channels / options.dimensions, options.dimensions, matrix,
              options.scale);
  }
  return kTfLiteOk;
}

// The output was resized to the landmarks' shape [1, n, d], so dims describe the input too.
TfLiteStatus EvalV2(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, output != nullptr);
  const int* dims = output->dims->data;
  TransformLandmarksAttributes options;
  // Putting d in the BHWC channel slot is what lets the version-2 parser take the component count
  // from `shape->c`; the option bytes themselves are ignored.
  TF_LITE_ENSURE_STATUS(ParseOptions(
      context, node->custom_initial_data, node->custom_initial_data_size,
      tflite::gpu::ParseTransformLandmarksV2Attributes, &options,
      tflite::gpu::BHWC(1, dims[0], dims[1], dims[2])));
  TF_LITE_ENSURE_STATUS(CheckDimensions(context, options.dimensions));
  const TfLiteTensor* input0 = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input0 != nullptr);
  const TfLiteTensor* input1 = tflite::GetInput(context, node, 1);
  STELBRIN_KERNEL_ENSURE(context, kFile, __LINE__, input1 != nullptr);

  // Maps the dims[1] landmarks of batch 0 with a translation factor of 1.
  Transform(tflite::GetTensorData<float>(input0),
            tflite::GetTensorData<float>(output), dims[1], options.dimensions,
            tflite::GetTensorData<float>(input1), 1.0f);
  return kTfLiteOk;
}

}  // namespace transform_landmarks

namespace {

using ::research::stelbrin::tflite_operations::ClassicRegistration;

// Namespace-scope registrations; the Register functions below hand out pointers to them, so each
// call returns the same object.
TfLiteRegistration transform_landmarks_v1 =
    ClassicRegistration("TransformLandmarks", 1, transform_landmarks::PrepareV1,
                        transform_landmarks::EvalV1);
TfLiteRegistration transform_landmarks_v2 =
    ClassicRegistration("TransformLandmarks", 2, transform_landmarks::PrepareV2,
                        transform_landmarks::EvalV2);

}  // namespace

TfLiteRegistration* RegisterTransformLandmarksV1() {
  return &transform_landmarks_v1;
}

TfLiteRegistration* RegisterTransformLandmarksV2() {
  return &transform_landmarks_v2;
}

}  // namespace tflite_operations
}  // namespace kavrinth
