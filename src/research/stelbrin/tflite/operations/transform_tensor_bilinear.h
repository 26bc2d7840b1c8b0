// The bilinear tensor transform: resamples a float tensor [1, H_in, W_in,
// C_in] (input 0) through an affine matrix (input 1: 4 x 4 floats,
// row-major, of which floats 0 to 7 are read) into an output [1, H_out,
// W_out, C_out] whose shape the model fixes (C_out at most C_in). Output
// pixel (x, y) takes the bilinear interpolation of the input at
// (M0 x + M1 y + M3, M4 x + M5 y + M7), corners outside the input counting
// as 0, or 0 in every channel when that position lies outside the input.
// "TransformTensor" (version 1) maps integer pixel positions and accepts
// only "mode" "bilinear" in its options; "TransformTensorBilinear"
// (version 2) maps pixel centres: the matrix is applied to
// (x + 0.5, y + 0.5) and 0.5 taken off.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_H_

#include "tflite/c/common.h"

namespace kavrinth {
namespace tflite_operations {

// Classic registrations, fixed before any call, without per-node state:
// "TransformTensor" version 1 and "TransformTensorBilinear" version 2.
TfLiteRegistration* RegisterTransformTensorBilinearV1();
TfLiteRegistration* RegisterTransformTensorBilinearV2();

}  // namespace tflite_operations
}  // namespace kavrinth

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_TENSOR_BILINEAR_H_
