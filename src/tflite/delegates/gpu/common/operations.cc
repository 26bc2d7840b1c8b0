/*
 * Maps an OperationType to the type name its graph nodes carry; UNKNOWN, like any value not
 * listed, gives "".
 */
#include "tflite/delegates/gpu/common/operations.h"

namespace tflite {
namespace gpu {

std::string ToString(OperationType type) {
  switch (type) {
    case OperationType::MUL:
      return "mul";
    case OperationType::RESHAPE:
      return "reshape";
    case OperationType::UNKNOWN:
      break;
  }
  return "";
}

}  // namespace gpu
}  // namespace tflite
