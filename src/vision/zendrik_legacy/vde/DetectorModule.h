// vde_DetectorModule (class 0x41F00B): the processing module that runs a
// scan detector over the carrier's image.
//
// in() runs the detector once over the image (or, with "pass color image"
// and a chrominance slot, the luminance/chrominance image) within the scan
// region; every out() then hands on one detection, best activity first: the
// carrier, restored to the slots it came in with, gets the detection's box
// (epi_TOOLKIT_BOUNDING_BOX), pose angles (epi_POSE_INFO, three floats),
// graph (epi_MAIN_SPATIAL_GRAPH and epi_TOOLKIT_GRAPH), the confidence
// (c + 1) / 2 of the detector's confidence c, and is approved when the
// activity is above 0. When even the best activity is negative only that one
// is handed on (not approved); after the last one every out() hands on a
// carrier that is not approved. The carriers handed on share one slot set:
// use or copy each before asking for the next.
//
// Commands forward ranges, the scan region, sensitivity and the maximum
// object count to the detector; the roll, pan, tilt, sensitivity and object
// count commands only when the module file allows them (otherwise they reach
// epi_Module::execute and fail there). Commands that reach the detector
// require a vde_Detector to be attached.
//
// Record after the module base: the version 1.02 alone, then (keys padded to
// 27 characters) "detector =", "shared data =" (references), "scan region ="
// (rectangle), "pass color image =", "allow roll change =", "allow pan
// change =", "allow tilt change =", "allow sensitivity change =", "allow max
// objects change =" (bools). Reading takes "shared data =" and "scan region
// =" only when they come next; 1.00 ends before "allow max objects change";
// binary before 1.02 has no shared data.
#ifndef VISION_ZENDRIK_LEGACY_VDE_DETECTOR_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VDE_DETECTOR_MODULE_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vde_DetectorModule : public epi_Module {
 public:
  vde_DetectorModule();
  vde_DetectorModule(const vde_DetectorModule& moduleA);
  explicit vde_DetectorModule(const ebs_Object& objectA);
  // The detector lets go of the shared data first.
  ~vde_DetectorModule() override { releaseShared(); }

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration (not the detections of the last run).
  virtual vde_DetectorModule& operator=(const vde_DetectorModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void freeTempData() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  // "set range", "set scale range" (two floats), "set roll" (one float),
  // "set roll range", "set pan range", "set tilt range" (two floats), "set
  // region" (four int32), "set sensitivity", "set max objects" (one float).
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Hands the shared data to the detector (both set, detector a vde_Detector).
  void update();
  // Takes the shared data back from the detector (before the data or the
  // detector change or go away).
  void releaseShared();
  void rawInit();

  ebs_ObjectRef detectorE;
  ebs_ObjectRef sharedDataE;
  ets_IntRect scanRegionE;
  bool passColorImageE;
  bool allowRollChangeE;
  bool allowPanChangeE;
  bool allowTiltChangeE;
  bool allowSensitivityChangeE;
  bool allowMaxObjectsChangeE;

 private:
  // The attached detector; the inProcess errors name functionA.
  vde_Detector& detector(const char* functionA) const;

  mutable vde_DetInfoArr detectionsE;
  mutable ebs_IntArr emitOrderE;
  mutable int32 nextIndexE;
  mutable ebs_ObjectSet workSetE;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_DETECTOR_MODULE_H_
