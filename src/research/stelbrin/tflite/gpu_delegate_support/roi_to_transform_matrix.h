// What a GPU delegate needs to take over the "RoIToTransformMatrix" operator:
// a parser that adds the node to the delegate's float graph with its option
// record, and a rewrite that turns a version-2 node into the version-1 form
// the GPU runs, dropping the shape-preserving Reshape in front of it. The
// kit itself runs no GPU delegate; these are entry points for one.
#ifndef RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_ROI_TO_TRANSFORM_MATRIX_H_
#define RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_ROI_TO_TRANSFORM_MATRIX_H_

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/operation_parser.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// The operation type of the parsed nodes.
inline constexpr const char* kRoIToTransformMatrixType =
    "roi_to_transform_matrix";

class RoIToTransformMatrixOperationParser : public TFLiteOperationParser {
 public:
  // Adds a node that reads the box and produces the (1, 1, 4, 4) matrix,
  // with the RoIToTransformMatrixAttributes of the operator's version as its
  // attributes. UNIMPLEMENTED for a version other than 1 or 2; else fails as
  // the reader or the options parser does.
  util::Status Parse(const TfLiteNode* tflite_node,
                     const TfLiteRegistration* registration,
                     GraphFloat32* graph, ObjectReader* reader) override;
  // Versions 1 and 2, with one runtime input and one output.
  util::Status IsSupported(const TfLiteContext* context,
                           const TfLiteNode* tflite_node,
                           const TfLiteRegistration* registration) override;
};

// On a version-2 node with one input: removes a Reshape in front of it that
// keeps the BHWC shape, and makes the node version 1 (same size). Skipped
// for other nodes (with a message for the wrong version or input count) and
// for a node whose input comes from outside the graph; invalid when the
// Reshape cannot be removed.
class RoIToTransformMatrixV2ToV1 : public NodeTransformation {
 public:
  TransformResult ApplyToNode(Node* node, GraphFloat32* graph) override;
};

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_ROI_TO_TRANSFORM_MATRIX_H_
