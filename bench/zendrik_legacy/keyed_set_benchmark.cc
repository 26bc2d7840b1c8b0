// Inserting and looking up 20,000 int64 and string keys: the legacy keyed
// object sets (each entry a boxed int32, as parameter sets hold them) against
// std::map and absl::btree_map holding the same boxed values.
#include <map>
#include <string>
#include <vector>

#include "absl/container/btree_map.h"
#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"

namespace {

// Number of distinct insert and lookup operations per iteration, shared by every benchmark here.
constexpr int kKeys = 20000;

// A 64-bit linear congruential sequence seeded with 7. Shifting right by one clears the top bit,
// so every key is a non-negative int64. Each call yields the same sequence, so all benchmarks use
// identical keys.
std::vector<int64> intKeys() {
  std::vector<int64> keys;
  uint64 state = 7;
  for (int i = 0; i < kKeys; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    keys.push_back(static_cast<int64>(state >> 1));
  }
  return keys;
}

// Derives each string from its int key as "node_" + (key % 1000003) + "_" + key, giving long keys
// that all share the same prefix.
std::vector<std::string> stringKeys() {
  std::vector<std::string> keys;
  for (int64 key : intKeys())
    keys.push_back("node_" + std::to_string(key % 1000003) + "_" + std::to_string(key));
  return keys;
}

// A fresh set is built each iteration, so the timing covers all insertions and then all lookups.
// Summing the looked-up values gives DoNotOptimize a result that depends on every lookup.
void BM_ObjectISet(benchmark::State& state) {
  ebs_init();
  std::vector<int64> keys = intKeys();
  for (auto _ : state) {
    ebs_ObjectISet set;
    for (int i = 0; i < kKeys; ++i) set.setInt32(keys[i], i);
    int64 sum = 0;
    for (int i = 0; i < kKeys; ++i) sum += set.toInt32(keys[i]);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ObjectSSet(benchmark::State& state) {
  ebs_init();
  std::vector<ebs_String> keys;
  // Keys are converted to ebs_String once, outside the timed loop.
  for (const std::string& key : stringKeys()) keys.push_back(key.c_str());
  for (auto _ : state) {
    ebs_ObjectSSet set;
    for (int i = 0; i < kKeys; ++i) set.set(keys[i], ebs_IntObj(i));
    int64 sum = 0;
    for (int i = 0; i < kKeys; ++i) sum += set.toInt32(keys[i]);
    benchmark::DoNotOptimize(sum);
  }
}

// Wraps the value in a new ebs_IntObj handed to an ebs_ObjectPtr via adopt, so the std and absl
// maps hold boxed values as the legacy sets do.
ebs_ObjectPtr boxed(int32 valueA) {
  ebs_ObjectPtr object;
  object.adopt(new ebs_IntObj(valueA));
  return object;
}

// operator[] default-constructs the entry and then assigns the box. The lookup's static_cast
// relies on every stored value coming from boxed(). find always hits, because every key was
// inserted just before.
template <class Map, class Key>
void run(benchmark::State& state, const std::vector<Key>& keysA) {
  for (auto _ : state) {
    Map map;
    for (int i = 0; i < kKeys; ++i) map[keysA[i]] = boxed(i);
    int64 sum = 0;
    for (int i = 0; i < kKeys; ++i)
      sum += static_cast<ebs_IntObj&>(*map.find(keysA[i])->second).value();
    benchmark::DoNotOptimize(sum);
  }
}

// The keys are generated before run(), outside the timed loop.
void BM_StdMapInt64(benchmark::State& state) {
  run<std::map<int64, ebs_ObjectPtr>>(state, intKeys());
}
void BM_BtreeMapInt64(benchmark::State& state) {
  run<absl::btree_map<int64, ebs_ObjectPtr>>(state, intKeys());
}
void BM_StdMapString(benchmark::State& state) {
  run<std::map<std::string, ebs_ObjectPtr>>(state, stringKeys());
}
void BM_BtreeMapString(benchmark::State& state) {
  run<absl::btree_map<std::string, ebs_ObjectPtr>>(state, stringKeys());
}

BENCHMARK(BM_ObjectISet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtreeMapInt64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectSSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtreeMapString)->Unit(benchmark::kMillisecond);

}  // namespace
