#ifndef TFLITE_KERNELS_KERNEL_UTIL_H_
#define TFLITE_KERNELS_KERNEL_UTIL_H_

// Helpers for kernels of the classic interface: reaching a node's tensors,
// shapes and data, and the clamping range of fused activations.

#include <cstdint>
#include <new>

#include "tflite/c/builtin_op_data.h"
#include "tflite/c/common.h"
#include "tflite/kernels/runtime_shape.h"

namespace tflite {

inline int NumInputs(const TfLiteNode* node) { return node->inputs->size; }
inline int NumOutputs(const TfLiteNode* node) { return node->outputs->size; }
inline int NumDimensions(const TfLiteTensor* t) { return t->dims->size; }
inline int SizeOfDimension(const TfLiteTensor* t, int dim) {
  return t->dims->data[dim];
}

// Init and Free of a kernel that keeps what its Prepare works out in an
// OpData per node: Init gives a value-initialised OpData, or null when memory
// runs out (which Prepare then refuses).
template <typename OpData>
void* InitOpData(TfLiteContext*, const char*, size_t) {
  return new (std::nothrow) OpData();
}
template <typename OpData>
void FreeOpData(TfLiteContext*, void* buffer) {
  delete static_cast<OpData*>(buffer);
}

// The registration of a builtin kernel, made once: with an OpData per node,
// or without per-node state.
template <typename OpData, TfLiteStatus (*Prepare)(TfLiteContext*, TfLiteNode*),
          TfLiteStatus (*Invoke)(TfLiteContext*, TfLiteNode*)>
TfLiteRegistration* KernelRegistration() {
  static TfLiteRegistration registration = {InitOpData<OpData>,
                                            FreeOpData<OpData>,
                                            Prepare,
                                            Invoke,
                                            0,
                                            nullptr,
                                            0,
                                            nullptr};
  return &registration;
}
template <TfLiteStatus (*Prepare)(TfLiteContext*, TfLiteNode*),
          TfLiteStatus (*Invoke)(TfLiteContext*, TfLiteNode*)>
TfLiteRegistration* KernelRegistration() {
  static TfLiteRegistration registration = {nullptr, nullptr, Prepare, Invoke,
                                            0,       nullptr, 0,       nullptr};
  return &registration;
}

// Input or output `index` of the node; null when the index is out of range
// or names an omitted optional input.
const TfLiteTensor* GetInput(const TfLiteContext* context,
                             const TfLiteNode* node, int index);
TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node,
                        int index);

// The tensors of a node with one input and one output. Fails, reporting it,
// for other counts or a missing tensor.
TfLiteStatus GetUnaryTensors(TfLiteContext* context, const TfLiteNode* node,
                             const TfLiteTensor** input_tensor,
                             TfLiteTensor** output_tensor);

// The number of elements: the product of the dimensions, 1 for rank 0.
int64_t NumElements(const TfLiteIntArray* dims);
inline int64_t NumElements(const TfLiteTensor* t) {
  return NumElements(t->dims);
}

// Whether the tensor's data comes from the model.
inline bool IsConstantTensor(const TfLiteTensor* t) {
  return t->allocation_type == kTfLiteMmapRo;
}
bool HaveSameShapes(const TfLiteTensor* a, const TfLiteTensor* b);

// The range [min, max] that `activation` clamps to. Fails, reporting it, for
// activations that are not a clamp (tanh, sign bit, sigmoid, unknown).
TfLiteStatus CalculateActivationRange(TfLiteContext* context,
                                      TfLiteFusedActivation activation,
                                      float* min, float* max);

// The shape of the result of an elementwise operation on `a` and `b` with
// broadcasting (dimensions aligned from the last; each pair equal, or one of
// them 1). Fails, reporting both shapes, when they do not broadcast.
TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context,
                                        const TfLiteTensor* a,
                                        const TfLiteTensor* b,
                                        TfLiteIntArray** output_shape);

template <typename T>
T* GetTensorData(TfLiteTensor* tensor) {
  return tensor != nullptr ? reinterpret_cast<T*>(tensor->data.raw) : nullptr;
}
template <typename T>
const T* GetTensorData(const TfLiteTensor* tensor) {
  return tensor != nullptr ? reinterpret_cast<const T*>(tensor->data.raw)
                           : nullptr;
}

// output[i] = f(input[i]) for every element of `input`, read as In and
// written as Out.
template <typename In, typename Out, typename F>
void MapElements(const TfLiteTensor* input, TfLiteTensor* output, F f) {
  const In* in = GetTensorData<In>(input);
  Out* out = GetTensorData<Out>(output);
  const int64_t count = NumElements(input);
  for (int64_t i = 0; i < count; ++i) out[i] = f(in[i]);
}

// The tensor's shape; empty for a null tensor.
RuntimeShape GetTensorShape(const TfLiteTensor* tensor);

}  // namespace tflite

#endif  // TFLITE_KERNELS_KERNEL_UTIL_H_
