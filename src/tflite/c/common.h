#ifndef TFLITE_C_COMMON_H_
#define TFLITE_C_COMMON_H_

// The C structures of the operator interface: what a kernel sees of the graph
// (tensors and the node it runs), the context through which it resizes its
// outputs and reports errors, and the registration record through which it
// hands its callbacks to the interpreter. Kernels written against these
// structures are "classic" kernels; c_api_opaque.h offers the same through
// opaque handles.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TfLiteStatus {
  kTfLiteOk = 0,
  kTfLiteError = 1,
  // A delegated run failed (and, where the caller asked for it, the graph
  // was run again on the CPU).
  kTfLiteDelegateError = 2,
  // The model names operators that the resolver does not know.
  kTfLiteUnresolvedOps = 7,
} TfLiteStatus;

// Element types of tensors.
typedef enum TfLiteType {
  kTfLiteNoType = 0,
  kTfLiteFloat32 = 1,
  kTfLiteInt32 = 2,
  kTfLiteUInt8 = 3,
  kTfLiteInt64 = 4,
  kTfLiteString = 5,
  kTfLiteBool = 6,
  kTfLiteInt16 = 7,
  kTfLiteComplex64 = 8,
  kTfLiteInt8 = 9,
  kTfLiteFloat16 = 10,
  kTfLiteFloat64 = 11,
  kTfLiteComplex128 = 12,
  kTfLiteUInt64 = 13,
  kTfLiteResource = 14,
  kTfLiteVariant = 15,
  kTfLiteUInt32 = 16,
  kTfLiteUInt16 = 17,
  kTfLiteInt4 = 18,
  kTfLiteBFloat16 = 19,
} TfLiteType;

// The name of a type ("FLOAT32", "INT8", ...), "Unknown type" for others.
const char* TfLiteTypeGetName(TfLiteType type);

// Bytes per element of a fixed-size type; 0 for types without a fixed
// element size (strings, resources, variants, packed 4-bit) and unknown ones.
size_t TfLiteTypeGetSize(TfLiteType type);

// An array of ints allocated in one block with its size.
typedef struct TfLiteIntArray {
  int size;
  int data[];
} TfLiteIntArray;

// Bytes of an array of `size` elements.
size_t TfLiteIntArrayGetSizeInBytes(int size);
// A new array of `size` uninitialised elements; null for a negative size or
// when memory runs out. Release it with TfLiteIntArrayFree.
TfLiteIntArray* TfLiteIntArrayCreate(int size);
// Whether the two arrays hold the same elements (two nulls are equal).
int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b);
int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size,
                              const int b_data[]);
// A copy of `src`; null for a null `src`.
TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src);
void TfLiteIntArrayFree(TfLiteIntArray* a);

typedef struct TfLiteFloatArray {
  int size;
  float data[];
} TfLiteFloatArray;

TfLiteFloatArray* TfLiteFloatArrayCreate(int size);
void TfLiteFloatArrayFree(TfLiteFloatArray* a);

// Per-tensor affine quantisation: real = scale * (quantized - zero_point).
typedef struct TfLiteQuantizationParams {
  float scale;
  int32_t zero_point;
} TfLiteQuantizationParams;

typedef enum TfLiteQuantizationType {
  kTfLiteNoQuantization = 0,
  kTfLiteAffineQuantization = 1,
} TfLiteQuantizationType;

// Per-tensor or per-channel affine quantisation: one scale and zero point per
// slice along `quantized_dimension`, or a single one for the whole tensor.
typedef struct TfLiteAffineQuantization {
  TfLiteFloatArray* scale;
  TfLiteIntArray* zero_point;
  int32_t quantized_dimension;
} TfLiteAffineQuantization;

typedef struct TfLiteQuantization {
  TfLiteQuantizationType type;
  // A TfLiteAffineQuantization for kTfLiteAffineQuantization, else null.
  void* params;
} TfLiteQuantization;

// Releases the parameters and resets `quantization` to none.
void TfLiteQuantizationFree(TfLiteQuantization* quantization);

typedef union TfLitePtrUnion {
  int32_t* i32;
  uint32_t* u32;
  int64_t* i64;
  uint64_t* u64;
  float* f;
  double* f64;
  int16_t* i16;
  uint16_t* ui16;
  uint8_t* uint8;
  int8_t* int8;
  bool* b;
  char* raw;
  const char* raw_const;
  void* data;
} TfLitePtrUnion;

