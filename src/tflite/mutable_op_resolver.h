#ifndef TFLITE_MUTABLE_OP_RESOLVER_H_
#define TFLITE_MUTABLE_OP_RESOLVER_H_

// An operator resolver filled at run time. It keeps its own copy of each
// registration, stamped with the operator's code, name and version.

#include <map>
#include <string>
#include <utility>

#include "tflite/op_resolver.h"

namespace tflite {

class MutableOpResolver : public OpResolver {
 public:
  MutableOpResolver() = default;
  MutableOpResolver(const MutableOpResolver& other);
  MutableOpResolver& operator=(const MutableOpResolver& other);
  MutableOpResolver(MutableOpResolver&&) = default;
  MutableOpResolver& operator=(MutableOpResolver&&) = default;

  const TfLiteRegistration* FindOp(BuiltinOperator op,
                                   int version) const override;
  const TfLiteRegistration* FindOp(const char* op, int version) const override;

  // Registers `registration` for builtin `op` at `version` (or at every
  // version from `min_version` to `max_version`), replacing an earlier one.
  void AddBuiltin(BuiltinOperator op, const TfLiteRegistration* registration,
                  int version = 1);
  void AddBuiltin(BuiltinOperator op, const TfLiteRegistration* registration,
                  int min_version, int max_version);
  // The same for the custom operator `name`, which is copied.
  void AddCustom(const char* name, const TfLiteRegistration* registration,
                 int version = 1);
  void AddCustom(const char* name, const TfLiteRegistration* registration,
                 int min_version, int max_version);
  // Adds every registration of `other`, replacing those of the same key.
  void AddAll(const MutableOpResolver& other);

 private:
  // Points the copies' custom names at this resolver's own keys.
  void StampCustomNames();

  std::map<std::pair<int32_t, int>, TfLiteRegistration> builtins_;
  std::map<std::pair<std::string, int>, TfLiteRegistration> customs_;
};

}  // namespace tflite

#endif  // TFLITE_MUTABLE_OP_RESOLVER_H_
