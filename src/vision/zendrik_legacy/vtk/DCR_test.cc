// The carrier handle: sharing, scalar values in and out, and the read-back
// of pose, age, light and the face box with their errors.
#include "vision/zendrik_legacy/vtk/DCR.h"

#include <array>
#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"

namespace dcr_test {
namespace {

using ::testing::StartsWith;

// Appends the values in order, so a slot can receive a float vector of any length in one
// expression.
ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float value : valuesA) arr.add(value);
  return arr;
}

// Registers the carrier and graph classes once for the suite, before any test puts objects of
// those classes into slots.
class ToolkitCarrierTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    epi_init();
    egp_init();
  }
};

// A default handle has no approval, track id -1 and class confidence -1. The pose and light
// getters return false even with null pointers. Confidence, age and both bounding-box overloads
// raise, and each message starts with the signature of the overload called, so the pointer and
// reference forms are told apart.
TEST_F(ToolkitCarrierTest, AFreshHandle) {
  vtk_DCR dcr;
  EXPECT_FALSE(dcr.approved());
  EXPECT_EQ(dcr.trackID(), -1);
  EXPECT_EQ(dcr.classConfidence(3), -1.0f);
  EXPECT_FALSE(dcr.getPoseAngles(nullptr, nullptr, nullptr));
  EXPECT_FALSE(dcr.getLightInfo(nullptr, nullptr, nullptr, nullptr));
  // Confidence wraps an internal ert_Error, so only the prefix up to the internal class name is
  // fixed.
  EXPECT_THAT(vtk_errorOf([&] { dcr.confidence(); }),
              StartsWith("vtk_Error float vtk_DCR::confidence() const:\nert_Error "));
  EXPECT_EQ(vtk_errorOf([&] { dcr.age(); }),
            "vtk_Error float vtk_DCR::age() const:\nData Carrier does not contain an age value.\n");
  EXPECT_EQ(vtk_errorOf([&] { dcr.getBoundingBox(nullptr, nullptr, nullptr, nullptr); }),
            "vtk_Error void vtk_DCR::getBoundingBox( float* xMinPtrA, float* yMinPtrA, float* "
            "xMaxPtrA, float* yMaxPtrA ) const:\nNo bounding box information available in data "
            "carrier.");
  float x = 0;
  EXPECT_EQ(vtk_errorOf([&] { dcr.getBoundingBox(x, x, x, x); }),
            "vtk_Error void vtk_DCR::boundingBox( float& xMinA, float& yMinA, float& xMaxA, "
            "float& yMaxA ) const:\nNo bounding box information available in data carrier.");
}

// Assignment, copying and construction from the underlying carrier all give handles on one
// carrier, so a value set through one is read through the others.
TEST_F(ToolkitCarrierTest, AssignedHandlesShareTheSlots) {
  vtk_DCR a;
  vtk_DCR b;
  b = a;
  a.confidence(0.5f);
  a.approved(true);
  EXPECT_EQ(b.confidence(), 0.5f);
  EXPECT_FALSE(b.approved());  // the status is copied at assignment only
  // Copy construction takes the status as it is at that moment, which is approved by now.
  vtk_DCR c(a);
  EXPECT_TRUE(c.approved());
  // The >> operator carries the status over as well.
  a >> b;
  EXPECT_TRUE(b.approved());
  // A handle built on a.dcr() writes into a's carrier, so the image id set through d is read back
  // from a.
  vtk_DCR d(a.dcr());
  d.imageID(9);
  EXPECT_EQ(a.imageID(), 9);
}

