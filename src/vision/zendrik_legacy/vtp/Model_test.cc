// The textured model: laying a mesh on an image, the record, the edits that
// keep the reference array, and the light estimate.
#include "vision/zendrik_legacy/vtp/Model.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/LightEstimator.h"
#include "vision/zendrik_legacy/vtp/TestMeshes.h"

namespace vtp_model_test {

class VtpModelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

// The corners of the x/y box (10.7, 20.2)-(110.9, 140.5) and one inner node.
vtp_Mesh boxMesh() {
  return vtp_testMesh({{10.7f, 20.2f, 4, 0}, {110.9f, 20.2f, 6, 1}, {110.9f, 140.5f, 8, 2},
                       {50, 60, 10, -1}},
                      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3)});
}

TEST_F(VtpModelTest, CreateCutsReducesAndMovesTheMesh) {
  const eim_ByteImage image = vtp_testImage(200, 200, [](int32 x, int32 y) { return (x + y) % 256; });
  const vtp_Mesh mesh = boxMesh();
  vtp_Model model(mesh, image, true, 2);
  // Region (10, 20)-(110, 140) halved: 50 x 60 pixels, each the mean of a
  // 2 x 2 block: pixel (0, 0) holds (30 + 31 + 31 + 32) / 4.
  const eim_ByteImage& texture =
      static_cast<const eim_ByteImage&>(*model.texture().ptr());
  ASSERT_EQ(texture.width(), 50);
  ASSERT_EQ(texture.height(), 60);
  EXPECT_EQ(texture.arrPtr()[0], 31);
  EXPECT_EQ(texture.arrPtr()[1 * 50 + 2], (36 + 37 + 37 + 38) / 4);
  ASSERT_EQ(model.numberOfNodes(), 4);
  ASSERT_EQ(model.refArr().size(), 4);
  for (int32 i = 0; i < 4; ++i) {
    const ets_Float3DVec& p = mesh.posArr()[i];
    EXPECT_FLOAT_EQ(model.posArr()[i].xE, (p.xE - 10) / 2) << i;
    EXPECT_FLOAT_EQ(model.posArr()[i].yE, (p.yE - 20) / 2) << i;
    EXPECT_FLOAT_EQ(model.posArr()[i].zE, p.zE / 2) << i;
    EXPECT_EQ(model.refArr()[i].xE, model.posArr()[i].xE);
    EXPECT_EQ(model.refArr()[i].yE, model.posArr()[i].yE);
    EXPECT_EQ(model.refArr()[i].zE, model.posArr()[i].zE);
  }
  EXPECT_FLOAT_EQ(model.texturePrincipalAlt().vecE.xE, -5);
  EXPECT_FLOAT_EQ(model.texturePrincipalAlt().matE.a11E, 0.5f);

  // Without crop only the scaling applies.
  vtp_Model whole(mesh, image, false, 2);
  EXPECT_EQ(whole.texture().ptr() != nullptr, true);
  EXPECT_FLOAT_EQ(whole.posArr()[0].xE, 10.7f / 2);

  // A factor below 1 changes nothing.
  EXPECT_NE(ebs_errorOf([&] { model.create(vtp_Mesh(), image, true, 0); }).find(
                "int32 downscaleA ):\ndownscaleA < 1"),
            std::string::npos);
  EXPECT_EQ(model.numberOfNodes(), 4);
  EXPECT_EQ(ebs_recordOf(model, esm_IO_ASCII), ebs_recordOf(vtp_Model(mesh, image, true, 2), esm_IO_ASCII));
}

