// The similarity table of 2,000 templates of 128 floats (40 groups of 50
// noisy copies of random unit directions): the clustering module's
// vcr_SimCache under a dot-product relator, beside Eigen's product of the
// same vectors with their transpose (every similarity, nothing selected).
#include <vector>

#include "Eigen/Core"
#include "benchmark/benchmark.h"
#include "clustered_unit_vectors.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/SimCache.h"

namespace {

constexpr int kCount = 2000;
constexpr int kDim = 128;
// Passed to createCache as its threshold on every iteration. The Eigen benchmark applies no
// threshold and computes every similarity.
constexpr float kThreshold = 0.7f;

// One static table of three class ids. It backs both classes' pid() and the registration in
// BM_VcrSimCache, which passes its length 3 beside it.
ebs_ClassId* benchClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x13000, "ebv_NoClass", "ebv_NoClass"),
      ebs_ClassId(0x13001, "ebv_VecCue", "evc_Cue"),
      ebs_ClassId(0x13002, "ebv_DotRelator", "evc_Relator"),
  };
  return rowsG;
}

// A template pointing at a row of the shared vectors.
class ebv_VecCue : public evc_Cue {
 public:
  const ebs_ClassId& pid() const override { return benchClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // Copies only the pointer to the shared row, never the floats. The dynamic_cast to a reference
    // throws std::bad_cast unless objectA is an ebv_VecCue.
    valuesE = dynamic_cast<const ebv_VecCue&>(objectA).valuesE;
    return *this;
  }
  using evc_Cue::operator=;
  // Addresses kDim floats owned by vectors(). It stays null until BM_VcrSimCache points it at a
  // row.
  const float* valuesE = nullptr;
};

class ebv_DotRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return benchClassIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  // Plain dot product over kDim floats, with no normalisation; for example, two identical unit
  // rows give 1. The static_casts require both cues to be ebv_VecCue.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    const float* a = static_cast<const ebv_VecCue&>(cue1A).valuesE;
    const float* b = static_cast<const ebv_VecCue&>(cue2A).valuesE;
    float dot = 0.0f;
    for (int k = 0; k < kDim; ++k) dot += a[k] * b[k];
    return dot;
  }
  using evc_Relator::sim;
};

// Factory handed to ebs_registerLib. The two ids it accepts are those of table rows 1 and 2. Any
// other id goes to ebs_refuseCreation with the table and the one-entry list {0}.
ebs_Object* createBenchObject(uint32 classIdA) {
  if (classIdA == 0x13001) return new ebv_VecCue();
  if (classIdA == 0x13002) return new ebv_DotRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* ebv_create( uint32 classIdA )", benchClassIdArr(), 3,
                     notCreatable, 1, classIdA);
}

// The function-local static builds the kCount x kDim row-major data once. Both benchmarks
// therefore see identical vectors, and generation stays outside the timed loops.
const std::vector<float>& vectors() {
  static const std::vector<float> valuesG = ClusteredUnitVectors(kCount, kDim, 40);
  return valuesG;
}

void BM_VcrSimCache(benchmark::State& state) {
  vcr_init();
  // The benchmark function is run more than once per process, so this guard keeps the library
  // registered only once.
  static bool registeredG = false;
  if (!registeredG) ebs_registerLib(0x13, benchClassIdArr(), 3, &createBenchObject);
  registeredG = true;
  // The vector is sized once and never resized, so the &cues[i] pointers stored in infos stay
  // valid for the whole run.
  std::vector<ebv_VecCue> cues(kCount);
  evc_CueInfoArr infos;
  infos.size(kCount, false);
  for (int i = 0; i < kCount; ++i) {
    // Row i starts i * kDim floats in; for example, row 3 starts at offset 384.
    cues[i].valuesE = vectors().data() + i * kDim;
    infos[i].cuePtr(&cues[i]);
  }
  ebv_DotRelator relator;
  vcr_CueInfoBase base;
  base.relator(&relator);
  base.create(infos, vcr_ALL_IDS);
  vcr_SimCache cache;
  for (auto _ : state) {
    cache.createCache(kThreshold, base);
    benchmark::DoNotOptimize(cache.cachedBytes());
  }
  // Reports the last cache's byte count divided by 8.
  state.counters["pairs"] = static_cast<double>(cache.cachedBytes() / 8);
  // Counts each unordered pair once: 2000 x 1999 / 2 = 1,999,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * kCount * (kCount - 1) / 2);
}

void BM_EigenGram(benchmark::State& state) {
  using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::Map<const Matrix> v(vectors().data(), kCount, kDim);
  Matrix gram(kCount, kCount);
  for (auto _ : state) {
    // noalias() lets the product write straight into gram. The product fills all 2000 x 2000
    // entries, both halves and the diagonal, although items are counted as the distinct pairs
    // only.
    gram.noalias() = v * v.transpose();
    benchmark::DoNotOptimize(gram.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount * (kCount - 1) / 2);
}

BENCHMARK(BM_VcrSimCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenGram)->Unit(benchmark::kMillisecond);

}  // namespace