TEST_F(ToolkitCarrierTest, ScalarsRoundTrip) {
  vtk_DCR dcr;
  dcr.imageID(4);
  dcr.imageNr(12);
  dcr.putImageTag("abc");
  dcr.confidence(0.25f);
  dcr.setAcquisitionTime(1.5);
  EXPECT_EQ(dcr.imageID(), 4);
  EXPECT_EQ(dcr.imageNr(), 12);
  EXPECT_EQ(dcr.confidence(), 0.25f);
  EXPECT_EQ(dcr.acquisitionTime(), 1.5);
  // The buffer is prefilled with 'x' to show which bytes getImageTag writes. Size 3 writes only
  // "abc"; size 6 writes "abc" and zero-fills the other three bytes.
  char buffer[6];
  memset(buffer, 'x', sizeof(buffer));
  dcr.getImageTag(buffer, 3);  // no room for the terminator
  EXPECT_EQ(std::string(buffer, 6), "abcxxx");
  dcr.getImageTag(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("abc\0\0\0", 6));
  // Size 0 must return without writing or raising.
  dcr.getImageTag(buffer, 0);
}

TEST_F(ToolkitCarrierTest, PoseAgeLightAndBoxComeFromTheirSlots) {
  vtk_DCR dcr;
  // Three floats read as tilt, pan, roll in that order, so {5, -10, 2} gives tilt 5, pan -10 and
  // roll 2.
  dcr.dcr().set(epi_POSE_INFO, floats({5, -10, 2}));
  float tilt = 0, pan = 0, roll = 0;
  ASSERT_TRUE(dcr.getPoseAngles(&tilt, &pan, &roll));
  EXPECT_EQ(tilt, 5);
  EXPECT_EQ(pan, -10);
  EXPECT_EQ(roll, 2);
  // A null pointer skips its angle, and the call still succeeds.
  EXPECT_TRUE(dcr.getPoseAngles(nullptr, &pan, nullptr));
  // Two floats are too short, and the getter returns false instead of raising.
  dcr.dcr().set(epi_POSE_INFO, floats({5, -10}));
  EXPECT_FALSE(dcr.getPoseAngles(&tilt, &pan, &roll));
  // An int object where the pose vector belongs raises in the internal layout, with "Internal
  // Error" before the wrapped message.
  dcr.dcr().set(epi_POSE_INFO, ebs_IntObj(3));
  EXPECT_THAT(vtk_errorOf([&] { dcr.getPoseAngles(&tilt, &pan, &roll); }),
              StartsWith("vtk_Error bool vtk_DCR::getPoseAngles( float* tiltPtrA, float* panPtrA, "
                         "float* rollPtrA ) const:\nInternal Error\nert_Error "));

  // Age needs a float object. An int object gives "Invalid age object", which differs from the
  // message for an absent age.
  dcr.dcr().set(epi_AGE, ebs_FloatObj(31.5f));
  EXPECT_EQ(dcr.age(), 31.5f);
  dcr.dcr().set(epi_AGE, ebs_IntObj(31));
  EXPECT_EQ(vtk_errorOf([&] { dcr.age(); }),
            "vtk_Error float vtk_DCR::age() const:\nInvalid age object in data carrier.\n");

  // Light info needs four floats, x, y, z and ambient. With only three the getter raises rather
  // than returning false.
  ets_FloatVec light;
  for (float value : {0.5f, 0.25f, 1.0f}) light.add(value);
  dcr.dcr().set(epi_LIGHT_INFO, light);
  EXPECT_EQ(vtk_errorOf([&] { dcr.getLightInfo(nullptr, nullptr, nullptr, nullptr); }),
            "vtk_Error bool vtk_DCR::getLightInfo( float* xA, float* yA, float* zA, float* "
            "ambientA ) const:\nLight info is invalid\n");
  light.add(0.125f);
  dcr.dcr().set(epi_LIGHT_INFO, light);
  float x = 0, y = 0, z = 0, ambient = 0;
  ASSERT_TRUE(dcr.getLightInfo(&x, &y, &z, &ambient));
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(ambient, 0.125f);

  // The rect (1, 2, 3, 4) reads back as xMin 1, yMin 2, xMax 3 and yMax 4. The pointer overload
  // skips null pointers.
  dcr.dcr().set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 2, 3, 4));
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  dcr.getBoundingBox(xMin, yMin, xMax, yMax);
  EXPECT_EQ(xMin, 1);
  EXPECT_EQ(yMax, 4);
  dcr.getBoundingBox(nullptr, &yMin, &xMax, nullptr);
  EXPECT_EQ(xMax, 3);
}

