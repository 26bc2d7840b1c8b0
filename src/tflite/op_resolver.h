#ifndef TFLITE_OP_RESOLVER_H_
#define TFLITE_OP_RESOLVER_H_

// Maps the operators that a model names to the registrations that run them.

#include <cstdint>

#include "tflite/c/common.h"

namespace tflite {

// The builtin operator codes of the model format (schema_generated.h).
enum class BuiltinOperator : int32_t;

class OpResolver {
 public:
  virtual ~OpResolver() = default;
  // The registration of builtin `op` at `version`; null when there is none.
  virtual const TfLiteRegistration* FindOp(BuiltinOperator op,
                                           int version) const = 0;
  // The registration of the custom operator named `op` at exactly
  // `version`; null when there is none.
  virtual const TfLiteRegistration* FindOp(const char* op,
                                           int version) const = 0;
};

}  // namespace tflite

#endif  // TFLITE_OP_RESOLVER_H_
