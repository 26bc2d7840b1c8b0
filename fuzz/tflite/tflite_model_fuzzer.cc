// Arbitrary bytes through model loading, interpreter building and, for small
// accepted models, allocation and a run with the kit's resolver: the builtin
// kernels and the kit's custom operators. Its seeds in
// fuzz/seeds/tflite_model_fuzzer are the one-node models of the custom
// operator tests (run with MODEL_FUZZ_SEED_DIR set).

#include <cstddef>
#include <cstdint>

#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"
#include "tflite/testing/model_exerciser.h"

namespace {

class SilentReporter : public tflite::ErrorReporter {
 public:
  int Report(const char*, va_list) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const research::stelbrin::CpuOpResolver resolver;
  static SilentReporter reporter;
  tflite::testing::ExerciseModel(reinterpret_cast<const char*>(data), size,
                                 resolver, &reporter);
  return 0;
}
