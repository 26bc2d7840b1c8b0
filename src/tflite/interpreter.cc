/*
 * Implements Interpreter by forwarding to its subgraphs. Tensor access, resizing, allocation and
 * Invoke act on the primary subgraph only. Cancellation, thread count, fp16 precision, arena
 * limits, delegates and variable reset are pushed to every subgraph in turn. The constructor
 * creates the primary subgraph, so the accessors that read subgraphs_.front() have one to return.
 * InterpreterBuilder appends the model's other subgraphs later. All subgraphs share the
 * interpreter's error reporter.
 */
#include "tflite/interpreter.h"

namespace tflite {

// A null reporter is replaced by DefaultErrorReporter(), and that same pointer is handed to every
// subgraph this interpreter creates.
Interpreter::Interpreter(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter != nullptr ? error_reporter
                                                : DefaultErrorReporter()) {
  // The primary subgraph has to exist before any accessor runs, because they all dereference
  // subgraphs_.front().
  AddSubgraphs(1);
}

Interpreter::~Interpreter() = default;

// A count of zero or less adds nothing. The builder passes the model's subgraph count minus one,
// because the constructor already made the first.
void Interpreter::AddSubgraphs(int count) {
  for (int i = 0; i < count; ++i) {
    subgraphs_.push_back(std::make_unique<Subgraph>(error_reporter_));
  }
}

// Used by the typed input and output accessors: -1 is passed on to tensor(), which yields null for
// it. For example, with inputs {5, 7}, index 1 gives 7 and index 2 gives -1.
int Interpreter::IndexIn(const std::vector<int>& indices, int index) {
  if (index < 0 || static_cast<size_t>(index) >= indices.size()) return -1;
  return indices[index];
}

// Only the position in inputs() is checked here; tensor() then checks the tensor index it finds
// there.
TfLiteTensor* Interpreter::input_tensor(size_t index) {
  return index < inputs().size() ? tensor(inputs()[index]) : nullptr;
}

const TfLiteTensor* Interpreter::input_tensor(size_t index) const {
  return index < inputs().size() ? tensor(inputs()[index]) : nullptr;
}

TfLiteTensor* Interpreter::output_tensor(size_t index) {
  return index < outputs().size() ? tensor(outputs()[index]) : nullptr;
}

const TfLiteTensor* Interpreter::output_tensor(size_t index) const {
  return index < outputs().size() ? tensor(outputs()[index]) : nullptr;
}

TfLiteStatus Interpreter::ResizeInputTensor(int tensor_index,
                                            const std::vector<int>& dims) {
  return primary_subgraph().ResizeInputTensor(tensor_index, dims);
}

TfLiteStatus Interpreter::AllocateTensors() {
  return primary_subgraph().AllocateTensors();
}

TfLiteStatus Interpreter::Invoke() { return primary_subgraph().Invoke(); }

// Stops at the first subgraph that fails and returns its status; later subgraphs are left unreset.
TfLiteStatus Interpreter::ResetVariableTensors() {
  for (auto& subgraph : subgraphs_) {
    TF_LITE_ENSURE_STATUS(subgraph->ResetVariableTensors());
  }
  return kTfLiteOk;
}

void Interpreter::SetCancellationFunction(void* data,
                                          bool (*check_cancelled_func)(void*)) {
  for (auto& subgraph : subgraphs_) {
    subgraph->SetCancellationFunction(data, check_cancelled_func);
  }
}

TfLiteStatus Interpreter::SetNumThreads(int num_threads) {
  // Rejected before any subgraph is touched, so a value such as -2 changes nothing. Either every
  // subgraph gets the count or none does.
  if (num_threads < -1) {
    error_reporter_->Report("num_threads must be -1 (the runtime chooses) or "
                            "at least 0, not %d.",
                            num_threads);
    return kTfLiteError;
  }
  for (auto& subgraph : subgraphs_) subgraph->SetNumThreads(num_threads);
  return kTfLiteOk;
}

TfLiteStatus Interpreter::ApplyOptions(InterpreterOptions* options) {
  if (options == nullptr) {
    error_reporter_->Report("ApplyOptions: no options given.");
    return kTfLiteError;
  }
  // Every subgraph gets the same arena limit.
  for (auto& subgraph : subgraphs_) {
    subgraph->SetMaxArenaBytes(options->GetMaxArenaBytes());
  }
  return kTfLiteOk;
}

void Interpreter::SetAllowFp16PrecisionForFp32(bool allow) {
  // Cached so the getter does not have to ask a subgraph.
  allow_fp16_ = allow;
  for (auto& subgraph : subgraphs_) subgraph->SetAllowFp16PrecisionForFp32(allow);
}

TfLiteStatus Interpreter::ModifyGraphWithDelegate(TfLiteDelegate* delegate) {
  if (delegate == nullptr) {
    error_reporter_->Report("ModifyGraphWithDelegate: no delegate given.");
    return kTfLiteError;
  }
  // On the first subgraph that fails, delegates are removed from all subgraphs. This includes
  // those that took this delegate, or earlier ones, before the failure. The failing subgraph's
  // status is returned.
  for (auto& subgraph : subgraphs_) {
    const TfLiteStatus status = subgraph->ModifyGraphWithDelegate(delegate);
    if (status != kTfLiteOk) {
      RemoveAllDelegates();
      return status;
    }
  }
  return kTfLiteOk;
}

bool Interpreter::HasDelegates() const {
  for (const auto& subgraph : subgraphs_) {
    if (subgraph->HasDelegates()) return true;
  }
  return false;
}

void Interpreter::RemoveAllDelegates() {
  for (auto& subgraph : subgraphs_) subgraph->RemoveAllDelegates();
}

// A negative or too-large index gives null rather than reading past the vector.
Subgraph* Interpreter::subgraph(int subgraph_index) {
  if (subgraph_index < 0 ||
      static_cast<size_t>(subgraph_index) >= subgraphs_.size()) {
    return nullptr;
  }
  return subgraphs_[subgraph_index].get();
}

const Subgraph* Interpreter::subgraph(int subgraph_index) const {
  // Reuses the non-const lookup, which only reads, so the cast modifies nothing.
  return const_cast<Interpreter*>(this)->subgraph(subgraph_index);
}

}  // namespace tflite
