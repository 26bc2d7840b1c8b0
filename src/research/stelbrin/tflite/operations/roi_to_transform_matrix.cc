/*
 * Implements both versions of the RoIToTransformMatrix kernel on the opaque TFLite interface.
 * Prepare checks arity, box shape and float types, then sizes the output to [1, 4, 4]. Options are
 * not read in Prepare; Eval parses them on every run with the version's parser and then computes
 * the matrix from the four box values. The V1 and V2 entry points only bind the parser, the table
 * of check locations, and whether exact shapes are demanded. Each operator and registration is
 * built once in a function-local static.
 */
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix.h"

#include <cstdint>
#include <vector>

#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"
#include "tflite/c/c_api_opaque.h"
#include "tflite/kernels/runtime_shape.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {
namespace roi_to_transform_matrix {

constexpr char kFile[] =
    "research/stelbrin/tflite/operations/roi_to_transform_matrix.cc";

// Where each version reports its checks.
struct CheckLines {
  int inputs, outputs, input, output, rank, last_dimension, leading_dimension,
      input_type, output_type, options, eval_input, eval_output;
};
// Each version reports its own location numbers with kFile in failure messages. The preparation
// test matches these texts, so the tables and the expected messages must change together.
constexpr CheckLines kV1Lines = {31, 32, 35, 38, 44, 45,
                                 47, 51, 53, 72, 90, 95};
constexpr CheckLines kV2Lines = {137, 138, 141, 144, 150, 151,
                                 153, 157, 159, 178, 195, 202};

using Parser = OptionParser<tflite::gpu::RoIToTransformMatrixAttributes>;

// Converts the tensor's dims into a RuntimeShape so the checks can use Dims and compare whole
// shapes with !=.
tflite::RuntimeShape Shape(const TfLiteOpaqueTensor* tensor) {
  const std::vector<int32_t> dims = OpaqueTensorDims(tensor);
  return tflite::RuntimeShape(static_cast<int>(dims.size()), dims.data());
}

// The box must be float32 of rank 2 or 4, with last dimension 4 and every other dimension 1. So
// [1, 4] and [1, 1, 1, 4] pass, [2, 4] fails the leading check, and [1, 1, 4] fails the rank
// check.
TfLiteStatus Prepare(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node,
                     const CheckLines& lines) {
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.inputs,
                            TfLiteOpaqueNodeNumberOfInputs(node), 1);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.outputs,
                            TfLiteOpaqueNodeNumberOfOutputs(node), 1);
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, lines.input, input != nullptr);
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, lines.output, output != nullptr);
  const tflite::RuntimeShape input_shape = Shape(input);
  const int input_dimensions = input_shape.DimensionsCount();
  STELBRIN_KERNEL_ENSURE(context, kFile, lines.rank,
                         input_dimensions == 2 || input_dimensions == 4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.last_dimension,
                            input_shape.Dims(input_dimensions - 1), 4);
  for (int i = 0; i < input_dimensions - 1; ++i) {
    STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.leading_dimension,
                              input_shape.Dims(i), 1);
  }
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.input_type,
                            TfLiteOpaqueTensorType(input), kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, lines.output_type,
                            TfLiteOpaqueTensorType(output), kTfLiteFloat32);
  // The output size does not depend on the options, so it can be fixed here before they are
  // parsed.
  return TfLiteOpaqueContextResizeTensor(context, output, MakeDims({1, 4, 4}));
}

