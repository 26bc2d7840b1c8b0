// "Convolution2DTransposeBias": a 2-D transposed convolution of a float
// [N, H, W, C_in] tensor with weights [C_out, K_h, K_w, C_in] and a bias per
// output channel (input 2, [C_out]). Its options are a transposed-convolution
// parameter record (see builtin_record_options.h): SAME padding cuts the
// part of the full result that a strided convolution would not have covered,
// half of it (rounded down) before the data; any other padding keeps the
// whole result. Output positions that no input reaches hold the bias.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSPOSE_CONV_BIAS_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSPOSE_CONV_BIAS_H_

#include "tflite/c/common.h"
#include "tflite/c/operator.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace regular_tflite {

// The operator of the opaque interface, made once: name
// "Convolution2DTransposeBias", version 1.
TfLiteOperator* RegisterExternalConvolution2DTransposeBias();

// A registration, made once, that runs that operator.
TfLiteRegistration* RegisterConvolution2DTransposeBias();

}  // namespace regular_tflite
}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_TRANSPOSE_CONV_BIAS_H_
