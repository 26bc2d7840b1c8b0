#ifndef TFLITE_SUBGRAPH_H_
#define TFLITE_SUBGRAPH_H_

// One graph of an interpreter: its tensors, its nodes with their
// registrations, the order in which the nodes run (the execution plan), and
// the arena that holds the tensors that are not constant.
//
// Life cycle: the builder adds tensors and nodes; AllocateTensors prepares
// every node (which sizes its outputs) and places the tensors; Invoke runs the
// nodes. Resizing an input or a variable makes a new AllocateTensors
// necessary before the next Invoke.
//
// Delegates: ModifyGraphWithDelegate lets a delegate claim nodes; each
// partition of claimed nodes is replaced in the execution plan by one new
// node that runs the delegate's kernel. The claimed nodes stay in the graph
// (outside the plan), so that RemoveAllDelegates can return to them. The
// tensors that only claimed nodes use (the values a partition keeps to
// itself) get no room in the arena and have no data while the delegate
// runs them; they get room again once the delegates are removed. After
// an input is resized, delegates that cannot follow shape changes are removed
// and applied again by the next AllocateTensors, on shapes propagated by the
// CPU kernels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tflite/c/c_api_opaque.h"
#include "tflite/c/common.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter_options.h"
#include "tflite/memory/large_block.h"

namespace tflite {

class Subgraph {
 public:
  explicit Subgraph(ErrorReporter* error_reporter);
  // Releases every node's state through its registration's free callback.
  ~Subgraph();
  Subgraph(const Subgraph&) = delete;
  Subgraph& operator=(const Subgraph&) = delete;

  // ---- Building ----

  // Appends `count` tensors without type or shape.
  TfLiteStatus AddTensors(int count);
  // Makes tensor `index` a constant over the `bytes` bytes at `buffer`,
  // which must outlive the subgraph. Takes ownership of the parameters in
  // `quantization`, also on failure. `name` must outlive the subgraph.
  TfLiteStatus SetTensorParametersReadOnly(int index, TfLiteType type,
                                           const char* name,
                                           const std::vector<int>& dims,
                                           TfLiteQuantization quantization,
                                           const char* buffer, size_t bytes);
  // Makes tensor `index` a tensor held in the arena, or, for a variable,
  // in memory that keeps its contents between runs. An empty
  // `dims_signature` means none.
  TfLiteStatus SetTensorParametersReadWrite(
      int index, TfLiteType type, const char* name,
      const std::vector<int>& dims, TfLiteQuantization quantization,
      bool is_variable, const std::vector<int>& dims_signature);
  // Appends a node and calls its registration's init with `builtin_data`
  // (the parsed options of a builtin) and length 0 when it is given, else
  // with `init_data` (the option bytes of a custom operator, which must
  // outlive the subgraph). Takes ownership of `builtin_data` (released with
  // free()), also on failure. Inputs may hold
  // kTfLiteOptionalTensor; every other index must name a tensor.
  TfLiteStatus AddNodeWithParameters(const std::vector<int>& inputs,
                                     const std::vector<int>& outputs,
                                     const char* init_data,
                                     size_t init_data_size, void* builtin_data,
                                     const TfLiteRegistration* registration,
                                     int* node_index = nullptr);
  TfLiteStatus SetInputs(std::vector<int> inputs);
  TfLiteStatus SetOutputs(std::vector<int> outputs);
  TfLiteStatus SetVariables(std::vector<int> variables);

  // ---- Running ----

