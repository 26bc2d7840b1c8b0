// The float product on Eigen. Kept apart from the 8-bit product, whose
// translation unit is compiled for a wider instruction set.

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
  for (int r = 0; r < m; ++r) {
    float* row = out + int64_t{r} * n;
    for (int c = 0; c < n; ++c)
      row[c] = ConvOutput<float>(params, row[c], bias, c);
  }
}

}  // namespace optimized
}  // namespace tflite
