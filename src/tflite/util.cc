/*
 * Computes a tensor's byte size as the element size multiplied by every dimension, refusing any
 * step that overflows.
 */
#include "tflite/util.h"

#include <cstdint>

namespace tflite {

bool BytesRequired(TfLiteType type, const int* dims, int rank, size_t* bytes) {
  size_t total = TfLiteTypeGetSize(type);
  // A zero element size marks a type without a fixed element size.
  if (total == 0) return false;
  // Rank 0 leaves the element size, for example 4 for a float32 scalar; any zero dimension gives 0
  // bytes.
  for (int i = 0; i < rank; ++i) {
    if (dims[i] < 0) return false;
    if (__builtin_mul_overflow(total, static_cast<size_t>(dims[i]), &total)) {
      return false;
    }
  }
  // Sizes above PTRDIFF_MAX are refused as well; *bytes is written only on success.
  if (total > static_cast<size_t>(PTRDIFF_MAX)) return false;
  *bytes = total;
  return true;
}

}  // namespace tflite
