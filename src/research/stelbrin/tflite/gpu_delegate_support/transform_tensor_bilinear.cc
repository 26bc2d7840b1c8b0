/*
 * Lets a GPU graph hold the bilinear tensor transform. Parse adds a node with two inputs (tensor
 * and matrix) and reads the options by version. It sets the output to (1, h, w, c), with h and w
 * from the options and c from input 0. The V2ToV1 rewrite leaves the graph's structure alone: it
 * only relabels a version-2 node as version 1 and turns on pixel-centre sampling.
 */
#include "research/stelbrin/tflite/gpu_delegate_support/transform_tensor_bilinear.h"

#include <any>

#include "research/stelbrin/tflite/gpu_delegate_support/custom_operation_support.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear_attributes.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {

namespace support = custom_operation_support;

util::Status TransformTensorBilinearOperationParser::IsSupported(
    const TfLiteContext* context, const TfLiteNode* tflite_node,
    const TfLiteRegistration* registration) {
  // Two runtime inputs: the tensor and the matrix. A single-input model gives kInvalidArgument in
  // the test.
  return support::CheckSupport(context, tflite_node, registration,
                               /*runtime_inputs=*/2);
}

util::Status TransformTensorBilinearOperationParser::Parse(
    const TfLiteNode* tflite_node, const TfLiteRegistration* registration,
    GraphFloat32* graph, ObjectReader* reader) {
  ASSIGN_OR_RETURN(Node* const node,
                   support::AddOperationNode(graph, reader, 2,
                                             kTransformTensorBilinearType));
  const void* options = tflite_node->custom_initial_data;
  const auto options_size =
      static_cast<uint32_t>(tflite_node->custom_initial_data_size);
  TransformTensorBilinearAttributes attributes;
  BHWC shape;
  // Only the version-1 options parser looks at "mode", and it refuses anything other than bilinear
  // with kUnimplemented.
  switch (registration->version) {
    case 1:
      RETURN_IF_ERROR(ParseTransformTensorBilinearV1Attributes(
          options, options_size, &attributes, &shape));
      break;
    case 2:
      RETURN_IF_ERROR(ParseTransformTensorBilinearV2Attributes(
          options, options_size, &attributes, &shape));
      break;
    default:
      return util::UnimplementedError(
          "Transform Tensor Bilinear operation can be of version 1 or 2 "
          "only.");
  }
  node->operation.attributes = attributes;
  // The batch is fixed at 1 and the channels come from input 0. For example, input (1, 100, 80, 5)
  // with height 16 and width 8 gives (1, 16, 8, 5).
  const int32_t channels = graph->FindInputs(node->id)[0]->tensor.shape.c;
  RETURN_IF_ERROR(support::SetOutputShape(
      *graph, *node,
      BHWC(1, attributes.output_size.h, attributes.output_size.w, channels)));
  return util::OkStatus();
}

TransformResult TransformTensorBilinearV2ToV1::ApplyToNode(
    Node* node, GraphFloat32* /*graph*/) {
  if (node->operation.type != kTransformTensorBilinearType) {
    return {TransformStatus::SKIPPED, ""};
  }
  TransformTensorBilinearAttributes attributes =
      std::any_cast<TransformTensorBilinearAttributes>(
          node->operation.attributes);
  if (attributes.version != 2) {
    return {TransformStatus::SKIPPED,
            "Transform Tensor Bilinear operation should be of version 2."};
  }
  attributes.version = 1;
  // The version-1 form samples at pixel centres only when this flag is set, which matches the
  // version-2 behaviour it replaces.
  attributes.pixel_centers = true;
  node->operation.attributes = attributes;
  return {TransformStatus::APPLIED, ""};
}

}  // namespace gpu
}  // namespace tflite
