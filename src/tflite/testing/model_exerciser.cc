/*
 * Takes model bytes as far as they go: verify and load, build the interpreter, allocate, fill the
 * inputs and invoke. It returns the outcome of the first stage that stops them. A per-tensor byte
 * limit, checked before and after allocation, stops models whose tensors exceed max_tensor_bytes
 * from running.
 */
#include "tflite/testing/model_exerciser.h"

#include <cstring>
#include <memory>

#include "tflite/interpreter.h"
#include "tflite/interpreter_builder.h"
#include "tflite/model.h"

namespace tflite {
namespace testing {
namespace {

// Arena cap in multiples of the tensor limit; for example, a 1 MiB limit gives a 16 MiB cap.
constexpr size_t kArenaTensors = 16;

// Checks every tensor in the interpreter, not only inputs and outputs.
bool SmallEnough(const Interpreter& interpreter, size_t max_tensor_bytes) {
  for (size_t i = 0; i < interpreter.tensors_size(); ++i) {
    if (interpreter.tensor(static_cast<int>(i))->bytes > max_tensor_bytes) {
      return false;
    }
  }
  return true;
}

}  // namespace

ExerciseOutcome ExerciseModel(const char* data, size_t size,
                              const OpResolver& resolver,
                              ErrorReporter* error_reporter,
                              size_t max_tensor_bytes) {
  auto model = FlatBufferModel::VerifyAndBuildFromBuffer(data, size, nullptr,
                                                         error_reporter);
  if (model == nullptr) return ExerciseOutcome::kRefusedByLoader;
  // The interpreter itself refuses what would not be run anyway, before it
  // allocates: a few tensors of the largest size.
  InterpreterOptions options;
  options.SetMaxArenaBytes(kArenaTensors * max_tensor_bytes);
  std::unique_ptr<Interpreter> interpreter;
  if (InterpreterBuilder(*model, resolver, &options)(&interpreter) !=
      kTfLiteOk) {
    return ExerciseOutcome::kRefusedByBuilder;
  }
  if (!SmallEnough(*interpreter, max_tensor_bytes)) {
    return ExerciseOutcome::kTooLargeToRun;
  }
  if (interpreter->AllocateTensors() != kTfLiteOk) {
    return ExerciseOutcome::kAllocationFailed;
  }
  // Preparation may have grown the outputs.
  if (!SmallEnough(*interpreter, max_tensor_bytes)) {
    return ExerciseOutcome::kTooLargeToRun;
  }
  for (size_t i = 0; i < interpreter->inputs().size(); ++i) {
    TfLiteTensor* input = interpreter->input_tensor(i);
    // Every input byte gets the same nonzero value, so the kernels read defined data whatever the
    // tensor type.
    std::memset(input->data.raw, 0x3c, input->bytes);
  }
  return interpreter->Invoke() == kTfLiteOk ? ExerciseOutcome::kRan
                                            : ExerciseOutcome::kRunFailed;
}

}  // namespace testing
}  // namespace tflite