// Where a tensor's data lives.
typedef enum TfLiteAllocationType {
  kTfLiteMemNone = 0,
  // Constant data inside the model; read-only.
  kTfLiteMmapRo,
  // Planned in the interpreter's arena; valid between AllocateTensors calls.
  kTfLiteArenaRw,
  // Planned in the arena for the interpreter's life (variable tensors).
  kTfLiteArenaRwPersistent,
} TfLiteAllocationType;

typedef struct TfLiteTensor {
  TfLiteType type;
  TfLitePtrUnion data;
  // Shape, outermost dimension first.
  TfLiteIntArray* dims;
  // The quantisation of a tensor with a single scale and zero point; zero
  // otherwise. `quantization` carries the full (also per-channel) parameters.
  TfLiteQuantizationParams params;
  TfLiteAllocationType allocation_type;
  size_t bytes;
  const char* name;
  bool is_variable;
  TfLiteQuantization quantization;
  // The shape as the model declared it, -1 for dimensions that may vary;
  // null when the model gives no signature.
  const TfLiteIntArray* dims_signature;
} TfLiteTensor;

struct TfLiteDelegate;
struct TfLiteRegistration;
struct TfLiteWeightsCache;

// One operator instance of a graph.
typedef struct TfLiteNode {
  // Tensor indices; an omitted optional input is kTfLiteOptionalTensor.
  TfLiteIntArray* inputs;
  TfLiteIntArray* outputs;
  // What the registration's init returned.
  void* user_data;
  // The parsed builtin options (a TfLite*Params record), null for custom
  // operators and for builtins without options.
  void* builtin_data;
  // The custom options bytes of a custom operator, inside the model.
  const void* custom_initial_data;
  int custom_initial_data_size;
  // The delegate that runs this node, null for the CPU kernels.
  struct TfLiteDelegate* delegate;
} TfLiteNode;

#define kTfLiteOptionalTensor (-1)

// What a kernel may ask of the interpreter.
typedef struct TfLiteContext {
  size_t tensors_size;
  TfLiteTensor* tensors;
  // The interpreter's own data.
  void* impl_;
  // Gives `tensor` the shape `new_size` and takes ownership of `new_size`.
  // Allowed in prepare; in invoke only when the shape does not change.
  TfLiteStatus (*ResizeTensor)(struct TfLiteContext* context,
                               TfLiteTensor* tensor,
                               TfLiteIntArray* new_size);
  // Reports a printf-style message through the interpreter's error reporter.
  void (*ReportError)(struct TfLiteContext* context, const char* format, ...);
  // The thread count the kernels may use; -1 when unset.
  int recommended_num_threads;
  bool allow_fp32_relax_to_fp16;

  // ---- For delegates ----
  // The node indices of the execution plan, in the order they run. The
  // array belongs to the graph and stays valid until the plan changes.
  TfLiteStatus (*GetExecutionPlan)(struct TfLiteContext* context,
                                   TfLiteIntArray** execution_plan);
  // Node `node_index` and its registration; fails for an index that names
  // no node. Both belong to the graph.
  TfLiteStatus (*GetNodeAndRegistration)(
      struct TfLiteContext* context, int node_index, TfLiteNode** node,
      struct TfLiteRegistration** registration);
  // Claims the nodes `nodes_to_replace` for `delegate`: they are grouped
  // into partitions that can each run as one step, and each partition is
  // replaced in the execution plan by one node that runs `registration`
  // (the delegate kernel; its init receives the partition's
  // TfLiteDelegateParams, or TfLiteOpaqueDelegateParams for a kernel of the
  // opaque interface). Allowed only while the delegate prepares. The
  // registration is copied.
  TfLiteStatus (*ReplaceNodeSubsetsWithDelegateKernels)(
      struct TfLiteContext* context, struct TfLiteRegistration registration,
      const TfLiteIntArray* nodes_to_replace, struct TfLiteDelegate* delegate);

  // What kernels and delegates work out from the model's constant tensors
  // alone, shared by every interpreter of the model (tflite/weights_cache.h);
  // null when the graph has no model that keeps one.
  struct TfLiteWeightsCache* weights_cache;
} TfLiteContext;

typedef struct TfLiteOperator TfLiteOperator;
// The earlier name of TfLiteOperator.
typedef TfLiteOperator TfLiteRegistrationExternal;

