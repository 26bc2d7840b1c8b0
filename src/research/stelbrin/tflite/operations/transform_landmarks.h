// "TransformLandmarks": maps every landmark of a float tensor through the 2-D
// affine part of a 4 x 4 matrix (input 1, row-major, of which floats 0 to 7
// are read): x' = M0 x + M1 y + M3 s, y' = M4 x + M5 y + M7 s, z kept.
// Version 1 takes landmarks [1, H, W, C] holding C / d landmarks of d
// components per position, d and the translation factor s from its options
// ("dimensions", 2 or 3, default 3; "scale", default 1); version 2 takes
// [1, n, d], d (2 or 3) from the shape and s = 1. The output has the
// landmarks' shape.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_H_

#include "tflite/c/common.h"

namespace kavrinth {
namespace tflite_operations {

// Classic registrations, fixed before any call: name "TransformLandmarks",
// versions 1 and 2, without per-node state.
TfLiteRegistration* RegisterTransformLandmarksV1();
TfLiteRegistration* RegisterTransformLandmarksV2();

}  // namespace tflite_operations
}  // namespace kavrinth

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSFORM_LANDMARKS_H_
