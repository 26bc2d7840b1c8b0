#ifndef TFLITE_DELEGATES_GPU_COMMON_TENSOR_H_
#define TFLITE_DELEGATES_GPU_COMMON_TENSOR_H_

// Element types and tensors of the GPU delegate's float graph: a tensor with
// its data (a constant operand kept in an operation's attributes), and a
// reference to a tensor (what a value of the graph describes).

#include <cstdint>
#include <vector>

#include "tflite/delegates/gpu/common/shape.h"

namespace tflite {
namespace gpu {

enum class DataType {
  UNKNOWN = 0,
  FLOAT16,
  FLOAT32,
  INT8,
  INT32,
  UINT8,
};

// The C++ type of a data type's elements.
template <DataType Type>
struct DataTypeTraits;
template <>
struct DataTypeTraits<DataType::FLOAT32> {
  using Element = float;
};
template <>
struct DataTypeTraits<DataType::INT32> {
  using Element = int32_t;
};

template <typename ShapeT, DataType Type>
struct Tensor {
  using ShapeType = ShapeT;
  using Element = typename DataTypeTraits<Type>::Element;
  static constexpr DataType kType = Type;

  // The tensor of the model it came from; -1 for none.
  int64_t id = -1;
  ShapeT shape;
  std::vector<Element> data;
};

template <typename ShapeT>
struct TensorRef {
  DataType type = DataType::UNKNOWN;
  ShapeT shape;
  // The tensor of the model that the value stands for; -1 for none.
  int64_t ref = -1;
};

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_TENSOR_H_