// How an operator hands its callbacks to the interpreter. All callbacks are
// optional: a node without prepare is not prepared, a node without invoke
// fails when it is run. When the classic callbacks are absent and
// `registration_external` is set, the interpreter calls that operator's
// callbacks through the opaque interface instead.
typedef struct TfLiteRegistration {
  // Per-node state: called once when the node is created, with the custom
  // options bytes (custom operators) or the parsed builtin options and
  // length 0 (builtins). The result is the node's user_data.
  void* (*init)(TfLiteContext* context, const char* buffer, size_t length);
  // Releases what init returned.
  void (*free)(TfLiteContext* context, void* buffer);
  // Checks the node and sizes its outputs; called before every allocation.
  TfLiteStatus (*prepare)(TfLiteContext* context, TfLiteNode* node);
  // Computes the outputs.
  TfLiteStatus (*invoke)(TfLiteContext* context, TfLiteNode* node);
  // A TfLiteBuiltinOperator; kTfLiteBuiltinCustom (32) for custom operators.
  int32_t builtin_code;
  const char* custom_name;
  int version;
  TfLiteOperator* registration_external;
} TfLiteRegistration;

// ---- Delegates ----

// What a delegate asks of the interpreter that applies it.
typedef enum TfLiteDelegateFlags {
  kTfLiteDelegateFlagsNone = 0,
  // The delegate's kernels size their own outputs when inputs are resized;
  // without this flag the interpreter applies the delegate again after a
  // resize, on shapes that the CPU kernels have propagated.
  kTfLiteDelegateFlagsAllowDynamicTensors = 1,
  // The delegate reads the shapes of intermediate tensors when it prepares:
  // the interpreter propagates shapes through the CPU kernels first.
  kTfLiteDelegateFlagsRequirePropagatedShapes = 2,
} TfLiteDelegateFlags;

struct TfLiteOpaqueDelegateBuilder;

// A delegate: something that takes over some nodes of a graph and runs them
// itself. ModifyGraphWithDelegate calls Prepare, which looks at the graph
// through the context and claims nodes with
// ReplaceNodeSubsetsWithDelegateKernels. A delegate made by
// TfLiteOpaqueDelegateCreate (c_api_opaque.h) has no Prepare of its own and
// prepares through its opaque_delegate_builder.
typedef struct TfLiteDelegate {
  // The delegate's own data.
  void* data_;
  TfLiteStatus (*Prepare)(TfLiteContext* context,
                          struct TfLiteDelegate* delegate);
  // TfLiteDelegateFlags or-ed together.
  int64_t flags;
  struct TfLiteOpaqueDelegateBuilder* opaque_delegate_builder;
} TfLiteDelegate;

// A delegate with no data, no Prepare and no flags.
TfLiteDelegate TfLiteDelegateCreate(void);

// What the init of a delegate kernel receives: one partition of claimed
// nodes, the tensors it reads that it does not compute itself (constants
// included), and the tensors it computes that others read or that are
// outputs of the graph. The arrays belong to the graph and live as long as
// the delegate kernel's node.
typedef struct TfLiteDelegateParams {
  struct TfLiteDelegate* delegate;
  TfLiteIntArray* nodes_to_replace;
  TfLiteIntArray* input_tensors;
  TfLiteIntArray* output_tensors;
} TfLiteDelegateParams;

// Reports a printf-style message through the context.
#define TF_LITE_KERNEL_LOG(context, ...) \
  (context)->ReportError((context), __VA_ARGS__)

// Returns kTfLiteError from the calling function, after reporting the
// source file, line and expression, unless `a` holds.
#define TF_LITE_ENSURE(context, a)                                        \
  do {                                                                    \
    if (!(a)) {                                                           \
      TF_LITE_KERNEL_LOG((context), "%s:%d %s was not true.", __FILE__,   \
                         __LINE__, #a);                                   \
      return kTfLiteError;                                                \
    }                                                                     \
  } while (0)

// As TF_LITE_ENSURE for `a == b`, reporting both expressions and values.
#define TF_LITE_ENSURE_EQ(context, a, b)                                  \
  do {                                                                    \
    if ((a) != (b)) {                                                     \
      TF_LITE_KERNEL_LOG((context), "%s:%d %s != %s (%d != %d)", __FILE__, \
                         __LINE__, #a, #b, (int)(a), (int)(b));           \
      return kTfLiteError;                                                \
    }                                                                     \
  } while (0)

// Returns the status of `a` from the calling function unless it is ok.
#define TF_LITE_ENSURE_STATUS(a)            \
  do {                                      \
    const TfLiteStatus tflite_status_ = (a); \
    if (tflite_status_ != kTfLiteOk) {      \
      return tflite_status_;                \
    }                                       \
  } while (0)

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_C_COMMON_H_
