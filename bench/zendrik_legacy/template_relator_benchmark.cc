// One probe template against a gallery of 100,000 packed templates of 512
// 4-bit values: the template relator's raw similarity on the packed words
// (one weight per value; and the grouped form with early stop), beside
// Eigen dot products of the same values unpacked to int16 (centred as 2x - 15,
// summed in int32). BM_RelatorOverEigen runs both scans and reports the ratio
// of their times ("relator/eigen").
#include <chrono>
#include <vector>

#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Relator.h"

namespace {

constexpr int32 kTemplates = 100000;
constexpr int32 kValues = 512;
constexpr int32 kWords = kValues / 8;

using Int16Matrix = Eigen::Matrix<int16, Eigen::Dynamic, Eigen::Dynamic>;
using Int32Vector = Eigen::Matrix<int32, Eigen::Dynamic, 1>;

struct Gallery {
  std::vector<uint32> packedE;  // kTemplates x kWords
  std::vector<uint32> probeE;   // kWords
  Int16Matrix unpackedE;        // kValues x kTemplates, 2x - 15
  Int32Vector probeValuesE;     // kValues, 2x - 15

  Gallery() : packedE(static_cast<size_t>(kTemplates) * kWords), probeE(kWords) {
    uint32 state = 2024;
    for (uint32& word : packedE) {
      state = state * 1664525u + 1013904223u;
      word = state;
    }
    for (uint32& word : probeE) {
      state = state * 1664525u + 1013904223u;
      word = state;
    }
    unpackedE.resize(kValues, kTemplates);
    for (int32 t = 0; t < kTemplates; ++t) {
      for (int32 k = 0; k < kValues; ++k) {
        const uint32 word = packedE[static_cast<size_t>(t) * kWords + k / 8];
        unpackedE(k, t) = static_cast<int16>(2 * ((word >> (4 * (k % 8))) & 15u) - 15);
      }
    }
    probeValuesE.resize(kValues);
    for (int32 k = 0; k < kValues; ++k) {
      probeValuesE[k] = static_cast<int32>(2 * ((probeE[k / 8] >> (4 * (k % 8))) & 15u)) - 15;
    }
  }
};

const Gallery& gallery() {
  static const Gallery* galleryG = new Gallery();
  return *galleryG;
}

vqc_Relator relator(float groupFractionA, const std::vector<float>& thresholdsA) {
  vqc_init();
  ebs_ObjectSet set;
  ebs_FloatArr weights;
  for (int32 i = 0; i < kValues; ++i) weights.add(0.5f + static_cast<float>(i % 5) / 4);
  set.set(0, weights);
  set.set(1, ebs_IntObj(4));
  vqc_Relator result;
  result.unbiasExpE = 1;
  result.groupFractionE = groupFractionA;
  for (float t : thresholdsA) result.trmThrArrE.add(t);
  result.dataE = set;
  result.init();
  return result;
}

float relatorScan(const vqc_Relator& relatorA) {
  const Gallery& g = gallery();
  float best = -1e30f;
  for (int32 t = 0; t < kTemplates; ++t) {
    const float sim =
        relatorA.rawSim(g.probeE.data(), g.packedE.data() + static_cast<size_t>(t) * kWords);
    best = sim > best ? sim : best;
  }
  return best;
}

int32 eigenScan() {
  const Gallery& g = gallery();
  int32 best = -2147483647;
  for (int32 t = 0; t < kTemplates; ++t) {
    const int32 dot = g.unpackedE.col(t).cast<int32>().dot(g.probeValuesE);
    best = dot > best ? dot : best;
  }
  return best;
}

void BM_RelatorPerValueWeights(benchmark::State& state) {
  const vqc_Relator r = relator(0, {});
  gallery();
  for (auto _ : state) benchmark::DoNotOptimize(relatorScan(r));
  state.SetItemsProcessed(state.iterations() * kTemplates);
}

void BM_RelatorGroupedEarlyStop(benchmark::State& state) {
  // Every word grouped; a first stage of n / 4 words stops pairs whose
  // partial sum stays below 0 (about half of the random gallery).
  const vqc_Relator r = relator(1.0f, {0.0f, -1e30f});
  gallery();
  for (auto _ : state) benchmark::DoNotOptimize(relatorScan(r));
  state.SetItemsProcessed(state.iterations() * kTemplates);
}

void BM_EigenInt16Dot(benchmark::State& state) {
  gallery();
  for (auto _ : state) benchmark::DoNotOptimize(eigenScan());
  state.SetItemsProcessed(state.iterations() * kTemplates);
}

void BM_RelatorOverEigen(benchmark::State& state) {
  const vqc_Relator r = relator(0, {});
  gallery();
  using Clock = std::chrono::steady_clock;
  Clock::duration relatorTime{};
  Clock::duration eigenTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(relatorScan(r));
    const Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(eigenScan());
    eigenTime += Clock::now() - middle;
    relatorTime += middle - start;
  }
  state.counters["relator/eigen"] =
      eigenTime.count() > 0 ? static_cast<double>(relatorTime.count()) / eigenTime.count() : 0.0;
  state.SetItemsProcessed(state.iterations() * kTemplates * 2);
}

BENCHMARK(BM_RelatorPerValueWeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelatorGroupedEarlyStop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenInt16Dot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelatorOverEigen)->Unit(benchmark::kMillisecond);

}  // namespace
