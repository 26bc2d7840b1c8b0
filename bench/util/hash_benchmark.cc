// The kit's hashes against the published FarmHash library, on 8-byte,
// 64-byte and 1-KB inputs.
#include <cstdint>
#include <string>
#include <utility>

#include "benchmark/benchmark.h"
#include "util/hash/city.h"
#include "util/hash/farmhash.h"
#include "util/hash/string_hash.h"

namespace farmhashna {
// The reference library's functions, declared in its own namespaces so they link beside the kit's
// copies, which are reached through TESSELOx_farmhash.
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashna
namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo
namespace farmhashmk {
uint32_t Hash32(const char* s, size_t len);
}  // namespace farmhashmk
namespace farmhashcc {
std::pair<uint64_t, uint64_t> CityHash128WithSeed(
    const char* s, size_t len, std::pair<uint64_t, uint64_t> seed);
}  // namespace farmhashcc

namespace {

// Deterministic bytes i * 131 + 17, cut to a char, so every kit and reference benchmark hashes the
// same input: bytes 0, 1 and 2 hold 17, 148 and 23 (279 mod 256).
std::string Input(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 17);
  return s;
}

template <typename F>
void Run(benchmark::State& state, F hash) {
  // The input is built once, outside the timed loop; state.range(0) is the size that SIZES sets.
  const std::string input = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash(input.data(), input.size()));
  }
  // Throughput is iterations times input size: 1000 iterations at 1024 bytes report 1,024,000
  // bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          state.range(0));
}

void BM_Kit_NaHash64(benchmark::State& s) {
  Run(s, TESSELOx_farmhash::farmhashna::Hash64);
}
void BM_Ref_NaHash64(benchmark::State& s) { Run(s, farmhashna::Hash64); }
void BM_Kit_XoHash64(benchmark::State& s) {
  Run(s, TESSELOx_farmhash::farmhashxo::Hash64);
}
void BM_Ref_XoHash64(benchmark::State& s) { Run(s, farmhashxo::Hash64); }
void BM_Kit_MkHash32(benchmark::State& s) {
  Run(s, TESSELOx_farmhash::farmhashmk::Hash32);
}
void BM_Ref_MkHash32(benchmark::State& s) { Run(s, farmhashmk::Hash32); }
void BM_Kit_CcHash128(benchmark::State& s) {
  // The lambda fixes the seed {1, 2} for both 128-bit variants and gives Run the two-argument call
  // it expects.
  Run(s, [](const char* p, size_t n) {
    return TESSELOx_farmhash::farmhashcc::CityHash128WithSeed(p, n, {1, 2});
  });
}
void BM_Ref_CcHash128(benchmark::State& s) {
  Run(s, [](const char* p, size_t n) {
    return farmhashcc::CityHash128WithSeed(p, n, {1, 2});
  });
}
void BM_Kit_Hash32StringWithSeed(benchmark::State& s) {
  Run(s, [](const char* p, size_t n) {
    // This and the fingerprint benchmark have no reference counterpart.
    return TESSELOx_Hash32StringWithSeed(p, n, 314159265);
  });
}
void BM_Kit_Fingerprint(benchmark::State& s) {
  Run(s, FingerprintInterleavedImplementation);
}

// Appended to each registration below, so each benchmark runs three times, at 8, 64 and 1024
// bytes.
#define SIZES ->Arg(8)->Arg(64)->Arg(1024)
BENCHMARK(BM_Kit_NaHash64) SIZES;
BENCHMARK(BM_Ref_NaHash64) SIZES;
BENCHMARK(BM_Kit_XoHash64) SIZES;
BENCHMARK(BM_Ref_XoHash64) SIZES;
BENCHMARK(BM_Kit_MkHash32) SIZES;
BENCHMARK(BM_Ref_MkHash32) SIZES;
BENCHMARK(BM_Kit_CcHash128) SIZES;
BENCHMARK(BM_Ref_CcHash128) SIZES;
BENCHMARK(BM_Kit_Hash32StringWithSeed) SIZES;
BENCHMARK(BM_Kit_Fingerprint) SIZES;

}  // namespace
