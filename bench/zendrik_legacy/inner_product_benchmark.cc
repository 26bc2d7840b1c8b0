// The legacy float and int16 inner products against Eigen's dot product
// (Eigen sums int16 elements in int32 after a cast, as the legacy kernel
// does).
#include <vector>

#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"

namespace {

// Deterministic values in -100..100: (i * 37 + seedA) % 201 lies in 0..200 for non-negative input.
// For example, i = 3 with seedA = 2 gives 113 - 100 = 13. Different seeds make the two vectors
// differ.
template <class T>
std::vector<T> values(int sizeA, int seedA) {
  std::vector<T> result(sizeA);
  for (int i = 0; i < sizeA; ++i) result[i] = static_cast<T>((i * 37 + seedA) % 201 - 100);
  return result;
}

// n is the vector length taken from Arg (64, 512 or 4096). Items count one per element multiplied.
void BM_LegacyFloat(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<float> a = values<float>(n, 1), b = values<float>(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(ebs_dotProduct_uSSE(a.data(), b.data(), n));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EigenFloat(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<float> a = values<float>(n, 1), b = values<float>(n, 2);
  // The Maps view the vectors' storage, so Eigen works on the same buffers the legacy kernel
  // reads.
  Eigen::Map<const Eigen::VectorXf> x(a.data(), n), y(b.data(), n);
  for (auto _ : state) benchmark::DoNotOptimize(x.dot(y));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_LegacyInt16(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<int16> a = values<int16>(n, 1), b = values<int16>(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(ebs_dotProduct_uSSE2(a.data(), b.data(), n));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EigenInt16(benchmark::State& state) {
  typedef Eigen::Matrix<int16, Eigen::Dynamic, 1> Vector;
  int n = static_cast<int>(state.range(0));
  std::vector<int16> a = values<int16>(n, 1), b = values<int16>(n, 2);
  Eigen::Map<const Vector> x(a.data(), n), y(b.data(), n);
  // Both sides are cast to int32 before the dot product. A product of values in -100..100 reaches
  // 10000, and 4096 of them sum to at most 40,960,000, which exceeds int16 but fits int32.
  for (auto _ : state) benchmark::DoNotOptimize(x.cast<int32>().dot(y.cast<int32>()));
  state.SetItemsProcessed(state.iterations() * n);
}

// Every benchmark gets the same three lengths, so legacy and Eigen results pair up in the report.
BENCHMARK(BM_LegacyFloat)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_EigenFloat)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_LegacyInt16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_EigenInt16)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace
