// Searching a gallery of 100,000 templates of 128 floats (unit vectors) for
// the 10 most similar to a probe: the exhaustive search engine with a
// dot-product relator beside OpenCV's brute-force matcher (knnMatch with
// L2 distances, which rank unit vectors as their dot products do). Both run
// on one thread; the "best" counters show that they agree.
#include <cmath>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_knn_peer.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vcs/ClassRegistry.h"
#include "vision/zendrik_legacy/vcs/Searchers.h"

namespace {

constexpr int kCount = 100000;
constexpr int kDim = 128;
constexpr int kBest = 10;
constexpr int kProbeRow = 4242;

ebs_ClassId* benchClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x14000, "emc_NoClass", "emc_NoClass"),
      ebs_ClassId(0x14001, "emc_RowCue", "evc_Cue"),
      ebs_ClassId(0x14002, "emc_DotRelator", "evc_Relator"),
  };
  return rowsG;
}

// A cue pointing at a row of the shared vectors.
class emc_RowCue : public evc_Cue {
 public:
  const ebs_ClassId& pid() const override { return benchClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    valuesE = dynamic_cast<const emc_RowCue&>(objectA).valuesE;
    return *this;
  }
  using evc_Cue::operator=;
  const float* valuesE = nullptr;
};

// The dot product of two row cues, summed in float.
class emc_DotRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return benchClassIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    const float* a = static_cast<const emc_RowCue&>(cue1A).valuesE;
    const float* b = static_cast<const emc_RowCue&>(cue2A).valuesE;
    float dot = 0.0f;
    for (int k = 0; k < kDim; ++k) dot += a[k] * b[k];
    return dot;
  }
  using evc_Relator::sim;
};

ebs_Object* createBenchObject(uint32 classIdA) {
  if (classIdA == 0x14001) return new emc_RowCue();
  if (classIdA == 0x14002) return new emc_DotRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* emc_create( uint32 classIdA )", benchClassIdArr(), 3,
                     notCreatable, 1, classIdA);
}

void normalize(float* rowA) {
  float norm = 0.0f;
  for (int k = 0; k < kDim; ++k) norm += rowA[k] * rowA[k];
  for (int k = 0; k < kDim; ++k) rowA[k] /= std::sqrt(norm);
}

// kCount unit rows, then the probe: row kProbeRow with noise of norm about
// 0.3, normalised.
const std::vector<float>& vectors() {
  static const std::vector<float> valuesG = [] {
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::vector<float> values((kCount + 1) * kDim);
    for (float& v : values) v = normal(random);
    for (int i = 0; i < kCount; ++i) normalize(&values[i * kDim]);
    float* probe = &values[kCount * kDim];
    const float noise = 0.3f / std::sqrt(static_cast<float>(kDim));
    for (int k = 0; k < kDim; ++k) probe[k] = values[kProbeRow * kDim + k] + noise * probe[k];
    normalize(probe);
    return values;
  }();
  return valuesG;
}

const float* probeRow() { return vectors().data() + kCount * kDim; }

void BM_ExhaustiveSearch(benchmark::State& state) {
  vcs_init();
  static bool registeredG = false;
  if (!registeredG) ebs_registerLib(0x14, benchClassIdArr(), 3, &createBenchObject);
  registeredG = true;
  ebs_ObjectArr gallery;
  emc_RowCue cue;
  for (int i = 0; i < kCount; ++i) {
    cue.valuesE = vectors().data() + i * kDim;
    gallery.add() = cue;
  }
  vcs_Exhaustive engine;
  engine.assign(gallery, emc_DotRelator());
  emc_RowCue probe;
  probe.valuesE = probeRow();
  ebs_IntArr indices;
  ebs_FloatArr sims;
  for (auto _ : state) {
    engine.search(probe, kBest, indices, sims);
    benchmark::DoNotOptimize(indices.arrPtr());
  }
  state.counters["best"] = indices[0];
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_OpenCvKnnMatch(benchmark::State& state) {
  OpenCvKnnPeer peer(vectors().data(), kCount, kDim);
  int indices[kBest] = {};
  for (auto _ : state) {
    peer.KnnMatch(probeRow(), kBest, indices);
    benchmark::DoNotOptimize(indices);
  }
  state.counters["best"] = indices[0];
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_ExhaustiveSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvKnnMatch)->Unit(benchmark::kMillisecond);

}  // namespace
