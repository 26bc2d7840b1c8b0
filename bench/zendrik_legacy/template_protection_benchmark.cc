// The protections of a 1,000-word exported template: the checksum and the
// Hamming parity the protected templates carry, against zlib's crc32 of the
// same words. BM_ProtectionOverCrc32 runs both on one template and reports
// the ratio of their times ("protection/crc32").
#include <chrono>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "zlib.h"

namespace {

constexpr int32 kWords = 1000;

std::vector<uint32> words() {
  std::vector<uint32> result(kWords);
  uint32 state = 12345;
  for (uint32& word : result) {
    state = state * 1664525u + 1013904223u;
    word = state;
  }
  return result;
}

// What a finished protected template costs to check: the checksum and the
// parity test.
uint32 protection(const std::vector<uint32>& wordsA) {
  return vqc_checksum(wordsA.data(), kWords) ^
         static_cast<uint32>(vqc_hammingTest(wordsA.data(), kWords, 4, 5));
}

uLong crc(const std::vector<uint32>& wordsA) {
  return crc32(0L, reinterpret_cast<const Bytef*>(wordsA.data()), kWords * sizeof(uint32));
}

void BM_Checksum(benchmark::State& state) {
  std::vector<uint32> data = words();
  for (auto _ : state) benchmark::DoNotOptimize(vqc_checksum(data.data(), kWords));
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

void BM_HammingParity(benchmark::State& state) {
  std::vector<uint32> data = words();
  for (auto _ : state) benchmark::DoNotOptimize(vqc_hammingParity(data.data(), kWords, 4, 5));
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

void BM_ZlibCrc32(benchmark::State& state) {
  std::vector<uint32> data = words();
  for (auto _ : state) benchmark::DoNotOptimize(crc(data));
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

void BM_ProtectionOverCrc32(benchmark::State& state) {
  std::vector<uint32> data = words();
  vqc_hammingSetup(data.data(), kWords, 4, 5);
  vqc_checksumSetup(data.data(), kWords, 2);
  using Clock = std::chrono::steady_clock;
  Clock::duration protectionTime{};
  Clock::duration crcTime{};
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(protection(data));
    Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(crc(data));
    crcTime += Clock::now() - middle;
    protectionTime += middle - start;
  }
  state.counters["protection/crc32"] =
      crcTime.count() > 0 ? static_cast<double>(protectionTime.count()) / crcTime.count() : 0.0;
  state.SetBytesProcessed(state.iterations() * kWords * 4 * 2);
}

BENCHMARK(BM_Checksum);
BENCHMARK(BM_HammingParity);
BENCHMARK(BM_ZlibCrc32);
BENCHMARK(BM_ProtectionOverCrc32);

}  // namespace
