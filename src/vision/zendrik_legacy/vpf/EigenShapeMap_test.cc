// The eigen shape map: alignment, completion, projection onto the leading
// eigen shapes and reconstruction in the input's frame.
#include "vision/zendrik_legacy/vpf/EigenShapeMap.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

namespace eigen_shape_map_test {
namespace {

using ::testing::HasSubstr;

class EigenShapeMapTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpf_init(); }
};

// The square (1, 1), (-1, 1), (-1, -1), (1, -1) with ids 10 .. 13, and two
// orthonormal deformations that leave its best similarity fit unchanged.
const float kSquare[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
const float kRoot8 = std::sqrt(8.0f);
float e1(int32 iA, int32 cA) { return (cA == 0 ? kSquare[iA][0] : -kSquare[iA][1]) / kRoot8; }
float e2(int32 iA, int32 cA) { return (cA == 0 ? kSquare[iA][1] : kSquare[iA][0]) / kRoot8; }

// The square deformed by a e1 + b e2, turned, scaled and moved by (d, d / 2).
egp_SpatialGraph graph(float aA, float bA, float angleA, float scaleA, float dA) {
  egp_SpatialGraph g;
  float c = std::cos(angleA);
  float s = std::sin(angleA);
  for (int32 i = 0; i < 4; ++i) {
    float x = kSquare[i][0] + aA * e1(i, 0) + bA * e2(i, 0);
    float y = kSquare[i][1] + aA * e1(i, 1) + bA * e2(i, 1);
    egp_SpatialNode& node = g.addNode();
    node.id(10 + i);
    node.position(ets_Float3DVec(scaleA * (c * x - s * y) + dA, scaleA * (s * x + c * y) + dA / 2,
                                 7.0f));
  }
  return g;
}

// The model of the square with the mean shape p - alphaA e1 - betaA e2.
vpf_EigenShapeMap shapeMap(int32 subDimA, float alphaA = 0.0f, float betaA = 0.0f) {
  vpf_EigenShapeMap m;
  m.refGraphE = graph(0, 0, 0, 1, 0);
  m.avgE.size(8, false);
  m.eigenMatE.size(8, 2);
  for (int32 i = 0; i < 4; ++i) {
    for (int32 c = 0; c < 2; ++c) {
      m.avgE[2 * i + c] = kSquare[i][c] - alphaA * e1(i, c) - betaA * e2(i, c);
      m.eigenMatE[0][2 * i + c] = e1(i, c);
      m.eigenMatE[1][2 * i + c] = e2(i, c);
    }
  }
  m.subDimE = subDimA;
  return m;
}

void expectPositions(const egp_SpatialGraph& gA, const egp_SpatialGraph& expectedA) {
  ASSERT_EQ(gA.numberOfNodes(), expectedA.numberOfNodes());
  for (int32 i = 0; i < gA.numberOfNodes(); ++i) {
    EXPECT_EQ(gA.id(i), expectedA.id(i));
    EXPECT_NEAR(gA.position(i).xE, expectedA.position(i).xE, 1e-4) << i;
    EXPECT_NEAR(gA.position(i).yE, expectedA.position(i).yE, 1e-4) << i;
    EXPECT_EQ(gA.position(i).zE, 0.0f);
  }
}

TEST_F(EigenShapeMapTest, ReferenceMapsOntoItself) {
  vpf_EigenShapeMap m = shapeMap(-1);
  expectPositions(m(m.refGraphE), graph(0, 0, 0, 1, 0));
}

TEST_F(EigenShapeMapTest, SubSpaceKeepsTheLeadingShapes) {
  // The input is the square turned, scaled and moved, so the alignment is
  // exact; against the mean p - 0.4 e1 - 0.2 e2 its coefficients are
  // (0.4, 0.2).
  const float angle = 0.5f;
  egp_SpatialGraph input = graph(0, 0, angle, 2.0f, 5.0f);
  expectPositions(shapeMap(0, 0.4f, 0.2f)(input), input);
  expectPositions(shapeMap(-1, 0.4f, 0.2f)(input), input);
  expectPositions(shapeMap(2, 0.4f, 0.2f)(input), input);
  // One shape kept: mean + 0.4 e1 = p - 0.2 e2, in the input's frame.
  expectPositions(shapeMap(1, 0.4f, 0.2f)(input), graph(0, -0.2f, angle, 2.0f, 5.0f));

  // A mirrored input is aligned through a reflection and comes back mirrored.
  egp_SpatialGraph mirrored = input;
  egp_SpatialGraph expected = graph(0, -0.2f, angle, 2.0f, 5.0f);
  for (int32 i = 0; i < 4; ++i) {
    ets_Float3DVec p = mirrored.position(i);
    mirrored.position(i, ets_Float3DVec(-p.xE, p.yE, p.zE));
    ets_Float3DVec q = expected.position(i);
    expected.position(i, ets_Float3DVec(-q.xE, q.yE, 0.0f));
  }
  expectPositions(shapeMap(1, 0.4f, 0.2f)(mirrored), expected);
}

TEST_F(EigenShapeMapTest, MissingNodesAreCompleted) {
  egp_SpatialGraph input;
  egp_SpatialGraph full = graph(0, 0, 0.3f, 1.5f, 2.0f);
  for (int32 i = 0; i < 3; ++i) {
    egp_SpatialNode& node = input.addNode();
    node.id(full.id(i));
    node.position(full.position(i));
  }
  egp_SpatialGraph out = shapeMap(1)(input);
  expectPositions(out, graph(0, 0, 0.3f, 1.5f, 2.0f));
}

TEST_F(EigenShapeMapTest, Records) {
  vpf_EigenShapeMap m = shapeMap(1);
  ebs_ObjectPtr back = ebs_expectRoundTrip(m);
  EXPECT_EQ(static_cast<vpf_EigenShapeMap&>(*back).subDimE, 1);
  EXPECT_TRUE(m == vpf_EigenShapeMap());

  std::string record = ebs_recordOf(m, esm_IO_ASCII);
  std::string shortMean = record;
  size_t at = shortMean.find("avg =       ets_FloatVec size = 8");
  ASSERT_NE(at, std::string::npos);
  shortMean.replace(at, 33, "avg =       ets_FloatVec size = 7");
  size_t last = shortMean.find(")", at);
  shortMean.erase(shortMean.rfind(",", last), last - shortMean.rfind(",", last));
  vpf_EigenShapeMap target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, shortMean); }),
              HasSubstr("mean shape of 7 values for 4 reference nodes"));
  EXPECT_EQ(target.refGraphE.numberOfNodes(), 0);
  m.eigenMatE[1].size(6, false);
  EXPECT_THAT(ebs_errorOf([&] { m(m.refGraphE); }),
              HasSubstr("eigen shape 1 has 6 values for 4 reference nodes"));
}

}  // namespace
}  // namespace eigen_shape_map_test
