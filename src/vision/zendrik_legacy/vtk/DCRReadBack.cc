// The operations that read results back out of a carrier handle.
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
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
