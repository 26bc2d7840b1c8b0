#ifndef TFLITE_INTERPRETER_BUILDER_H_
#define TFLITE_INTERPRETER_BUILDER_H_

// Builds interpreters from a model and an operator resolver. The model's
// graph is outside input: before anything uses them, the builder checks the
// schema version, every operator code (each must resolve), every tensor,
// buffer and operator-code index, and every constant buffer against its
// tensor's shape and type, and refuses the model with a message through the
// error reporter when one is wrong.

#include <memory>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter.h"
#include "tflite/interpreter_options.h"
#include "tflite/model.h"
#include "tflite/op_resolver.h"

namespace tflite {

class InterpreterBuilder {
 public:
  // `model` and `op_resolver` must outlive the builder and every
  // interpreter it builds; messages go to the model's error reporter. The
  // interpreters take `options` (copied; the defaults when null) before
  // anything is prepared.
  InterpreterBuilder(const FlatBufferModel& model,
                     const OpResolver& op_resolver,
                     const InterpreterOptions* options = nullptr);
  // The same for a model table whose bytes the caller has verified. Constant
  // data stored outside the flatbuffer cannot be reached from it.
  InterpreterBuilder(const Model* model, const OpResolver& op_resolver,
                     ErrorReporter* error_reporter = DefaultErrorReporter(),
                     const InterpreterOptions* options = nullptr);
  ~InterpreterBuilder();
  InterpreterBuilder(const InterpreterBuilder&) = delete;
  InterpreterBuilder& operator=(const InterpreterBuilder&) = delete;

  // Builds a new interpreter into *interpreter. On failure *interpreter is
  // null and the reason has been reported: kTfLiteUnresolvedOps when the
  // resolver lacks an operator, kTfLiteError otherwise.
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter);
  // The same after SetNumThreads(num_threads).
  TfLiteStatus operator()(std::unique_ptr<Interpreter>* interpreter,
                          int num_threads);
  // The thread count of the interpreters built from now on; -1 (the
  // default) lets the runtime choose. Fails for values below -1.
  TfLiteStatus SetNumThreads(int num_threads);
  // Applies `delegate` (ModifyGraphWithDelegate) to every interpreter built
  // from now on, after those added before it. A build whose delegate fails
  // fails with kTfLiteDelegateError and no interpreter. The delegate must
  // outlive those interpreters. Fails for a null delegate.
  TfLiteStatus AddDelegate(TfLiteDelegate* delegate);

 private:
  const Model* model_;
  const OpResolver& op_resolver_;
  ErrorReporter* error_reporter_;
  const Allocation* allocation_;
  TfLiteWeightsCache* weights_cache_;
  InterpreterOptions options_;
  int num_threads_ = -1;
  std::vector<TfLiteDelegate*> delegates_;
};

}  // namespace tflite

#endif  // TFLITE_INTERPRETER_BUILDER_H_
