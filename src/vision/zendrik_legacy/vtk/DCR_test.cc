// The carrier handle: sharing, scalar values in and out, and the read-back
// of pose, age, light and the face box with their errors.
#include "vision/zendrik_legacy/vtk/DCR.h"

#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"

namespace {

using ::testing::StartsWith;

template <class F>
std::string toolkitErrorOf(F functionA) {
  try {
    functionA();
  } catch (const vtk_Error& error) {
    return error.msg();
  }
  return "no error";
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float value : valuesA) arr.add(value);
  return arr;
}

class ToolkitCarrierTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { epi_init(); }
};

TEST_F(ToolkitCarrierTest, AFreshHandle) {
  vtk_DCR dcr;
  EXPECT_FALSE(dcr.approved());
  EXPECT_EQ(dcr.trackID(), -1);
  EXPECT_EQ(dcr.classConfidence(3), -1.0f);
  EXPECT_FALSE(dcr.getPoseAngles(nullptr, nullptr, nullptr));
  EXPECT_FALSE(dcr.getLightInfo(nullptr, nullptr, nullptr, nullptr));
  EXPECT_THAT(toolkitErrorOf([&] { dcr.confidence(); }),
              StartsWith("vtk_Error float vtk_DCR::confidence() const:\nert_Error "));
  EXPECT_EQ(toolkitErrorOf([&] { dcr.age(); }),
            "vtk_Error float vtk_DCR::age() const:\nData Carrier does not contain an age value.\n");
  EXPECT_EQ(toolkitErrorOf([&] { dcr.getBoundingBox(nullptr, nullptr, nullptr, nullptr); }),
            "vtk_Error void vtk_DCR::getBoundingBox( float* xMinPtrA, float* yMinPtrA, float* "
            "xMaxPtrA, float* yMaxPtrA ) const:\nNo bounding box information available in data "
            "carrier.");
  float x = 0;
  EXPECT_EQ(toolkitErrorOf([&] { dcr.getBoundingBox(x, x, x, x); }),
            "vtk_Error void vtk_DCR::boundingBox( float& xMinA, float& yMinA, float& xMaxA, "
            "float& yMaxA ) const:\nNo bounding box information available in data carrier.");
}

TEST_F(ToolkitCarrierTest, AssignedHandlesShareTheSlots) {
  vtk_DCR a;
  vtk_DCR b;
  b = a;
  a.confidence(0.5f);
  a.approved(true);
  EXPECT_EQ(b.confidence(), 0.5f);
  EXPECT_FALSE(b.approved());  // the status is copied at assignment only
  vtk_DCR c(a);
  EXPECT_TRUE(c.approved());
  a >> b;
  EXPECT_TRUE(b.approved());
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
  char buffer[6];
  memset(buffer, 'x', sizeof(buffer));
  dcr.getImageTag(buffer, 3);  // no room for the terminator
  EXPECT_EQ(std::string(buffer, 6), "abcxxx");
  dcr.getImageTag(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("abc\0\0\0", 6));
  dcr.getImageTag(buffer, 0);
}

TEST_F(ToolkitCarrierTest, PoseAgeLightAndBoxComeFromTheirSlots) {
  vtk_DCR dcr;
  dcr.dcr().set(epi_POSE_INFO, floats({5, -10, 2}));
  float tilt = 0, pan = 0, roll = 0;
  ASSERT_TRUE(dcr.getPoseAngles(&tilt, &pan, &roll));
  EXPECT_EQ(tilt, 5);
  EXPECT_EQ(pan, -10);
  EXPECT_EQ(roll, 2);
  EXPECT_TRUE(dcr.getPoseAngles(nullptr, &pan, nullptr));
  dcr.dcr().set(epi_POSE_INFO, floats({5, -10}));
  EXPECT_FALSE(dcr.getPoseAngles(&tilt, &pan, &roll));
  dcr.dcr().set(epi_POSE_INFO, ebs_IntObj(3));
  EXPECT_THAT(toolkitErrorOf([&] { dcr.getPoseAngles(&tilt, &pan, &roll); }),
              StartsWith("vtk_Error bool vtk_DCR::getPoseAngles( float* tiltPtrA, float* panPtrA, "
                         "float* rollPtrA ) const:\nInternal Error\nert_Error "));

  dcr.dcr().set(epi_AGE, ebs_FloatObj(31.5f));
  EXPECT_EQ(dcr.age(), 31.5f);
  dcr.dcr().set(epi_AGE, ebs_IntObj(31));
  EXPECT_EQ(toolkitErrorOf([&] { dcr.age(); }),
            "vtk_Error float vtk_DCR::age() const:\nInvalid age object in data carrier.\n");

  ets_FloatVec light;
  for (float value : {0.5f, 0.25f, 1.0f}) light.add(value);
  dcr.dcr().set(epi_LIGHT_INFO, light);
  EXPECT_EQ(toolkitErrorOf([&] { dcr.getLightInfo(nullptr, nullptr, nullptr, nullptr); }),
            "vtk_Error bool vtk_DCR::getLightInfo( float* xA, float* yA, float* zA, float* "
            "ambientA ) const:\nLight info is invalid\n");
  light.add(0.125f);
  dcr.dcr().set(epi_LIGHT_INFO, light);
  float x = 0, y = 0, z = 0, ambient = 0;
  ASSERT_TRUE(dcr.getLightInfo(&x, &y, &z, &ambient));
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(ambient, 0.125f);

  dcr.dcr().set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 2, 3, 4));
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  dcr.getBoundingBox(xMin, yMin, xMax, yMax);
  EXPECT_EQ(xMin, 1);
  EXPECT_EQ(yMax, 4);
  dcr.getBoundingBox(nullptr, &yMin, &xMax, nullptr);
  EXPECT_EQ(xMax, 3);
}

}  // namespace