TEST_F(VtpModelTest, AssignmentAndEditsKeepTheTexture) {
  const eim_ByteImage image = vtp_testImage(8, 8, [](int32 x, int32) { return x * 10; });
  vtp_Model model(vtp_testMesh({{0, 0, 0, 100}, {6, 0, 0, 101}, {6, 6, 0, 102}, {0, 6, 0, 103}},
                               {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3)}),
                  image, false, 1);
  const ets_Float3DVec firstRef = model.refArr()[0];

  // A plain mesh replaces the geometry only.
  vtp_Mesh moved(model);
  moved.move(ets_Float3DVec(1, 1, 1));
  model = moved;
  EXPECT_FLOAT_EQ(model.posArr()[0].xE, 1);
  EXPECT_FLOAT_EQ(model.refArr()[0].xE, firstRef.xE);
  EXPECT_TRUE(model.texture().ptr() != nullptr);
  EXPECT_NE(ebs_errorOf([&] { model = ebs_IntArr(); }).find(
                "vtp_Model::operator=( const ebs_Object& objectA ) : cannot convert class "
                "'ebs_IntArr&' into 'vtp_Model&'"),
            std::string::npos);

  // New nodes take their position as texture position; a removed node's
  // entry follows its position.
  model.splitTriag(0, ets_Float3DVec(5, 2, 1), 7);
  ASSERT_EQ(model.refArr().size(), 5);
  EXPECT_FLOAT_EQ(model.refArr()[4].xE, 5);
  model.splitEdge(ets_Int2DVec(0, 2), ets_Float3DVec(3, 3, 1), 8);
  ASSERT_EQ(model.refArr().size(), 6);
  EXPECT_FLOAT_EQ(model.refArr()[5].yE, 3);
  ASSERT_TRUE(model.removeNode(1));
  ASSERT_EQ(model.refArr().size(), model.numberOfNodes());
  EXPECT_FLOAT_EQ(model.refArr()[1].yE, 3);  // the former last entry
  EXPECT_FALSE(model.removeNode(40));
  EXPECT_EQ(model.refArr().size(), model.numberOfNodes());
}

std::string binaryOf(const ebs_ObjectRef& refA) {
  esm_OutMemStream out(esm_IO_BINARY);
  refA.write(out);
  return ebs_bytesOf(out);
}