  // Gives an input or variable tensor a new shape. Nothing happens when the
  // shape is unchanged and the tensor is allocated.
  TfLiteStatus ResizeInputTensor(int tensor_index, const std::vector<int>& dims);
  // Prepares every node of the execution plan and places the tensors; does
  // nothing when nothing changed since the last successful call. Variable
  // tensors are reset when they are placed again.
  TfLiteStatus AllocateTensors();
  // Runs the nodes of the execution plan in order. Before each node the
  // cancellation function, when set, is asked whether to stop; a cancelled
  // run reports "Client requested cancel during Invoke()" and fails with
  // kTfLiteError.
  TfLiteStatus Invoke();
  // Sets every allocated variable tensor to zero (to its zero point for
  // 8-bit types).
  TfLiteStatus ResetVariableTensors();
  void SetCancellationFunction(void* data, bool (*check_cancelled_func)(void*));
  // Whether the cancellation function, when set, asks to stop.
  bool IsCancelled() const;
  void SetNumThreads(int num_threads);
  void SetAllowFp16PrecisionForFp32(bool allow);
  // The most bytes one tensor and each arena may take (see
  // InterpreterOptions::SetMaxArenaBytes); applies from the next resize and
  // tensor placement.
  void SetMaxArenaBytes(size_t bytes) { max_arena_bytes_ = bytes; }
  // The cache of the model the graph was built from, which its kernels and
  // delegates share with the model's other graphs (null: none); it must
  // outlive the graph. Set before the first preparation.
  void SetWeightsCache(TfLiteWeightsCache* cache) {
    context_.weights_cache = cache;
  }
  // The bytes that the last tensor placement gave the tensors of the
  // execution plan (and the graph's inputs and outputs), and the variable
  // tensors; both 0 before the first.
  size_t arena_bytes() const { return arena_bytes_; }
  size_t persistent_arena_bytes() const { return persistent_arena_bytes_; }

  // ---- Delegates ----

  // Calls the delegate's Prepare, through which it claims nodes. When the
  // delegate asks for propagated shapes, the nodes are prepared first. On
  // failure every delegate is removed and the graph runs on the CPU as
  // before: kTfLiteDelegateError when the delegate failed, kTfLiteError when
  // the graph could not be prepared or `delegate` is null. The delegate must
  // outlive the subgraph.
  TfLiteStatus ModifyGraphWithDelegate(TfLiteDelegate* delegate);
  // Releases every delegate kernel and returns to the plan of the model's
  // nodes; AllocateTensors must follow before Invoke.
  void RemoveAllDelegates();
  bool HasDelegates() const { return !delegates_.empty(); }

  // ---- Access ----

  const std::vector<int>& inputs() const { return inputs_; }
  const std::vector<int>& outputs() const { return outputs_; }
  const std::vector<int>& variables() const { return variables_; }
  const std::vector<int>& execution_plan() const { return execution_plan_; }
  size_t tensors_size() const { return tensors_.size(); }
  size_t nodes_size() const { return nodes_and_registration_.size(); }
  // Null for an index out of range.
  TfLiteTensor* tensor(int tensor_index);
  const TfLiteTensor* tensor(int tensor_index) const;
  const std::pair<TfLiteNode, TfLiteRegistration>* node_and_registration(
      int node_index) const;
  TfLiteContext* context() { return &context_; }
  // Reports a printf-style message through the subgraph's error reporter.
  void ReportError(const char* format, ...)
      __attribute__((format(printf, 2, 3)));

 private:
  struct FreeDeleter {
    void operator()(void* memory) const;
  };

  // One partition of claimed nodes, run by one delegate kernel node; what
  // the kernel's init receives points here.
  struct DelegatePartition {
    std::vector<int> nodes;
    std::vector<int> inputs;
    std::vector<int> outputs;
    std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> nodes_array{
        nullptr, TfLiteIntArrayFree};
    std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> inputs_array{
        nullptr, TfLiteIntArrayFree};
    std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> outputs_array{
        nullptr, TfLiteIntArrayFree};
    TfLiteDelegateParams params = {};
    TfLiteOpaqueDelegateParams opaque_params = {};
  };

  static TfLiteStatus ResizeTensorCallback(TfLiteContext* context,
                                           TfLiteTensor* tensor,
                                           TfLiteIntArray* new_size);
  static void ReportErrorCallback(TfLiteContext* context, const char* format,
                                  ...);
  static TfLiteStatus GetExecutionPlanCallback(TfLiteContext* context,
                                               TfLiteIntArray** plan);
  static TfLiteStatus GetNodeAndRegistrationCallback(
      TfLiteContext* context, int node_index, TfLiteNode** node,
      TfLiteRegistration** registration);
  static TfLiteStatus ReplaceNodeSubsetsCallback(
      TfLiteContext* context, TfLiteRegistration registration,
      const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate);

