// The linear system of the full topology fit for 36 nodes (108 x 108): the
// shape matrix plus the detections' precisions, solved by the legacy float
// matrix's Gauss-Jordan elimination with full pivoting, beside Eigen's
// FullPivLU on the same float system.
#include <cmath>
#include <random>

#include "Eigen/Dense"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vtp/Detection.h"
#include "vision/zendrik_legacy/vtp/Topology.h"

namespace {

constexpr int32 kNodes = 36;

// A 36-node model with positive definite pair precisions, one detection per
// node near its position, and the fit's matrix and vector.
void system(ets_FloatMat& matA, ets_FloatVec& vecA) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  ebs_IntArr ids;
  ets_FloatVec positions, precisions;
  for (int32 i = 0; i < kNodes; ++i) {
    ids.add(i);
    for (int32 c = 0; c < 3; ++c) positions.add(40.0f * uniform(random));
  }
  for (int32 pair = 0; pair < kNodes * (kNodes - 1) / 2; ++pair) {
    // L L^T + I for a random lower triangle L: P11, P12, P13, P22, P23, P33.
    float l[6];
    for (float& entry : l) entry = uniform(random);
    float a = l[0], b = l[1], c = l[2], d = l[3], e = l[4], f = l[5];
    for (float value : {a * a + 1, a * b, a * d, b * b + c * c + 1, b * d + c * e,
                        d * d + e * e + f * f + 1}) {
      precisions.add(value);
    }
  }
  vtp_Topology topology;
  topology.init(ids, positions, precisions);
  vtp_Detection detection(ids);
  for (int32 i = 0; i < kNodes; ++i) {
    detection.addPrec(i, positions[3 * i] + uniform(random), positions[3 * i + 1] + uniform(random),
                      0.5f, 0.0f, 0.5f);
  }
  topology.createTensionMat(matA);
  detection.addToTensionMat(matA);
  matA[2][2] += 1.0f;
  topology.createTensionVec(vecA);
  detection.addToTensionVec(vecA);
}

void BM_LegacyGaussJordan(benchmark::State& state) {
  ets_FloatMat mat;
  ets_FloatVec vec;
  system(mat, vec);
  for (auto _ : state) {
    bool success = false;
    ets_FloatVec x = mat.solve(vec, &success);
    benchmark::DoNotOptimize(x.arrPtr());
  }
}

void BM_EigenFullPivLu(benchmark::State& state) {
  ets_FloatMat mat;
  ets_FloatVec vec;
  system(mat, vec);
  const int32 n = mat.height();
  Eigen::MatrixXf a(n, n);
  Eigen::VectorXf b(n);
  for (int32 r = 0; r < n; ++r) {
    b(r) = vec[r];
    for (int32 c = 0; c < n; ++c) a(r, c) = mat[r][c];
  }
  for (auto _ : state) {
    Eigen::VectorXf x = a.fullPivLu().solve(b);
    benchmark::DoNotOptimize(x.data());
  }
}

BENCHMARK(BM_LegacyGaussJordan);
BENCHMARK(BM_EigenFullPivLu);

}  // namespace
