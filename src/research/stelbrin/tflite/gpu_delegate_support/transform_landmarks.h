// What a GPU delegate needs to take over the "TransformLandmarks" operator:
// a parser that adds the node to the delegate's float graph with its option
// record, and a rewrite that removes the Reshapes around a version-2 node
// and makes it version 1, the form the GPU runs. The kit itself runs no GPU
// delegate; these are entry points for one.
#ifndef RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_LANDMARKS_H_
#define RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_LANDMARKS_H_

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/operation_parser.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// The operation type of the parsed nodes.
inline constexpr const char* kTransformLandmarksType = "transform_landmarks";

class TransformLandmarksOperationParser : public TFLiteOperationParser {
 public:
  // Adds a node that reads the landmarks and the matrix and produces
  // landmarks of the input's shape, with TransformLandmarksAttributes as its
  // attributes: version 1 from the options, version 2 from the output's
  // channel count. UNIMPLEMENTED for a version other than 1 or 2; else fails
  // as the reader or the options parser does.
  util::Status Parse(const TfLiteNode* tflite_node,
                     const TfLiteRegistration* registration,
                     GraphFloat32* graph, ObjectReader* reader) override;
  // Versions 1 and 2, with two runtime inputs and one output.
  util::Status IsSupported(const TfLiteContext* context,
                           const TfLiteNode* tflite_node,
                           const TfLiteRegistration* registration) override;
};

// On a version-2 node whose landmarks come from a Reshape that feeds it
// alone and whose output goes to one Reshape only: removes both Reshapes and
// makes the node version 1. Skipped, graph untouched, for other nodes (with a message
// naming what is missing); invalid when a removal fails (the preceding
// Reshape may then be gone already).
class TransformLandmarksV2ToV1 : public NodeTransformation {
 public:
  TransformResult ApplyToNode(Node* node, GraphFloat32* graph) override;
};

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_LANDMARKS_H_
