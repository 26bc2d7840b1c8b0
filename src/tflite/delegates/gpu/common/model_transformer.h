#ifndef TFLITE_DELEGATES_GPU_COMMON_MODEL_TRANSFORMER_H_
#define TFLITE_DELEGATES_GPU_COMMON_MODEL_TRANSFORMER_H_

// Graph rewrites of the GPU delegate's float graph, applied node by node.

#include <ostream>
#include <string>

#include "tflite/delegates/gpu/common/model.h"

namespace tflite {
namespace gpu {

enum class TransformStatus {
  // The node is not one the rewrite applies to; the graph is untouched.
  SKIPPED = 0,
  // The node would fit, but the rewrite chose not to change it; untouched.
  DECLINED = 1,
  APPLIED = 2,
  // The rewrite failed part-way; the graph holds the changes made so far.
  INVALID = 3,
};

struct TransformResult {
  TransformStatus status = TransformStatus::SKIPPED;
  std::string message;
};

inline bool operator==(const TransformResult& a, const TransformResult& b) {
  return a.status == b.status && a.message == b.message;
}

std::ostream& operator<<(std::ostream& os, const TransformResult& result);

class NodeTransformation {
 public:
  virtual ~NodeTransformation() = default;
  // Looks at `node` and, when it applies, rewrites the graph around it.
  virtual TransformResult ApplyToNode(Node* node, GraphFloat32* graph) = 0;
};

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_MODEL_TRANSFORMER_H_
