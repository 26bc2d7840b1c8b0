// The dot product of two compact quantised vectors of 2,048 elements at 4, 8
// and 16 bits (the inner loop of template matching), and of a compact vector
// with floats, against Eigen's float dot product of the expanded vectors.
#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

constexpr int kElements = 2048;

// (k * 7919 + seedA * 104729) % 2001 - 1000 lies in -1000 .. 1000 and is scaled to -1 .. 1; for k
// = 0 and seed 1, 104729 % 2001 = 677 gives -0.323.
ets_FloatVec features(int seedA) {
  ets_FloatVec result;
  result.size(kElements, false);
  for (int k = 0; k < kElements; ++k) {
    result[k] = static_cast<float>((k * 7919 + seedA * 104729) % 2001 - 1000) * 0.001f;
  }
  return result;
}

// Map views the exported floats without copying, and building the VectorXf from it copies them, so
// the result outlives values.
Eigen::VectorXf expanded(const ets_CompactVec& vecA) {
  ets_FloatVec values;
  vecA.exportIt(values);
  return Eigen::Map<const Eigen::VectorXf>(values.arrPtr(), values.size());
}

void BM_CompactDot(benchmark::State& state) {
  ets_init();
  int bits = static_cast<int>(state.range(0));
  ets_CompactVec a(features(1), bits);
  ets_CompactVec b(features(2), bits);
  // Both operands are quantised at the same bit depth, range(0).
  for (auto _ : state) benchmark::DoNotOptimize(a * b);
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_CompactFloatDot(benchmark::State& state) {
  ets_init();
  int bits = static_cast<int>(state.range(0));
  ets_CompactVec a(features(1), bits);
  ets_FloatVec b = features(2);
  for (auto _ : state) benchmark::DoNotOptimize(a.dotPrd(b.arrPtr()));
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_EigenDotOfExpanded(benchmark::State& state) {
  ets_init();
  int bits = static_cast<int>(state.range(0));
  // Each vector goes through compact quantisation and back, so Eigen multiplies the same quantised
  // values as the compact dot product, but as floats.
  Eigen::VectorXf a = expanded(ets_CompactVec(features(1), bits));
  Eigen::VectorXf b = expanded(ets_CompactVec(features(2), bits));
  for (auto _ : state) benchmark::DoNotOptimize(a.dot(b));
  state.SetItemsProcessed(state.iterations() * kElements);
}

// Each benchmark runs at 4, 8 and 16 bits an element.
BENCHMARK(BM_CompactDot)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_CompactFloatDot)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_EigenDotOfExpanded)->Arg(4)->Arg(8)->Arg(16);

}  // namespace
