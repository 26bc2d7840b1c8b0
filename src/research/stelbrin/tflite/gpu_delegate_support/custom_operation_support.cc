/*
 * Helpers that the custom-operator parsers and graph rewrites call; they keep no state and work
 * only on the graph or node passed in. A parser calls CheckSupport to accept or reject a TFLite
 * node, then AddOperationNode to create the graph node wired to the reader's inputs and outputs,
 * then SetOutputShape, which goes through FirstOutput, to put the parsed shape on that node's
 * output. A rewrite uses ProducerOfType and IsReadOnlyBy to check the node upstream of the one it
 * is given before removing it, and RemovalFailed to turn a failed removal into an INVALID result.
 */
#include "research/stelbrin/tflite/gpu_delegate_support/custom_operation_support.h"

#include <vector>

#include "tflite/delegates/gpu/common/operation_parser.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {
namespace custom_operation_support {

util::Status CheckSupport(const TfLiteContext* context,
                          const TfLiteNode* tflite_node,
                          const TfLiteRegistration* registration,
                          int runtime_inputs) {
  // The version check comes first, so an operator of version 3 is rejected for its version even
  // when its inputs and outputs are also wrong.
  RETURN_IF_ERROR(CheckMaxSupportedOpVersion(registration, 2));
  RETURN_IF_ERROR(
      CheckInputsOutputs(context, tflite_node, runtime_inputs, /*outputs=*/1));
  return util::OkStatus();
}

util::StatusOr<Node*> AddOperationNode(GraphFloat32* graph,
                                       ObjectReader* reader,
                                       int runtime_inputs, const char* type) {
  Node* node = graph->NewNode();
  // Inputs are added by index from 0 up to runtime_inputs - 1, so the new node reads them in the
  // same order as the TFLite node.
  for (int i = 0; i < runtime_inputs; ++i) {
    RETURN_IF_ERROR(reader->AddInput(node, static_cast<uint32_t>(i)));
  }
  RETURN_IF_ERROR(reader->AddOutputs(node));
  node->operation.type = type;
  return node;
}

util::StatusOr<Value*> FirstOutput(const GraphFloat32& graph,
                                   const Node& node) {
  const std::vector<Value*> outputs = graph.FindOutputs(node.id);
  if (outputs.empty()) {
    return util::InvalidArgumentError("The operation has no output.");
  }
  // Only the first output is returned; CheckSupport admits nodes with exactly one output.
  return outputs[0];
}

util::Status SetOutputShape(const GraphFloat32& graph, const Node& node,
                            const BHWC& shape) {
  ASSIGN_OR_RETURN(Value* const output, FirstOutput(graph, node));
  // The graph is taken by const reference, but the Value pointer it returns is not const, so the
  // shape is written into the graph's own value.
  output->tensor.shape = shape;
  return util::OkStatus();
}

Node* ProducerOfType(const GraphFloat32& graph, const Value& value,
                     const std::string& type) {
  Node* producer = graph.FindProducer(value.id);
  // A graph input (no producer) and a producer of another type both give null, so a caller needs
  // only one null check.
  return producer != nullptr && producer->operation.type == type ? producer
                                                                  : nullptr;
}

bool IsReadOnlyBy(const GraphFloat32& graph, const Value& value,
                  const Node& reader) {
  const std::vector<Node*> consumers = graph.FindConsumers(value.id);
  // No reader gives false, and so does any second reader.
  return consumers.size() == 1 && consumers[0]->id == reader.id;
}

TransformResult RemovalFailed(const std::string& what,
                              const util::Status& failure) {
  // The two strings are simply joined, so `what` must end with its own separator, as in "Unable to
  // remove a node: " followed by the status text.
  return {TransformStatus::INVALID,
          what + std::string(failure.message())};
}

}  // namespace custom_operation_support
}  // namespace gpu
}  // namespace tflite
