// The network engine's fully connected layers, 256 inputs (a 16 x 16 field
// area) to 64 outputs, in float and in int8, against Eigen's float
// matrix-vector product of the same size (64 x 256, row-major).
#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/FullLayer.h"

namespace {

// The 256 inputs arrive as a 16 x 16 map, and each of the 64 outputs has its own 16 x 16 weight
// map.
constexpr int kSide = 16;
constexpr int kInputs = kSide * kSide;
constexpr int kOutputs = 64;

typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> RowMajorMatrix;

// weight spans -0.096 to 0.096 and input -0.8 to 0.8; all three benchmarks draw from them, so they
// multiply the same numbers.
float weight(int kA, int iA) { return static_cast<float>((kA * 31 + iA * 17) % 97 - 48) * 0.002f; }
float input(int iA) { return static_cast<float>((iA * 13) % 41 - 20) * 0.04f; }

vin_FullLayer floatLayer() {
  vin_ImageArr weights;
  weights.size(kOutputs, false);
  for (int k = 0; k < kOutputs; ++k) {
    weights[k].size(kSide, kSide);
    for (int i = 0; i < kInputs; ++i) weights[k].pixels()[i] = weight(k, i);
  }
  vin_FullLayer layer;
  // The result is a 64 x 1 map, one value per weight map.
  layer.init(vin_ImageSize(kSide, kSide), vin_ImageSize(kOutputs, 1), weights, -6);
  return layer;
}

vin_Image inputMap() {
  vin_Image map(kSide, kSide);
  for (int i = 0; i < kInputs; ++i) map.pixels()[i] = input(i);
  return map;
}

void BM_FullLayer(benchmark::State& state) {
  vin_init();
  vin_FullLayer layer = floatLayer();
  vin_Image in = inputMap();
  vin_Image out(kOutputs, 1, 0.0f);
  for (auto _ : state) {
    layer.fwdMap(in, out);
    benchmark::DoNotOptimize(out.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kInputs * kOutputs);
}

void BM_FullInt8Layer(benchmark::State& state) {
  vin_init();
  // twin owns the converted layer, and layer below is only a reference into it, so twin must
  // outlive the loop; the dynamic_cast throws std::bad_cast if the conversion yields another
  // class.
  ebs_ObjectRef twin = floatLayer().convertToInt8();
  const vin_FullInt8Layer& layer = dynamic_cast<const vin_FullInt8Layer&>(*twin.ptr());
  vin_Int8Image in;
  in.create(inputMap(), -7);
  vin_Int8Image out(vin_ImageSize(kOutputs, 1), 0, 0);
  ebs_ObjectStack stack;
  for (auto _ : state) {
    layer.fwdMap(in, out, stack);
    benchmark::DoNotOptimize(out.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kInputs * kOutputs);
}

void BM_EigenMatVec(benchmark::State& state) {
  RowMajorMatrix m(kOutputs, kInputs);
  Eigen::VectorXf v(kInputs);
  for (int k = 0; k < kOutputs; ++k) {
    for (int i = 0; i < kInputs; ++i) m(k, i) = weight(k, i);
  }
  for (int i = 0; i < kInputs; ++i) v[i] = input(i);
  Eigen::VectorXf result(kOutputs);
  for (auto _ : state) {
    // noalias writes the product straight into the preallocated result instead of through a
    // temporary, so the loop allocates nothing.
    result.noalias() = m * v;
    benchmark::DoNotOptimize(result.data());
  }
  // 256 x 64 = 16,384 multiply-adds per iteration, the count all three benchmarks report.
  state.SetItemsProcessed(state.iterations() * kInputs * kOutputs);
}

BENCHMARK(BM_FullLayer);
BENCHMARK(BM_FullInt8Layer);
BENCHMARK(BM_EigenMatVec);

}  // namespace
