// The binary-template module's bit-error counting against OpenCV's
// cv::norm(..., NORM_HAMMING): the general counter over 8, 32 and 1024
// words, the fixed 32-word counters, and the rigid bit-image relator's
// block search (65 x 65 shifted 32 x 32 blocks, one 32-word count each)
// beside the same number of OpenCV Hamming norms of 128-byte blocks.
#include <cstring>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/vfh/BitErrCount.h"
#include "vision/zendrik_legacy/vfh/BitImg.h"

namespace {

// Deterministic generator. Seeds 1 and 2 give different a and b, so the counts are nonzero.
std::vector<uint32> words(int countA, uint32 seedA) {
  std::vector<uint32> out(static_cast<size_t>(countA));
  uint32 x = seedA;
  for (uint32& w : out) {
    x = x * 1664525u + 1013904223u;
    // The xor folds higher bits into the low ones, whose bare LCG sequence repeats with short
    // periods.
    w = x ^ (x >> 13);
  }
  return out;
}

void BM_VfhBitErrCount(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32> a = words(n, 1);
  const std::vector<uint32> b = words(n, 2);
  for (auto _ : state) benchmark::DoNotOptimize(vfh_bitErrCount(a.data(), b.data(), n));
  // Four bytes per word, matching the 4 * n bytes the OpenCV peer sees.
  state.SetBytesProcessed(state.iterations() * 4 * n);
}

void BM_OpenCvHamming(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32> a = words(n, 1);
  const std::vector<uint32> b = words(n, 2);
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) {
    // Reinterprets the same words as 4 * n bytes, so both sides count over identical bits.
    benchmark::DoNotOptimize(peer.Hamming(reinterpret_cast<const uint8_t*>(a.data()),
                                          reinterpret_cast<const uint8_t*>(b.data()), 4 * n));
  }
  state.SetBytesProcessed(state.iterations() * 4 * n);
}

void BM_VfhBitErrCount32Table(benchmark::State& state) {
  const std::vector<uint32> a = words(32, 1);
  const std::vector<uint32> b = words(32, 2);
  for (auto _ : state) benchmark::DoNotOptimize(vfh_bitErrCount32(a.data(), b.data()));
  // 32 words are 128 bytes.
  state.SetBytesProcessed(state.iterations() * 128);
}

void BM_VfhBitErrCount32SSE2(benchmark::State& state) {
  const std::vector<uint32> a = words(32, 1);
  const std::vector<uint32> b = words(32, 2);
  for (auto _ : state) benchmark::DoNotOptimize(vfh_bitErrCount32SSE2(a.data(), b.data()));
  state.SetBytesProcessed(state.iterations() * 128);
}

// Two 128 x 128 bit images (4 words a row).
void BM_VfhRigidDisp(benchmark::State& state) {
  // 4 words per row over 128 rows give a 128 x 128 bit image.
  const std::vector<uint32> a = words(4 * 128, 1);
  const std::vector<uint32> b = words(4 * 128, 2);
  const vfh_BitImgRigid32Relator relator;
  int32 dx = 0;
  int32 dy = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(relator.disp(1, 1, a.data(), b.data(), 4, dx, dy));
  }
  // One 32-word count per shift, 65 x 65 = 4225 shifts per call.
  state.SetItemsProcessed(state.iterations() * 65 * 65);
}

void BM_OpenCvHammingSearch(benchmark::State& state) {
  const std::vector<uint32> reference = words(32, 1);
  // The 65 x 65 candidate blocks, extracted once.
  const std::vector<uint32> candidates = words(65 * 65 * 32, 2);
  OpenCvPeer peer;
  peer.SingleThreaded();
  const uint8_t* ref = reinterpret_cast<const uint8_t*>(reference.data());
  const uint8_t* blocks = reinterpret_cast<const uint8_t*>(candidates.data());
  for (auto _ : state) {
    // Starts above any possible count; a 128-byte block has at most 1024 differing bits.
    int best = 1 << 30;
    for (int k = 0; k < 65 * 65; ++k) {
      // Block k begins 128 * k bytes into the candidates.
      const int count = peer.Hamming(ref, blocks + 128 * k, 128);
      if (count < best) best = count;
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * 65 * 65);
}

// Arguments are word counts: 32, 128 and 4096 bytes.
BENCHMARK(BM_VfhBitErrCount)->Arg(8)->Arg(32)->Arg(1024);
BENCHMARK(BM_OpenCvHamming)->Arg(8)->Arg(32)->Arg(1024);
BENCHMARK(BM_VfhBitErrCount32Table);
BENCHMARK(BM_VfhBitErrCount32SSE2);
BENCHMARK(BM_VfhRigidDisp);
BENCHMARK(BM_OpenCvHammingSearch);

}  // namespace
