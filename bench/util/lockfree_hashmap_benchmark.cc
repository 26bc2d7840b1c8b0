// Lookups in the lock-free map against an absl::flat_hash_map read under a
// reader lock, single-threaded and with several reader threads.
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "util/hash/city.h"
#include "util/kvtl/lockfree_hashmap.h"

namespace {

// Keys run from "Detector0" to "Detector999".
constexpr int kKeys = 1000;

std::vector<std::string> MakeKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(absl::StrCat("Detector", i));
  return keys;
}

const std::vector<std::string>& Keys() {
  // Built once and never freed; both map types and every reader thread look up the same strings.
  static const auto* keys = new std::vector<std::string>(MakeKeys());
  return *keys;
}

template <typename Hash>
struct LockFree {
  LockFree() {
    // Key i maps to value i.
    for (int i = 0; i < kKeys; ++i) map.try_emplace(Keys()[i], i);
  }
  kvtl::LockFreeHashMap<std::string, int, Hash, TESSELOx_util_hash::StringEq>
      map{4};
};

struct Locked {
  Locked() {
    for (int i = 0; i < kKeys; ++i) map.emplace(Keys()[i], i);
  }
  // Mutable so the lock can be taken through a const reference; only reader locks are ever taken,
  // so the cost measured is locking, not contention with writers.
  mutable absl::Mutex mu;
  absl::flat_hash_map<std::string, int> map;
};

template <typename Hash>
void BM_LockFreeMapFind(benchmark::State& state) {
  // One table shared by all threads of a run; the function-local static is initialised once even
  // when several threads arrive together.
  static auto* table = new LockFree<Hash>();
  // Each thread starts at a different key, e.g. thread 2 at 194, then cycles through all 1000
  // keys; every key was inserted, so find never returns end.
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    auto it = table->map.find(Keys()[i++ % kKeys]);
    benchmark::DoNotOptimize(it->second);
  }
}
// ThreadRange(1, 4) runs with 1, 2 and 4 threads.
BENCHMARK_TEMPLATE(BM_LockFreeMapFind, absl::Hash<absl::string_view>)
    ->ThreadRange(1, 4);
BENCHMARK_TEMPLATE(BM_LockFreeMapFind, TESSELOx_util_hash::StringHash)
    ->ThreadRange(1, 4);

void BM_FlatHashMapFindUnderReaderLock(benchmark::State& state) {
  static auto* table = new Locked();
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    absl::ReaderMutexLock lock(&table->mu);
    auto it = table->map.find(Keys()[i++ % kKeys]);
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_FlatHashMapFindUnderReaderLock)->ThreadRange(1, 4);

}  // namespace
