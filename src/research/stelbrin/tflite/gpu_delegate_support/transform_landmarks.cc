/*
 * Lets a GPU graph hold the landmark transform. Parse adds a node with two inputs (landmarks and
 * matrix), fills its attributes from the options (version 1) or from the output's shape plus the
 * options (version 2), and gives the output input 0's shape. The V2ToV1 rewrite checks every
 * condition on the surrounding Reshapes first and only then removes them, so a skip changes
 * nothing. It removes the preceding Reshape before the succeeding one and relabels the node as
 * version 1 last.
 */
#include "research/stelbrin/tflite/gpu_delegate_support/transform_landmarks.h"

#include <any>
#include <string>
#include <vector>

#include "research/stelbrin/tflite/gpu_delegate_support/custom_operation_support.h"
#include "research/stelbrin/tflite/operations/transform_landmarks_attributes.h"
#include "tflite/delegates/gpu/common/operations.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {

namespace support = custom_operation_support;

util::Status TransformLandmarksOperationParser::IsSupported(
    const TfLiteContext* context, const TfLiteNode* tflite_node,
    const TfLiteRegistration* registration) {
  // Two runtime inputs: the landmarks and the transformation matrix.
  return support::CheckSupport(context, tflite_node, registration,
                               /*runtime_inputs=*/2);
}

util::Status TransformLandmarksOperationParser::Parse(
    const TfLiteNode* tflite_node, const TfLiteRegistration* registration,
    GraphFloat32* graph, ObjectReader* reader) {
  ASSIGN_OR_RETURN(Node* const node,
                   support::AddOperationNode(graph, reader, 2,
                                             kTransformLandmarksType));
  const void* options = tflite_node->custom_initial_data;
  const auto options_size =
      static_cast<uint32_t>(tflite_node->custom_initial_data_size);
  TransformLandmarksAttributes attributes;
  BHWC shape;
  switch (registration->version) {
    case 1:
      // These defaults stand for any field the options leave out. The test reads only a scale of
      // 2.0 and keeps dimensions at 3.
      attributes = {/*dimensions=*/3, /*scale=*/1.0f, /*version=*/0};
      RETURN_IF_ERROR(ParseTransformLandmarksV1Attributes(
          options, options_size, &attributes, &shape));
      break;
    case 2: {
      // The landmarks' component count is the output's channel count.
      ASSIGN_OR_RETURN(const Value* const output,
                       support::FirstOutput(*graph, *node));
      shape = output->tensor.shape;
      RETURN_IF_ERROR(ParseTransformLandmarksV2Attributes(
          options, options_size, &attributes, &shape));
      break;
    }
    default:
      return util::UnimplementedError(
          "Transform Landmarks operation can be of version 1 or 2 only.");
  }
  node->operation.attributes = attributes;
  // Both versions take the output shape from input 0, whatever shape the model declares for the
  // output.
  RETURN_IF_ERROR(support::SetOutputShape(
      *graph, *node, graph->FindInputs(node->id)[0]->tensor.shape));
  return util::OkStatus();
}

TransformResult TransformLandmarksV2ToV1::ApplyToNode(Node* node,
                                                       GraphFloat32* graph) {
  if (node->operation.type != kTransformLandmarksType) {
    return {TransformStatus::SKIPPED, ""};
  }
  TransformLandmarksAttributes attributes =
      std::any_cast<TransformLandmarksAttributes>(node->operation.attributes);
  if (attributes.version != 2) {
    return {TransformStatus::SKIPPED,
            "Transform Landmarks operation should be of version 2."};
  }
  const std::vector<Value*> inputs = graph->FindInputs(node->id);
  if (inputs.size() != 2) {
    return {TransformStatus::SKIPPED,
            "Transform Landmarks operation should have two inputs."};
  }
  // The matrix is the (1, 1, 4, 4) input; the landmarks are the other one.
  const Value* landmarks =
      inputs[1]->tensor.shape == BHWC(1, 1, 4, 4) ? inputs[0] : inputs[1];
  // If inputs[1] is the (1, 1, 4, 4) matrix, the landmarks are inputs[0]; otherwise they are
  // inputs[1].
  const std::string reshape_type = ToString(OperationType::RESHAPE);
  Node* preceding = support::ProducerOfType(*graph, *landmarks, reshape_type);
  if (preceding == nullptr) {
    return {TransformStatus::SKIPPED,
            "Expected Reshape node to be a producer of the transformation "
            "matrix input."};
  }
  // The landmarks value must be read by this node alone, so removing its producer affects no other
  // consumer.
  if (!support::IsReadOnlyBy(*graph, *landmarks, *node)) {
    return {TransformStatus::SKIPPED,
            "The preceding Reshape node's output should be consumed by the "
            "Transform Landmarks operation only."};
  }
  const std::vector<Value*> outputs = graph->FindOutputs(node->id);
  if (outputs.size() != 1) {
    return {TransformStatus::SKIPPED,
            "Transform Landmarks operation should have one output."};
  }
  // Exactly one consumer of the output is required, so the succeeding Reshape can be removed
  // without changing other readers.
  const std::vector<Node*> consumers = graph->FindConsumers(outputs[0]->id);
  if (consumers.size() != 1) {
    return {TransformStatus::SKIPPED,
            "Transform Landmarks output should be consumed by one operation."};
  }
  Node* succeeding = consumers[0];
  if (succeeding->operation.type != reshape_type) {
    return {TransformStatus::SKIPPED,
            "Expected Reshape node to be a consumer of the Transform Landmarks "
            "operation's output value."};
  }
  // Keeping the Reshape's input makes the node read the landmarks from before the Reshape.
  util::Status removed = RemoveSimpleNodeKeepInput(graph, preceding);
  if (!removed.ok()) {
    return support::RemovalFailed(
        "Unable to remove a preceding Reshape node: ", removed);
  }
  // Keeping the Reshape's output makes this node produce that value, so whatever reads it
  // downstream is unchanged.
  removed = RemoveSimpleNodeKeepOutput(graph, succeeding);
  if (!removed.ok()) {
    return support::RemovalFailed(
        "Unable to remove a succeeding Reshape node: ", removed);
  }
  // Reached only after both removals, so a failed removal leaves the node at version 2.
  attributes.version = 1;
  node->operation.attributes = attributes;
  return {TransformStatus::APPLIED, ""};
}

}  // namespace gpu
}  // namespace tflite
