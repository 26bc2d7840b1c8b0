// vfr_MultiPoseFaceDetector (class 0x401033): the stage that starts a face
// chain with a multi-pose pyramid detector (vpf_PyramidSatDetector), whose
// channels find faces of one head pose each.
//
// in() scans every channel over the carrier's gray image for eye distances
// from minRefDistanceE (times the channel's entry of refDistanceScaleE when
// that holds one value per channel) to maxRefDistanceE, multiplies the
// activity of frontal hits (tilt and pan 0) by frontalAdjustFactorE, and
// keeps, best first, every hit whose 28 x 28 box (times its scale) does not
// overlap a kept one by more than overlapThresholdE of the smaller box; with
// frontalTakeOverE an approvable frontal hit takes the place of a kept turned
// one it overlaps. Each out() then hands on one face like the other finders:
// graph (the channel's reference graph placed on the hit and turned by its
// roll about the box centre), box, pose (tilt, pan, roll), confidence
// (activity + 1) / 2, approved above 0; when the best activity is negative
// only that one. The roll range is handed to the detector, which must
// search it itself.
//
// Commands: "set range" (two floats: the eye distances), "set roll", "set
// roll step range" and "set region" (those of RollSearch.h).
//
// Record after the module base: "vfr_MultiPoseFaceDetector version = 1.03",
// then "detector ref =", "ref distance scale =", "overlap threshold =",
// "frontal adjust factor =", "slant start angle deg =", "slant step angle deg
// =", "slant steps =", "scan region =", "frontal take over =", "min ref
// distance =", "max ref distance ="; 1.01 and older end after the slant
// steps, 1.02 after the take-over flag. Reading prepares the channels; a
// record that fails to read or whose detector cannot be prepared changes
// nothing but the base.
#ifndef VISION_ZENDRIK_LEGACY_VFR_MULTI_POSE_FACE_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_MULTI_POSE_FACE_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"

class vfr_MultiPoseFaceDetector : public epi_Module {
 public:
  vfr_MultiPoseFaceDetector();
  vfr_MultiPoseFaceDetector(const vfr_MultiPoseFaceDetector& moduleA);
  explicit vfr_MultiPoseFaceDetector(const ebs_Object& objectA);
  ~vfr_MultiPoseFaceDetector() override {}

  // Accepts vfr_MultiPoseFaceDetector (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration; the channels are prepared again at the next run.
  virtual vfr_MultiPoseFaceDetector& operator=(const vfr_MultiPoseFaceDetector& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  void freeTempData() override;

  void inProcess() const override;
  void outProcess() const override;
  // The channels are prepared again at the next run.
  void reset() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Prepares the channels once (after construction, reading, assignment or
  // reset): their count and the list of their reference graphs, which the
  // hits' graph indices address. A pyramid detector without a feature is
  // refused; without a pyramid detector nothing is prepared.
  void init() const;

  ebs_ObjectRef detectorE;
  ebs_FloatArr refDistanceScaleE;
  float overlapThresholdE;
  float frontalAdjustFactorE;
  float slantStartAngleDegE;
  float slantStepAngleDegE;
  int32 slantStepsE;
  ets_IntRect scanRegionE;
  bool frontalTakeOverE;
  float minRefDistanceE;
  float maxRefDistanceE;

 private:
  vpf_PyramidSatDetector* pyramid() const;
  void setGraphId() const;
  // Frontal hits get their activity multiplied by frontalAdjustFactorE.
  void adjustConfidence() const;
  // Keeps the hits in ranking order that do not overlap a kept one.
  void postProcessing(int32 boxWidthA, int32 boxHeightA) const;
  // Whether the box of ulsA overlaps one of the first countA boxes of keptA
  // (the first such in indexA).
  bool isOverlap(ets_Float3DVec ulsA, const vde_DetInfoArr& keptA, int32 boxWidthA,
                 int32 boxHeightA, int32 countA, int32& indexA) const;

  mutable bool initializedE;
  mutable int32 boxWidthE;
  mutable int32 boxHeightE;
  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr rankingE;
  mutable int32 nextE;
  mutable ebs_ObjectSet slotSetE;
  mutable int32 channelCountE;
  mutable ebs_ObjectList refGraphListE;
  mutable vde_DetInfoArr channelHitsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_MULTI_POSE_FACE_DETECTOR_H_