  TfLiteStatus ReplaceNodeSubsetsWithDelegateKernels(
      const TfLiteRegistration& registration,
      const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate);
  // Groups the plan into runs of claimed and unclaimed nodes, as few as the
  // data dependencies allow, each in an order in which it can run.
  std::vector<std::pair<bool, std::vector<int>>> PartitionPlan(
      const std::vector<bool>& claimed) const;
  TfLiteStatus AddDelegateKernel(const TfLiteRegistration& registration,
                                 TfLiteDelegate* delegate,
                                 std::unique_ptr<DelegatePartition> partition,
                                 int* node_index);
  // One delegate's Prepare, without undoing anything on failure.
  TfLiteStatus ApplyDelegate(TfLiteDelegate* delegate);
  // Removes the delegates and applies them again after a resize.
  TfLiteStatus RedoDelegates();
  // Prepares the nodes of the plan, which sizes every tensor they compute.
  TfLiteStatus PropagateShapes();

  TfLiteStatus ResizeTensor(TfLiteTensor* tensor, TfLiteIntArray* new_size);
  bool ValidIndices(const std::vector<int>& indices, bool allow_optional) const;
  // Stores `indices` as the graph's list `what` ("inputs", "outputs",
  // "variables") in `list`; fails, reporting it, when one names no tensor.
  TfLiteStatus SetTensorList(std::vector<int> indices, const char* what,
                             std::vector<int>* list);
  // Checks that nodes write only tensors the arena holds, that every tensor
  // has at most one writer, and that the writer runs before its readers.
  TfLiteStatus CheckGraph();
  // Prepares the nodes of the plan that were not prepared since the graph
  // last changed in a way their preparation reads (ForgetPreparations).
  TfLiteStatus PrepareNodes();
  // After a change of an input's shape, a tensor's description, the nodes
  // or the options kernels read: every node must be prepared again.
  void ForgetPreparations() { prepared_.clear(); }
  TfLiteStatus PlaceTensors();
  void ReleaseTensor(TfLiteTensor* tensor);
  std::string NodeName(int node_index) const;

  void* OpInit(const TfLiteRegistration& registration, const char* buffer,
               size_t length);
  void OpFree(const TfLiteRegistration& registration, void* data);
  TfLiteStatus OpPrepare(const TfLiteRegistration& registration,
                         TfLiteNode* node);
  TfLiteStatus OpInvoke(const TfLiteRegistration& registration,
                        TfLiteNode* node, int node_index);

  ErrorReporter* error_reporter_;
  TfLiteContext context_ = {};
  std::vector<TfLiteTensor> tensors_;
  std::vector<std::pair<TfLiteNode, TfLiteRegistration>> nodes_and_registration_;
  std::vector<int> execution_plan_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::vector<int> variables_;
  std::unique_ptr<uint8_t, LargeBlockDeleter> arena_;
  std::unique_ptr<uint8_t, LargeBlockDeleter> persistent_arena_;
  size_t max_arena_bytes_ = InterpreterOptions::kDefaultMaxArenaBytes;
  size_t arena_bytes_ = 0;
  size_t persistent_arena_bytes_ = 0;
  bool allocated_ = false;
  // Per node index: whether the node was prepared for the graph as it is.
  // Applying a delegate prepares the nodes of the plan to learn the shapes,
  // and allocating after it need not prepare them again, only the
  // delegate's kernels.
  std::vector<char> prepared_;
  bool invoking_ = false;
  bool (*check_cancelled_func_)(void*) = nullptr;
  void* cancellation_data_ = nullptr;

  // Per node: the operator that describes it to opaque delegates, or that
  // is a copy of an opaque delegate kernel; null when the registration
  // brought its own.
  std::vector<std::unique_ptr<TfLiteOperator>> node_operators_;
  // The execution plan as GetExecutionPlan hands it out.
  std::unique_ptr<TfLiteIntArray, void (*)(TfLiteIntArray*)> plan_array_{
      nullptr, TfLiteIntArrayFree};
  // The delegates applied, in order, and what the graph was before the
  // first of them.
  std::vector<TfLiteDelegate*> delegates_;
  bool delegation_started_ = false;
  std::vector<int> pre_delegation_plan_;
  size_t pre_delegation_node_count_ = 0;
  std::vector<std::unique_ptr<DelegatePartition>> partitions_;
  bool delegate_preparing_ = false;
  bool delegates_need_redo_ = false;
};

}  // namespace tflite

#endif  // TFLITE_SUBGRAPH_H_
