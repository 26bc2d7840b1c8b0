// "MaxPoolingWithArgmax2D": max pooling of a float [N, H, W, C] tensor that
// also records where in each window the maximum was, for "MaxUnpooling2D"
// to put the values back. Its options are a pooling parameter record (see
// builtin_record_options.h); output 0 holds the maxima, output 1 their
// positions in the window, fy * filter_width + fx (counted from the window's
// top-left corner, also where it hangs over the input), stored as floats
// with 0.1 added so that truncation gives them back.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_POOL_ARGMAX_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_POOL_ARGMAX_H_

#include "tflite/c/common.h"
#include "tflite/c/operator.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {

// The operator of the opaque interface, made once: name
// "MaxPoolingWithArgmax2D", version 1.
TfLiteOperator* RegisterExternalMaxPoolingWithArgmax2D();

// A registration, made once, that runs that operator.
TfLiteRegistration* RegisterMaxPoolingWithArgmax2D();

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_POOL_ARGMAX_H_
