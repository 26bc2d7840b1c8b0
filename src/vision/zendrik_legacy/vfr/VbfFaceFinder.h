// vfr_VbfFaceFinder (class 0x40102E): the stage that starts a face chain with
// a bit-image detector (vbf_Detector), which reports hits as positions and
// activities.
//
// in() runs the detector over the carrier's gray image, with roll steps
// configured once per step over the image turned by the step angle (hits
// mapped back, overlaps removed with threshold 0.25), and ranks the hits by
// activity; each out() then hands on one face: the carrier as it came in (no
// slot is removed) with the face's graph (epi_MAIN_SPATIAL_GRAPH and
// epi_TOOLKIT_GRAPH: the detector's reference graph on the hit, turned back
// by the step angle about the box centre), its box, the confidence
// (activity + 1) / 2, approved when the activity is above 0. When the best
// activity is negative only that one is handed on; past the last face out()
// hands on the last carrier again, not approved.
//
// Commands: "set range" (two floats, to the detector, which must be
// attached), "set roll" and "set roll step range" as in RollSearch.h.
//
// Record after the module base: the version 1.01 alone, then "detector =",
// "slant start angle deg =", "slant step angle deg =", "slant steps ="; 1.00
// holds the detector only (the other fields keep their values).
#ifndef VISION_ZENDRIK_LEGACY_VFR_VBF_FACE_FINDER_H_
#define VISION_ZENDRIK_LEGACY_VFR_VBF_FACE_FINDER_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"

class vfr_VbfFaceFinder : public epi_Module {
 public:
  vfr_VbfFaceFinder();
  vfr_VbfFaceFinder(const vfr_VbfFaceFinder& finderA);
  explicit vfr_VbfFaceFinder(const ebs_Object& objectA);
  ~vfr_VbfFaceFinder() override {}

  // Accepts vfr_VbfFaceFinder (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration, not the faces of the last run.
  virtual vfr_VbfFaceFinder& operator=(const vfr_VbfFaceFinder& finderA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef detectorE;
  float slantStartAngleDegE;
  float slantStepAngleDegE;
  int32 slantStepsE;

 private:
  vbf_Detector& detector(const char* functionA) const;

  // The hits of one roll step.
  struct StepHits {
    ets_Float3DVecArr positionsE;
    ebs_FloatArr activitiesE;
  };

  mutable eim_ByteImage rotatedImageE;
  mutable ebs_FloatArr activitiesE;
  mutable ebs_FloatArr rollsE;
  mutable ets_Float3DVecArr positionsE;
  mutable ebs_IntArr rankingE;
  mutable int32 nextE;
  mutable ebs_ObjectSet slotSetE;
  mutable std::vector<StepHits> stepResultsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_VBF_FACE_FINDER_H_
