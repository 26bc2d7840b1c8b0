/*
 * Checks an operation parser can run on a TensorFlow Lite node: a ceiling on the operator's
 * registered version, and exact counts of runtime inputs and outputs.
 */
#include "tflite/delegates/gpu/common/operation_parser.h"

#include "absl/strings/str_cat.h"

namespace tflite {
namespace gpu {

util::Status CheckMaxSupportedOpVersion(const TfLiteRegistration* registration,
                                        int max_version) {
  if (registration->version > max_version) {
    return util::UnimplementedError(
        absl::StrCat("Version ", registration->version,
                     " of the operation is not supported; the highest is ",
                     max_version, "."));
  }
  return util::OkStatus();
}

int GetNumberOfRuntimeInputsForNode(const TfLiteContext* context,
                                    const TfLiteNode* tflite_node) {
  int count = 0;
  for (int i = 0; i < tflite_node->inputs->size; ++i) {
    const int index = tflite_node->inputs->data[i];
    // Skips negative indices (omitted optional inputs) and indices past the tensor array; for
    // inputs {a, constant, -1, b} the count is 2.
    if (index < 0 || static_cast<size_t>(index) >= context->tensors_size) {
      continue;
    }
    if (context->tensors[index].allocation_type != kTfLiteMmapRo) ++count;
  }
  return count;
}

util::Status CheckInputsOutputs(const TfLiteContext* context,
                                const TfLiteNode* tflite_node,
                                int runtime_inputs, int outputs) {
  // Inputs are checked before outputs, so a node that is wrong on both reports the input mismatch.
  const int actual_inputs = GetNumberOfRuntimeInputsForNode(context, tflite_node);
  if (actual_inputs != runtime_inputs) {
    return util::InvalidArgumentError(
        absl::StrCat("Expected ", runtime_inputs, " runtime input(s), but the "
                     "node has ", actual_inputs, "."));
  }
  if (tflite_node->outputs->size != outputs) {
    return util::InvalidArgumentError(
        absl::StrCat("Expected ", outputs, " output(s), but the node has ",
                     tflite_node->outputs->size, "."));
  }
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
