/*
 * Implements the C helpers of common.h: the name and byte size of each tensor type, int and float
 * arrays on the heap that keep their length in a leading size field, release of affine
 * quantization parameters, and an empty delegate. Arrays come from malloc and go back through free
 * in their Free functions, so each Create must be paired with the matching Free.
 */
#include "tflite/c/common.h"

#include <stdlib.h>
#include <string.h>

extern "C" {

// The switch has no default, so any value not listed falls through to "Unknown type".
const char* TfLiteTypeGetName(TfLiteType type) {
  switch (type) {
    case kTfLiteNoType: return "NOTYPE";
    case kTfLiteFloat32: return "FLOAT32";
    case kTfLiteInt32: return "INT32";
    case kTfLiteUInt8: return "UINT8";
    case kTfLiteInt64: return "INT64";
    case kTfLiteString: return "STRING";
    case kTfLiteBool: return "BOOL";
    case kTfLiteInt16: return "INT16";
    case kTfLiteComplex64: return "COMPLEX64";
    case kTfLiteInt8: return "INT8";
    case kTfLiteFloat16: return "FLOAT16";
    case kTfLiteFloat64: return "FLOAT64";
    case kTfLiteComplex128: return "COMPLEX128";
    case kTfLiteUInt64: return "UINT64";
    case kTfLiteResource: return "RESOURCE";
    case kTfLiteVariant: return "VARIANT";
    case kTfLiteUInt32: return "UINT32";
    case kTfLiteUInt16: return "UINT16";
    case kTfLiteInt4: return "INT4";
    case kTfLiteBFloat16: return "BFLOAT16";
  }
  return "Unknown type";
}

// Types with no fixed byte width per element return 0, including string, resource, variant and
// int4, so callers must treat 0 as "no size". Complex64 is 8 because it holds two float32 values.
size_t TfLiteTypeGetSize(TfLiteType type) {
  switch (type) {
    case kTfLiteBool:
    case kTfLiteUInt8:
    case kTfLiteInt8:
      return 1;
    case kTfLiteInt16:
    case kTfLiteUInt16:
    case kTfLiteFloat16:
    case kTfLiteBFloat16:
      return 2;
    case kTfLiteFloat32:
    case kTfLiteInt32:
    case kTfLiteUInt32:
      return 4;
    case kTfLiteInt64:
    case kTfLiteUInt64:
    case kTfLiteFloat64:
    case kTfLiteComplex64:
      return 8;
    case kTfLiteComplex128:
      return 16;
    default:
      return 0;
  }
}

// For size 3 with a 4-byte int, this is sizeof(TfLiteIntArray) + 12. A negative size would wrap
// when cast, which is why the Create functions reject it first.
size_t TfLiteIntArrayGetSizeInBytes(int size) {
  return sizeof(TfLiteIntArray) + sizeof(int) * static_cast<size_t>(size);
}

TfLiteIntArray* TfLiteIntArrayCreate(int size) {
  if (size < 0) return nullptr;
  auto* array =
      static_cast<TfLiteIntArray*>(malloc(TfLiteIntArrayGetSizeInBytes(size)));
  // The elements are left uninitialised; the result is null when malloc fails.
  if (array != nullptr) array->size = size;
  return array;
}

int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size,
                              const int b_data[]) {
  // A null array counts as empty, so it equals any b whose b_size is 0.
  if (a == nullptr) return b_size == 0;
  if (a->size != b_size) return 0;
  for (int i = 0; i < b_size; ++i) {
    if (a->data[i] != b_data[i]) return 0;
  }
  return 1;
}

int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b) {
  // The same pointer, including two nulls, is equal. A single null is never equal, even when the
  // other array is empty, unlike TfLiteIntArrayEqualsArray.
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  return TfLiteIntArrayEqualsArray(a, b->size, b->data);
}

TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src) {
  if (src == nullptr) return nullptr;
  TfLiteIntArray* copy = TfLiteIntArrayCreate(src->size);
  // A size of 0 skips memcpy but still returns an allocated empty array.
  if (copy != nullptr && src->size > 0) {
    memcpy(copy->data, src->data, sizeof(int) * static_cast<size_t>(src->size));
  }
  return copy;
}

void TfLiteIntArrayFree(TfLiteIntArray* a) { free(a); }

TfLiteFloatArray* TfLiteFloatArrayCreate(int size) {
  if (size < 0) return nullptr;
  auto* array = static_cast<TfLiteFloatArray*>(
      malloc(sizeof(TfLiteFloatArray) + sizeof(float) * static_cast<size_t>(size)));
  if (array != nullptr) array->size = size;
  return array;
}

void TfLiteFloatArrayFree(TfLiteFloatArray* a) { free(a); }

void TfLiteQuantizationFree(TfLiteQuantization* quantization) {
  // Only affine parameters are freed here; for any other type, params is cleared without being
  // freed. The reset also makes a second call do nothing.
  if (quantization->type == kTfLiteAffineQuantization &&
      quantization->params != nullptr) {
    auto* affine = static_cast<TfLiteAffineQuantization*>(quantization->params);
    TfLiteFloatArrayFree(affine->scale);
    TfLiteIntArrayFree(affine->zero_point);
    free(affine);
  }
  quantization->type = kTfLiteNoQuantization;
  quantization->params = nullptr;
}

TfLiteDelegate TfLiteDelegateCreate(void) {
  // Every pointer is null and no flags are set.
  return TfLiteDelegate{nullptr, nullptr, kTfLiteDelegateFlagsNone, nullptr};
}

}  // extern "C"
