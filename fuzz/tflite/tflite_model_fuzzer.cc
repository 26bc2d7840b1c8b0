// Arbitrary bytes through model loading, interpreter building and, for small
// accepted models, allocation and a run with the kit's resolver: the builtin
// kernels and the kit's custom operators. Every accepted model also goes
// through the GPU-delegate parsers of the custom operators (and their graph
// rewrites), which read the nodes' tensors and options. Its seeds in
// fuzz/seeds/tflite_model_fuzzer are the one-node models of the custom
// operator tests (run with MODEL_FUZZ_SEED_DIR set) and the int8
// convolutions that tflite_model_fuzzer_seeds writes (one-node models and
// the first layers of the default bundle's 8-bit network), which reach the
// runtime's vector int8 kernels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "research/stelbrin/tflite/gpu_delegate_support/landmarks_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/roi_to_transform_matrix.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_landmarks.h"
#include "research/stelbrin/tflite/gpu_delegate_support/transform_tensor_bilinear.h"
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/model.h"
#include "tflite/testing/model_exerciser.h"

namespace {

// The GPU parser of a custom operator; null for other operators.
tflite::gpu::TFLiteOperationParser* GpuParser(const char* custom_name) {
  static tflite::gpu::RoIToTransformMatrixOperationParser roi;
  static tflite::gpu::LandmarksToTransformMatrixOperationParser landmarks;
  static tflite::gpu::TransformLandmarksOperationParser transform_landmarks;
  static tflite::gpu::TransformTensorBilinearOperationParser transform_tensor;
  if (custom_name == nullptr) return nullptr;
  if (std::strcmp(custom_name, "RoIToTransformMatrix") == 0) return &roi;
  if (std::strcmp(custom_name, "Landmarks2TransformMatrix") == 0) {
    return &landmarks;
  }
  if (std::strcmp(custom_name, "TransformLandmarks") == 0) {
    return &transform_landmarks;
  }
  if (std::strcmp(custom_name, "TransformTensor") == 0 ||
      std::strcmp(custom_name, "TransformTensorBilinear") == 0) {
    return &transform_tensor;
  }
  return nullptr;
}

// Parses every custom node the GPU parsers accept into one graph, then
// offers each parsed node to every rewrite.
void ParseForGpu(const char* data, size_t size,
                 const tflite::OpResolver& resolver,
                 tflite::ErrorReporter* reporter) {
  auto model = tflite::FlatBufferModel::VerifyAndBuildFromBuffer(
      data, size, nullptr, reporter);
  if (model == nullptr) return;
  std::unique_ptr<tflite::Interpreter> interpreter;
  if (tflite::InterpreterBuilder(*model, resolver)(&interpreter) !=
      kTfLiteOk) {
    return;
  }
  TfLiteContext* context = interpreter->primary_subgraph().context();
  tflite::gpu::GraphFloat32 graph;
  std::unordered_map<int, tflite::gpu::Value*> tensor_to_value;
  for (const int index : interpreter->execution_plan()) {
    const auto* node_and_registration =
        interpreter->node_and_registration(index);
    const TfLiteNode& node = node_and_registration->first;
    const TfLiteRegistration& registration = node_and_registration->second;
    tflite::gpu::TFLiteOperationParser* parser =
        GpuParser(registration.custom_name);
    if (parser == nullptr ||
        !parser->IsSupported(context, &node, &registration).ok()) {
      continue;
    }
    tflite::gpu::ObjectReader reader(&graph, context, &node, &tensor_to_value);
    // As a delegate does, give up the graph at the first failure.
    if (!parser->Parse(&node, &registration, &graph, &reader).ok()) return;
  }
  tflite::gpu::RoIToTransformMatrixV2ToV1 roi;
  tflite::gpu::LandmarksToTransformMatrixV2ToV2WithMul landmarks;
  tflite::gpu::TransformLandmarksV2ToV1 transform_landmarks;
  tflite::gpu::TransformTensorBilinearV2ToV1 transform_tensor;
  tflite::gpu::NodeTransformation* const rewrites[] = {
      &roi, &landmarks, &transform_landmarks, &transform_tensor};
  std::vector<tflite::gpu::NodeId> parsed;
  for (const tflite::gpu::Node* node : graph.nodes()) parsed.push_back(node->id);
  for (tflite::gpu::NodeTransformation* rewrite : rewrites) {
    for (const tflite::gpu::NodeId id : parsed) {
      // A rewrite may have removed the node.
      tflite::gpu::Node* node = graph.GetNode(id);
      if (node != nullptr) rewrite->ApplyToNode(node, &graph);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const research::stelbrin::CpuOpResolver resolver;
  static tflite::testing::SilentErrorReporter reporter;
  const char* bytes = reinterpret_cast<const char*>(data);
  tflite::testing::ExerciseModel(bytes, size, resolver, &reporter);
  ParseForGpu(bytes, size, resolver, &reporter);
  return 0;
}
