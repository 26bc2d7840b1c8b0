// The float product on Eigen. Kept apart from the 8-bit product, whose
// translation unit is compiled for a wider instruction set.

#include <algorithm>

#include "Eigen/Core"
#include "tflite/kernels/internal/optimized_gemm.h"

namespace tflite {
namespace optimized {

void FloatMatMul(const ConvParams& params, const float* a, int m, int k,
                 const float* w, int n, const float* bias, float* out) {
  if (m < 1 || n < 1) return;
  using Matrix =
      Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Map<const Matrix> lhs(a, m, k);
  const Eigen::Map<const Matrix> rhs(w, n, k);
  Eigen::Map<Matrix> result(out, m, n);
  result.noalias() = lhs * rhs.transpose();
  const float low = params.float_activation_min;
  const float high = params.float_activation_max;
  for (int r = 0; r < m; ++r) {
    float* row = out + int64_t{r} * n;
    for (int c = 0; c < n; ++c) {
      const float value = bias != nullptr ? row[c] + bias[c] : row[c];
      row[c] = std::min(std::max(value, low), high);
    }
  }
}

}  // namespace optimized
}  // namespace tflite
