// The pose-normalising render transform: record, the order of its
// refusals, the output size and the output graph.
#include "vision/zendrik_legacy/vtp/RenderImageTrafo.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Renderer.h"
#include "vision/zendrik_legacy/vtp/TestMeshes.h"

namespace vtp_render_trafo_test {

class VtpRenderImageTrafoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

// A square face of four landmark nodes (ids 0 .. 3) around an inner node
// without id.
vtp_Mesh face() {
  return vtp_testMesh({{10, 10, 0, 0}, {30, 10, 0, 1}, {30, 30, 0, 2}, {10, 30, 0, 3},
                       {20, 20, -2, -1}},
                      {ets_Int3DVec(0, 1, 4), ets_Int3DVec(1, 2, 4), ets_Int3DVec(2, 3, 4),
                       ets_Int3DVec(3, 0, 4)});
}

TEST_F(VtpRenderImageTrafoTest, DrawsTheFaceInTheTargetPlace) {
  const eim_ByteImage image = vtp_testImage(40, 40, [](int32 x, int32 y) { return x + y; });
  const egp_SpatialGraph graph = face().spatialGraph(false);
  vtp_RenderImageTrafo trafo;
  eim_ByteImage out;
  egp_SpatialGraph outGraph;
  // Records without a ref mesh or a renderer read, and fail the first face
  // naming what they lack.
  vtp_RenderImageTrafo read;
  ebs_readRecord(read, ebs_recordOf(trafo, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { read.process(image, egp_SpatialGraph(), out, outGraph); }),
            "ert_Error 'ref mesh' is empty");
  trafo.refMeshE = face();
  ebs_readRecord(read, ebs_recordOf(trafo, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_EQ(ebs_errorOf([&] { read.process(image, graph, out, outGraph); }),
            "ert_Error 'renderer' is empty or holds no vtp_Renderer");
  EXPECT_EQ(outGraph.numberOfNodes(), 0);  // not written
  trafo.rendererE = vtp_Renderer();

  // Width and height 0: nothing drawn.
  ASSERT_EQ(ebs_errorOf([&] { trafo.process(image, graph, out, outGraph); }), "no error");
  EXPECT_EQ(out.width(), 0);
  EXPECT_EQ(out.height(), 0);

  // Nodes 0 and 1 come 10 apart (the texture is not reduced: 0.5 / 0.5
  // rounds to 1), centred on (32, 24) + (1, -2).
  trafo.targetDistanceE.init(0, 1, 10);
  trafo.widthE = 64;
  trafo.heightE = 48;
  trafo.targetOffsetE = ets_Float2DVec(1, -2);
  ASSERT_EQ(ebs_errorOf([&] { trafo.process(image, graph, out, outGraph); }), "no error");
  ASSERT_EQ(out.width(), 64);
  ASSERT_EQ(out.height(), 48);
  ASSERT_EQ(outGraph.numberOfNodes(), 4);
  // The mesh centre (mean of the five nodes: (20, 20, -0.4)) lands on
  // (33, 22, 0); node 0 lies 10 x 0.5 left and up of (20, 20).
  for (int32 i = 0; i < 4; ++i) EXPECT_EQ(outGraph.id(i), i);
  EXPECT_NEAR(outGraph.position(0).xE, 33 - 5, 1e-3);
  EXPECT_NEAR(outGraph.position(0).yE, 22 - 5, 1e-3);
  EXPECT_NEAR(outGraph.position(2).xE, 33 + 5, 1e-3);
  EXPECT_EQ(out.arrPtr()[22 * 64 + 33] != 128, true);  // the face is drawn
  EXPECT_EQ(out.arrPtr()[2 * 64 + 2], 128);            // the background
  EXPECT_TRUE(trafo.supports(vtp_classIdArrG[1], vtp_classIdArrG[2], false));
}

// Four separate triangles whose unit normals are (0, 0, 1), (0.6, 0, 0.8),
// (-0.6, 0, 0.8) and (0, -0.6, 0.8); the second and third are mirror
// images (x -> 84 - x, nodes 3-6, 4-7, 5-8 paired). Every node has an id.
vtp_Mesh fourFacets() {
  vtp_Mesh mesh = vtp_testMesh(
      {{4, 4, 0, 0}, {14, 4, 0, 1}, {14, 14, 0, 2},
       {20, 4, 0, 3}, {30, 4, -7.5f, 4}, {30, 14, -7.5f, 5},
       {64, 4, 0, 6}, {54, 4, -7.5f, 7}, {54, 14, -7.5f, 8},
       {4, 24, 0, 9}, {14, 24, 0, 10}, {14, 34, 7.5f, 11}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5), ets_Int3DVec(6, 8, 7),
       ets_Int3DVec(9, 10, 11)});
  for (int32 i = 3; i < 6; ++i) mesh.setSymmetric(i, i + 3);
  return mesh;
}

// A 70 x 40 picture whose facets are each painted in one value (boxes two
// pixels wider than the facets), 0 elsewhere.
eim_ByteImage facetPicture(const int32 (&valuesA)[4]) {
  return vtp_testImage(70, 40, [&](int32 x, int32 y) {
    if (y >= 2 && y < 17 && x >= 2 && x < 17) return valuesA[0];
    if (y >= 2 && y < 17 && x >= 18 && x < 33) return valuesA[1];
    if (y >= 2 && y < 17 && x >= 52 && x < 67) return valuesA[2];
    if (y >= 22 && y < 37 && x >= 2 && x < 17) return valuesA[3];
    return 0;
  });
}

// The output grey value at the centre of the second facet (nodes 3, 4, 5).
int32 secondFacetValue(const eim_ByteImage& outA, const egp_SpatialGraph& graphA) {
  ets_Float3DVec c(0, 0, 0);
  for (int32 i = 3; i < 6; ++i) c += graphA.position(i);
  const int32 x = static_cast<int32>(std::floor(c.xE / 3)), y = static_cast<int32>(std::floor(c.yE / 3));
  return outA.arrPtr()[y * outA.width() + x];
}

TEST_F(VtpRenderImageTrafoTest, MirrorsWhenLitOrTurnedFromTheOtherSide) {
  // Facet means m = l . u + a of the fit (lx, 80, 80, 160) / 200: with lx =
  // -40 the fitted x is -0.2 (the facet facing +x darker), with +40 it is
  // +0.2.
  const int32 litFromLeft[4] = {240, 200, 248, 176};
  const int32 litFromRight[4] = {240, 248, 200, 176};
  struct Case {
    const int32* values;
    float lightLimit;
    float panLimit;
    float pan;
    bool rendererMirrors;
    bool mirrored;
  };
  const Case cases[] = {
      {litFromLeft, 0.1f, -1, 0, false, true},    // -0.2 < -0.1
      {litFromLeft, 0.25f, -1, 0, false, false},  // -0.2 > -0.25
      {litFromRight, 0.1f, -1, 0, false, false},
      {litFromLeft, -1, -1, 0, true, true},       // limits off: the renderer's own
      {litFromLeft, 0.1f, -1, 0, true, false},    // inverted
      {litFromRight, -1, 20, -30, false, true},   // turned beyond the pan limit
      {litFromRight, -1, 20, 30, false, false},
      {litFromRight, -1, 20, -10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const int32(&values)[4] = *reinterpret_cast<const int32(*)[4]>(c.values);
    egp_SpatialGraph graph = fourFacets().spatialGraph(false);
    graph.principalMat(vde_poseMat(ets_Float3DVec(0, c.pan, 0), vde_EULER_CONVENTION_1));
    vtp_RenderImageTrafo trafo;
    trafo.refMeshE = fourFacets();
    vtp_Renderer renderer;
    renderer.mirrorTextureE = c.rendererMirrors;
    trafo.rendererE = renderer;
    trafo.targetDistanceE.init(0, 1, 10);  // texture at full size, scale 1
    trafo.widthE = 80;
    trafo.heightE = 50;
    trafo.mirrorLightLimitE = c.lightLimit;
    trafo.mirrorPanLimitE = c.panLimit;
    eim_ByteImage out;
    egp_SpatialGraph outGraph;
    ASSERT_EQ(ebs_errorOf([&] { trafo.process(facetPicture(values), graph, out, outGraph); }),
              "no error");
    EXPECT_EQ(secondFacetValue(out, outGraph), c.mirrored ? values[2] : values[1]);
  }
}

TEST_F(VtpRenderImageTrafoTest, TargetMeshesAreWarpedWithThePoseOrDrawnAsTheyAre) {
  // The input graph: the reference nodes moved by (3, 2), turned 30 degrees
  // in pan. The target shape: the reference mesh stretched by 1.2 in x, so
  // nodes 0 and 1 lie 12 apart and the scale is 10 / 12.
  const vtp_Mesh ref = fourFacets();
  egp_SpatialGraph graph = ref.spatialGraph(false);
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    graph.position(i, graph.position(i) + ets_Float3DVec(3, 2, 0));
  }
  const ets_Float3DMat pose = vde_poseMat(ets_Float3DVec(0, 30, 0), vde_EULER_CONVENTION_1);
  graph.principalMat(pose);
  vtp_Mesh target = ref;
  std::vector<ets_Float3DVec> shape;
  ets_Float3DVec mean(0, 0, 0);
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
    ets_Float3DVec p = ref.posArr()[i];
    p.xE *= 1.2f;
    shape.push_back(p);
    mean += p;
  }
  mean *= 1.0f / static_cast<float>(shape.size());
  ets_Float3DVecArr stretched;
  stretched.size(ref.numberOfNodes(), false);
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) stretched[i] = shape[i];
  target.init(stretched, ref.idArr(), ref.symMap(), ref.triagArr());

