/*
 * Steps that the template converters share. A held module runs on the carrier and its output
 * replaces the carrier. Weak faces lose their main visual cue. The cue in that slot is read back,
 * or written wrapped in an evc_IdCue that carries the carrier's image id.
 */
#include "vision/zendrik_legacy/vfh/ModuleSteps.h"

#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"

bool vfh_runHeldModule(const ebs_ObjectRef& moduleA, epi_CommonDCR& carrierA, bool requiredA,
                       const char* functionA, const char* keyA) {
  // The required path takes a reference, so an empty or wrong reference raises ert_Error there;
  // only the optional path can yield null.
  const epi_Module* module =
      requiredA ? &vfs_requiredAs<epi_Module>(moduleA, vfh_moduleRow(), functionA, keyA)
                : vfs_heldAs<epi_Module>(moduleA, vfh_moduleRow(), functionA, keyA);
  if (module == nullptr) return false;
  module->in(carrierA);
  carrierA = module->out();
  return true;
}

bool vfh_refuseWeakFace(epi_CommonDCR& carrierA, float minConfidenceA, float minEyeDistanceA) {
  bool weak = minConfidenceA != -1.0f && carrierA.confidence() < minConfidenceA;
  // The eye distance is measured only when the confidence test passed, and each setting must equal
  // -1.0f exactly for its test to be skipped.
  if (!weak && minEyeDistanceA != -1.0f) {
    weak = vfr_eyeDistance(carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH)) < minEyeDistanceA;
  }
  if (weak) carrierA.remove(epi_MAIN_VISUAL_CUE);
  return weak;
}

const evc_Cue& vfh_slotCue(const epi_CommonDCR& carrierA, const char* functionA) {
  const ebs_Object& object = carrierA.object(epi_MAIN_VISUAL_CUE);
  if (const evc_IdCue* idCue = ebs_objectAs<evc_IdCue>(object, vfh_idCueRow())) return idCue->cue();
  const evc_Cue* cue = ebs_objectAs<evc_Cue>(object, vfh_cueRow());
  if (cue == nullptr) {
    throw ert_Error("%s:\nthe main visual cue slot holds a '%s', not a cue", functionA,
                    object.pid().name());
  }
  return *cue;
}

void vfh_storeCue(epi_CommonDCR& carrierA, const evc_Cue& cueA) {
  const int32 id = carrierA.imageID();
  evc_IdCue& idCue =
      dynamic_cast<evc_IdCue&>(carrierA.set(epi_MAIN_VISUAL_CUE, vfh_idCueRow()));
  idCue.id(id);
  idCue = static_cast<const ebs_Object&>(cueA);
}