TEST_F(ToolkitCarrierTest, NodesOfTheOutputGraph) {
  vtk_DCR dcr;
  // Without an output graph the count is 0 and getNodePosition returns false. The index getters
  // raise with the text on the same line as the signature, not after a line break.
  EXPECT_EQ(dcr.numberOfNodes(), 0);
  EXPECT_FALSE(dcr.getNodePosition(0, nullptr, nullptr, nullptr));
  EXPECT_EQ(vtk_errorOf([&] { dcr.nodeXPosition(0); }),
            "vtk_Error float vtk_DCR::nodeXPosition( int32 indexA ) const: no position "
            "information available");
  EXPECT_EQ(vtk_errorOf([&] { dcr.nodeID(0); }),
            "vtk_Error int32 vtk_DCR::nodeID( int32 indexA ) const: no node ID information "
            "available");

  // getNodePosition looks a node up by id: id 45 gives (7, 8, 9), and the absent id 2 gives false.
  // The per-axis getters and nodeID take an index instead, so index 2 gives z 9 and id 45.
  dcr.dcr().set(epi_TOOLKIT_GRAPH, egp_testGraph({{0, 1, 2, 3}, {1, 4, 5, 6}, {45, 7, 8, 9}}));
  EXPECT_EQ(dcr.numberOfNodes(), 3);
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(dcr.getNodePosition(45, &x, &y, &z));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
  EXPECT_FALSE(dcr.getNodePosition(2, &x, &y, &z));
  EXPECT_TRUE(dcr.getNodePosition(1, nullptr, nullptr, nullptr));
  EXPECT_EQ(dcr.nodeYPosition(1), 5);
  EXPECT_EQ(dcr.nodeZPosition(2), 9);
  EXPECT_EQ(dcr.nodeID(2), 45);
  // Index 3, one past the end, and index -1 both raise vtk_BoundsError naming the offending index.
  for (int32 index : {3, -1}) {
    try {
      dcr.nodeXPosition(index);
      ADD_FAILURE() << index;
    } catch (const vtk_BoundsError& error) {
      EXPECT_THAT(error.msg(), StartsWith("vtk_BoundsError float vtk_DCR::nodeXPosition( int32 "
                                          "indexA ) const:\nindexA = "));
    }
  }
  EXPECT_THROW(dcr.nodeID(3), vtk_BoundsError);

  // The first of two nodes with one id.
  dcr.dcr().set(epi_TOOLKIT_GRAPH, egp_testGraph({{4, 1, 1, 1}, {4, 2, 2, 2}}));
  ASSERT_TRUE(dcr.getNodePosition(4, &x, nullptr, nullptr));
  EXPECT_EQ(x, 1);

  // A non-graph object in the output slot makes numberOfNodes raise a wrapped ert_Error.
  dcr.dcr().set(epi_TOOLKIT_GRAPH, ebs_IntObj(1));
  EXPECT_THAT(vtk_errorOf([&] { dcr.numberOfNodes(); }),
              StartsWith("vtk_Error int32 vtk_DCR::numberOfNodes() const:\nert_Error "));

  // The surface normal is found by node id in the surface graph. An absent slot and a non-graph
  // object both give false. Node 4 with values (0, 0, 1) gives z 1.
  EXPECT_FALSE(dcr.getSurfaceNormal(4, &x, &y, &z));
  dcr.dcr().set(epi_SURFACE_GRAPH, ebs_IntObj(1));
  EXPECT_FALSE(dcr.getSurfaceNormal(4, &x, &y, &z));
  dcr.dcr().set(epi_SURFACE_GRAPH, egp_testGraph({{4, 0, 0, 1}}));
  ASSERT_TRUE(dcr.getSurfaceNormal(4, &x, &y, &z));
  EXPECT_EQ(z, 1);
}

