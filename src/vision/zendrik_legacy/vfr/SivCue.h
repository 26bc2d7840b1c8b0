// A recognition cue made of parts (sub-vectors of a face's feature vector),
// each with a weight: vfr_SivCue (0x401006). Its similarity to another such
// cue of the same id is the fast Fermi function of the weighted sum of the
// per-part similarities; simArr gives those unweighted. The parts are all
// plain float vectors (ets_FloatVec), quantised vectors (ets_CompactVec) or
// cues of their own (evc_Cue); the first part decides the kind. Per-part
// thresholds and statuses are stored for the converters that fill it.
//
// Record (short version header 100): text "id =      ", "vec arr = ",
// "thr arr = ", "wgt arr = ", "fermi center = ", "fermi factor = ",
// "status arr = ", one field a line; binary the same fields in this order.
#ifndef VISION_ZENDRIK_LEGACY_VFR_SIV_CUE_H_
#define VISION_ZENDRIK_LEGACY_VFR_SIV_CUE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vfr_SivCue : public evc_Cue {
 public:
  vfr_SivCue() {}
  vfr_SivCue(const vfr_SivCue& cueA);
  explicit vfr_SivCue(const ebs_Object& objectA);
  ~vfr_SivCue() override {}

  // Accepts vfr_SivCue and its derived classes (the parts are copied).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // fastFermi((sum of weighted part similarities - center) * factor) over
  // the parts both cues hold; 0 without parts. The other cue must be a
  // vfr_SivCue of the same id whose parts are of this cue's kind (and, for
  // float vectors, at least as long); there must be a weight per part.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  virtual vfr_SivCue& operator=(const vfr_SivCue& cueA);
  // The unweighted part similarities, under the same checks.
  virtual void simArr(const evc_Cue& cueA, ebs_FloatArr& arrA) const;

  int32 idE = 0;
  ebs_ObjectArr vecArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr wgtArrE;
  float fermiCenterE = 0.5f;
  float fermiFactorE = 4.0f;
  ebs_FloatArr statusArrE;

 private:
  // The other cue as a vfr_SivCue of this id, and the number of parts.
  const vfr_SivCue& partner(const evc_Cue& cueA, const char* functionA, int32& partsA) const;
  float partSim(const vfr_SivCue& otherA, int32 partA, const char* functionA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_SIV_CUE_H_
