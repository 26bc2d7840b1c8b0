// Overlap removal of the candidates a multi-scale scan gathers, as the
// library runs it against the direct form alone (each kept entry visits
// every remaining one). Crowded: windows of 24 x 24 at scales 1.25^k placed
// at random over a 640 x 480 image, thresholds 0.3 and 0.9. Spread: windows
// side by side on a grid, none overlapping, the direct form's worst case.
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vde/Overlap.h"

namespace {

struct Candidate {
  ets_Float3DVec uls;
  float act;
};

std::vector<Candidate> candidates(int32 countA, bool spreadA) {
  std::mt19937 random(11);
  std::vector<Candidate> found;
  const int32 columns = static_cast<int32>(std::sqrt(static_cast<float>(countA))) + 1;
  for (int32 i = 0; i < countA && spreadA; ++i) {
    found.push_back({ets_Float3DVec(static_cast<float>(i % columns * 24),
                                    static_cast<float>(i / columns * 24), 1),
                     static_cast<float>(random() % 4096) / 4096});
  }
  for (int32 i = 0; i < countA && !spreadA; ++i) {
    float s = std::pow(1.25f, static_cast<float>(random() % 13));
    float x = static_cast<float>(random() % 1000) * (640 - 24 * s) / 1000;
    float y = static_cast<float>(random() % 1000) * (480 - 24 * s) / 1000;
    found.push_back({ets_Float3DVec(x, y, s), static_cast<float>(random() % 4096) / 4096});
  }
  return found;
}

// The candidates as suppression entries; `directE` withholds their extents,
// which leaves the suppression in the direct form.
struct Entries {
  std::vector<Candidate>& candE;
  bool directE;

  int32 size() const { return static_cast<int32>(candE.size()); }
  const ets_Float3DVec& uls(int32 iA) const { return candE[iA].uls; }
  float act(int32 iA) const { return candE[iA].act; }
  void swap(int32 iA, int32 jA) { std::swap(candE[iA], candE[jA]); }
  bool removes(int32 keptA, int32 otherA) const {
    return vde_DetectionBox(uls(otherA), 24, 24).overlaps(vde_DetectionBox(uls(keptA), 24, 24), thrE);
  }
  void absorb(int32, int32) {}
  void move(int32 fromA, int32 toA) { candE[toA] = candE[fromA]; }
  void resize(int32 sizeA) { candE.resize(static_cast<size_t>(sizeA)); }
  bool extent(int32 iA, vde_Extent& extentA) const {
    return !directE && vde_DetectionBox(uls(iA), 24, 24).extent(extentA);
  }
  float thrE;
};

void BM_RemoveOverlaps(benchmark::State& state, bool directA) {
  const std::vector<Candidate> found =
      candidates(static_cast<int32>(state.range(0)), state.range(2) != 0);
  const float thr = static_cast<float>(state.range(1)) / 10;
  int32 kept = 0;
  for (auto _ : state) {
    std::vector<Candidate> work = found;
    Entries entries{work, directA, thr};
    kept = vde_suppress(entries, vde_BEST_ABOVE_LOWEST);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = kept;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Library(benchmark::State& state) { BM_RemoveOverlaps(state, false); }
void BM_DirectOnly(benchmark::State& state) { BM_RemoveOverlaps(state, true); }

// Arguments: candidates, threshold x 10, spread.
BENCHMARK(BM_Library)
    ->ArgsProduct({{2000, 10000, 100000}, {3, 9}, {0}})
    ->ArgsProduct({{2000, 10000, 100000}, {3}, {1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectOnly)
    ->ArgsProduct({{2000, 10000, 100000}, {3, 9}, {0}})
    ->ArgsProduct({{2000, 10000}, {3}, {1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
