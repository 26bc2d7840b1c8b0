// What a GPU delegate needs to take over the "Landmarks2TransformMatrix"
// operator: a parser that adds the node to the delegate's float graph with
// its option record, and a rewrite that folds the Reshape and the scalar Mul
// in front of a version-2 node into the node's `multiplier`. The kit itself
// runs no GPU delegate; these are entry points for one.
#ifndef RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_LANDMARKS_TO_TRANSFORM_MATRIX_H_
#define RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_LANDMARKS_TO_TRANSFORM_MATRIX_H_

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/operation_parser.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// The operation type of the parsed nodes.
inline constexpr const char* kLandmarksToTransformMatrixType =
    "landmarks_to_transform_matrix";

class LandmarksToTransformMatrixOperationParser
    : public TFLiteOperationParser {
 public:
  // Adds a node that reads the landmarks and produces the (1, 1, 4, 4)
  // matrix, with the LandmarksToTransformMatrixV1Attributes or
  // ...V2Attributes of the operator's version as its attributes.
  // UNIMPLEMENTED for a version other than 1 or 2; else fails as the reader
  // or the options parser does.
  util::Status Parse(const TfLiteNode* tflite_node,
                     const TfLiteRegistration* registration,
                     GraphFloat32* graph, ObjectReader* reader) override;
  // Versions 1 and 2, with one runtime input and one output.
  util::Status IsSupported(const TfLiteContext* context,
                           const TfLiteNode* tflite_node,
                           const TfLiteRegistration* registration) override;
};

// On a version-2 node fed by a Mul by a float scalar that is fed by a
// Reshape: removes both and stores the scalar in the node's `multiplier`,
// so that the node reads the Reshape's input. Skipped, with an empty message
// and the graph untouched, for any other node and when another node reads
// the Mul's or the Reshape's output; invalid when a removal fails (the
// Reshape may then be gone already).
class LandmarksToTransformMatrixV2ToV2WithMul : public NodeTransformation {
 public:
  TransformResult ApplyToNode(Node* node, GraphFloat32* graph) override;
};

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_LANDMARKS_TO_TRANSFORM_MATRIX_H_
