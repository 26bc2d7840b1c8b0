#ifndef TFLITE_DELEGATES_INTERPRETER_UTILS_H_
#define TFLITE_DELEGATES_INTERPRETER_UTILS_H_

// Running an interpreter whose delegate may fail at run time: the failed run
// is repeated on the CPU kernels, and the caller learns that it fell back.

#include "tflite/c/common.h"
#include "tflite/interpreter.h"

namespace tflite {
namespace delegates {

class InterpreterUtils {
 public:
  // Invokes `interpreter`. When the run fails while a delegate is applied
  // and the run was not cancelled, every delegate is removed (for good), the
  // tensors are allocated again with the inputs and variable tensors kept,
  // and the run is repeated on the CPU. Returns kTfLiteOk when the first run
  // succeeded, kTfLiteDelegateError when the CPU run after a failed
  // delegated run succeeded (the outputs are the CPU's), and kTfLiteError
  // otherwise. Tensor data pointers taken before the call may be stale
  // after a fallback; fetch them again.
  static TfLiteStatus InvokeWithCPUFallback(Interpreter* interpreter);
};

}  // namespace delegates
}  // namespace tflite

#endif  // TFLITE_DELEGATES_INTERPRETER_UTILS_H_
