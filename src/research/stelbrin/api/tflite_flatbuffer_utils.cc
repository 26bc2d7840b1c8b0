/*
 * Checks raw bytes as a TensorFlow Lite model before anything reads them, and answers two shape
 * questions about a runtime tensor. VerifyAndGetModel returns a pointer into the caller's bytes
 * rather than a separate object, so the bytes must stay alive as long as that pointer is used.
 */
#include "research/stelbrin/api/tflite_flatbuffer_utils.h"

#include <cstdint>

#include "flatbuffers/flatbuffers.h"
#include "util/task/contrib/status_macros/ret_check.h"

namespace research {
namespace stelbrin {
namespace api {

util::StatusOr<const tflite::Model*> VerifyAndGetModel(
    absl::Span<const char> model_data) {
  // An empty span is refused before the verifier sees it, with a message of its own.
  RET_CHECK(!model_data.empty()) << "Model data is empty.";
  const auto* bytes = reinterpret_cast<const uint8_t*>(model_data.data());
  // The verifier refuses larger buffers only by an assertion; it is given
  // none of their bytes instead, and fails.
  const bool small_enough = model_data.size() < FLATBUFFERS_MAX_BUFFER_SIZE;
  flatbuffers::Verifier::Options options;
  // Limits on nesting depth and table count bound the verifier's work on a malformed buffer.
  options.max_depth = 64;
  options.max_tables = 1000000;
  options.check_alignment = true;
  options.check_nested_flatbuffers = true;
  flatbuffers::Verifier verifier(bytes, small_enough ? model_data.size() : 0,
                                 options);
  RET_CHECK(tflite::VerifyModelBuffer(verifier))
      << "Model verification failed.";
  const tflite::Model* model = tflite::GetModel(bytes);
  RET_CHECK_NE(model, nullptr) << "Can't parse the model file as a TFLite model.";
  return model;
}

// A null dims array fails every check, even against an empty `dims`; a rank mismatch fails before
// any entry is compared.
bool CheckTensorSize(const TfLiteTensor& tensor, absl::Span<const int> dims) {
  if (tensor.dims == nullptr ||
      static_cast<size_t>(tensor.dims->size) != dims.size()) {
    return false;
  }
  for (size_t i = 0; i < dims.size(); ++i) {
    if (dims[i] != -1 && dims[i] != tensor.dims->data[i]) return false;
  }
  return true;
}

// A null dims array counts as one element, like rank 0, and a zero dimension gives 0. Example: [1,
// 192, 192, 3] gives 110592.
int GetNumberOfElements(const TfLiteTensor& tensor) {
  int count = 1;
  if (tensor.dims == nullptr) return count;
  for (int i = 0; i < tensor.dims->size; ++i) count *= tensor.dims->data[i];
  return count;
}

}  // namespace api
}  // namespace stelbrin
}  // namespace research
