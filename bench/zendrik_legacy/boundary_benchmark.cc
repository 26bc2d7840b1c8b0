// The boundary extractor's trace (edge image, start and path, without the
// outline's simplification) on images of growing size: the outline ring of
// a filled disc (a thin ring of edge pixels with small branch points along
// its diagonals), and smooth bright domes, whose edge pixels fill the whole
// disc so that the trace must find a longest path through a solid region.
// The argument is the disc's radius; the counter gives the traced pixels.
//
// Then the outline's simplification with the extractor's max arc error 2
// on the traced outline of a disc mask (the outline traced once; counters:
// the vertices before and after), and the whole extract on a disc mask.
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

// The extractor's edge kernel: 1 at the centre, -0.125 around it.
eim_FloatImage edgeKernel() {
  eim_FloatImage kernel(3, 3, false);
  kernel.init(-0.125f);
  kernel.pixels()[4] = 1.0f;
  return kernel;
}

// The traced path of the image's outline, before simplification.
void tracePath(const eim_BoundaryExtractor& extractorA, const eim_ByteImage& imageA,
               const eim_FloatImage& kernelA, eim_FloatImage& edgesA,
               ert_TmplList<ets_Int2DVec>& pathA) {
  extractorA.prepareWorkImage(imageA);
  eim_convolution(edgesA, imageA, kernelA);
  ets_Int2DVec start;
  extractorA.findOutlineVertex(edgesA, start);
  pathA.add(start);
  extractorA.connectNeighborVertices(edgesA, pathA);
}

void trace(benchmark::State& state, bool domeA) {
  eim_init();
  const eim_ByteImage image = disc(static_cast<int32>(state.range(0)), domeA);
  const eim_FloatImage kernel = edgeKernel();
  eim_BoundaryExtractor extractor;
  eim_FloatImage edges;
  int32 traced = 0;
  for (auto _ : state) {
    ert_TmplList<ets_Int2DVec> path;
    tracePath(extractor, image, kernel, edges, path);
    traced = path.size();
  }
  state.counters["traced"] = traced;
}

void BM_TraceMaskRing(benchmark::State& state) { trace(state, false); }
BENCHMARK(BM_TraceMaskRing)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_TraceSolidDome(benchmark::State& state) { trace(state, true); }
BENCHMARK(BM_TraceSolidDome)->Arg(8)->Arg(10)->Arg(13)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_SimplifyDiscOutline(benchmark::State& state) {
  eim_init();
  const eim_ByteImage image = disc(static_cast<int32>(state.range(0)), false);
  eim_BoundaryExtractor extractor;
  eim_FloatImage edges;
  ert_TmplList<ets_Int2DVec> path;
  tracePath(extractor, image, edgeKernel(), edges, path);
  ets_IntPolygon traced;
  extractor.copy(path, traced);
  ets_IntPolygon outline;
  for (auto _ : state) {
    outline = traced;
    outline.simplify(2.0f);
  }
  state.counters["traced"] = traced.size();
  state.counters["kept"] = outline.size();
}
BENCHMARK(BM_SimplifyDiscOutline)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_ExtractDiscMask(benchmark::State& state) {
  eim_init();
  const eim_ByteImage image = disc(static_cast<int32>(state.range(0)), false);
  eim_BoundaryExtractor extractor;
  ets_IntPolygon outline;
  for (auto _ : state) extractor.extract(image, outline);
  state.counters["kept"] = outline.size();
}
BENCHMARK(BM_ExtractDiscMask)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
