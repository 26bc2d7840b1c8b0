/*
 * Runs an interpreter and, when a run with delegates fails, runs it again on the CPU alone. Before
 * the delegates are removed and the tensors reallocated, the bytes of the input and variable
 * tensors held in the arena are copied out, because a new allocation would lose them; they are
 * copied back only into tensors whose size still matches. The fallback is skipped when the first
 * run succeeds, when no delegate is applied, or when the run was cancelled. A successful rerun on
 * the CPU returns kTfLiteDelegateError, not kTfLiteOk, so the caller still learns that the
 * delegate failed.
 */
#include "tflite/delegates/interpreter_utils.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tflite {
namespace delegates {
namespace {

// The contents of the tensors that a new allocation would lose.
std::vector<std::pair<int, std::string>> SaveTensors(
    const Interpreter& interpreter) {
  std::vector<int> indices = interpreter.inputs();
  indices.insert(indices.end(), interpreter.variables().begin(),
                 interpreter.variables().end());
  std::vector<std::pair<int, std::string>> saved;
  for (const int index : indices) {
    const TfLiteTensor* tensor = interpreter.tensor(index);
    // Only arena tensors that have data are saved.
    if (tensor == nullptr || tensor->data.raw == nullptr ||
        (tensor->allocation_type != kTfLiteArenaRw &&
         tensor->allocation_type != kTfLiteArenaRwPersistent)) {
      continue;
    }
    saved.emplace_back(index, std::string(tensor->data.raw, tensor->bytes));
  }
  return saved;
}

void RestoreTensors(const std::vector<std::pair<int, std::string>>& saved,
                    Interpreter* interpreter) {
  for (const auto& [index, bytes] : saved) {
    TfLiteTensor* tensor = interpreter->tensor(index);
    // A tensor whose byte size changed after reallocation is left as it is.
    if (tensor != nullptr && tensor->data.raw != nullptr &&
        tensor->bytes == bytes.size()) {
      std::memcpy(tensor->data.raw, bytes.data(), bytes.size());
    }
  }
}

}  // namespace

TfLiteStatus InterpreterUtils::InvokeWithCPUFallback(Interpreter* interpreter) {
  if (interpreter == nullptr) return kTfLiteError;
  const TfLiteStatus status = interpreter->Invoke();
  if (status == kTfLiteOk || !interpreter->HasDelegates() ||
      interpreter->IsCancelled()) {
    return status;
  }
  interpreter->error_reporter()->Report(
      "Invoke() failed with a delegate applied; running again on the CPU.");
  const auto saved = SaveTensors(*interpreter);
  interpreter->RemoveAllDelegates();
  // The delegates are already gone at this point, so a failed reallocation leaves the interpreter
  // without them.
  if (interpreter->AllocateTensors() != kTfLiteOk) return kTfLiteError;
  RestoreTensors(saved, interpreter);
  if (interpreter->Invoke() != kTfLiteOk) return kTfLiteError;
  return kTfLiteDelegateError;
}

}  // namespace delegates
}  // namespace tflite
