#ifndef TFLITE_INTERPRETER_H_
#define TFLITE_INTERPRETER_H_

// Runs a model: an InterpreterBuilder (interpreter_builder.h) creates it from
// a model and an operator resolver. The usual sequence is: resize inputs
// (optional), AllocateTensors, fill the input tensors, Invoke, read the
// output tensors. Tensor data pointers are valid until the next
// AllocateTensors that has something to do. Only the primary subgraph
// (index 0) runs; the others are built alongside it.
//
// The interpreter points into the model's bytes: the model must outlive it.
// Delegates applied to it must outlive it too.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_options.h"
#include "tflite/subgraph.h"
#include "tflite/type_to_tflitetype.h"

namespace tflite {

class InterpreterBuilder;
namespace delegates {
class InterpreterUtils;
}  // namespace delegates

class Interpreter {
 public:
  // An interpreter with one empty subgraph; messages go to `error_reporter`.
  explicit Interpreter(ErrorReporter* error_reporter = DefaultErrorReporter());
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Tensor indices of the primary subgraph's inputs, outputs and variable
  // tensors.
  const std::vector<int>& inputs() const { return primary_subgraph().inputs(); }
  const std::vector<int>& outputs() const {
    return primary_subgraph().outputs();
  }
  const std::vector<int>& variables() const {
    return primary_subgraph().variables();
  }
  size_t tensors_size() const { return primary_subgraph().tensors_size(); }
  size_t nodes_size() const { return primary_subgraph().nodes_size(); }
  // Node indices in the order they run.
  const std::vector<int>& execution_plan() const {
    return primary_subgraph().execution_plan();
  }

  // Null for an index out of range.
  TfLiteTensor* tensor(int tensor_index) {
    return primary_subgraph().tensor(tensor_index);
  }
  const TfLiteTensor* tensor(int tensor_index) const {
    return primary_subgraph().tensor(tensor_index);
  }
  // The tensor of input or output number `index`; null when out of range.
  TfLiteTensor* input_tensor(size_t index);
  const TfLiteTensor* input_tensor(size_t index) const;
  TfLiteTensor* output_tensor(size_t index);
  const TfLiteTensor* output_tensor(size_t index) const;

  // The data of a tensor as T; null when the index is out of range or the
  // tensor's type is not T's.
  template <class T>
  T* typed_tensor(int tensor_index) {
    TfLiteTensor* t = tensor(tensor_index);
    if (t == nullptr || t->type != typeToTfLiteType<T>()) return nullptr;
    return reinterpret_cast<T*>(t->data.raw);
  }
  template <class T>
  const T* typed_tensor(int tensor_index) const {
    return const_cast<Interpreter*>(this)->typed_tensor<T>(tensor_index);
  }
  template <class T>
  T* typed_input_tensor(int index) {
    return typed_tensor<T>(IndexIn(inputs(), index));
  }
  template <class T>
  const T* typed_input_tensor(int index) const {
    return typed_tensor<T>(IndexIn(inputs(), index));
  }
  template <class T>
  T* typed_output_tensor(int index) {
    return typed_tensor<T>(IndexIn(outputs(), index));
  }
  template <class T>
  const T* typed_output_tensor(int index) const {
    return typed_tensor<T>(IndexIn(outputs(), index));
  }

  // The node and its registration; null for an index out of range.
  const std::pair<TfLiteNode, TfLiteRegistration>* node_and_registration(
      int node_index) const {
    return primary_subgraph().node_and_registration(node_index);
  }

  // Gives an input or variable tensor of the primary subgraph a new shape;
  // AllocateTensors must follow before Invoke.
  TfLiteStatus ResizeInputTensor(int tensor_index,
                                 const std::vector<int>& dims);
  // Prepares the nodes and places the tensors of the primary subgraph.
  TfLiteStatus AllocateTensors();
  // Runs the primary subgraph (see Subgraph::Invoke for cancellation).
  TfLiteStatus Invoke();
  TfLiteStatus ResetVariableTensors();

  // `check_cancelled_func(data)` is asked before each node of a run whether
  // the run is to stop; null removes the check.
  void SetCancellationFunction(void* data, bool (*check_cancelled_func)(void*));
  // Whether the cancellation function asks to stop now.
  bool IsCancelled() const { return primary_subgraph().IsCancelled(); }

  // Lets `delegate` take over the nodes it supports, in every subgraph: each
  // partition of claimed nodes becomes one node of the execution plan.
  // AllocateTensors must follow before Invoke. Returns kTfLiteOk;
  // kTfLiteDelegateError when the delegate failed, after which every
  // delegate is removed and the interpreter runs on the CPU as before; or
  // kTfLiteError for a null delegate or a graph that cannot be prepared.
  TfLiteStatus ModifyGraphWithDelegate(TfLiteDelegate* delegate);
  // Whether a delegate runs part of some subgraph.
  bool HasDelegates() const;
  // The thread count the kernels may use; -1 lets the runtime choose.
  // Fails for values below -1.
  TfLiteStatus SetNumThreads(int num_threads);
  void SetAllowFp16PrecisionForFp32(bool allow);
  bool GetAllowFp16PrecisionForFp32() const { return allow_fp16_; }
  // Takes the settings of `options` for every subgraph; they apply from the
  // next resize and AllocateTensors. Fails for null options.
  TfLiteStatus ApplyOptions(InterpreterOptions* options);

  size_t subgraphs_size() const { return subgraphs_.size(); }
  // Null for an index out of range.
  Subgraph* subgraph(int subgraph_index);
  const Subgraph* subgraph(int subgraph_index) const;
  Subgraph& primary_subgraph() { return *subgraphs_.front(); }
  const Subgraph& primary_subgraph() const { return *subgraphs_.front(); }

  ErrorReporter* error_reporter() const { return error_reporter_; }

 private:
  friend class InterpreterBuilder;
  friend class delegates::InterpreterUtils;

  // Returns every subgraph to the plan of the model's nodes.
  void RemoveAllDelegates();

  // Entry `index` of `indices`, or -1 when out of range.
  static int IndexIn(const std::vector<int>& indices, int index);
  // Appends `count` empty subgraphs.
  void AddSubgraphs(int count);

  ErrorReporter* error_reporter_;
  std::vector<std::unique_ptr<Subgraph>> subgraphs_;
  bool allow_fp16_ = false;
};

}  // namespace tflite

#endif  // TFLITE_INTERPRETER_H_
