// The options of the kit's operators that mirror a builtin operator: the
// builtin's parameter record stored as raw little-endian bytes in the node's
// custom options (pooling for "MaxPoolingWithArgmax2D" and "MaxUnpooling2D",
// transposed convolution for "Convolution2DTransposeBias"). The bytes come
// from the model file: a record that is too short or whose steps would
// divide by zero is refused.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_BUILTIN_RECORD_OPTIONS_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_BUILTIN_RECORD_OPTIONS_H_

#include <cstddef>
#include <cstdint>

#include "tflite/c/c_api_opaque.h"
#include "tflite/c/common.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {

// The pooling record: 24 bytes.
struct PoolingOptions {
  // 1 SAME, 2 VALID, anything else unknown.
  int32_t padding = 0;
  int32_t stride_width = 0;
  int32_t stride_height = 0;
  int32_t filter_width = 0;
  int32_t filter_height = 0;
  // 1 ReLU, 2 ReLU clipped to [-1, 1], 3 ReLU6, anything else none.
  int32_t activation = 0;
};

// The transposed-convolution record; its first 12 bytes are read.
struct TransposeConvOptions {
  // 1 SAME, anything else no padding.
  int32_t padding = 0;
  int32_t stride_width = 0;
  int32_t stride_height = 0;
};

// Reads the node's options into `options`. Reports through `context` and
// fails when the options query fails (naming `file` and `line`), when the
// record is shorter than it must be, or when a stride (or a filter size) is
// below 1; `op` names the operator in those messages.
TfLiteStatus ReadPoolingOptions(TfLiteOpaqueContext* context,
                                const TfLiteOpaqueNode* node, const char* file,
                                int line, const char* op,
                                PoolingOptions* options);
TfLiteStatus ReadTransposeConvOptions(TfLiteOpaqueContext* context,
                                      const TfLiteOpaqueNode* node,
                                      const char* file, int line,
                                      const char* op,
                                      TransposeConvOptions* options);

// Init and free of the pooling kernels' per-node state: a zeroed
// TfLitePaddingValues (null when memory runs out).
void* InitPaddingValues(TfLiteOpaqueContext* context, const char* buffer,
                        size_t length);
void FreePaddingValues(TfLiteOpaqueContext* context, void* data);

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_BUILTIN_RECORD_OPTIONS_H_
