/*
 * Lets a GPU graph hold the region-to-matrix operator. IsSupported hands the version and input
 * checks to the shared support code. Parse adds the node with one input, picks the options parser
 * by the registration's version, stores the resulting attributes and then sets the output shape.
 * The V2ToV1 rewrite reads the attributes Parse stored, so it can only follow parsing. It drops a
 * Reshape in front of the node when that Reshape keeps its shape, and it relabels the node as
 * version 1.
 */
#include "research/stelbrin/tflite/gpu_delegate_support/roi_to_transform_matrix.h"

#include <any>
#include <vector>

#include "research/stelbrin/tflite/gpu_delegate_support/custom_operation_support.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix_attributes.h"
#include "tflite/delegates/gpu/common/operations.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {

namespace support = custom_operation_support;

util::Status RoIToTransformMatrixOperationParser::IsSupported(
    const TfLiteContext* context, const TfLiteNode* tflite_node,
    const TfLiteRegistration* registration) {
  // One runtime input: the box.
  return support::CheckSupport(context, tflite_node, registration,
                               /*runtime_inputs=*/1);
}

util::Status RoIToTransformMatrixOperationParser::Parse(
    const TfLiteNode* tflite_node, const TfLiteRegistration* registration,
    GraphFloat32* graph, ObjectReader* reader) {
  // The reader is used before the version is looked at, so its errors are reported ahead of any
  // version or options error.
  ASSIGN_OR_RETURN(Node* const node,
                   support::AddOperationNode(graph, reader, 1,
                                             kRoIToTransformMatrixType));
  RoIToTransformMatrixAttributes attributes;
  BHWC output_shape;
  const void* options = tflite_node->custom_initial_data;
  // Narrowed to the uint32_t size the options parsers take.
  const auto options_size =
      static_cast<uint32_t>(tflite_node->custom_initial_data_size);
  // The version comes from the registration passed in, not from the node, so a caller's
  // registration decides it.
  switch (registration->version) {
    case 1:
      RETURN_IF_ERROR(ParseRoiToTransformMatrixV1Attributes(
          options, options_size, &attributes, &output_shape));
      break;
    case 2:
      RETURN_IF_ERROR(ParseRoiToTransformMatrixV2Attributes(
          options, options_size, &attributes, &output_shape));
      break;
    default:
      return util::UnimplementedError(
          "ROI operation can be of version 1 or 2 only.");
  }
  // The options parser fills both the attributes and the shape. For example, version-1 output_size
  // {192, 256} gives h 192 and w 256, with output (1, 1, 4, 4).
  node->operation.attributes = attributes;
  RETURN_IF_ERROR(support::SetOutputShape(*graph, *node, output_shape));
  return util::OkStatus();
}

TransformResult RoIToTransformMatrixV2ToV1::ApplyToNode(Node* node,
                                                         GraphFloat32* graph) {
  if (node->operation.type != kRoIToTransformMatrixType) {
    return {TransformStatus::SKIPPED, ""};
  }
  // Throws std::bad_any_cast if a node of this type carries other attributes; Parse stores this
  // type.
  RoIToTransformMatrixAttributes attributes =
      std::any_cast<RoIToTransformMatrixAttributes>(node->operation.attributes);
  // Version-1 nodes are already in the target form and are left alone.
  if (attributes.version != 2) {
    return {TransformStatus::SKIPPED, "RoI op should be of version 2."};
  }
  const std::vector<Value*> inputs = graph->FindInputs(node->id);
  if (inputs.size() != 1) {
    return {TransformStatus::SKIPPED,
            "RoI operation should have only one input."};
  }
  // A graph input has no producer; the node is skipped with nothing changed.
  if (graph->FindProducer(inputs[0]->id) == nullptr) {
    return {TransformStatus::SKIPPED,
            "RoI operation input should be produced by another operation."};
  }
  // The Reshape is removed only if its first input and first output have equal BHWC shapes, for
  // example (1, 1, 1, 4) to (1, 1, 1, 4). A shape-changing Reshape stays, and the node still
  // becomes version 1.
  Node* reshape = support::ProducerOfType(*graph, *inputs[0],
                                          ToString(OperationType::RESHAPE));
  if (reshape != nullptr) {
    const std::vector<Value*> reshape_inputs = graph->FindInputs(reshape->id);
    const std::vector<Value*> reshape_outputs = graph->FindOutputs(reshape->id);
    if (!reshape_inputs.empty() && !reshape_outputs.empty() &&
        reshape_inputs[0]->tensor.shape == reshape_outputs[0]->tensor.shape) {
      // Keeping the Reshape's input means the node then reads that value directly.
      const util::Status removed = RemoveSimpleNodeKeepInput(graph, reshape);
      if (!removed.ok()) {
        return support::RemovalFailed("Unable to remove a node: ", removed);
      }
    }
  }
  // Set only after any removal has succeeded, so a failed removal leaves the node at version 2.
  attributes.version = 1;
  node->operation.attributes = attributes;
  return {TransformStatus::APPLIED, ""};
}

}  // namespace gpu
}  // namespace tflite
