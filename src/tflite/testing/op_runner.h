#ifndef TFLITE_TESTING_OP_RUNNER_H_
#define TFLITE_TESTING_OP_RUNNER_H_

// Runs one builtin or custom operator of any tensor types through the whole
// runtime (model file, resolver, interpreter), for kernel tests. Values pass
// as doubles, which hold every value of the types tests use exactly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/op_resolver.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace testing {

// A tensor of the operator. An input is a graph input filled with `values`
// before the run or, when `constant`, a tensor that holds them in the model.
// For the output only the type, the quantisation and the shape the model
// declares count (the kernel gives it its real shape). Values are converted
// to `type` (FLOAT16 values are the raw 16-bit patterns).
struct OpTensor {
  TensorType type = TensorType::FLOAT32;
  std::vector<int> shape;
  std::vector<double> values;
  bool constant = false;
  // Affine quantisation: none when `scales` is empty.
  std::vector<float> scales;
  std::vector<int64_t> zero_points;
  int quantized_dimension = 0;
};

// A tensor without quantisation.
OpTensor Typed(TensorType type, std::vector<int> shape = {},
               std::vector<double> values = {}, bool constant = false);

// A quantised tensor with one scale and zero point.
OpTensor Quantized(TensorType type, std::vector<int> shape,
                   std::vector<double> values, float scale, int64_t zero_point,
                   bool constant = false);

struct OpResult {
  // kTfLiteOk, or the status of the step that failed (building, allocating,
  // invoking).
  TfLiteStatus status = kTfLiteOk;
  std::vector<int> shape;
  std::vector<double> values;
  // Everything the runtime reported.
  std::string errors;
};

using OptionsWriter =
    std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

// Builds a model with the one operator `op` (operator code `version`) reading
// `inputs` in order and writing `output`, and runs it with `resolver`, or
// the builtin resolver when null.
OpResult RunOp(BuiltinOperator op, const std::vector<OpTensor>& inputs,
               const OpTensor& output,
               BuiltinOptions options_type = BuiltinOptions::NONE,
               const OptionsWriter& options = nullptr, int version = 1,
               const OpResolver* resolver = nullptr);

// A custom operator as a model names it.
struct CustomOp {
  std::string name;
  int version = 1;
  // The node's custom options bytes.
  std::vector<uint8_t> options;
};

struct CustomOpResult {
  // kTfLiteOk, or the status of the step that failed (building, allocating,
  // invoking).
  TfLiteStatus status = kTfLiteOk;
  // Whether the tensors were allocated: every node prepared.
  bool allocated = false;
  // Each output's shape and, once allocated, the values it holds after the
  // run, also after a failed one.
  std::vector<std::vector<int>> shapes;
  std::vector<std::vector<double>> values;
  // Everything the runtime reported.
  std::string errors;
};

// Builds a model with the one custom operator `op` reading `inputs` in order
// and writing `outputs`, and runs it with `resolver`. An output's values,
// when given, are written into it after allocation, before the run, so that
// a test sees what a failing kernel leaves untouched. With
// MODEL_FUZZ_SEED_DIR set in the environment, the model is also stored there
// as a seed of the model fuzzer, named by the operator and a hash of its
// bytes.
CustomOpResult RunCustomOp(const CustomOp& op,
                           const std::vector<OpTensor>& inputs,
                           const std::vector<OpTensor>& outputs,
                           const OpResolver& resolver);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_OP_RUNNER_H_
