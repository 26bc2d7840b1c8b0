#ifndef TFLITE_KERNELS_REGISTER_H_
#define TFLITE_KERNELS_REGISTER_H_

// Resolvers that know every builtin operator this runtime implements.

#include "tflite/mutable_op_resolver.h"

namespace tflite {
namespace ops {
namespace builtin {

class BuiltinOpResolver : public MutableOpResolver {
 public:
  BuiltinOpResolver();
};

// The builtin operators without any delegate that the runtime would apply
// on its own when building an interpreter.
class BuiltinOpResolverWithoutDefaultDelegates : public BuiltinOpResolver {
 public:
  BuiltinOpResolverWithoutDefaultDelegates() = default;
};

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_REGISTER_H_
