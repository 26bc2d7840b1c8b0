#ifndef TFLITE_TESTING_FLOAT_OP_RUNNER_H_
#define TFLITE_TESTING_FLOAT_OP_RUNNER_H_

// Runs one builtin float operator through the whole runtime (model file,
// builtin resolver, interpreter), for kernel tests.

#include <string>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace testing {

// A float input of the operator: a graph input filled with `values` before
// the run, or, when `constant`, a tensor that holds them in the model.
struct FloatTensor {
  std::vector<int> shape;
  std::vector<float> values;
  bool constant = false;
};

struct FloatOpResult {
  // kTfLiteOk, or the status of the step that failed (building, allocating,
  // invoking).
  TfLiteStatus status = kTfLiteOk;
  std::vector<int> shape;
  std::vector<float> values;
  // Everything the runtime reported.
  std::string errors;
};

// Builds a model with the one operator `op` reading `inputs` (in order) and
// writing one float output, and runs it with the builtin resolver.
FloatOpResult RunFloatOp(BuiltinOperator op,
                         const std::vector<FloatTensor>& inputs,
                         BuiltinOptions options_type = BuiltinOptions::NONE,
                         const OptionsWriter& options = nullptr);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_FLOAT_OP_RUNNER_H_
