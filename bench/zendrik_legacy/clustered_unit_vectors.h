// Test vectors of the clustering benchmarks: unit vectors in groups, each a
// noisy copy of one of a few random directions, so that similarity tables
// and clusters have content.
#ifndef BENCH_ZENDRIK_LEGACY_CLUSTERED_UNIT_VECTORS_H_
#define BENCH_ZENDRIK_LEGACY_CLUSTERED_UNIT_VECTORS_H_

#include <cmath>
#include <random>
#include <vector>

// countA vectors of dimA floats, row after row: vector i is random direction
// i % groupsA plus Gaussian noise of deviation 0.25, normalised (seed 42).
inline std::vector<float> ClusteredUnitVectors(int countA, int dimA, int groupsA) {
  std::mt19937 random(42);
  std::normal_distribution<float> normal;
  std::vector<float> centres(groupsA * dimA);
  for (float& v : centres) v = normal(random);
  std::vector<float> result(countA * dimA);
  for (int i = 0; i < countA; ++i) {
    float norm = 0.0f;
    for (int k = 0; k < dimA; ++k) {
      float& v = result[i * dimA + k];
      v = centres[(i % groupsA) * dimA + k] + 0.25f * normal(random);
      norm += v * v;
    }
    for (int k = 0; k < dimA; ++k) result[i * dimA + k] /= std::sqrt(norm);
  }
  return result;
}

#endif  // BENCH_ZENDRIK_LEGACY_CLUSTERED_UNIT_VECTORS_H_
