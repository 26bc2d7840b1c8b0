#ifndef TFLITE_UTIL_H_
#define TFLITE_UTIL_H_

#include <cstddef>

#include "tflite/c/common.h"

namespace tflite {

// Sets *bytes to the size of a tensor of `type` with the `rank` dimensions
// `dims`. False for a negative dimension, a type without a fixed element
// size, or a size that does not fit in memory.
bool BytesRequired(TfLiteType type, const int* dims, int rank, size_t* bytes);

}  // namespace tflite

#endif  // TFLITE_UTIL_H_
