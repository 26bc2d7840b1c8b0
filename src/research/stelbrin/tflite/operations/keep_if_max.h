// "KeepIfMax2D": heat-map peak picking. Every element of a float
// [N, H, W, C] tensor that is (almost exactly) the maximum of its channel
// within a window around it is kept, every other element replaced by a fixed
// value. Options (a FlexBuffers map, required): "kernel_width" and
// "kernel_height" (integers, default 3) size the window, which spans
// -(k / 2) to (k + 1) / 2 - 1 around the element and is clipped to the
// tensor; "replace_value" (a number, default 0) is the replacement. Any other
// key is refused.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_KEEP_IF_MAX_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_KEEP_IF_MAX_H_

#include "tflite/c/common.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {

// The classic registration, fixed before any call: name "KeepIfMax2D",
// version 1.
TfLiteRegistration* RegisterKeepIfMax2D();

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_KEEP_IF_MAX_H_
