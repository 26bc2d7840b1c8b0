/*
 * Adapts float tensors to the generic op runner: each input's shape, values and constant flag go
 * into an OpTensor, RunOp builds and runs the one-operator model, and its status, shape, values
 * and error text are copied back.
 */
#include "tflite/testing/float_op_runner.h"

namespace tflite {
namespace testing {

FloatOpResult RunFloatOp(BuiltinOperator op,
                         const std::vector<FloatTensor>& inputs,
                         BuiltinOptions options_type,
                         const OptionsWriter& options) {
  std::vector<OpTensor> op_inputs;
  for (const FloatTensor& input : inputs) {
    OpTensor tensor;
    tensor.shape = input.shape;
    tensor.values.assign(input.values.begin(), input.values.end());
    tensor.constant = input.constant;
    op_inputs.push_back(std::move(tensor));
  }
  const OpResult run = RunOp(op, op_inputs, OpTensor(), options_type, options);
  FloatOpResult result;
  result.status = run.status;
  result.shape = run.shape;
  result.values.assign(run.values.begin(), run.values.end());
  result.errors = run.errors;
  return result;
}

}  // namespace testing
}  // namespace tflite
