// "RoIToTransformMatrix": turns a region of interest, one box (x_min, y_min,
// x_max, y_max) in a float tensor [1, 4] or [1, 1, 1, 4], into the 4 x 4
// matrix [1, 4, 4] (row-major, applied to column vectors) that maps the pixel
// grid of a crop of the size the options name onto that box:
//   row 0: (x_max - x_min) / w, 0, 0, x_min
//   row 1: 0, (y_max - y_min) / h, 0, y_min
//   rows 2, 3: those of the identity.
// Version 1 names the crop size in "output_size", version 2 in
// "output_height" and "output_width" (roi_to_transform_matrix_attributes.h);
// version 2 computes only for a box of shape [1, 4].
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_H_

#include "tflite/c/common.h"
#include "tflite/c/operator.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {

// The operators of the opaque interface, made once: name
// "RoIToTransformMatrix", versions 1 and 2.
TfLiteOperator* RegisterExternalRoIToTransformMatrixV1();
TfLiteOperator* RegisterExternalRoIToTransformMatrixV2();

// Registrations, made once, that run those operators.
TfLiteRegistration* RegisterRoIToTransformMatrixV1();
TfLiteRegistration* RegisterRoIToTransformMatrixV2();

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_ROI_TO_TRANSFORM_MATRIX_H_
