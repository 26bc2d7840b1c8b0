#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"

#include "tflite/c/builtin_ops.h"
#include "tflite/c/common.h"

namespace research {
namespace stelbrin {
namespace {

// A registration without callbacks: a model naming the operator resolves
// and builds, but the node cannot run. Created once; every call returns it.
const TfLiteRegistration* RegisterButNotImplement(const char* name) {
  static const TfLiteRegistration registration = [name] {
    TfLiteRegistration r = {};
    r.custom_name = name;
    return r;
  }();
  return &registration;
}

}  // namespace

CpuOpResolver::CpuOpResolver() {
  AddCustom("AlignmentPointsToTransformMatrix",
            RegisterButNotImplement("AlignmentPointsToTransformMatrix"), 1);
}

}  // namespace stelbrin
}  // namespace research
