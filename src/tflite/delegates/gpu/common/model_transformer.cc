/*
 * Prints a TransformResult as its numeric status and quoted message, for example {status 2, ""}.
 */
#include "tflite/delegates/gpu/common/model_transformer.h"

namespace tflite {
namespace gpu {

std::ostream& operator<<(std::ostream& os, const TransformResult& result) {
  return os << "{status " << static_cast<int>(result.status) << ", \""
            << result.message << "\"}";
}

}  // namespace gpu
}  // namespace tflite