  const eim_ByteImage picture = facetPicture({240, 200, 248, 176});
  for (bool warp : {false, true}) {
    SCOPED_TRACE(warp);
    vtp_RenderImageTrafo trafo;
    trafo.refMeshE = ref;
    trafo.targetMeshE = target;
    trafo.warpTargetMeshE = warp;
    trafo.rendererE = vtp_Renderer();
    trafo.targetDistanceE.init(0, 1, 10);
    trafo.widthE = 80;
    trafo.heightE = 50;
    eim_ByteImage out;
    egp_SpatialGraph outGraph;
    trafo.process(picture, graph, out, outGraph);
    ASSERT_EQ(outGraph.numberOfNodes(), 12);
    // Without the warp the shape is only scaled and centred on (40, 25);
    // with it the input pan is also turned back (the transposed pose).
    const float k = 10.0f / 12.0f;
    for (int32 i = 0; i < 12; ++i) {
      ets_Float3DVec d = shape[i] - mean;
      d = ets_Float3DVec(d.xE * k, d.yE * k, d.zE * k);
      float x = d.xE, y = d.yE;
      if (warp) {
        x = pose.a11E * d.xE + pose.a21E * d.yE + pose.a31E * d.zE;
        y = pose.a12E * d.xE + pose.a22E * d.yE + pose.a32E * d.zE;
      }
      EXPECT_NEAR(outGraph.position(i).xE, 40 + x, 0.02) << i;
      EXPECT_NEAR(outGraph.position(i).yE, 25 + y, 0.02) << i;
    }
  }
}

