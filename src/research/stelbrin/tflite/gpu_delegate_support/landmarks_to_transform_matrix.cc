/*
 * Support for the landmarks-to-matrix custom operator in the GPU delegate's float graph.
 * IsSupported runs the shared check with one runtime input. Parse then adds the node, decodes the
 * custom option bytes into the V1 or V2 attribute record chosen by the operator version, and puts
 * the shape returned by the options parser on the output. The rewrite walks up from a V2 node
 * through a Mul by a float scalar to a Reshape, requires each of their outputs to have a single
 * reader, removes both, and moves the scalar into the node's multiplier.
 */
#include "research/stelbrin/tflite/gpu_delegate_support/landmarks_to_transform_matrix.h"

#include <any>
#include <variant>
#include <vector>

#include "research/stelbrin/tflite/gpu_delegate_support/custom_operation_support.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix_attributes.h"
#include "tflite/delegates/gpu/common/operations.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {

namespace support = custom_operation_support;

util::Status LandmarksToTransformMatrixOperationParser::IsSupported(
    const TfLiteContext* context, const TfLiteNode* tflite_node,
    const TfLiteRegistration* registration) {
  return support::CheckSupport(context, tflite_node, registration,
                               /*runtime_inputs=*/1);
}

util::Status LandmarksToTransformMatrixOperationParser::Parse(
    const TfLiteNode* tflite_node, const TfLiteRegistration* registration,
    GraphFloat32* graph, ObjectReader* reader) {
  ASSIGN_OR_RETURN(Node* const node,
                   support::AddOperationNode(graph, reader, 1,
                                             kLandmarksToTransformMatrixType));
  BHWC output_shape;
  const void* options = tflite_node->custom_initial_data;
  // The options parsers take the size as uint32_t, so the TFLite size is narrowed once here.
  const auto options_size =
      static_cast<uint32_t>(tflite_node->custom_initial_data_size);
  switch (registration->version) {
    case 1: {
      LandmarksToTransformMatrixV1Attributes attributes;
      RETURN_IF_ERROR(ParseLandmarksToTransformMatrixV1Attributes(
          options, options_size, &attributes, &output_shape));
      node->operation.attributes = std::move(attributes);
      break;
    }
    case 2: {
      LandmarksToTransformMatrixV2Attributes attributes;
      RETURN_IF_ERROR(ParseLandmarksToTransformMatrixV2Attributes(
          options, options_size, &attributes, &output_shape));
      node->operation.attributes = std::move(attributes);
      break;
    }
    default:
      return util::UnimplementedError(
          "Landmarks To Transform Matrix operation can be of version 1 or 2 "
          "only.");
  }
  // output_shape has been filled by whichever case ran; an unsupported version has already
  // returned, so the default-constructed shape is never stored.
  RETURN_IF_ERROR(support::SetOutputShape(*graph, *node, output_shape));
  return util::OkStatus();
}

TransformResult LandmarksToTransformMatrixV2ToV2WithMul::ApplyToNode(
    Node* node, GraphFloat32* graph) {
  const TransformResult skipped = {TransformStatus::SKIPPED, ""};
  // The pointer form of any_cast returns null instead of throwing for V1 or any other record, so
  // it also serves as the version check.
  auto* attributes = std::any_cast<LandmarksToTransformMatrixV2Attributes>(
      &node->operation.attributes);
  if (node->operation.type != kLandmarksToTransformMatrixType ||
      attributes == nullptr) {
    return skipped;
  }
  const std::vector<Value*> inputs = graph->FindInputs(node->id);
  // Only a single-input node can be folded; a producer that is missing or is not a Mul gives null
  // and a silent skip.
  Node* mul = inputs.size() == 1
                  ? support::ProducerOfType(*graph, *inputs[0],
                                            ToString(OperationType::MUL))
                  : nullptr;
  if (mul == nullptr) return skipped;
  // The reference form of any_cast throws std::bad_any_cast rather than returning null if the
  // Mul's attributes are not ElementwiseAttributes.
  const auto& mul_attributes =
      std::any_cast<const ElementwiseAttributes&>(mul->operation.attributes);
  // The param holds either a float or a tensor, and only a float can become the multiplier. For
  // example, a Mul by 2.5 gives a multiplier of 2.5.
  const float* scalar = std::get_if<float>(&mul_attributes.param);
  if (scalar == nullptr) return skipped;
  const std::vector<Value*> mul_inputs = graph->FindInputs(mul->id);
  Node* reshape = mul_inputs.size() == 1
                      ? support::ProducerOfType(
                            *graph, *mul_inputs[0],
                            ToString(OperationType::RESHAPE))
                      : nullptr;
  if (reshape == nullptr) return skipped;
  // Other readers of the Mul's or the Reshape's output would lose the
  // product or the reshaped tensor.
  if (!support::IsReadOnlyBy(*graph, *inputs[0], *node) ||
      !support::IsReadOnlyBy(*graph, *mul_inputs[0], *mul)) {
    return skipped;
  }

  // Copied before the removals, because `scalar` points into the Mul node's attributes.
  const float multiplier = *scalar;
  // Order matters. Removing the Reshape makes the Mul read the Reshape's input, and removing the
  // Mul then makes this node read it. If the Mul's removal fails, the Reshape is already gone.
  for (Node* removed : {reshape, mul}) {
    const util::Status status = RemoveSimpleNodeKeepInput(graph, removed);
    if (!status.ok()) {
      return support::RemovalFailed("Unable to remove a node: ", status);
    }
  }
  // Set only after both removals succeed, so a failed removal leaves the multiplier at its old
  // value.
  attributes->multiplier = multiplier;
  return {TransformStatus::APPLIED, ""};
}

}  // namespace gpu
}  // namespace tflite
