// What a GPU delegate needs to take over the bilinear tensor transform
// ("TransformTensor" version 1, "TransformTensorBilinear" version 2): a
// parser that adds the node to the delegate's float graph with its option
// record, and a rewrite that turns version 2 into version 1 sampling at
// pixel centres, the form the GPU runs. The kit itself runs no GPU delegate;
// these are entry points for one.
#ifndef RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_TENSOR_BILINEAR_H_
#define RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_TENSOR_BILINEAR_H_

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/model_transformer.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "tflite/delegates/gpu/common/operation_parser.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

// The operation type of the parsed nodes.
inline constexpr const char* kTransformTensorBilinearType =
    "transform_tensor_bilinear";

class TransformTensorBilinearOperationParser : public TFLiteOperationParser {
 public:
  // Adds a node that reads the tensor and the matrix and produces
  // (1, h, w, c): the options' output size over the tensor's channels, with
  // TransformTensorBilinearAttributes as its attributes. UNIMPLEMENTED for
  // a version other than 1 or 2 and for version-1 options that ask for
  // another interpolation than "bilinear"; else fails as the reader or the
  // options parser does.
  util::Status Parse(const TfLiteNode* tflite_node,
                     const TfLiteRegistration* registration,
                     GraphFloat32* graph, ObjectReader* reader) override;
  // Versions 1 and 2, with two runtime inputs and one output.
  util::Status IsSupported(const TfLiteContext* context,
                           const TfLiteNode* tflite_node,
                           const TfLiteRegistration* registration) override;
};

// Makes a version-2 node version 1 with `pixel_centers` (same output size).
// Skipped for other nodes, with a message for the wrong version.
class TransformTensorBilinearV2ToV1 : public NodeTransformation {
 public:
  TransformResult ApplyToNode(Node* node, GraphFloat32* graph) override;
};

}  // namespace gpu
}  // namespace tflite

#endif  // RESEARCH_STELBRIN_TFLITE_GPU_DELEGATE_SUPPORT_TRANSFORM_TENSOR_BILINEAR_H_