TEST_F(VtpModelTest, RecordsRoundTripAndRefuseShortReferenceArrays) {
  const eim_ByteImage image = vtp_testImage(4, 4, [](int32 x, int32 y) { return x + 4 * y; });
  vtp_Model model(vtp_testMesh({{0, 0, 1, 3}, {3, 0, 2, 4}, {3, 3, 3, -1}}, {ets_Int3DVec(0, 1, 2)}),
                  image, false, 1);
  model.move(ets_Float3DVec(2, 0, 0));
  ebs_expectRoundTrip(model);
  ebs_ObjectPtr created;
  created.adopt(vtp_create(0x42F005));
  EXPECT_EQ(created->pid().name(), std::string("vtp_Model"));

  // Text: the mesh record under this class, then the second version and the
  // block with keys padded to 24 characters.
  const std::string text = ebs_recordOf(model, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vtp_Model 1.00\n{\n\tpos arr =       ", 0), 0u) << text;
  const size_t tail = text.find("}\n1.00\n{\n\ttexture =               ebs_ObjectRef to ");
  ASSERT_NE(tail, std::string::npos) << text;
  EXPECT_NE(text.find("\n\tref arr =               ets_Float3DVecArr size = 3 ", tail),
            std::string::npos);
  EXPECT_NE(text.find("\n\ttexture principal alt = ets_Float3DAlt ", tail), std::string::npos);
  // Binary: the mesh fields, the version 100 and the three fields.
  std::string binary = ebs_binaryHeader(0x42F005, 100);
  binary += ebs_recordOf(model.posArr(), esm_IO_BINARY);
  binary += ebs_recordOf(model.idArr(), esm_IO_BINARY);
  binary += ebs_recordOf(model.symMap(), esm_IO_BINARY);
  binary += ebs_recordOf(model.triagArr(), esm_IO_BINARY);
  binary += ebs_recordOf(model.principalAlt(), esm_IO_BINARY);
  binary += ebs_rawBytes(int32(100));
  binary += binaryOf(model.texture());
  binary += ebs_recordOf(model.refArr(), esm_IO_BINARY);
  binary += ebs_recordOf(model.texturePrincipalAlt(), esm_IO_BINARY);
  EXPECT_EQ(ebs_recordOf(model, esm_IO_BINARY), binary);

  // A reference array shorter than the node array is refused; a freed
  // model's longer one still reads.
  ets_Float3DVecArr shorter;
  shorter.size(2, false);
  ebs_expectEditsRefused(
      model, {{ebs_textOf(model.refArr()), ebs_textOf(shorter),
               "esm_InStream& vtp_Model::read( esm_InStream& inA ):\nthe reference array holds 2 "
               "entries for 3 nodes"}});
  vtp_Model freed(model);
  freed.free();
  EXPECT_EQ(freed.refArr().size(), 3);
  ebs_expectRoundTrip(freed, false);
}

// A triangle in its own 40 x 40 cell with corner depths zA.
void addCellTriangle(std::vector<vtp_TestNode>& nodesA, std::vector<ets_Int3DVec>& trianglesA,
                     float oxA, float oyA, const float (&zA)[3]) {
  const int32 first = static_cast<int32>(nodesA.size());
  nodesA.push_back({oxA + 5, oyA + 5, zA[0], -1});
  nodesA.push_back({oxA + 35, oyA + 5, zA[1], -1});
  nodesA.push_back({oxA + 35, oyA + 35, zA[2], -1});
  trianglesA.push_back(ets_Int3DVec(first, first + 1, first + 2));
}

// Five triangles, each alone in a cell filled with 128 + 100 u.x of its
// unit normal u = (b - a) x (c - b) / |...| (worked out here in double).
// Nodes 0, 1, 2 and 4 carry the ids 0, 1, 2, 3.
struct Cells {
  std::vector<vtp_TestNode> nodes;
  std::vector<ets_Int3DVec> triangles;
  double value[5];
  eim_ByteImage image;
  Cells();
};

Cells::Cells() {
  const float depths[5][3] = {{0, 0, 0}, {0, -20, -20}, {0, 0, -20}, {0, 20, 20}, {0, 10, -5}};
  for (int32 t = 0; t < 5; ++t) {
    addCellTriangle(nodes, triangles, 40.0f * t, 0, depths[t]);
    const double b[3] = {30, 0, depths[t][1] - depths[t][0]};
    const double c[3] = {0, 30, depths[t][2] - depths[t][1]};
    const double n[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                         b[0] * c[1] - b[1] * c[0]};
    value[t] = std::round(128 + 100 * n[0] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
  }
  const int32 ids[5] = {0, 1, 2, -1, 3};
  for (int32 i = 0; i < 5; ++i) nodes[i].id = ids[i];
  image = vtp_testImage(200, 40, [&](int32 x, int32) { return static_cast<int32>(value[x / 40]); });
}

TEST_F(VtpModelTest, LightFollowsTheBrightnessOfTheNormals) {
  const Cells cells;
  const std::vector<vtp_TestNode>& nodes = cells.nodes;
  const std::vector<ets_Int3DVec>& triangles = cells.triangles;
  const eim_ByteImage& image = cells.image;
  vtp_Model model(vtp_testMesh(nodes, triangles), image, false, 1);
  ets_FloatVec light = model.light(false);
  ASSERT_EQ(light.size(), 4);
  // l = (100, 0, 0), a = 128 up to the rounding of the cell values.
  const double norm = std::sqrt(100.0 * 100 + 128.0 * 128);
  EXPECT_NEAR(light[0], 100 / norm, 0.02);
  EXPECT_NEAR(light[1], 0, 0.02);
  EXPECT_NEAR(light[2], 0, 0.02);
  EXPECT_NEAR(light[3], 128 / norm, 0.02);
  // Turned back by a principal rotation of a half turn about y.
  model.transform(ets_Float3DMat(-1, 0, 0, 0, 1, 0, 0, 0, -1), nullptr);
  EXPECT_NEAR(model.light(true)[0], -100 / norm, 0.02);

  // No estimate: a model without triangles, and a flat one whose normals
  // are all alike (a singular system).
  vtp_Model bare(vtp_testMesh({{1, 1, 0, 0}}, {}), image, false, 1);
  vtp_Model flat(vtp_testMesh(nodes, {triangles[0]}), image, false, 1);
  for (const vtp_Model* none : {&bare, &flat}) {
    ets_FloatVec zero = none->light(false);
    ASSERT_EQ(zero.size(), 4);
    for (int32 i = 0; i < 4; ++i) EXPECT_EQ(zero[i], 0.0f);
  }

  EXPECT_NE(ebs_errorOf([] { vtp_Model().light(false); })
                .find("ets_FloatVec vtp_Model::light() const:\nmissing texture"),
            std::string::npos);
  // A float texture can only come from a record.
  const std::string record = "vtp_Model 1.00 { } 1.00 { texture = " +
                             ebs_textOf(ebs_ObjectRef(eim_FloatImage(4, 4, false))) + " }";
  vtp_Model floatModel;
  ebs_readText(floatModel, record);
  EXPECT_NE(ebs_errorOf([&] { floatModel.light(false); })
                .find("ets_FloatVec vtp_Model::light() const:\ninvalid texture"),
            std::string::npos);
}

TEST_F(VtpModelTest, LightEstimatorScalesTheTextureByTheReferenceDistance) {
  const Cells cells;
  const vtp_Mesh mesh = vtp_testMesh(cells.nodes, cells.triangles);
  const egp_SpatialGraph graph = mesh.spatialGraph(false);  // ids 0 and 1 lie 30 apart
  vtp_LightEstimator estimator;
  estimator.meshE = mesh;
  auto expectVec = [](const ets_FloatVec& vecA, const std::vector<float>& expectedA) {
    ASSERT_EQ(vecA.size(), 4);
    for (int32 i = 0; i < 4; ++i) EXPECT_NEAR(vecA[i], expectedA[i], 1e-5f) << i;
  };
  // The model of the warped mesh at a given reduction.
  auto lightAt = [&](int32 downscaleA) {
    vtp_Mesh warped(mesh);
    warped.warpTo(graph);
    ets_FloatVec light = vtp_Model(warped, cells.image, false, downscaleA).light(false);
    return std::vector<float>(light.arrPtr(), light.arrPtr() + 4);
  };
  ASSERT_NE(lightAt(1), lightAt(3));
  // 30 / 15 = 2, 30 / 10 = 3, 30 / 40 below 1.
  for (const auto& [value, downscale] : {std::pair<float, int32>{15, 2}, {10, 3}, {40, 1}}) {
    estimator.refDistanceE.init(0, 1, value);
    expectVec(estimator.lightVec(cells.image, graph), lightAt(downscale));
  }
  // Too far for the image, or a reference node missing: no estimate.
  expectVec(estimator.lightVec(vtp_testImage(2, 2, [](int32, int32) { return 0; }), graph),
            {0, 0, 0, 1});
  estimator.refDistanceE.init(0, 9, 15);
  expectVec(estimator.lightVec(cells.image, graph), {0, 0, 0, 1});
  estimator.refDistanceE.init(0, 1, 0);
  EXPECT_NE(ebs_errorOf([&] { estimator.lightVec(cells.image, graph); })
                .find("the reference distance value 0 is not above 0"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] { vtp_LightEstimator().lightVec(cells.image, graph); })
                .find("missing mesh"),
            std::string::npos);
  EXPECT_EQ(vtp_textureDownscale(1e30, cells.image), 200);
  EXPECT_EQ(vtp_textureDownscale(std::nan(""), cells.image), 1);

  // Record: keys padded to 11 characters; a mesh reference of another class
  // is refused.
  estimator.relativeE = true;
  ebs_expectRoundTrip(estimator);
  const std::string text = ebs_recordOf(estimator, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vtp_LightEstimator 1.00\n{\n\tmesh =     ebs_ObjectRef to vtp_Mesh", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n\trelative = true\n\tref distance = vde_RefDistance"), std::string::npos)
      << text;
  vtp_LightEstimator target;
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(target, "vtp_LightEstimator 1.00 { mesh = ebs_ObjectRef to " +
                                       ebs_textOf(ebs_IntArr()) + " }");
            }).find("the mesh reference holds 'ebs_IntArr', not a vtp_Mesh"),
            std::string::npos);
  EXPECT_TRUE(target.meshE.empty());
}

}  // namespace vtp_model_test
