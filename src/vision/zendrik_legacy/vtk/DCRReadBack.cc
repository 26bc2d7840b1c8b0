// The operations that read results back out of a carrier handle.
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vtk/DCR.h"

namespace {

void store(float* targetA, float valueA) {
  if (targetA != nullptr) *targetA = valueA;
}

}  // namespace

int32 vtk_DCR::trackID() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::trackID() const",
                           [&] { return dcrPtrE->trackID(); });
}

int32 vtk_DCR::imageID() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::imageID() const",
                           [&] { return dcrPtrE->imageID(); });
}

int32 vtk_DCR::imageNr() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::imageNr() const",
                           [&] { return dcrPtrE->imageNr(); });
}

void vtk_DCR::getImageTag(char* stringBufA, int32 bufLengthA) const {
  vtk_convertErrors(
      vtk_PLAIN, "void vtk_DCR::getImageTag( char* stringBufA, int32 bufLengthA ) const", [&] {
        const ebs_String& tag = dcrPtrE->imageTag();
        if (bufLengthA > 0) strncpy(stringBufA, tag.cStr(), static_cast<size_t>(bufLengthA));
      });
}

void vtk_DCR::getBoundingBox(float& xMinA, float& yMinA, float& xMaxA, float& yMaxA) const {
  static const char kSignature[] =
      "void vtk_DCR::boundingBox( float& xMinA, float& yMinA, float& xMaxA, float& yMaxA ) const";
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    if (!dcrPtrE->contains(epi_TOOLKIT_BOUNDING_BOX)) {
      throw vtk_Error("%s:\nNo bounding box information available in data carrier.", kSignature);
    }
    const ets_FloatRect& box = dcrPtrE->boundingBox();
    xMinA = box.vecMinE.xE;
    yMinA = box.vecMinE.yE;
    xMaxA = box.vecMaxE.xE;
    yMaxA = box.vecMaxE.yE;
  });
}

void vtk_DCR::getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                             float* yMaxPtrA) const {
  static const char kSignature[] =
      "void vtk_DCR::getBoundingBox( float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA, float* "
      "yMaxPtrA ) const";
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    if (!dcrPtrE->contains(epi_TOOLKIT_BOUNDING_BOX)) {
      throw vtk_Error("%s:\nNo bounding box information available in data carrier.", kSignature);
    }
    const ets_FloatRect& box = dcrPtrE->boundingBox();
    store(xMinPtrA, box.vecMinE.xE);
    store(yMinPtrA, box.vecMinE.yE);
    store(xMaxPtrA, box.vecMaxE.xE);
    store(yMaxPtrA, box.vecMaxE.yE);
  });
}

double vtk_DCR::acquisitionTime() const {
  return vtk_convertErrors(vtk_PLAIN, "double vtk_DCR::acquisitionTime() const",
                           [&] { return dcrPtrE->acquisitionTime(); });
}

float vtk_DCR::confidence() const {
  return vtk_convertErrors(vtk_PLAIN, "float vtk_DCR::confidence() const",
                           [&] { return dcrPtrE->confidence(); });
}

float vtk_DCR::classConfidence(vtk_ObjectClassType classTypeA) const {
  return vtk_convertErrors(
      vtk_PLAIN, "float vtk_DCR::classConfidence( vtk_ObjectClassType classTypeA ) const",
      [&] { return dcrPtrE->classConfidence(classTypeA); });
}

bool vtk_DCR::approved() const { return dcrPtrE->ready(); }

float vtk_DCR::age() const {
  static const char kSignature[] = "float vtk_DCR::age() const";
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature, [&] {
    if (!dcrPtrE->contains(epi_AGE)) {
      throw vtk_Error("%s:\nData Carrier does not contain an age value.\n", kSignature);
    }
    const ebs_FloatObj* age = dynamic_cast<const ebs_FloatObj*>(&dcrPtrE->object(epi_AGE));
    if (age == nullptr) {
      throw vtk_Error("%s:\nInvalid age object in data carrier.\n", kSignature);
    }
    return age->value();
  });
}

bool vtk_DCR::getPoseAngles(float* tiltPtrA, float* panPtrA, float* rollPtrA) const {
  return vtk_convertErrors(
      vtk_INTERNAL,
      "bool vtk_DCR::getPoseAngles( float* tiltPtrA, float* panPtrA, float* rollPtrA ) const",
      [&] {
        if (!dcrPtrE->contains(epi_POSE_INFO)) return false;
        ebs_FloatArr angles(dcrPtrE->object(epi_POSE_INFO));
        if (angles.size() < 3) return false;
        store(tiltPtrA, angles[0]);
        store(panPtrA, angles[1]);
        store(rollPtrA, angles[2]);
        return true;
      });
}

bool vtk_DCR::getLightInfo(float* xA, float* yA, float* zA, float* ambientA) const {
  static const char kSignature[] =
      "bool vtk_DCR::getLightInfo( float* xA, float* yA, float* zA, float* ambientA ) const";
  return vtk_convertErrors(vtk_INTERNAL, kSignature, [&] {
    if (!dcrPtrE->contains(epi_LIGHT_INFO)) return false;
    ets_FloatVec light(dcrPtrE->object(epi_LIGHT_INFO));
    if (light.size() < 4) throw vtk_Error("%s:\nLight info is invalid\n", kSignature);
    store(xA, light[0]);
    store(yA, light[1]);
    store(zA, light[2]);
    store(ambientA, light[3]);
    return true;
  });
}
