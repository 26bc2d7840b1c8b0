// Verification of model bytes as a TensorFlow Lite model, and two small
// tensor helpers.
#ifndef RESEARCH_STELBRIN_API_TFLITE_FLATBUFFER_UTILS_H_
#define RESEARCH_STELBRIN_API_TFLITE_FLATBUFFER_UTILS_H_

#include "absl/types/span.h"
#include "tflite/c/common.h"
#include "tflite/schema/schema_generated.h"
#include "util/task/statusor.h"

namespace research {
namespace stelbrin {
namespace api {

// The model in `model_data` (a pointer into it), after the bytes passed the
// flatbuffer verification of a "TFL3" model (depth 64, at most a million
// tables, aligned, at most 2^31 - 1 bytes). INTERNAL errors: "Model data is
// empty.", "Model verification failed.".
util::StatusOr<const tflite::Model*> VerifyAndGetModel(
    absl::Span<const char> model_data);

// Whether the tensor has as many dimensions as `dims` and each equals the
// entry of `dims` there, -1 matching any size.
bool CheckTensorSize(const TfLiteTensor& tensor, absl::Span<const int> dims);

// The product of the tensor's dimensions (1 for rank 0).
int GetNumberOfElements(const TfLiteTensor& tensor);

}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_TFLITE_FLATBUFFER_UTILS_H_
