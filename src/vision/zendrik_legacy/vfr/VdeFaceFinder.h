// vfr_VdeFaceFinder (class 0x401001): the stage that starts a face chain
// with a detector-engine detector (any vde_Detector).
//
// in() runs the detector over the carrier's image and ranks the hits by
// activity; each out() then hands on one face: the carrier, less the slots of
// an earlier detection, gets the face's graph (epi_MAIN_SPATIAL_GRAPH and
// epi_TOOLKIT_GRAPH), box, pose (epi_POSE_INFO, tilt, pan and roll), the
// confidence (activity + 1) / 2 and is approved when the activity is above 0.
// When the best activity is negative only that one is handed on. Past the
// last face out() hands on the last carrier again, not approved.
//
// Rolled faces: with roll steps configured, the detector is asked to search
// the roll range itself; a detector that cannot gets the image turned to
// every step angle, and its hits come back into the image with the roll
// -angle (overlaps removed, threshold 0.25). That search works on the gray
// image of the whole picture only.
//
// Commands: "set range" (two floats), "set sensitivity" and "set max
// objects" (one float) go to the detector, which must be attached; "set
// roll", "set roll step range" and "set region" are those of RollSearch.h.
//
// Record after the module base: the version 1.04 alone, then "detector =",
// "slant start angle deg =", "slant step angle deg =", "slant steps =",
// "allow color =", "place graph list into dcr =", "scan region =" (values
// aligned). 1.03 lacks "allow color", 1.02 the scan region too, 1.01 the
// graph-list flag, 1.00 everything after the detector; missing fields keep
// their values. A record that fails to read changes nothing but the base.
#ifndef VISION_ZENDRIK_LEGACY_VFR_VDE_FACE_FINDER_H_
#define VISION_ZENDRIK_LEGACY_VFR_VDE_FACE_FINDER_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vfr_VdeFaceFinder : public epi_Module {
 public:
  vfr_VdeFaceFinder();
  vfr_VdeFaceFinder(const vfr_VdeFaceFinder& finderA);
  explicit vfr_VdeFaceFinder(const ebs_Object& objectA);
  ~vfr_VdeFaceFinder() override {}

  // Accepts vfr_VdeFaceFinder (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration, not the faces of the last run.
  virtual vfr_VdeFaceFinder& operator=(const vfr_VdeFaceFinder& finderA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { epi_Module::free(); }
  void freeTempData() override;

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef detectorE;
  float slantStartAngleDegE;
  float slantStepAngleDegE;
  int32 slantStepsE;
  bool allowColorE;
  bool placeGraphListIntoDcrE;
  ets_IntRect scanRegionE;

 private:
  vde_Detector& detector(const char* functionA) const;
  void searchRoll(const vde_Detector& detectorA, const eim_ByteImage& imageA) const;
  // The graph of a detection: the detector's own, or (returning true) its
  // reference graph placed on the detection.
  bool graphOf(const vde_Detector& detectorA, const vde_DetInfo& foundA,
               egp_SpatialGraph& graphA) const;

  mutable eim_ByteImage rotatedImageE;
  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr rankingE;
  mutable int32 nextE;
  mutable ebs_ObjectSet slotSetE;
  mutable std::vector<vde_DetInfoArr> stepDetectionsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_VDE_FACE_FINDER_H_
