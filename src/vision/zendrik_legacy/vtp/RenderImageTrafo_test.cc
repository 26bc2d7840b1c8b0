// The pose-normalising render transform: record, the order of its
// refusals, the output size and the output graph.
#include "vision/zendrik_legacy/vtp/RenderImageTrafo.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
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
  EXPECT_EQ(ebs_errorOf([&] { trafo.process(image, egp_SpatialGraph(), out, outGraph); }),
            "ert_Error refMeshE not defined");
  trafo.refMeshE = face();
  EXPECT_EQ(ebs_errorOf([&] { trafo.process(image, graph, out, outGraph); }),
            "ert_Error missing or invalid rendererE");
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
