// The legacy software renderer against OpenCV: a textured mesh of 2,000
// triangles (a 40 x 25 grid of cells over a 256 x 256 colour texture),
// turned by 0.1 radians and scaled by 0.9 about the image centre, drawn
// into a 256 x 256 colour image. The renderer scan-converts every triangle
// with a z-buffer and samples the texture bilinearly per pixel; OpenCV
// warps the texture over each triangle's bounding box (warpAffine) and
// copies it through the triangle's mask (fillConvexPoly), on one thread.
// The ratio of the two times is the figure of merit.
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "opencv_peer.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Model.h"
#include "vision/zendrik_legacy/vtp/Renderer.h"

namespace {

constexpr int kSize = 256;
constexpr int kColumns = 40;
constexpr int kRows = 25;
static_assert(sizeof(ebs_RGBByte) == 3, "packed colour pixels");

eim_RGBByteImage texture() {
  eim_RGBByteImage image;
  image.size(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      image.pixels()[y * kSize + x] = ebs_RGBByte(static_cast<uint8>((x * 7 + y * 3) & 255),
                                                  static_cast<uint8>((x ^ y) & 255),
                                                  static_cast<uint8>((x * y / 16) & 255));
    }
  }
  return image;
}

// The grid over (8, 8)-(248, 248), two front-facing triangles per cell.
vtp_Mesh grid() {
  ets_Float3DVecArr positions;
  ebs_IntArr ids, partners;
  const int nodes = (kColumns + 1) * (kRows + 1);
  positions.size(nodes, false);
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c <= kColumns; ++c) {
      positions[r * (kColumns + 1) + c] =
          ets_Float3DVec(8.0f + 240.0f * c / kColumns, 8.0f + 240.0f * r / kRows, 0.0f);
      ids.add(-1);
      partners.add(-1);
    }
  }
  ets_Int3DVecArr triangles;
  triangles.size(2 * kColumns * kRows, false);
  int t = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int a = r * (kColumns + 1) + c, b = a + 1, d = a + kColumns + 1, e = d + 1;
      triangles[t++] = ets_Int3DVec(a, b, e);
      triangles[t++] = ets_Int3DVec(a, e, d);
    }
  }
  vtp_Mesh mesh;
  mesh.init(positions, ids, partners, triangles);
  return mesh;
}

// The model in its texture pose, then turned and scaled about the centre.
vtp_Model posedModel(const eim_RGBByteImage& textureA) {
  vtp_Model model(grid(), textureA, false, 1);
  const float s = 0.9f, angle = 0.1f;
  const ets_Float3DMat turn(s * std::cos(angle), -s * std::sin(angle), 0, s * std::sin(angle),
                            s * std::cos(angle), 0, 0, 0, s);
  const ets_Float3DVec centre(kSize / 2.0f, kSize / 2.0f, 0);
  model.transform(ets_Float3DAlt(centre - turn * centre, turn));
  return model;
}

void BM_LegacyTexturedRender(benchmark::State& state) {
  vtp_init();
  const vtp_Model model = posedModel(texture());
  const vtp_Renderer renderer;
  eim_RGBByteImage out;
  for (auto _ : state) {
    renderer.render(model, out, kSize, kSize);
    benchmark::DoNotOptimize(out.pixels());
  }
  // The posed grid covers about 0.81 x 0.88 of the image with texture.
  int drawn = 0;
  for (int i = 0; i < kSize * kSize; ++i) drawn += !(out.pixels()[i] == ebs_RGBByte(128, 128, 128));
  if (drawn < kSize * kSize / 2) state.SkipWithError("the mesh was not drawn");
  state.SetItemsProcessed(state.iterations() * model.numberOfTriangles());
}

void BM_OpenCvTexturedTriangles(benchmark::State& state) {
  vtp_init();
  const eim_RGBByteImage image = texture();
  const vtp_Model model = posedModel(image);
  std::vector<float> from, to;
  for (int t = 0; t < model.numberOfTriangles(); ++t) {
    const ets_Int3DVec& corners = model.triagArr()[t];
    for (int node : {corners.xE, corners.yE, corners.zE}) {
      from.push_back(model.refArr()[node].xE);
      from.push_back(model.refArr()[node].yE);
      to.push_back(model.posArr()[node].xE);
      to.push_back(model.posArr()[node].yE);
    }
  }
  OpenCvPeer peer;
  peer.SingleThreaded();
  for (auto _ : state) {
    peer.TexturedTriangles(reinterpret_cast<const uint8_t*>(image.pixels()), kSize, kSize,
                           from.data(), to.data(), model.numberOfTriangles(), kSize, kSize);
  }
  state.SetItemsProcessed(state.iterations() * model.numberOfTriangles());
}

BENCHMARK(BM_LegacyTexturedRender);
BENCHMARK(BM_OpenCvTexturedTriangles);

}  // namespace
