// Clustering 2,000 unit vectors (40 groups of 50 noisy copies of random
// directions) by dot product: the sow-grow clusterer's createClusters
// beside OpenCV's cv::partition (transitive closure of the same "dot
// product above the threshold" relation). Both score every pair once.
#include <vector>

#include "benchmark/benchmark.h"
#include "clustered_unit_vectors.h"
#include "opencv_partition_peer.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"

namespace {

constexpr int kCount = 2000;
constexpr int kDim = 32;
constexpr float kThreshold = 0.7f;

ebs_ClassId* benchClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x13000, "ebv_NoClass", "ebv_NoClass"),
      ebs_ClassId(0x13001, "ebv_VecCue", "evc_Cue"),
  };
  return rowsG;
}

// A cue pointing at a row of the shared vectors.
class ebv_VecCue : public evc_Cue {
 public:
  const ebs_ClassId& pid() const override { return benchClassIdArr()[1]; }
  // Only the pointer is copied, so every copy reads the same rows of the shared vectors; a
  // reference dynamic_cast throws std::bad_cast if the other object is not an ebv_VecCue.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    valuesE = dynamic_cast<const ebv_VecCue&>(objectA).valuesE;
    return *this;
  }
  using evc_Cue::operator=;
  // The plain dot product over kDim floats; the vectors are unit length, so this is their cosine,
  // between -1 and 1, and it is compared against kThreshold.
  float sim(const evc_Cue& cueA) const override {
    const float* other = dynamic_cast<const ebv_VecCue&>(cueA).valuesE;
    float dot = 0.0f;
    for (int k = 0; k < kDim; ++k) dot += valuesE[k] * other[k];
    return dot;
  }
  using evc_Cue::sim;
  const float* valuesE = nullptr;
};

// Only class id 0x13001, row 1 of the table, is built here; any other id goes to
// ebs_refuseCreation.
ebs_Object* createBenchCue(uint32 classIdA) {
  if (classIdA == 0x13001) return new ebv_VecCue();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* ebv_create( uint32 classIdA )", benchClassIdArr(), 2,
                     notCreatable, 1, classIdA);
}

// A function-local static, built on the first call, so both benchmarks cluster the same data and
// the generation stays out of the timed loops.
const std::vector<float>& vectors() {
  static const std::vector<float> valuesG = ClusteredUnitVectors(kCount, kDim, 40);
  return valuesG;
}

void BM_SowGrowCreateClusters(benchmark::State& state) {
  vfr_init();
  // Google Benchmark calls this function more than once, so the guard registers the library with
  // the table and factory only on the first call.
  static bool registeredG = false;
  if (!registeredG) ebs_registerLib(0x13, benchClassIdArr(), 2, &createBenchCue);
  registeredG = true;
  ebs_ObjectArr cues;
  for (int i = 0; i < kCount; ++i) {
    ebv_VecCue cue;
    // Vector i starts at offset i * kDim of the static storage, which outlives the cues.
    cue.valuesE = vectors().data() + i * kDim;
    cues.add() = cue;
  }
  vfr_SowGrowClusterer clusterer;
  evc_Relator relator;
  int32 clusters = 0;
  for (auto _ : state) {
    // A fresh array filled with -1 for each run, so no run starts from the ids that the previous
    // one assigned.
    ebs_IntArr ids;
    ids.size(kCount, false);
    for (int i = 0; i < kCount; ++i) ids[i] = -1;
    clusters = clusterer.createClusters(cues, relator, ids, kThreshold);
    benchmark::DoNotOptimize(ids.arrPtr());
  }
  // The count from the last iteration; every run clusters the same input.
  state.counters["clusters"] = clusters;
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_OpenCvPartition(benchmark::State& state) {
  std::vector<int> labels;
  int classes = 0;
  for (auto _ : state) {
    classes = OpenCvPartitionByDot(vectors(), kCount, kDim, kThreshold, labels);
    benchmark::DoNotOptimize(labels.data());
  }
  state.counters["clusters"] = classes;
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_SowGrowCreateClusters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvPartition)->Unit(benchmark::kMillisecond);

}  // namespace

