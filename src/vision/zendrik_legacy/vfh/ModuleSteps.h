// Steps that the template converters of the module share: running a held
// module on the carrier, the early exits on weak faces, and storing a
// template in the carrier's main visual cue slot.
#ifndef VISION_ZENDRIK_LEGACY_VFH_MODULE_STEPS_H_
#define VISION_ZENDRIK_LEGACY_VFH_MODULE_STEPS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/Cue.h"

// The carrier becomes what the held module hands on after running on it
// (in, then out). An empty reference raises ert_Error "<functionA>:\n'<keyA>'
// is empty" when requiredA, else does nothing; another class than
// epi_Module raises ert_Error. Returns whether a module ran.
bool vfh_runHeldModule(const ebs_ObjectRef& moduleA, epi_CommonDCR& carrierA, bool requiredA,
                       const char* functionA, const char* keyA);

// The faces a converter refuses: a confidence below minConfidenceA, or an
// eye distance of the main spatial graph below minEyeDistanceA (each test
// skipped when its setting is exactly -1). A refused face loses the main
// visual cue slot; returns whether it was refused.
bool vfh_refuseWeakFace(epi_CommonDCR& carrierA, float minConfidenceA, float minEyeDistanceA);

// The cue in a main visual cue slot: an evc_IdCue's held cue, else the slot's
// object itself, which must be a cue (else ert_Error naming functionA).
const evc_Cue& vfh_slotCue(const epi_CommonDCR& carrierA, const char* functionA);

// The carrier's main visual cue slot holds an evc_IdCue (the one there, or a
// new one) with the carrier's image id and a copy of cueA.
void vfh_storeCue(epi_CommonDCR& carrierA, const evc_Cue& cueA);

#endif  // VISION_ZENDRIK_LEGACY_VFH_MODULE_STEPS_H_
