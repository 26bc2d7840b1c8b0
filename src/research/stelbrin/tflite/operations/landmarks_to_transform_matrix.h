// "Landmarks2TransformMatrix": turns landmarks of one model stage (three
// floats x, y, z each; only x and y are read) into the 4 x 4 matrix
// [1, 4, 4] (row-major, applied to column vectors) of a rotated, scaled crop
// around a subset of them: the crop is turned so that the vector from one
// chosen landmark to another takes a fixed angle, and sized by the subset's
// box. Version 1 (landmarks [1, 1, 1, 3n]) maps crop pixels to input-image
// pixels through a landmark space of a given range; version 2 (landmarks
// [1, n, 3]) maps crop pixels to landmark coordinates. The options are those
// of landmarks_to_transform_matrix_attributes.h; an index past the
// landmarks fails preparation.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_H_

#include "tflite/c/common.h"

namespace kavrinth {
namespace tflite_operations {

// Classic registrations, fixed before any call: name
// "Landmarks2TransformMatrix", versions 1 and 2, without per-node state.
TfLiteRegistration* RegisterLandmarksToTransformMatrixV1();
TfLiteRegistration* RegisterLandmarksToTransformMatrixV2();

}  // namespace tflite_operations
}  // namespace kavrinth

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_LANDMARKS_TO_TRANSFORM_MATRIX_H_
