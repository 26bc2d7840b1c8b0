#ifndef TFLITE_TESTING_MODEL_EXERCISER_H_
#define TFLITE_TESTING_MODEL_EXERCISER_H_

// Puts arbitrary bytes through everything the runtime does with a model file,
// for fuzzing: verification and loading, interpreter building, and, when the
// model is accepted and small, allocation and a run.

#include <cstddef>

#include "tflite/error_reporter.h"
#include "tflite/op_resolver.h"

namespace tflite {
namespace testing {

// A reporter that drops every message: fuzz runs refuse most of their
// inputs, and what they are refused for is not their finding.
class SilentErrorReporter : public ErrorReporter {
 public:
  using ErrorReporter::Report;
  int Report(const char*, va_list) override { return 0; }
};

enum class ExerciseOutcome {
  kRefusedByLoader,
  kRefusedByBuilder,
  // Accepted, but a tensor is larger than a fuzzing run should compute.
  kTooLargeToRun,
  kAllocationFailed,
  kRunFailed,
  kRan,
};

// Runs the model only while every tensor stays within `max_tensor_bytes`
// (the interpreter is built to refuse arenas of more than 16 such tensors);
// its inputs are filled with a fixed byte pattern.
ExerciseOutcome ExerciseModel(const char* data, size_t size,
                              const OpResolver& resolver,
                              ErrorReporter* error_reporter,
                              size_t max_tensor_bytes = 1 << 16);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_MODEL_EXERCISER_H_
