// "MaxUnpooling2D": the counterpart of "MaxPoolingWithArgmax2D". Input 0
// holds values [N, H, W, C], input 1 (of the same shape) the positions in the
// pooling window that "MaxPoolingWithArgmax2D" recorded; each value is put
// back at its position in an output of [N, H * filter_height,
// W * filter_width, C] that is zero elsewhere. Its options are the pooling
// parameter record (see builtin_record_options.h). A position that falls
// outside the output is skipped.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_UNPOOLING_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_UNPOOLING_H_

#include "tflite/c/common.h"
#include "tflite/c/operator.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {

// The operator of the opaque interface, made once: name "MaxUnpooling2D",
// version 1.
TfLiteOperator* RegisterExternalMaxUnpooling2D();

// A registration, made once, that runs that operator.
TfLiteRegistration* RegisterMaxUnpooling2D();

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_MAX_UNPOOLING_H_
