// The boundary extractor's trace (edge image, start and path, without the
// outline's simplification) on images of growing size: the outline ring of
// a filled disc (a thin ring of edge pixels with small branch points along
// its diagonals), and smooth bright domes, whose edge pixels fill the whole
// disc so that the trace must find a longest path through a solid region.
// The argument is the disc's radius; the counter gives the traced pixels.
#include <algorithm>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/eim/BoundaryExtractor.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Convolution.h"

namespace {

// A square image with a disc of radius rA at its centre: 255 inside for a
// mask, r^2 - d^2 for a dome (both 0 outside).
eim_ByteImage disc(int32 rA, bool domeA) {
  const int32 size = 2 * rA + 10;
  const int32 c = size / 2;
  eim_ByteImage image(size, size, false);
  for (int32 y = 0; y < size; ++y) {
    for (int32 x = 0; x < size; ++x) {
      const int32 level = rA * rA - (x - c) * (x - c) - (y - c) * (y - c);
      image.pixels()[y * size + x] = static_cast<uint8>(level <= 0 ? 0 : domeA ? std::min(level, 255) : 255);
    }
  }
  return image;
}

void trace(benchmark::State& state, bool domeA) {
  eim_init();
  const eim_ByteImage image = disc(static_cast<int32>(state.range(0)), domeA);
  eim_FloatImage kernel(3, 3, false);
  kernel.init(-0.125f);
  kernel.pixels()[4] = 1.0f;
  eim_BoundaryExtractor extractor;
  eim_FloatImage edges;
  int32 traced = 0;
  for (auto _ : state) {
    extractor.prepareWorkImage(image);
    eim_convolution(edges, image, kernel);
    ets_Int2DVec start;
    extractor.findOutlineVertex(edges, start);
    ert_TmplList<ets_Int2DVec> path;
    path.add(start);
    extractor.connectNeighborVertices(edges, path);
    traced = path.size();
  }
  state.counters["traced"] = traced;
}

void BM_TraceMaskRing(benchmark::State& state) { trace(state, false); }
BENCHMARK(BM_TraceMaskRing)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_TraceSolidDome(benchmark::State& state) { trace(state, true); }
BENCHMARK(BM_TraceSolidDome)->Arg(8)->Arg(10)->Arg(13)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