TEST_F(VtpRenderImageTrafoTest, RecordsRoundTripAndRefuseOtherClasses) {
  vtp_RenderImageTrafo trafo;
  trafo.refMeshE = face();
  trafo.rendererE = vtp_Renderer();
  trafo.widthE = 64;
  trafo.mirrorPanLimitE = 20;
  ebs_expectRoundTrip(trafo);
  ebs_ObjectPtr created;
  created.adopt(vtp_create(0x42F007));
  EXPECT_EQ(created->pid().name(), std::string("vtp_RenderImageTrafo"));
  const std::string text = ebs_recordOf(trafo, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vtp_RenderImageTrafo 1.00\n{\n\tref mesh =           ebs_ObjectRef to vtp_Mesh", 0), 0u) << text;
  EXPECT_NE(text.find("\n\twidth =              64\n\theight =             0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\tmirror pan limit =   20\n}\n"), std::string::npos) << text;
  vtp_RenderImageTrafo target;
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(target, "vtp_RenderImageTrafo 1.00 { renderer = ebs_ObjectRef to " +
                                       ebs_textOf(vtp_Mesh()) + " width = 5 }");
            }).find("the renderer reference holds 'vtp_Mesh', not a vtp_Renderer"),
            std::string::npos);
  EXPECT_EQ(target.widthE, 0);
}

}  // namespace vtp_render_trafo_test
