// The plug-in relator comparing a probe with a gallery of 1,000 exported
// templates of 512 body bytes (normal header), against calling its
// similarity callback on the bodies directly: the price of the header checks
// that run before every callback (both call it through a pointer).
// BM_PluginOverDirect reports the ratio of the two times ("plugin/direct").
#include <chrono>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"

namespace {

constexpr int32 kGallery = 1000;
constexpr int32 kBodyBytes = 512;

// The number of equal body bytes, as a plug-in might count matching bits.
float equalBytes(void*, int32, const void* body1A, int32 bytes1A, const void* body2A,
                 int32 bytes2A) {
  const uint8* one = static_cast<const uint8*>(body1A);
  const uint8* two = static_cast<const uint8*>(body2A);
  const int32 n = bytes1A < bytes2A ? bytes1A : bytes2A;
  int32 equal = 0;
  for (int32 i = 0; i < n; ++i) equal += one[i] == two[i];
  return static_cast<float>(equal);
}

bool threadSafe(void*) { return true; }

// The gallery's templates as the plug-in converter module makes them.
std::vector<std::vector<uint32>> gallery() {
  vcv_init();
  vcv_ConverterPluginModule module;
  std::vector<std::vector<uint32>> result;
  uint32 state = 12345;
  ebs_ByteArr body(kBodyBytes);
  for (int32 t = 0; t < kGallery; ++t) {
    for (int32 i = 0; i < kBodyBytes; ++i) {
      state = state * 1664525u + 1013904223u;
      body[i] = static_cast<uint8>(state >> 24);
    }
    const vcv_SdkCue cue = module.createCue(7, body);
    result.emplace_back(cue.dataPtr(), cue.dataPtr() + cue.exportArrSize());
  }
  return result;
}

float pluginSweep(const vcv_RelatorPluginRelator& relatorA,
                  const std::vector<std::vector<uint32>>& galleryA) {
  const std::vector<uint32>& probe = galleryA[0];
  float sum = 0;
  for (const std::vector<uint32>& entry : galleryA) {
    sum += relatorA.sim(probe.data(), static_cast<int32>(probe.size()), entry.data(),
                        static_cast<int32>(entry.size()));
  }
  return sum;
}

// Through a pointer the compiler cannot see through, as the relator calls
// it.
vcv_SimCallback volatile directCallbackG = &equalBytes;

float directSweep(const std::vector<std::vector<uint32>>& galleryA) {
  const std::vector<uint32>& probe = galleryA[0];
  const vcv_SimCallback callback = directCallbackG;
  float sum = 0;
  for (const std::vector<uint32>& entry : galleryA) {
    sum += callback(nullptr, 7, probe.data() + 5, kBodyBytes, entry.data() + 5, kBodyBytes);
  }
  return sum;
}

vcv_RelatorPluginRelator connected() {
  static int ownerG = 0;
  vcv_RelatorPluginRelator relator;
  relator.init(&ownerG, &equalBytes, &threadSafe);
  return relator;
}

void BM_PluginSim(benchmark::State& state) {
  const std::vector<std::vector<uint32>> data = gallery();
  const vcv_RelatorPluginRelator relator = connected();
  for (auto _ : state) benchmark::DoNotOptimize(pluginSweep(relator, data));
  state.SetItemsProcessed(state.iterations() * kGallery);
}

void BM_DirectCallback(benchmark::State& state) {
  const std::vector<std::vector<uint32>> data = gallery();
  for (auto _ : state) benchmark::DoNotOptimize(directSweep(data));
  state.SetItemsProcessed(state.iterations() * kGallery);
}

void BM_PluginOverDirect(benchmark::State& state) {
  const std::vector<std::vector<uint32>> data = gallery();
  const vcv_RelatorPluginRelator relator = connected();
  using Clock = std::chrono::steady_clock;
  Clock::duration pluginTime{};
  Clock::duration directTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(pluginSweep(relator, data));
    const Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(directSweep(data));
    directTime += Clock::now() - middle;
    pluginTime += middle - start;
  }
  state.counters["plugin/direct"] =
      static_cast<double>(pluginTime.count()) / static_cast<double>(directTime.count());
}

BENCHMARK(BM_PluginSim);
BENCHMARK(BM_DirectCallback);
BENCHMARK(BM_PluginOverDirect);

}  // namespace