TfLiteStatus Eval(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node,
                  const CheckLines& lines, Parser parse, bool exact_shapes) {
  const void* node_custom_init_data = nullptr;
  int node_custom_init_data_size = 0;
  // The options are the node's custom initial data. Only the success of the call is checked; a
  // size of 0 is passed on to the parser.
  STELBRIN_KERNEL_ENSURE_EQ(
      context, kFile, lines.options, kTfLiteOk,
      TfLiteOpaqueNodeGetCustomInitialData(node, &node_custom_init_data,
                                           &node_custom_init_data_size));
  tflite::gpu::RoIToTransformMatrixAttributes attributes;
  TF_LITE_ENSURE_STATUS(ParseOptions(context, node_custom_init_data,
                                     node_custom_init_data_size, parse,
                                     &attributes));
  const int h = attributes.output_size.h;
  const int w = attributes.output_size.w;
  // Zero in either dimension is refused before it is used as a divisor. Empty options, a version-1
  // map without "output_size", or a version-2 map missing a key all land here.
  if (h == 0 || w == 0) {
    TF_LITE_OPAQUE_KERNEL_LOG(context, "Incorrect output size: h = %d, w = %d",
                              h, w);
    return kTfLiteError;
  }
  const TfLiteOpaqueTensor* input = TfLiteOpaqueNodeGetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, lines.eval_input, input != nullptr);
  // Only version 2 demands exactly [1, 4]; version 1 reads the first four floats of either shape
  // Prepare accepted.
  if (exact_shapes && Shape(input) != tflite::RuntimeShape({1, 4})) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context, "RoIToTransformMatrix version 2 takes a box of shape [1, 4].");
    return kTfLiteError;
  }
  TfLiteOpaqueTensor* output = TfLiteOpaqueNodeGetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, lines.eval_output, output != nullptr);
  if (exact_shapes && Shape(output) != tflite::RuntimeShape({1, 4, 4})) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context,
        "RoIToTransformMatrix version 2 writes a matrix of shape "
        "[1, 4, 4].");
    return kTfLiteError;
  }

  // Example: box (10, 20, 110, 70) with crop 192 x 256 gives sx = 100 / 256 = 0.390625 and sy = 50
  // / 192, so crop pixel (x, y) maps to (10 + 0.390625 x, 20 + 0.2604 y).
  const auto* box = static_cast<const float*>(TfLiteOpaqueTensorData(input));
  const float x_min = box[0], y_min = box[1], x_max = box[2], y_max = box[3];
  const float sx = (x_max - x_min) / static_cast<float>(w);
  const float sy = (y_max - y_min) / static_cast<float>(h);
  const float matrix[16] = {sx, 0,  0, x_min,  //
                            0,  sy, 0, y_min,  //
                            0,  0,  1, 0,      //
                            0,  0,  0, 1};
  auto* result = static_cast<float*>(TfLiteOpaqueTensorData(output));
  // Every earlier failure returns before this loop, leaving the output as it was.
  for (int i = 0; i < 16; ++i) result[i] = matrix[i];
  return kTfLiteOk;
}

TfLiteStatus PrepareV1(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  return Prepare(context, node, kV1Lines);
}

TfLiteStatus PrepareV2(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  return Prepare(context, node, kV2Lines);
}

TfLiteStatus EvalV1(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  return Eval(context, node, kV1Lines,
              tflite::gpu::ParseRoiToTransformMatrixV1Attributes,
              /*exact_shapes=*/false);
}

TfLiteStatus EvalV2(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node) {
  return Eval(context, node, kV2Lines,
              tflite::gpu::ParseRoiToTransformMatrixV2Attributes,
              /*exact_shapes=*/true);
}

}  // namespace roi_to_transform_matrix

// The static is built on the first call only; later calls and the registration share this pointer.
// Only the prepare and eval slots are filled.
TfLiteOperator* RegisterExternalRoIToTransformMatrixV1() {
  static TfLiteOperator* const op =
      MakeOpaqueOperator("RoIToTransformMatrix", 1,
                         {nullptr, nullptr, roi_to_transform_matrix::PrepareV1,
                          roi_to_transform_matrix::EvalV1});
  return op;
}

TfLiteOperator* RegisterExternalRoIToTransformMatrixV2() {
  static TfLiteOperator* const op =
      MakeOpaqueOperator("RoIToTransformMatrix", 2,
                         {nullptr, nullptr, roi_to_transform_matrix::PrepareV2,
                          roi_to_transform_matrix::EvalV2});
  return op;
}

// The registration is static, so the returned pointer stays valid for the program's lifetime.
TfLiteRegistration* RegisterRoIToTransformMatrixV1() {
  static TfLiteRegistration registration =
      OpaqueRegistration(RegisterExternalRoIToTransformMatrixV1());
  return &registration;
}

TfLiteRegistration* RegisterRoIToTransformMatrixV2() {
  static TfLiteRegistration registration =
      OpaqueRegistration(RegisterExternalRoIToTransformMatrixV2());
  return &registration;
}

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
