// The operator resolver of the kit's model runners: every builtin operator,
// no default delegate (delegates come only from a runner's options), and the
// custom operators that the face models use, each under its exact name and
// version.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_CPU_OP_RESOLVER_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_CPU_OP_RESOLVER_H_

#include "tflite/kernels/register.h"

namespace research {
namespace stelbrin {

class CpuOpResolver
    : public tflite::ops::builtin::BuiltinOpResolverWithoutDefaultDelegates {
 public:
  // The builtins, then the custom operators in their fixed order. A custom
  // operator resolves only for the name and version listed.
  CpuOpResolver();
};

}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_CPU_OP_RESOLVER_H_