// With no pose slot, the angles come from the main graph's principal matrix. That matrix is the
// pose for tilt 10, pan -25 and roll 40, scaled by 2. The angles still read back within 1e-3, and
// getPoseMatrix returns the unscaled rotation within 1e-6.
TEST_F(ToolkitCarrierTest, PoseFromTheMainGraphsPrincipalMatrix) {
  vtk_DCR dcr;
  float xx = 0;
  // An empty carrier gives false even when one out-pointer is non-null.
  EXPECT_FALSE(dcr.getPoseMatrix(&xx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr));
  egp_SpatialGraph graph = egp_testGraph({{0, 0, 0, 0}});
  ets_Float3DMat pose = vde_poseMat(ets_Float3DVec(10, -25, 40), vde_EULER_CONVENTION_1);
  ets_Float3DMat scaled = pose;
  scaled *= 2;
  graph.principalMat(scaled);
  dcr.dcr().set(epi_MAIN_SPATIAL_GRAPH, graph);
  float tilt = 0, pan = 0, roll = 0;
  ASSERT_TRUE(dcr.getPoseAngles(&tilt, &pan, &roll));
  EXPECT_NEAR(tilt, 10, 1e-3);
  EXPECT_NEAR(pan, -25, 1e-3);
  EXPECT_NEAR(roll, 40, 1e-3);
  float m[9];
  ASSERT_TRUE(dcr.getPoseMatrix(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]));
  const float expected[9] = {pose.a11E, pose.a12E, pose.a13E, pose.a21E, pose.a22E,
                             pose.a23E, pose.a31E, pose.a32E, pose.a33E};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
  // epi_POSE_INFO wins over the graph, even when it is too short.
  dcr.dcr().set(epi_POSE_INFO, floats({5, -10}));
  EXPECT_FALSE(dcr.getPoseAngles(&tilt, &pan, &roll));
}

// setFaceCoordinates replaces the main spatial graph with the face points and removes the pose
// slot. A coordinate of 1e11 or NaN leaves its point out.
TEST_F(ToolkitCarrierTest, FaceCoordinates) {
  vtk_DCR dcr;
  dcr.dcr().set(epi_POSE_INFO, floats({1, 2, 3}));
  dcr.setFaceCoordinates(1e11f, 0, 10, 10, 20, 20);
  EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
  const egp_SpatialGraph& graph =
      dynamic_cast<const egp_SpatialGraph&>(dcr.dcr().object(epi_MAIN_SPATIAL_GRAPH));
  // The left eye's x of 1e11 drops it. The right eye becomes node id 1, and the mouth becomes id
  // 45 at (20, 20, 0).
  ASSERT_EQ(graph.numberOfNodes(), 2);
  EXPECT_EQ(graph.id(0), 1);
  EXPECT_EQ(graph.id(1), 45);
  EXPECT_EQ(graph.position(1), ets_Float3DVec(20, 20, 0));

  dcr.dcr().set(epi_POSE_INFO, floats({1, 2, 3}));
  // The left eye has NaN and the right eye 1e11, so only the mouth is left and the call raises.
  // The checks below show that the pose slot and the existing graph object both stay in place.
  EXPECT_EQ(vtk_errorOf([&] { dcr.setFaceCoordinates(NAN, 0, 10, 1e11f, 20, 20); }),
            "vtk_Error void vtk_DCR::setFaceCoordinates( float xEyeLftA, float yEyeLftA,  float "
            "xEyeRgtA, float yEyeRgtA, float xMouthCtrA, float yMouthCtrA ):\nToo few face "
            "coordinates. At least two positions on the face must be specified.");
  EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
  EXPECT_EQ(&dcr.dcr().object(epi_MAIN_SPATIAL_GRAPH), &graph);
  dcr.setFaceCoordinates(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(dcr.numberOfNodes(), 0);  // the input graph is not the output graph
}

}  // namespace
}  // namespace dcr_test
