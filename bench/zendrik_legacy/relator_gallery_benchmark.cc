// A probe against a gallery of 4,096 compact templates (64 components of 8
// bits): the toolkit relator handle's compareToGallery (probe check, then
// one plain template similarity per entry, no relator loaded) against a
// bare loop over the same template similarity.
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace {

constexpr int kGallery = 4096;

// Component i is sin(0.37 i + 0.01 seed) times 0.3, a value in [-0.3, 0.3]: seed 0 and i = 1 give
// sin(0.37) times 0.3, about 0.108. The seed shifts the phase, so each seed gives a different
// template.
std::vector<uint32> compactTemplate(int seedA) {
  evc_FloatCue floats;
  floats.vector().size(64, false);
  for (int32 i = 0; i < 64; ++i) floats.vector()[i] = std::sin(0.37f * i + 0.01f * seedA) * 0.3f;
  evc_CompactCue cue;
  // The floats are packed into a cue of 8 bits per component, which is exported as 32-bit words.
  cue.create(floats, 8);
  std::vector<uint32> words(cue.exportArrSize());
  cue.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

struct Gallery {
  Gallery() {
    vtk_init();
    for (int i = 0; i < kGallery; ++i) templatesE.push_back(compactTemplate(i));
    // pointersE is filled only once templatesE has stopped growing, so each pointer is the final
    // buffer of its template.
    for (const auto& words : templatesE) pointersE.push_back(words.data());
    // The probe's seed of -7 lies outside the gallery's 0 to 4095, so the probe equals no entry.
    probeE = compactTemplate(-7);
  }
  std::vector<std::vector<uint32>> templatesE;
  std::vector<const void*> pointersE;
  std::vector<uint32> probeE;
};

void BM_RelatorHandleGallery(benchmark::State& state) {
  const Gallery gallery;
  vtk_Relator relator;
  // The handle is given the entries by pointer, and sims has one slot for each of them.
  relator.assignGallery(gallery.pointersE.data(), kGallery);
  std::vector<float> sims(kGallery);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        relator.compareToGallery(gallery.probeE.data(), sims.data(), 0, kGallery));
  }
  state.SetItemsProcessed(state.iterations() * kGallery);
}

void BM_PlainTemplateLoop(benchmark::State& state) {
  const Gallery gallery;
  std::vector<float> sims(kGallery);
  const int32 probeWords = static_cast<int32>(gallery.probeE.size());
  for (auto _ : state) {
    for (int i = 0; i < kGallery; ++i) {
      const auto* entry = static_cast<const uint32*>(gallery.pointersE[i]);
      sims[i] =
          evc_sim(gallery.probeE.data(), probeWords, entry, static_cast<int32>(entry[0] >> 2));
    }
    benchmark::DoNotOptimize(sims.data());
  }
  state.SetItemsProcessed(state.iterations() * kGallery);
}

BENCHMARK(BM_RelatorHandleGallery);
BENCHMARK(BM_PlainTemplateLoop);

}  // namespace
