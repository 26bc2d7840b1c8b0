#ifndef TFLITE_DELEGATES_GPU_COMMON_OPERATIONS_H_
#define TFLITE_DELEGATES_GPU_COMMON_OPERATIONS_H_

// Names and attributes of the operations of the GPU delegate's float graph
// that graph rewrites look for. Operations of custom operators name
// themselves (their parsers define their type names).

#include <string>
#include <variant>

#include "tflite/delegates/gpu/common/shape.h"
#include "tflite/delegates/gpu/common/tensor.h"

namespace tflite {
namespace gpu {

enum class OperationType {
  UNKNOWN = 0,
  MUL,
  RESHAPE,
};

// The type name of an operation in a graph: "mul", "reshape"; "" for
// UNKNOWN.
std::string ToString(OperationType type);

// The attributes of an elementwise operation with one runtime operand: the
// other operand is a constant vector, a constant image, a scalar, or absent
// (both operands at run time).
template <DataType Type, typename Scalar>
struct ElementwiseAttributesBase {
  std::variant<std::monostate, Tensor<Linear, Type>, Tensor<HWC, Type>, Scalar>
      param;
  // Whether the runtime operand is the second one.
  bool runtime_tensor_is_second = false;
};

using ElementwiseAttributes =
    ElementwiseAttributesBase<DataType::FLOAT32, float>;

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_OPERATIONS_H_
