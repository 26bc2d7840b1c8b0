#ifndef TFLITE_KERNELS_LOOKUP_ACTIVATION_H_
#define TFLITE_KERNELS_LOOKUP_ACTIVATION_H_

// The shared part of the activation operators (LOGISTIC, TANH) whose
// quantised inputs have only 256 values: Prepare tabulates the output for
// each of them, and Eval looks them up.

#include <cstdint>

#include "tflite/c/common.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {

struct LookupTableData {
  // The output for input value q, at q minus the type's minimum.
  int32_t table[256];
};

// Each quantised value replaced by its entry in the table.
template <typename T>
void EvalLookupTable(const LookupTableData& data, const TfLiteTensor* input,
                     TfLiteTensor* output) {
  MapElements<T, T>(input, output,
                    [&](T q) { return static_cast<T>(LookUp(data.table, q)); });
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TFLITE_KERNELS_LOOKUP_ACTIVATION_H_
