#ifndef TFLITE_DELEGATES_GPU_COMMON_OPERATION_PARSER_H_
#define TFLITE_DELEGATES_GPU_COMMON_OPERATION_PARSER_H_

// Turns one node of a TensorFlow Lite graph into nodes of the GPU delegate's
// float graph. One parser serves one operator.

#include "tflite/c/common.h"
#include "tflite/delegates/gpu/common/model.h"
#include "tflite/delegates/gpu/common/object_reader.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

class TFLiteOperationParser {
 public:
  virtual ~TFLiteOperationParser() = default;
  // Adds the node's operation to `graph`, reaching its tensors through
  // `reader`. Called only for nodes that IsSupported accepted.
  virtual util::Status Parse(const TfLiteNode* tflite_node,
                             const TfLiteRegistration* registration,
                             GraphFloat32* graph, ObjectReader* reader) = 0;
  // Whether the GPU can run the node: ok, or why not.
  virtual util::Status IsSupported(const TfLiteContext* context,
                                   const TfLiteNode* tflite_node,
                                   const TfLiteRegistration* registration) = 0;
};

// Fails (UNIMPLEMENTED) when the registration's version is above
// `max_version`.
util::Status CheckMaxSupportedOpVersion(const TfLiteRegistration* registration,
                                        int max_version);

// The node's inputs that are not constant: they come from other nodes or
// from outside the graph. Omitted optional inputs are not counted.
int GetNumberOfRuntimeInputsForNode(const TfLiteContext* context,
                                    const TfLiteNode* tflite_node);

// Fails (INVALID_ARGUMENT) unless the node has exactly `runtime_inputs`
// runtime inputs and `outputs` outputs.
util::Status CheckInputsOutputs(const TfLiteContext* context,
                                const TfLiteNode* tflite_node,
                                int runtime_inputs, int outputs);

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_OPERATION_PARSER_H_
