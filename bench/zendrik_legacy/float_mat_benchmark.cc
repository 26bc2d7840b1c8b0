// The legacy float matrix times a vector and times a matrix against Eigen
// (row-major, the legacy layout). Sizes are width x height: 64 x 64 and
// 1024 x 256 (256 rows of 1024 entries) for the vector product, square
// matrices for the matrix product.
#include <vector>

#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

namespace {

// Row-major storage puts element (i, j) at i * width + j, the order of the legacy matrix's [i][j]
// rows, so neither side pays for a layout change.
typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> RowMajorMatrix;

// For non-negative indices the values run from -0.48 to 0.48; the weights 31 and 17 make entry(i,
// j) differ from entry(j, i), so the transposes below change the data.
float entry(int iA, int jA) { return static_cast<float>((iA * 31 + jA * 17) % 97 - 48) * 0.01f; }

ets_FloatMat legacyMatrix(int widthA, int heightA) {
  ets_FloatMat result(widthA, heightA);
  for (int i = 0; i < heightA; ++i) {
    for (int j = 0; j < widthA; ++j) result[i][j] = entry(i, j);
  }
  return result;
}

RowMajorMatrix eigenMatrix(int widthA, int heightA) {
  // Eigen takes rows then columns, so this is heightA rows of widthA entries, matching the legacy
  // constructor's width-first order.
  RowMajorMatrix result(heightA, widthA);
  for (int i = 0; i < heightA; ++i) {
    for (int j = 0; j < widthA; ++j) result(i, j) = entry(i, j);
  }
  return result;
}

void BM_LegacyMatVec(benchmark::State& state) {
  int width = static_cast<int>(state.range(0));
  int height = static_cast<int>(state.range(1));
  ets_FloatMat m = legacyMatrix(width, height);
  ets_FloatVec v;
  v.size(width, false);
  // The vector reuses row 7 of the entry pattern; its length equals the matrix width, as the
  // product requires.
  for (int j = 0; j < width; ++j) v[j] = entry(7, j);
  for (auto _ : state) benchmark::DoNotOptimize(m * v);
  // One multiply-add per matrix entry: 1024 x 256 = 262,144 items per iteration at the larger
  // size.
  state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_EigenMatVec(benchmark::State& state) {
  int width = static_cast<int>(state.range(0));
  int height = static_cast<int>(state.range(1));
  RowMajorMatrix m = eigenMatrix(width, height);
  Eigen::VectorXf v(width);
  for (int j = 0; j < width; ++j) v[j] = entry(7, j);
  for (auto _ : state) {
    Eigen::VectorXf result = m * v;
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_LegacyMatMat(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  ets_FloatMat a = legacyMatrix(n, n);
  ets_FloatMat b = legacyMatrix(n, n).transposed();
  for (auto _ : state) benchmark::DoNotOptimize(a * b);
  // n^3 multiply-adds for an n x n product, 16,777,216 at n = 256.
  state.SetItemsProcessed(state.iterations() * n * n * n);
}

void BM_EigenMatMat(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  RowMajorMatrix a = eigenMatrix(n, n);
  RowMajorMatrix b = eigenMatrix(n, n).transpose();
  for (auto _ : state) {
    RowMajorMatrix result = a * b;
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n * n);
}

BENCHMARK(BM_LegacyMatVec)->Args({64, 64})->Args({1024, 256});
BENCHMARK(BM_EigenMatVec)->Args({64, 64})->Args({1024, 256});
BENCHMARK(BM_LegacyMatMat)->Arg(64)->Arg(256);
BENCHMARK(BM_EigenMatMat)->Arg(64)->Arg(256);

}  // namespace
