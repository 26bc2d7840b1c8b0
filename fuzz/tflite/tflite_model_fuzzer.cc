// Arbitrary bytes through model loading, interpreter building and, for small
// accepted models, allocation and a run with the builtin kernels.

#include <cstddef>
#include <cstdint>

#include "tflite/kernels/register.h"
#include "tflite/testing/model_exerciser.h"

namespace {

class SilentReporter : public tflite::ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tflite::ops::builtin::BuiltinOpResolver resolver;
  static SilentReporter reporter;
  tflite::testing::ExerciseModel(reinterpret_cast<const char*>(data), size,
                                 resolver, &reporter);
  return 0;
}
