// Steps that the GPU-delegate parsers and graph rewrites of the kit's custom
// operators share: the support check, the node a parser adds, and the
// neighbours a rewrite looks at.
#ifndef RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_CUSTOM_OPERATION_SUPPORT_H_
#define RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_CUSTOM_OPERATION_SUPPORT_H_

#include <string>

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace tflite {
namespace gpu {
namespace custom_operation_support {

// Ok when the operator's version is at most 2 and the node has
// `runtime_inputs` runtime inputs and one output; else the first failure.
util::Status CheckSupport(const TfLiteContext* context,
                          const TfLiteNode* tflite_node,
                          const TfLiteRegistration* registration,
                          int runtime_inputs);

// A new node of operation `type` in `graph` that consumes the first
// `runtime_inputs` runtime inputs of the parsed node and produces its
// outputs.
util::StatusOr<Node*> AddOperationNode(GraphFloat32* graph,
                                       ObjectReader* reader,
                                       int runtime_inputs, const char* type);

// The node's first output value. Fails (INVALID_ARGUMENT) for a node
// without outputs.
util::StatusOr<Value*> FirstOutput(const GraphFloat32& graph,
                                   const Node& node);

// Gives the node's first output value `shape`; fails as FirstOutput does.
util::Status SetOutputShape(const GraphFloat32& graph, const Node& node,
                            const BHWC& shape);

// The node that produces `value` when it is of operation `type`; null for
// a graph input or a producer of another type.
Node* ProducerOfType(const GraphFloat32& graph, const Value& value,
                     const std::string& type);

// Whether `reader` is the only node that reads `value`. A rewrite removes
// the node producing `value` only then: any other reader would be handed
// the removed node's input in its place.
bool IsReadOnlyBy(const GraphFloat32& graph, const Value& value,
                  const Node& reader);

// The invalid result of a failed node removal: `what` and the failure's
// message.
TransformResult RemovalFailed(const std::string& what,
                              const util::Status& failure);

}  // namespace custom_operation_support
}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_CUSTOM_OPERATION_SUPPORT_H_
